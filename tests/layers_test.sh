#!/usr/bin/env bash
# The sweep's folders in layers: figures/ < observers/, links/ < reports/ < sweep/. Each
# folder includes only its own and those below it; an include that reaches up fails.
#   layers_test.sh SOURCE_FOLDER
set -uo pipefail
allowed() { # allowed FOLDER: what its files may include
  case $1 in
  figures) echo "figures measure platform/geometry.h" ;;
  observers) echo "observers figures platform" ;;
  links) echo "links observers figures platform" ;;
  reports) echo "reports figures" ;;
  esac
}
upward() { # upward SOURCE_FOLDER: prints each include that reaches up
  local folder file line include target ok may
  for folder in figures observers links reports; do
    read -ra may <<<"$(allowed "$folder")"
    while IFS=: read -r file line include; do
      target=$(sed -E 's/^#include "([^"]*)".*/\1/' <<<"$include")
      ok=0
      # A header named without a folder is generated into the build, outside the layers.
      [[ $target != */* ]] && ok=1
      for entry in "${may[@]}"; do
        [[ $target == "$entry"/* || $target == "$entry" ]] && ok=1
      done
      ((ok == 1)) || echo "$file:$line includes $target, above $folder/"
    done < <(grep -Hn '^#include "' "$1/$folder"/*.h "$1/$folder"/*.cpp 2>/dev/null)
  done
}
failures=0
found=$(upward "$1")
if [[ -n $found ]]; then
  echo "FAILED: includes that reach up:"
  echo "$found"
  failures=$((failures + 1))
fi
# The check sees one: a figures/ file that includes the sweep's options.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
mkdir "$probe/figures"
printf '#include "figures/results.h"\n#include "sweep/options.h"\n' >"$probe/figures/probe.h"
if [[ $(upward "$probe" | wc -l) -ne 1 ]]; then
  echo "FAILED: the check does not see a figures/ file include sweep/"
  failures=$((failures + 1))
fi
((failures == 0)) && echo "ok: no include reaches up"
((failures == 0))
