#!/usr/bin/env bash
# Remote display paths: the same sweep (every update mode at 1000 frames per second,
# Unity) on a private Xvfb, once directly and once through each of the sweep's own delay
# lines (--link): 0, 10 and 50 ms each way, and 10 ms capped at 10 Mbit/s. Prints one row
# per link and update mode and keeps each sweep's JSON.
#   bench/remote_paths.sh [SECONDS PER CELL]   (default 2)
# Environment:
#   REMOTE_PATHS_BUILD  a build folder holding tamrix-sweep, instead of building one
#   REMOTE_PATHS_OUT    the folder for the reports (default: build-bench/remote-paths)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-2}
build=${REMOTE_PATHS_BUILD:-}
if [[ -z "$build" ]]; then
  build="$root/build-bench"
  "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTAMRIX_TESTS=OFF
fi
out=${REMOTE_PATHS_OUT:-$root/build-bench/remote-paths}
mkdir -p "$out"
for link in none 0 10 50 10,10; do
  option=()
  [[ $link == none ]] || option=(--link="$link")
  echo "== link $link" >&2
  "$build/src/tamrix-sweep" --xvfb "${option[@]}" --rates=1000 --seconds="$seconds" \
    --warmup=0.5 --json="$out/link-${link/,/-}.json" >/dev/null
done
python3 - "$out" <<'PY'
import json, sys, os
out = sys.argv[1]
def f(v, d=1):
    return "-" if v is None else f"{v:.{d}f}"
print("| link | rt ms | update mode | ticks/s | drawn/s | waits/s | lat p50 ms | lat p99 ms | backlog KiB | drained |")
print("|---|---|---|---|---|---|---|---|---|---|")
for link in ["none", "0", "10", "50", "10-10"]:
    r = json.load(open(os.path.join(out, f"link-{link}.json")))
    name = {"none": "none", "10-10": "10 ms, 10 Mbit/s"}.get(link, link + " ms")
    for c in r["cells"]:
        l = c.get("link")
        rt = f(l["round_trip_ms"]["median"]) if l else "-"
        print(f"| {name} | {rt} | {c['update_mode']} | {f(c['ticks_per_s'])} | {f(c['drawn_per_s'])} | "
              f"{f(l['waits_per_s']) if l else '-'} | {f(c['latency_ms']['median'], 2)} | "
              f"{f(c['latency_ms']['p99'], 2)} | {f(l['backlog_bytes'] / 1024, 0) if l else '-'} | "
              f"{('yes' if l['drained'] else 'no') if l else '-'} |")
PY
