#!/usr/bin/env bash
# Configures and builds into the given folder: build.sh FOLDER [CMAKE OPTIONS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$1
shift
cmake -S "$root" -B "$folder" "$@" >/dev/null
cmake --build "$folder" -j"$(nproc)"
