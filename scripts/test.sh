#!/usr/bin/env bash
# Installs what is missing, builds Tamrix Display and runs every test: once in an
# optimised build, once under AddressSanitizer and UndefinedBehaviorSanitizer; then builds
# the Debian package and checks it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The X servers the display-paths test starts, besides Xvfb; the browser that loads the
# sweep's page; the compositors the screen observers are tested under.
"$root/scripts/install-deps.sh" weston xwayland tigervnc-standalone-server xserver-xephyr \
  chromium xcompmgr compton picom \
  xserver-xorg-core xserver-xorg-video-dummy

"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMRIX_TESTS=ON -DTAMRIX_BENCHMARKS=ON
ctest --test-dir "$root/build" --output-on-failure --no-tests=error --timeout 600

"$root/scripts/build.sh" "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DTAMRIX_SANITIZE=ON -DTAMRIX_TESTS=ON -DTAMRIX_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
  ctest --test-dir "$root/build-sanitize" --output-on-failure --no-tests=error --timeout 900

# The Debian package, checked by Debian's own tools and run once installed.
"$root/packaging/check.sh" "$root/build"
