#!/usr/bin/env bash
# X requests per frame of each update mode: one sweep cell per mode on a private Xvfb,
# with xtrace between the window and the server, so that every request of the window's
# connection is seen; counted over the middle half of the cell's frames
# (bench/request_counts.awk). Read-outs off (--policy=Off): only the frames' own work.
# Prints per mode the frames and paints counted, the requests per frame, the round trips
# (requests the window waited for a reply to) and the requests sent at least every other
# frame, per frame.
#   bench/request_counts.sh [BUILD] [RATE] [SECONDS]   (default build-bench, 100, 3)
# xtrace slows the window down: CPU per frame is measured without it (program_bench).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-}
rate=${2:-100}
seconds=${3:-3}
modes=("Server Request" "Server Update" "Client Update" "Client Forced")

"$root/scripts/install-deps.sh" xtrace || exit 1
if [[ -z "$build" ]]; then
  build="$root/build-bench"
  "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTAMRIX_TESTS=OFF || exit 1
fi
sweep="$build/src/tamrix-sweep"

work=$(mktemp -d)
server=""
fake=""
clean_up() {
  if [[ -n "$server" ]]; then
    kill -TERM "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  [[ -n "$fake" ]] && rm -f "/tmp/.X11-unix/X$fake"
  rm -rf "$work"
}
trap clean_up EXIT
trap 'echo "request counts: interrupted" >&2; exit 130' INT TERM

exec 3>"$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
exec 3>&-
for ((waited = 0; waited < 200; waited++)); do
  [[ -s "$work/displayfd" ]] && break
  sleep 0.1
done
real=$(tr -d '\n' <"$work/displayfd")
[[ -n "$real" ]] || {
  echo "request counts: Xvfb did not start: $(tail -n 1 "$work/xvfb.log")" >&2
  exit 1
}
# xtrace's own display: the first number after the server's with no socket or lock.
fake=$((real + 1))
while [[ -e "/tmp/.X11-unix/X$fake" || -e "/tmp/.X$fake-lock" ]]; do
  fake=$((fake + 1))
done

printf '%-15s %7s %7s %13s %12s  %s\n' "update mode" frames paints "requests/frame" "round trips" \
  "requests per frame (those sent at least every other frame)"
for mode in "${modes[@]}"; do
  rm -f "$work/trace" # xtrace appends
  timeout 120 xtrace -n -d ":$real" -D ":$fake" -o "$work/trace" -- "$sweep" --display=":$fake" \
    --modes="$mode" --rates="$rate" --seconds="$seconds" --warmup=1 --policy=Off \
    --json="$work/cell.json" >"$work/sweep.log" 2>&1 || {
    echo "request counts: the sweep in \"$mode\" failed: $(tail -n 1 "$work/sweep.log")" >&2
    exit 1
  }
  awk -v mode="$mode" -f "$root/bench/request_counts.awk" "$work/trace" |
    awk -F '\t' '{ printf "%-15s %7s %7s %13s %12s %s\n", $1, $2, $3, $4, $5, $6 }'
done
