#!/usr/bin/env bash
# Instructions per frame of one sweep cell with the sweep's measuring on and off, counted
# by callgrind over the cell's measured stretch: for the window (sweep_overhead under
# callgrind, every thread of it) and for the X server (an Xvfb of its own under callgrind).
# Counts that, unlike CPU times, do not move with the machine's load. Slow: under callgrind
# a program runs some 50 times slower, so a low rate and a few hundred frames.
#   bench/sweep_instructions.sh BUILD_FOLDER [SECONDS] [RATE]
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-6}
rate=${3:-50}
work=$(mktemp -d)
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

grind=(valgrind --tool=callgrind --quiet)
# The instructions of a dump file: its "totals:" line.
total() { awk '/^totals:/ { print $2; exit }' "$1"; }

printf '%-15s | %-8s | %6s | %14s | %14s\n' mode watching frames "window Ir/frame" "X server Ir/frame"
declare -A perFrame
for mode in "Client Forced" "Server Request"; do
  for watching in off on; do
    mkfifo "$work/display"
    "${grind[@]}" --callgrind-out-file="$work/server.%p" \
      Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    server=$!
    read -r -t 300 display <"$work/display"
    rm "$work/display"
    frames=$(DISPLAY=":$display" "${grind[@]}" --callgrind-out-file="$work/program.%p" \
      "$build/bench/sweep_overhead" --instructions "$mode" "$rate" "$seconds" "$watching" |
      awk '/^frames/ { print $2 }')
    kill "$server"
    wait "$server" 2>/dev/null || true
    server=
    # Part 1 of each is the dump taken as the measured stretch ended.
    window=$(total "$(ls "$work"/program.*.1)")
    xserver=$(total "$(ls "$work"/server.*.1)")
    rm -f "$work"/program.* "$work"/server.*
    perFrame["$mode/$watching/window"]=$((window / frames))
    perFrame["$mode/$watching/server"]=$((xserver / frames))
    printf '%-15s | %-8s | %6d | %14d | %14d\n' "$mode" "$watching" "$frames" \
      $((window / frames)) $((xserver / frames))
  done
  awk -v m="$mode" -v a="${perFrame[$mode/on/window]}" -v b="${perFrame[$mode/off/window]}" \
    -v c="${perFrame[$mode/on/server]}" -v d="${perFrame[$mode/off/server]}" \
    'BEGIN { printf "%-15s | on/off: window %.4f, X server %.4f, both %.4f\n", m, a / b, c / d, (a + c) / (b + d) }'
done
