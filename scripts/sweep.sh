#!/usr/bin/env bash
# Installs what is missing, builds tamrix-sweep and runs it with the options given. With
# none, it sweeps a virtual X server of its own and writes sweep.json, sweep.csv and
# sweep.svg into the current folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-run" -DCMAKE_BUILD_TYPE=Release -DTAMRIX_TESTS=OFF -DTAMRIX_BENCHMARKS=OFF >&2
if (($# == 0)); then
  set -- --xvfb --json=sweep.json --csv=sweep.csv --plot=sweep.svg
fi
exec "$root/build-run/src/tamrix-sweep" "$@"
