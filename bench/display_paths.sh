#!/usr/bin/env bash
# Display paths compared: the same sweep (every update mode at 10, 100 and 1000 frames
# per second, Unity) on each X server Debian ships that runs here without a screen:
# Xvfb, Xwayland under a headless weston, Xvnc (loopback only, no password), Xephyr
# nested in an Xvfb, and Xorg with the dummy video driver; then an Xvfb under each of three
# compositing managers, xcompmgr, compton and picom (xrender, vsync); past the X server's root,
# Xwayland under a headless sway counted at sway's output (--wayland-output), and an Xvnc
# counted on the screen of a real VNC client, xtigervncviewer on an Xvfb of its own
# (--client-display); and the remote clients, each counted on the X display it draws on:
# xfreerdp showing Xwayland under weston's RDP backend, an xpra client, nxagent, and an
# ssh -X session through a loopback sshd of the script's own (there the forwarded display's
# root is the client's, so the sweep's own screen watch counts there). Prints one table
# with a row per server and update mode (for Xvnc also rows "xvnc, at its viewer": the
# frames a VNC viewer of the sweep's own received; "sway, at the output"; "vnc-client, at
# its client" and the like), and writes every sweep's JSON and a combined plot.
#   bench/display_paths.sh [SECONDS PER CELL]   (default 5)
# A server or compositor that cannot run here is reported as skipped, with its reason; the others go
# on. No server, socket or file of the script's own is left behind, however it ends.
# Environment:
#   DISPLAY_PATHS_SERVERS  which paths, in order (default: xvfb xwayland xvnc xephyr xorg
#                          xcompmgr compton picom sway vnc-client weston-rdp xpra nxagent
#                          ssh-x)
#   DISPLAY_PATHS_OUT      the folder for the reports (default: build-bench/display-paths)
#   DISPLAY_PATHS_BUILD    a build folder holding tamrix-sweep, instead of building one
#   DISPLAY_PATHS_WARMUP   seconds of warm-up per cell (default 1)
#   DISPLAY_PATHS_MODES, DISPLAY_PATHS_RATES  the cells (default all, 10,100,1000), as the
#                          sweep's --modes and --rates take them
#   DISPLAY_PATHS_EXTRA_<server>  more options for that server's command line
#                          (a hyphen in its name as _: DISPLAY_PATHS_EXTRA_vnc_client)
#   DISPLAY_PATHS_START_TIMEOUT   seconds a server or compositor gets to start (default 20)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-5}
warmup=${DISPLAY_PATHS_WARMUP:-1}
modes=${DISPLAY_PATHS_MODES:-all}
rates=${DISPLAY_PATHS_RATES:-10,100,1000}
servers=${DISPLAY_PATHS_SERVERS:-xvfb xwayland xvnc xephyr xorg xcompmgr compton picom sway vnc-client weston-rdp xpra nxagent ssh-x}
start_timeout=${DISPLAY_PATHS_START_TIMEOUT:-20} # seconds a server gets to accept clients
settle=2 # seconds a compositor that has taken the screen must stay up to count as started

"$root/scripts/install-deps.sh" weston xwayland tigervnc-standalone-server xserver-xephyr \
  xserver-xorg-core xserver-xorg-video-dummy xcompmgr compton picom sway tigervnc-viewer \
  freerdp2-x11 openssl xpra python3-pil python3-gi-cairo nxagent openssh-server openssh-client \
  xauth || exit 1
build=${DISPLAY_PATHS_BUILD:-}
if [[ -z "$build" ]]; then
  build="$root/build-bench"
  "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTAMRIX_TESTS=OFF || exit 1
fi
sweep="$build/src/tamrix-sweep"
reachable="$build/tamrix-screenshot"
out=${DISPLAY_PATHS_OUT:-$root/build-bench/display-paths}
mkdir -p "$out"

work=$(mktemp -d)
chmod 711 "$work" # sway's user reaches its own folder in it
started=()  # every process the script started, stopped at the end whatever happens
displays=() # the displays they held, whose sockets must not stay behind
stop() {
  local pid waited
  # With their children: weston's Xwayland must be gone too.
  local all=("$@")
  for pid in "$@"; do
    all+=($(pgrep -P "$pid"))
  done
  for pid in "${all[@]}"; do
    kill -TERM "$pid" 2>/dev/null
  done
  for pid in "${all[@]}"; do
    for ((waited = 0; waited < 50; waited++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
}
made_privsep="" # sshd's privilege separation folder, when the script had to make it
clean_up() {
  ((${#started[@]})) && stop "${started[@]}"
  local number
  for number in "${displays[@]}"; do
    rm -f "/tmp/.X11-unix/X$number" "/tmp/.X$number-lock"
  done
  rm -rf "$work"
  [[ -z "$made_privsep" ]] || rmdir "$made_privsep" 2>/dev/null
}
trap clean_up EXIT
trap 'echo "display paths: interrupted" >&2; exit 130' INT TERM

reason="" # why the last server did not start

# The line of a server's log that says what went wrong, else its last line.
last_words() {
  local said
  said=$(grep -E '\(EE\) [^ ]|[Ee]rror|[Ff]atal|[Ff]ailed' "$1" 2>/dev/null | tail -n 1)
  [[ -n "$said" ]] || said=$(grep -v '^[[:space:]]*$' "$1" 2>/dev/null | tail -n 1)
  echo "$said"
}
display="" # ":N" of the last server started

# Starts a server that writes its display number to -displayfd (or to the option a caller
# names in displayfd_option, as xpra spells it); sets display.
start_numbered() {
  local name=$1 number_file="$work/$1.number"
  shift
  : >"$number_file"
  "$@" "${displayfd_option:--displayfd}" 3 3>"$number_file" >"$work/$name.log" 2>&1 &
  local pid=$!
  started+=("$pid")
  local waited
  for ((waited = 0; waited < start_timeout * 10; waited++)); do
    if grep -q '^[0-9]' "$number_file"; then
      display=":$(head -n 1 "$number_file")"
      displays+=("${display#:}")
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      local code=$?
      reason="$(basename "$1") ended with status $code before taking a display: $(last_words "$work/$name.log")"
      return 1
    fi
    sleep 0.1
  done
  reason="$(basename "$1") took no display within $start_timeout s"
  return 1
}

# Waits until the display accepts clients (as the sweep will connect).
wait_for_clients() {
  local waited
  for ((waited = 0; waited < start_timeout * 10; waited++)); do
    "${sweep_as[@]}" env DISPLAY="$1" "$sweep_reachable" --check 2>/dev/null && return 0
    sleep 0.1
  done
  reason="$1 accepted no client within $start_timeout s"
  return 1
}

extra() { # the extra options asked for a server
  local variable="DISPLAY_PATHS_EXTRA_${1//-/_}"
  echo "${!variable:-}"
}

start_xvfb() {
  # shellcheck disable=SC2046
  start_numbered xvfb Xvfb -screen 0 1280x1024x24 -nolisten tcp $(extra xvfb)
}

start_xwayland() {
  local runtime="$work/wayland-runtime"
  mkdir -m 700 "$runtime"
  # shellcheck disable=SC2046
  XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --xwayland \
    --socket=tamrix-display-paths --width=1280 --height=1024 --log="$work/weston.log" \
    $(extra xwayland) >"$work/weston.out" 2>&1 &
  started+=("$!")
  weston_xwayland "$!" "$work/weston.log"
}

# Waits for the Xwayland of the weston with that process id and log; sets display.
weston_xwayland() {
  local pid=$1 log=$2 waited
  for ((waited = 0; waited < start_timeout * 10; waited++)); do
    local line
    line=$(grep -o 'xserver listening on display :[0-9]*' "$log" 2>/dev/null)
    if [[ -n "$line" ]]; then
      display=${line##* }
      displays+=("${display#:}")
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      local code=$?
      reason="weston ended with status $code: $(last_words "$log")"
      return 1
    fi
    sleep 0.1
  done
  reason="weston started no X server within $start_timeout s"
  return 1
}

start_xvnc() {
  # shellcheck disable=SC2046
  start_numbered xvnc Xvnc -SecurityTypes None -localhost -nolisten tcp -geometry 1280x1024 \
    -depth 24 $(extra xvnc) || return 1
  # Also counted at a viewer of the sweep's own, on Xvnc's port (5900 + its display).
  sweep_extra=(--viewer="vnc://127.0.0.1:$((5900 + ${display#:}))")
}

start_xephyr() {
  start_numbered xephyr-host Xvfb -screen 0 1400x1200x24 -nolisten tcp || return 1
  wait_for_clients "$display" || return 1
  # shellcheck disable=SC2046
  DISPLAY=$display start_numbered xephyr Xephyr -screen 1280x1024x24 -nolisten tcp \
    $(extra xephyr)
}

start_xorg() {
  if [[ $(id -u) -ne 0 ]]; then
    reason="Xorg with the dummy driver needs root here"
    return 1
  fi
  # shellcheck disable=SC2046
  start_numbered xorg Xorg -config "$root/bench/xorg-dummy.conf" -noreset -nolisten tcp \
    -logfile "$work/xorg-server.log" $(extra xorg)
}

# An Xvfb with a compositing manager on it, started once it has taken the screen (owns
# the compositing selection) and stayed up for the settling time: the compositor that
# exits first (picom without a vsync method it supports, for one) is a skip with its
# last words.
start_composited() {
  local name=$1 waited held=0
  shift
  start_xvfb || return 1
  wait_for_clients "$display" || return 1
  DISPLAY=$display "$@" >"$work/$name.log" 2>&1 &
  local pid=$!
  started+=("$pid")
  for ((waited = 0; waited < (start_timeout + settle) * 10; waited++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      local code=$?
      reason="$name ended with status $code: $(last_words "$work/$name.log")"
      return 1
    fi
    if ((held)) || DISPLAY=$display "$reachable" --composited 2>/dev/null; then
      ((++held > settle * 10)) && return 0
    elif ((waited >= start_timeout * 10)); then
      break
    fi
    sleep 0.1
  done
  reason="$name took no hold of the screen within $start_timeout s"
  return 1
}

start_xcompmgr() {
  # shellcheck disable=SC2046
  start_composited xcompmgr xcompmgr $(extra xcompmgr)
}

start_compton() {
  # shellcheck disable=SC2046
  start_composited compton compton $(extra compton)
}

# Xwayland under a headless sway, counted at sway's output. sway refuses root: as root, it
# and the sweep run as nobody, in a runtime folder of their own, with copies of the programs.
start_sway() {
  local runtime="$work/sway-runtime" waited as=()
  mkdir -m 700 "$runtime"
  if [[ $(id -u) -eq 0 ]]; then
    if ! id nobody >/dev/null 2>&1; then
      reason="no user nobody to run sway as"
      return 1
    fi
    chown nobody: "$runtime"
    as=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  fi
  printf '%s\n' "xwayland enable" 'for_window [shell="xwayland"] floating enable' "exec sh -c 'echo \"\$DISPLAY\" > $runtime/x-display'" \
    >"$runtime/config"
  cp "$sweep" "$reachable" "$runtime/"
  local session=(env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime")
  # shellcheck disable=SC2046
  "${as[@]}" "${session[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    DISPLAY_PATHS_OUT="${DISPLAY_PATHS_OUT:-}" sway -c "$runtime/config" $(extra sway) \
    >"$work/sway.log" 2>&1 &
  local pid=$!
  started+=("$pid")
  for ((waited = 0; waited < start_timeout * 10; waited++)); do
    local socket
    socket=$(cd "$runtime" && ls -d wayland-[0-9]* 2>/dev/null | grep -v lock | head -n 1)
    if [[ -n "$socket" && -s "$runtime/x-display" ]]; then
      display=$(head -n 1 "$runtime/x-display")
      displays+=("${display#:}")
      sweep_as=("${as[@]}" "${session[@]}" WAYLAND_DISPLAY="$socket")
      sweep_program="$runtime/$(basename "$sweep")"
      sweep_reachable="$runtime/$(basename "$reachable")"
      sweep_json="$runtime/report.json"
      sweep_extra=(--wayland-output)
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      local code=$?
      reason="sway ended with status $code: $(last_words "$work/sway.log")"
      return 1
    fi
    sleep 0.1
  done
  reason="sway made no Wayland socket and X display within $start_timeout s"
  return 1
}

# An Xvfb for a remote client to draw on, large enough for the remote desktop's 1280x1024;
# sets display.
start_client_screen() {
  start_numbered "$1-screen" Xvfb -screen 0 1600x1200x24 -nolisten tcp || return 1
  wait_for_clients "$display"
}

# Starts a remote client (its log named for the path, its input client_input or nothing)
# and gives it the settling time; a client that ends in it is a skip with its last words.
start_client() {
  local name=$1
  shift
  "$@" <"${client_input:-/dev/null}" >"$work/$name-client.log" 2>&1 &
  local pid=$!
  started+=("$pid")
  sleep "$settle"
  if ! kill -0 "$pid" 2>/dev/null; then
    reason="$(basename "$1") ended: $(last_words "$work/$name-client.log")"
    return 1
  fi
}

# Waits until a line matching PATTERN is in LOG while the process PID runs; sets found.
wait_for_line() {
  local pid=$1 log=$2 pattern=$3 waited
  for ((waited = 0; waited < start_timeout * 10; waited++)); do
    found=$(grep -m 1 -o -E "$pattern" "$log" 2>/dev/null)
    [[ -n "$found" ]] && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      reason="it ended: $(last_words "$log")"
      return 1
    fi
    sleep 0.1
  done
  reason="no \"$pattern\" within $start_timeout s"
  return 1
}

# A TCP port of the loopback that is free now, for a server given its port to listen on.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# An Xvnc whose screen a real VNC client, xtigervncviewer, shows on an Xvfb of its own: the
# sweep counts what reaches that client's screen.
start_vnc-client() {
  start_numbered xvnc Xvnc -SecurityTypes None -localhost -nolisten tcp -geometry 1280x1024 \
    -depth 24 || return 1
  local server=$display port=$((5900 + ${display#:}))
  start_client_screen vnc-client || return 1
  local screen=$display
  # shellcheck disable=SC2046
  start_client vnc-client xtigervncviewer -display "$screen" -SecurityTypes None -RemoteResize=0 \
    -AutoSelect=0 -PreferredEncoding=ZRLE -Shared -ViewOnly $(extra vnc-client) \
    "127.0.0.1::$port" || return 1
  display=$server
  client_screen=$screen
  sweep_extra=(--client-display="$screen")
}

# Xwayland under weston's RDP backend (loopback only, a certificate made for the run), shown
# by xfreerdp on an Xvfb of its own and counted there.
start_weston-rdp() {
  local runtime="$work/rdp-runtime" port
  mkdir -m 700 "$runtime"
  if ! openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost \
    -keyout "$runtime/tls.key" -out "$runtime/tls.crt" >"$work/rdp-tls.log" 2>&1; then
    reason="openssl made no certificate: $(last_words "$work/rdp-tls.log")"
    return 1
  fi
  port=$(free_port) || { reason="no free port on the loopback"; return 1; }
  # shellcheck disable=SC2046
  XDG_RUNTIME_DIR="$runtime" weston --backend=rdp-backend.so --xwayland \
    --socket=tamrix-display-paths-rdp --width=1280 --height=1024 --address=127.0.0.1 \
    --port="$port" --rdp-tls-cert="$runtime/tls.crt" --rdp-tls-key="$runtime/tls.key" \
    --log="$work/weston-rdp.log" $(extra weston-rdp) >"$work/weston-rdp.out" 2>&1 &
  started+=("$!")
  weston_xwayland "$!" "$work/weston-rdp.log" || return 1
  local server=$display
  start_client_screen weston-rdp || return 1
  local screen=$display
  # Its home in the run's folder: xfreerdp keeps the server's certificate there.
  HOME="$runtime" DISPLAY="$screen" start_client weston-rdp xfreerdp /v:"127.0.0.1:$port" \
    /cert:ignore /u:tamrix /p: /w:1280 /h:1024 /bpp:32 -grab-keyboard -clipboard || return 1
  display=$server
  client_screen=$screen
  sweep_extra=(--client-display="$screen")
}

# An xpra server (its own Xvfb, a socket in the run's folder) and an xpra client attached to
# it on an Xvfb of its own, counted there: xpra's server never shows a window on its root.
start_xpra() {
  local home="$work/xpra"
  mkdir -m 700 "$home"
  # Debian's xpra starts /etc/X11/Xsession, which without a session of the user's would
  # fall back to a message window over the client's screen: the session does nothing.
  echo 'exit 0' >"$home/.xsession"
  # xpra writes its Xvfb's cookie to XAUTHORITY only when the file is there, else to root's
  # own ~/.Xauthority.
  : >"$home/Xauthority"
  local quiet=(--mdns=no --pulseaudio=no --notifications=no --webcam=no --speaker=off
    --microphone=off --clipboard=no --printing=no --file-transfer=no --opengl=no)
  # shellcheck disable=SC2046
  HOME="$home" XDG_RUNTIME_DIR="$home" XAUTHORITY="$home/Xauthority" displayfd_option=--displayfd \
    start_numbered xpra \
    xpra start --daemon=no --socket-dirs="$home" --bind="$home/server" --systemd-run=no \
    --dbus-proxy=no --dbus-launch= --html=off --xsettings=no --mmap=no "${quiet[@]}" \
    --xvfb="Xvfb +extension Composite -screen 0 1280x1024x24 -nolisten tcp -noreset" \
    $(extra xpra) || return 1
  local server=$display
  wait_for_line "${started[-1]}" "$work/xpra.log" 'xpra is ready' ||
    { reason="xpra: $reason"; return 1; }
  start_client_screen xpra || return 1
  local screen=$display
  HOME="$home" XDG_RUNTIME_DIR="$home" DISPLAY="$screen" start_client xpra xpra attach \
    "socket://$home/server" --socket-dirs="$home" --tray=no "${quiet[@]}" || return 1
  display=$server
  sweep_as=(env XAUTHORITY="$home/Xauthority")
  client_screen=$screen
  sweep_extra=(--client-display="$screen")
}

# nxagent, an X server that draws its screen in a window on another X display, here an Xvfb
# of its own, counted there.
start_nxagent() {
  start_client_screen nxagent || return 1
  local screen=$display
  mkdir -m 700 "$work/nx" # its home: nxagent keeps its session's files there
  # shellcheck disable=SC2046
  HOME="$work/nx" DISPLAY="$screen" start_numbered nxagent nxagent -nolisten tcp -ac -noreset \
    -geometry 1280x1024 $(extra nxagent) || return 1
  client_screen=$screen
  sweep_extra=(--client-display="$screen")
}

# An ssh -X session of root's into a loopback sshd of the script's own (its configuration,
# host key and client key all in the run's folder; the machine's sshd configuration is never
# read), the client's display an Xvfb of its own. The sweep runs on the forwarded display,
# whose root is the client's screen: its own screen watch counts there.
start_ssh-x() {
  local keys="$work/ssh" port
  mkdir -m 700 "$keys"
  if [[ $(id -u) -ne 0 ]]; then
    reason="a loopback sshd for root's ssh -X needs root here"
    return 1
  fi
  if ! ssh-keygen -q -t ed25519 -N '' -C tamrix-host -f "$keys/host_key" ||
    ! ssh-keygen -q -t ed25519 -N '' -C tamrix-client -f "$keys/client_key"; then
    reason="ssh-keygen made no keys"
    return 1
  fi
  cp "$keys/client_key.pub" "$keys/authorized_keys"
  # sshd will not start without its privilege separation folder; made for the run only.
  if [[ ! -d /run/sshd ]]; then
    mkdir -m 755 /run/sshd && made_privsep=/run/sshd
  fi
  port=$(free_port) || { reason="no free port on the loopback"; return 1; }
  cat >"$keys/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $keys/host_key
PidFile none
AuthorizedKeysFile $keys/authorized_keys
AllowUsers root
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitUserRC no
PrintMotd no
X11Forwarding yes
X11UseLocalhost yes
X11DisplayOffset 10
XAuthLocation $(command -v xauth)
SetEnv XAUTHORITY=$keys/server.Xauthority
EOF
  # shellcheck disable=SC2046
  /usr/sbin/sshd -D -e -f "$keys/sshd_config" $(extra ssh-x) >"$work/sshd.log" 2>&1 &
  started+=("$!")
  wait_for_line "$!" "$work/sshd.log" 'Server listening on 127\.0\.0\.1' ||
    { reason="sshd: $reason"; return 1; }
  echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$keys/host_key.pub")" >"$keys/known_hosts"
  start_client_screen ssh-x || return 1
  local screen=$display
  client_screen=$screen
  # The session's command waits for the end of its input, a pipe the script holds open: it
  # lasts while the client runs and ends with it. Trusted forwarding, as Debian's ssh_config
  # sets it: an untrusted client may not read the screen back.
  mkfifo "$keys/hold"
  local hold
  exec {hold}<>"$keys/hold"
  HOME="$keys" XAUTHORITY="$keys/client.Xauthority" DISPLAY="$screen" client_input="$keys/hold" \
    start_client ssh-x \
    ssh -F /dev/null -T -X -o ForwardX11Trusted=yes -o BatchMode=yes -o IdentitiesOnly=yes \
    -i "$keys/client_key" -o UserKnownHostsFile="$keys/known_hosts" \
    -o GlobalKnownHostsFile=/dev/null -o StrictHostKeyChecking=yes \
    -o ExitOnForwardFailure=yes -p "$port" root@127.0.0.1 'echo "forwarded $DISPLAY"; cat' ||
    return 1
  wait_for_line "${started[-1]}" "$work/ssh-x-client.log" 'forwarded [^ ]+' ||
    { reason="ssh: $reason"; return 1; }
  # A TCP display of sshd's: no socket or lock of the script's own to remove.
  display=${found#forwarded }
  sweep_as=(env XAUTHORITY="$keys/server.Xauthority")
}

start_picom() {
  # shellcheck disable=SC2046
  start_composited picom picom --experimental-backends --backend xrender --vsync $(extra picom)
}

measured=()
skipped=()
sweep_as=()
sweep_reachable=$reachable
for server in $servers; do
  if ! declare -F "start_$server" >/dev/null; then
    skipped+=("$server: not a server this script knows")
    continue
  fi
  echo "== $server"
  before=${#started[@]}
  reason=""
  # Set by a server's start where its sweep differs: more options, another user and
  # environment, copies of the programs that user can run, a report it can write.
  sweep_extra=()
  sweep_as=()
  client_screen=""
  sweep_program=$sweep
  sweep_reachable=$reachable
  sweep_json=$out/$server.json
  if "start_$server" && wait_for_clients "$display"; then
    echo "$server: display $display"
    # Where a remote client draws, for a count of one's own beside the sweep's.
    [[ -z "$client_screen" ]] || echo "$server: client's display $client_screen"
    if "${sweep_as[@]}" "$sweep_program" --display="$display" --modes="$modes" --rates="$rates" \
      --figures=Unity --seconds="$seconds" --warmup="$warmup" --json="$sweep_json" \
      "${sweep_extra[@]}" >"$out/$server.txt" 2>"$work/$server.sweep" &&
      { [[ "$sweep_json" == "$out/$server.json" ]] || cp "$sweep_json" "$out/$server.json"; }; then
      measured+=("$server=$out/$server.json")
    else
      skipped+=("$server: the sweep failed: $(last_words "$work/$server.sweep")")
    fi
  else
    skipped+=("$server: skipped: $reason")
    echo "$server: skipped: $reason"
  fi
  stop "${started[@]:$before}"
  started=("${started[@]:0:$before}")
done

echo "== display paths compared"
status=0
if ((${#measured[@]})); then
  "$sweep" servers "${measured[@]}" --plot="$out/display-paths.svg" || status=1
  "$sweep" servers "${measured[@]}" --plot="$out/display-paths.png" >/dev/null || status=1
  echo "reports: $out/*.json; plot: $out/display-paths.svg and .png"
else
  echo "no server could be measured"
  status=1
fi
for line in "${skipped[@]}"; do
  echo "$line"
done
exit "$status"
