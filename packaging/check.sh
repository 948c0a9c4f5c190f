#!/usr/bin/env bash
# Builds the Debian package and checks it with Debian's own tools: lintian (no error and
# no warning), desktop-file-validate and man (every page renders without a warning).
# Then unpacks it into a throw-away root and starts the installed programs from there
# under a virtual X server: the window must appear, and closing it must end the program
# with status 0 (the test build's app_test drives that run); the sweep must complete a
# short sweep on an Xvfb of its own.
#   packaging/check.sh [TEST BUILD FOLDER]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tests=${1:-$root/build}
"$root/scripts/install-deps.sh" lintian desktop-file-utils man-db
failed=0
fail() {
  echo "package check: $*" >&2
  failed=1
}

deb=$("$root/packaging/build-deb.sh")
echo "== $(basename "$deb")"
dpkg-deb --info "$deb" | sed -n 's/^ \(Depends\|Section\|Maintainer\):/\1:/p'

echo "== lintian"
# Root is what CI runs as; lintian's remark about it is not a finding.
if ! lintian --fail-on error,warning --display-level ">=info" "$deb" 2> >(grep -v "running with root privileges" >&2); then
  fail "lintian reported an error or a warning"
fi

echo "== desktop-file-validate"
entry="$root/src/app/tamrix-display.desktop"
if ! report=$(desktop-file-validate "$entry" 2>&1) || [[ -n "$report" ]]; then
  echo "$report"
  fail "the desktop entry does not validate cleanly"
fi

echo "== man"
for page in "$root"/docs/man/*.1; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || echo "man failed on $page")
  if [[ -n "$warnings" ]]; then
    echo "$warnings"
    fail "$(basename "$page") renders with warnings"
  fi
done

echo "== the installed program"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg -x "$deb" "$unpacked"
for file in usr/bin/tamrix-display usr/bin/tamrix-sweep usr/share/applications/tamrix-display.desktop \
  usr/share/man/man1/tamrix-display.1.gz usr/share/man/man1/tamrix-sweep.1.gz \
  usr/share/doc/tamrix-display/copyright; do
  [[ -e "$unpacked/$file" ]] || fail "the package has no $file"
done
if ! TAMRIX_PROGRAM_UNDER_TEST="$unpacked/usr/bin/tamrix-display" \
  "$root/scripts/with-xvfb.sh" "$tests/tests/app_test" --gtest_filter=App.ClosingTheWindowEndsWithStatusZero; then
  fail "the installed program did not show its window and end with status 0 when closed"
fi

if ! "$unpacked/usr/bin/tamrix-sweep" --xvfb --modes="Client Forced" --rates=100 --seconds=0.5 \
  --warmup=0 --json="$unpacked/sweep.json" >/dev/null || ! grep -q '"complete": true' "$unpacked/sweep.json"; then
  fail "the installed tamrix-sweep did not complete a sweep on its own Xvfb"
fi

if ((failed)); then
  echo "package check: FAILED" >&2
  exit 1
fi
echo "package check: passed"
