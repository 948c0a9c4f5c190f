#!/usr/bin/env bash
# Builds the Debian package with Debian's build flags (hardening included) and CPack:
# build-package/tamrix-display_<version>_amd64.deb. Prints the package's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" dpkg-dev file
folder="$root/build-package"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
"$root/scripts/build.sh" "$folder" -DCMAKE_BUILD_TYPE=None -DTAMRIX_TESTS=OFF -DTAMRIX_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_STRIP="$root/packaging/strip.sh" >&2
rm -f "$folder"/tamrix-display_*.deb
(cd "$folder" && cpack -G DEB) >&2
ls "$folder"/tamrix-display_*_amd64.deb
