#!/usr/bin/env bash
# How far compare can be trusted on this machine: ten pairs of sweeps of the same build on
# the same (private Xvfb) server, each pair compared, count how many were flagged (false
# alarms); then a copy of one report with one cell's drawn frames cut by 30 % in every run,
# which must be flagged. Prints each pair's verdict, the count, and the compare output of
# the first pair beside that of the cut copy.
#   bench/compare_noise.sh [PAIRS]   (default 10)
# Grid: Client Forced and Server Update at 100 and 1000 frames per second, Unity, 1 s per
# cell after 0.5 s of warm-up, 5 runs: 4 cells, some 35 s a sweep, about 12 min for ten.
# Environment:
#   COMPARE_NOISE_OUT    the folder for the reports (default: build-bench/compare-noise)
#   COMPARE_NOISE_BUILD  a build folder holding tamrix-sweep, instead of building one
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pairs=${1:-10}
grid=(--modes=client-forced,server-update --rates=100,1000 --figures=unity --seconds=1
  --warmup=0.5 --runs=5)

"$root/scripts/install-deps.sh" jq
build=${COMPARE_NOISE_BUILD:-}
if [[ -z "$build" ]]; then
  build="$root/build-bench"
  "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTAMRIX_TESTS=OFF
fi
sweep="$build/src/tamrix-sweep"
out=${COMPARE_NOISE_OUT:-$root/build-bench/compare-noise}
mkdir -p "$out"

# compare's exit status without ending the script: 0 nothing flagged, 1 flagged.
compare() {
  local status=0
  "$sweep" compare "$@" || status=$?
  return "$status"
}

echo "grid: ${grid[*]} (on a private Xvfb each)"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
flagged=0
for ((i = 1; i <= pairs; i++)); do
  for side in a b; do
    "$sweep" --xvfb "${grid[@]}" --json="$out/pair$i-$side.json" >/dev/null 2>"$out/pair$i-$side.log"
  done
  status=0
  compare "$out/pair$i-a.json" "$out/pair$i-b.json" >"$out/pair$i.txt" || status=$?
  case $status in
  0) verdict="nothing flagged" ;;
  1)
    verdict="FLAGGED: $(grep -E '\((p 0\.|p <0\.|no spread)' "$out/pair$i.txt" | grep -v '^within' | paste -sd';' -)"
    flagged=$((flagged + 1))
    ;;
  *)
    echo "pair $i: compare failed (status $status)" >&2
    exit 1
    ;;
  esac
  echo "pair $i: $verdict ($(tail -n 1 "$out/pair$i.txt"))"
done
echo "same-build pairs flagged: $flagged of $pairs"
echo "machine: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"

# The first cell (Client Forced at 100/s) of the first pair's new report, its drawn frames
# cut by 30 % in every run and in the median the cell gives.
jq '.cells[0].drawn_per_s *= 0.7 | .cells[0].runs[].drawn_per_s *= 0.7' \
  "$out/pair1-b.json" >"$out/cut.json"
echo
echo "== compare pair1-a.json pair1-b.json (same build)"
cat "$out/pair1.txt"
echo
echo "== compare pair1-b.json cut.json (Client Forced at 100/s: drawn frames cut by 30 %)"
status=0
compare "$out/pair1-b.json" "$out/cut.json" | tee "$out/cut.txt" || status=$?
if [[ $status -ne 1 ]]; then
  echo "the cut copy was not flagged (status $status)" >&2
  exit 1
fi
echo "the cut copy was flagged"
