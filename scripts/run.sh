#!/usr/bin/env bash
# Installs what is missing, builds Tamrix Display and runs it on the current display.
# Without a display it says so, runs the program for a few seconds under a virtual X
# server instead and saves a screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-run" -DCMAKE_BUILD_TYPE=Release -DTAMRIX_TESTS=OFF -DTAMRIX_BENCHMARKS=OFF
program="$root/build-run/src/tamrix-display"

if [[ -n "${DISPLAY:-}" ]] && timeout 5 "$root/build-run/tamrix-screenshot" --check 2>/dev/null; then
  exec "$program" "$@"
fi

shot="$root/build-run/screenshot.png"
echo "No X display is reachable${DISPLAY:+ at $DISPLAY}: running Tamrix Display for 5 seconds under a virtual X server."
"$root/scripts/with-xvfb.sh" bash -c '
  "$1" & app=$!
  sleep 5
  "$2" "$3"
  kill "$app"; wait "$app" 2>/dev/null || true
' _ "$program" "$root/build-run/tamrix-screenshot" "$shot"
echo "Screenshot saved to $shot"
