#!/usr/bin/env bash
# The display-paths script on Xvfb, Xwayland and Xvfb under picom, then ssh -X, with 1 s cells:
# each path starts, is swept whole and stopped, and nothing of the script's own stays behind. A server made
# to fail to start is reported as skipped, without a hang. The reports of two servers
# compare cell by cell.
#   display_paths_test.sh BUILD FOLDER
set -uo pipefail
# In process, mount and network namespaces of its own where the system allows them: there
# every process, display socket and display lock it sees is one it made (other programs'
# servers may take a display number the moment one of its own gives it up), and any
# process it left behind ends with it.
alone=(-p -f --kill-child --mount-proc -m -n)
if [[ -z "${DISPLAY_PATHS_TEST_ALONE:-}" ]] && unshare "${alone[@]}" true 2>/dev/null; then
  exec env DISPLAY_PATHS_TEST_ALONE=1 unshare "${alone[@]}" "$0" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
if [[ -n "${DISPLAY_PATHS_TEST_ALONE:-}" ]]; then
  # A /tmp of its own, unless the sources or the build are there.
  if [[ "$root/" != /tmp/* && "$build/" != /tmp/* ]]; then
    mount -t tmpfs -o mode=1777 tmpfs /tmp || exit 1
  fi
  mkdir -p -m 1777 /tmp/.X11-unix
  mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix || exit 1
  # A network namespace starts with its loopback down; ssh -X's sshd listens there.
  ip link set lo up || exit 1
fi
# Only a hang takes a server or compositor this long to start, never a loaded machine.
start_timeout=120
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
check() { # check DESCRIPTION COMMAND...
  if "${@:2}"; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}
# The script's own servers and compositors: those whose environment it gave them (outside
# a namespace of its own, other programs on the machine may start and stop servers).
servers() {
  local pid count=0
  for pid in $(pgrep -x 'Xvfb|weston|Xwayland|picom|xcompmgr|sshd|ssh'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "DISPLAY_PATHS_OUT=$out" &&
      count=$((count + 1))
  done
  echo "$count"
}
# The sockets and locks of the displays the script said it took.
sockets() {
  local number
  for number in $(grep -o '^[a-z]*: display :[0-9]*' "$out/log" 2>/dev/null | grep -o '[0-9]*$'); do
    ls "/tmp/.X11-unix/X$number" "/tmp/.X$number-lock" 2>/dev/null
  done
}
paths() { # paths SERVERS [EXTRA=...]: runs the script, its output in $out/log
  env DISPLAY_PATHS_BUILD="$build" DISPLAY_PATHS_OUT="$out" DISPLAY_PATHS_WARMUP=0.2 \
    DISPLAY_PATHS_START_TIMEOUT=$start_timeout DISPLAY_PATHS_SERVERS="$1" "${@:2}" \
    timeout 600 "$root/bench/display_paths.sh" 1 >"$out/log" 2>&1
}


paths "xvfb xwayland picom"
status=$?
cat "$out/log"
check "the script ends with status 0" test "$status" -eq 0
for server in xvfb xwayland; do
  check "$server was measured" grep -q "^$server: display :" "$out/log"
  check "$server's report holds all 15 cells" test "$(grep -c '"update_mode"' "$out/$server.json")" -eq 15
  check "$server's report is complete" grep -q '"complete": true' "$out/$server.json"
done
# Each report names the server that draws: weston listens for Xwayland, Xwayland accepts.
check "xvfb's report names Xvfb as the X server" grep -q '"x_server_program": "Xvfb"' "$out/xvfb.json"
check "xwayland's report names Xwayland, not weston" \
  grep -q '"x_server_program": "Xwayland"' "$out/xwayland.json"
# Xwayland's screen is weston's, which X cannot read back: no screen figures, not zeros.
check "xwayland's screen is not watched" grep -q '"screen": null' "$out/xwayland.json"
check "xvfb's screen is watched in every cell" test "$(grep -c '"screen": null' "$out/xvfb.json")" -eq 0
check "picom was measured" grep -q "^picom: display :" "$out/log"
check "picom's report names it as the compositor" grep -q '"name": "picom"' "$out/picom.json"
check "the plain Xvfb's report has no compositor" grep -q '"compositor": null' "$out/xvfb.json"
check "picom's presents give a vblank rate" grep -q '"vblank_hz": [0-9]' "$out/picom.json"
check "the table has a row per server and update mode" \
  test "$(grep -cE '^(xvfb|xwayland) +(Server Request|Server Update|Client Update|Client Forced|No Refresh) +1000 ' "$out/log")" -eq 10
check "the combined plot is written" test -s "$out/display-paths.png"
"$build/src/tamrix-sweep" compare "$out/xvfb.json" "$out/xwayland.json" >"$out/compare" 2>&1
status=$?
check "two servers' reports compare (status 0 or 1, not 2)" test "$status" -le 1
check "they compare cell by cell" grep -q "of 15 cells flagged" "$out/compare"
check "no server process is left" test "$(servers)" -eq 0
check "no socket or lock of a display is left" test -z "$(sockets)"

# ssh -X through the script's own loopback sshd: the sweep's screen watch counts on the
# forwarded display, and the sshd, its keys and its privilege folder go with the run.
privsep_before=$(ls -d /run/sshd 2>/dev/null)
paths ssh-x
status=$?
cat "$out/log"
check "ssh -X: the script ends with status 0" test "$status" -eq 0
check "ssh -X: the sweep ran on a forwarded display" grep -q "^ssh-x: display localhost:[0-9]" "$out/log"
check "ssh -X: its report holds all 15 cells" test "$(grep -c '"update_mode"' "$out/ssh-x.json")" -eq 15
check "ssh -X: the client's screen is watched in every cell" \
  test "$(grep -c '"screen": null' "$out/ssh-x.json")" -eq 0
check "ssh -X: no sshd or ssh is left" test "$(servers)" -eq 0
check "ssh -X: sshd's privilege folder is as it was" test "$(ls -d /run/sshd 2>/dev/null)" = "$privsep_before"

paths xvfb DISPLAY_PATHS_EXTRA_xvfb=-no-such-option
status=$?
cat "$out/log"
check "a server that cannot start is skipped with its reason" grep -q "^xvfb: skipped: Xvfb ended with status" "$out/log"
check "with nothing measured the script says so and fails" test "$status" -eq 1
check "the skip is found from the server's end, not by waiting out the start's time" \
  test "$(grep -c "within $start_timeout s" "$out/log")" -eq 0
check "nothing is left after the skip" test "$(servers)" -eq 0

echo "$((failures == 0 ? 1 : 0)) passed, $((failures > 0 ? 1 : 0)) failed"
exit $((failures > 0))
