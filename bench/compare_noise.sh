#!/usr/bin/env bash
# How far compare can be trusted on this machine: PAIRS same-build pairs, each measured by
# tamrix-sweep ab, its two sides interleaved turn by turn (A B B A ...), each turn on a
# private Xvfb of its own; counts the pairs flagged (false alarms). Then, for each pair, a
# copy of side B with every cell's drawn frames cut by 10 % in every run, compared with
# side A: counts, cell by cell, how often the cut was caught. Prints each pair's verdict,
# the counts, and the load averages at the start and the end.
#   bench/compare_noise.sh [PAIRS]   (default 10)
# Grid: Client Forced and Server Update at 100 and 1000 frames per second, Unity, 1 s per
# cell after 0.5 s of warm-up, 10 turns a side: some 3 min a pair.
# Environment:
#   COMPARE_NOISE_OUT    the folder for the reports (default: build-bench/compare-noise)
#   COMPARE_NOISE_BUILD  a build folder holding tamrix-sweep, instead of building one
#   COMPARE_NOISE_RUNS   turns a side (default 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pairs=${1:-10}
runs=${COMPARE_NOISE_RUNS:-10}
grid=(--xvfb --modes=client-forced,server-update --rates=100,1000 --figures=unity --seconds=1
  --warmup=0.5)
cells=("Client Forced:100" "Client Forced:1000" "Server Update:100" "Server Update:1000")

"$root/scripts/install-deps.sh" jq
build=${COMPARE_NOISE_BUILD:-}
if [[ -z "$build" ]]; then
  build="$root/build-bench"
  "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTAMRIX_TESTS=OFF
fi
sweep="$build/src/tamrix-sweep"
out=${COMPARE_NOISE_OUT:-$root/build-bench/compare-noise}
mkdir -p "$out"

# A comparison's wide table, a field per column: the verdict first, then mode, figure, rate, ...
fields() { # table
  sed -E 's/  +/|/g' "$1"
}

# Whether a cell's row of a comparison flags its drawn frames.
drawn_flagged() { # table mode rate
  fields "$1" | awk -F'|' -v mode="$2" -v rate="$3" \
    '$2 == mode && $4 == rate && $1 ~ /drawn\/s fell/ { found = 1 } END { exit !found }'
}

echo "grid: ${grid[*]}, $runs turns a side, interleaved (tamrix-sweep ab)"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
flagged=0
declare -A caught
for cell in "${cells[@]}"; do caught[$cell]=0; done
for ((i = 1; i <= pairs; i++)); do
  # ab's status: 0 nothing flagged, 1 flagged, anything else a failure.
  status=0
  "$sweep" ab "${grid[@]}" --wide --runs="$runs" --json-a="$out/pair$i-a.json" \
    --json-b="$out/pair$i-b.json" >"$out/pair$i.txt" 2>"$out/pair$i.log" || status=$?
  case $status in
  0) verdict="nothing flagged" ;;
  1)
    verdict="FLAGGED: $(fields "$out/pair$i.txt" | awk -F'|' '$1 ~ /(rose|fell) \(p / &&
      $1 !~ /^(not gated|unknown):/ { print $2 " " $4 ": " $1 }' | paste -sd';' -)"
    flagged=$((flagged + 1))
    ;;
  *)
    echo "pair $i: ab failed (status $status): $(tail -n 1 "$out/pair$i.log")" >&2
    exit 1
    ;;
  esac
  echo "pair $i: $verdict ($(tail -n 1 "$out/pair$i.txt"); $(grep -c '^unknown:' "$out/pair$i.txt") unknown)"
  jq '.cells[].drawn_per_s *= 0.9 | .cells[].runs[].drawn_per_s *= 0.9' "$out/pair$i-b.json" \
    >"$out/pair$i-cut.json"
  "$sweep" compare --wide "$out/pair$i-a.json" "$out/pair$i-cut.json" >"$out/pair$i-cut.txt" || true
  seen=""
  for cell in "${cells[@]}"; do
    if drawn_flagged "$out/pair$i-cut.txt" "${cell%%:*}" "${cell##*:}"; then
      caught[$cell]=$((caught[$cell] + 1))
      seen+=" ${cell}"
    fi
  done
  echo "pair $i, drawn cut by 10 %: caught in${seen:- no cell}"
done
echo "machine: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo "same-build pairs flagged: $flagged of $pairs"
line="a 10 % cut of drawn/s caught (of $pairs):"
for cell in "${cells[@]}"; do line+=" ${cell}=${caught[$cell]}"; done
echo "$line"
echo
echo "== the first pair, same build"
cat "$out/pair1.txt"
