#!/usr/bin/env bash
# Instructions per frame of one sweep cell with the sweep's measuring on and off, counted
# by callgrind over the cell's measured stretch: for the program (sweep_overhead under
# callgrind: the window's thread, and the others, the damage watch's among them) and for
# the X server (an Xvfb of its own under callgrind).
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
# The instructions of dump files: the sum of their "totals:" lines.
total() { cat "$@" /dev/null | awk '/^totals:/ { sum += $2 } END { print sum + 0 }'; }
# What a function and its callees cost in a dump file.
inclusive() {
  callgrind_annotate --inclusive=yes --threshold=100 --auto=no "$2" 2>/dev/null |
    awk -v f="$1" '$1 ~ /^[0-9,]+$/ && index($0, f) && !done { gsub(",", "", $1); print $1; done = 1 }
                   END { if (!done) print 0 }'
}

printf '%-15s | %-8s | %6s | %s\n' mode watching frames \
  "instructions per frame: window's thread (of it the tick's time stamp), other threads, X server"
declare -A perFrame
for mode in "Client Forced" "Server Request"; do
  for watching in off on; do
    mkfifo "$work/display"
    "${grind[@]}" --callgrind-out-file="$work/server.%p" \
      Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    server=$!
    read -r -t 300 display <"$work/display"
    rm "$work/display"
    frames=$(DISPLAY=":$display" "${grind[@]}" --separate-threads=yes \
      --callgrind-out-file="$work/program.%p" \
      "$build/bench/sweep_overhead" --instructions "$mode" "$rate" "$seconds" "$watching" |
      awk '/^frames/ { print $2 }')
    kill "$server"
    wait "$server" 2>/dev/null || true
    server=
    # Dump 1 of each is the one taken as the measured stretch ended; the program's is a
    # file per thread, the window's thread first.
    window=$(total "$work"/program.*.1-01)
    others=$(($(total "$work"/program.*.1-*) - window))
    stamp=$(inclusive "SweepDriver::OnTick" "$(ls "$work"/program.*.1-01)")
    xserver=$(total "$work"/server.*.1)
    rm -f "$work"/program.* "$work"/server.*
    key="$mode/$watching"
    perFrame[$key/window]=$((window / frames))
    perFrame[$key/others]=$((others / frames))
    perFrame[$key/server]=$((xserver / frames))
    printf '%-15s | %-8s | %6d | %9d (%4d) %9d %9d\n' "$mode" "$watching" "$frames" \
      "${perFrame[$key/window]}" $((stamp / frames)) "${perFrame[$key/others]}" \
      "${perFrame[$key/server]}"
  done
  on="$mode/on" off="$mode/off"
  awk -v m="$mode" -v w1="${perFrame[$on/window]}" -v w0="${perFrame[$off/window]}" \
    -v o1="${perFrame[$on/others]}" -v o0="${perFrame[$off/others]}" \
    -v x1="${perFrame[$on/server]}" -v x0="${perFrame[$off/server]}" \
    'BEGIN { printf "%-15s | on/off: window'"'"'s thread %.4f, program %.4f, X server %.4f, all %.4f\n",
             m, w1 / w0, (w1 + o1) / (w0 + o0), x1 / x0, (w1 + o1 + x1) / (w0 + o0 + x0) }'
done
