#!/usr/bin/env bash
# Builds an optimised Tamrix Display and runs its benchmarks under a private virtual X
# server: the trace computation per frame beside glibc's sinl, a whole frame (render and
# present, with the X server's drawing) at three sizes, the frame clock at the list's
# rates beside a plain GLib timeout, and the whole window at 1000 frames per second in
# each update mode followed by a soak run, the toolkit's repaints alone, and the cost of
# the sweep's measuring (CPU time, and instructions counted by callgrind).
#   bench/run.sh [SECONDS PER MODE] [SOAK SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" valgrind
"$root/scripts/build.sh" "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DTAMRIX_TESTS=OFF
echo "== Trace computation per frame"
"$root/build-bench/bench/traces_bench" --benchmark_min_time=0.5
echo "== Render and present one frame (wall time includes the X server)"
"$root/scripts/with-xvfb.sh" "$root/build-bench/bench/frame_bench" --benchmark_min_time=0.5
echo "== Frame path beside its floor, CPU per frame (client without the traces; X server)"
for size in "469 292" "538 437" "1900 1000"; do
  "$root/scripts/with-xvfb.sh" bash -c "'$root/build-bench/bench/xlib_floor' $size 20000; '$root/build-bench/bench/frame_path' $size 20000"
done | awk '{ print } /floor/ { fc = $6; fs = $9 } /RenderFrame/ { printf "%-28s ratio      client %7.2fx    server %7.2fx\n", "", $6 / fc, $9 / fs }'
echo "== Frame clock with a frame drawn per tick"
"$root/scripts/with-xvfb.sh" "$root/build-bench/bench/clock_bench"
echo "== The whole window at 1000 frames per second"
"$root/scripts/with-xvfb.sh" "$root/build-bench/bench/program_bench" "${1:-10}" "${2:-60}"
echo "== The toolkit's repaints of the paint box alone and of its whole panel"
"$root/scripts/with-xvfb.sh" "$root/build-bench/bench/repaint_bench" 20000
echo "== What the sweep's measuring costs the window and the X server (1000 per second)"
"$root/scripts/with-xvfb.sh" "$root/build-bench/bench/sweep_overhead" 1 30
echo "== Instructions per frame of the sweep's measuring, on and off (callgrind, 50 per second)"
"$root/bench/sweep_instructions.sh" "$root/build-bench" 6 50
