#!/usr/bin/env bash
# Runs a command under a private virtual X server on a free display number, which is
# stopped when the command ends, however it ends: with-xvfb.sh COMMAND [ARGS...]
set -euo pipefail

fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -f "$fifo"
}
trap cleanup EXIT INT TERM

if ! read -r -t 20 display <"$fifo"; then
  echo "with-xvfb: the virtual X server did not start" >&2
  exit 1
fi
export DISPLAY=":$display"
export TAMRIX_XVFB_PID=$server
status=0
"$@" || status=$?
exit "$status"
