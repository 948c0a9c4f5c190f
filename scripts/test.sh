#!/usr/bin/env bash
# Installs what is missing, builds Tamrix Display and runs every test: once in an
# optimised build, once under AddressSanitizer and UndefinedBehaviorSanitizer; then builds
# the Debian package and checks it. Every pass runs even when an earlier one failed; the
# end says what failed where, and the status is non-zero if anything did.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The X servers the display-paths test starts, besides Xvfb; the browser that loads the
# sweep's page; the compositors the screen observers are tested under; the metrics checker
# and collector the OpenMetrics file is checked with; ip, for the display-paths test's own
# loopback; the remote paths the display-paths test measures and the package check's tools,
# installed here with the rest so that no test reaches the network.
"$root/scripts/install-deps.sh" weston xwayland tigervnc-standalone-server xserver-xephyr \
  chromium xcompmgr compton picom iproute2 \
  xserver-xorg-core xserver-xorg-video-dummy prometheus prometheus-node-exporter \
  freerdp2-x11 openssl xpra python3-pil python3-gi-cairo nxagent openssh-server openssh-client \
  lintian desktop-file-utils man-db dpkg-dev file || exit

failed=()
# Runs one step: the summary names it if it fails, with the tests that failed in it.
step() {
  local name=$1
  shift
  echo "== $name" >&2
  if ! "$@"; then
    local tests=${3:-}/Testing/Temporary/LastTestsFailed.log
    if [[ $1 == ctest && -f $tests ]]; then
      name+=" ($(cut -d: -f2 "$tests" | paste -sd' '))"
    fi
    failed+=("$name")
    return 1
  fi
}

if step "optimised build" "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAMRIX_TESTS=ON -DTAMRIX_BENCHMARKS=ON; then
  step "optimised tests" ctest --test-dir "$root/build" --output-on-failure --no-tests=error \
    --timeout 600
  optimised=built
fi

if step "sanitizer build" "$root/scripts/build.sh" "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug \
  -DTAMRIX_SANITIZE=ON -DTAMRIX_TESTS=ON -DTAMRIX_BENCHMARKS=OFF; then
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
    step "sanitizer tests" ctest --test-dir "$root/build-sanitize" --output-on-failure \
    --no-tests=error --timeout 900
fi

# The Debian package, checked by Debian's own tools and run once installed.
if [[ ${optimised:-} == built ]]; then
  step "package check" "$root/packaging/check.sh" "$root/build"
else
  failed+=("package check (not run: the optimised build failed)")
fi

if ((${#failed[@]})); then
  echo "test.sh: failed:" >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "test.sh: every pass passed: optimised tests, sanitizer tests, package check" >&2
