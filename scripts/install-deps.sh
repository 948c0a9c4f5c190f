#!/usr/bin/env bash
# Installs what building, running and testing Tamrix Display needs on Debian 12, and
# only what is missing, with any further packages named: install-deps.sh [PACKAGE...].
# Idempotent; runs apt-get update only when it must install.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libgtk2.0-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth libxtst-dev libxdamage-dev libxcomposite-dev libxrandr-dev nlohmann-json3-dev
  # The sweep's own VNC viewer (--viewer).
  libvncserver-dev
  # The link: its probe speaks XCB, and it finds the server's cookie with libXau.
  libxcb1-dev libxau-dev
  # The accessibility test: GTK 2's gail and AT-SPI bridge modules, the bus, a client.
  libgail-common libatk-adaptor at-spi2-core dbus-daemon libatspi2.0-dev
  # The sweep's compositor, its selection, visibility and Present observers, the refresh.
  libxcb1-dev libxcb-composite0-dev libxcb-present-dev libxcb-res0-dev libxcb-randr0-dev \
  libxcb-xfixes0-dev
  # The output watch (--wayland-output): a Wayland client, its protocol code made with
  # wayland-scanner; its test runs a headless sway. The client-display test's VNC client.
  libwayland-dev libwayland-bin sway tigervnc-viewer
  "$@"
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
