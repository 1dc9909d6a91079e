#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  lld  # the linker of every build: GNU ld is slow on the sanitizer builds' test programs
  clang-format  # scripts/check-format.sh: the tree keeps the layout of .clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev
  libprotobuf-dev protobuf-compiler
  libjsoncpp-dev nlohmann-json3-dev
  libcurl4-openssl-dev
  libssl-dev
  libcpp-httplib-dev openssl
  libpci-dev
  libtorrent-rasterbar-dev
  libarchive-dev
  aria2  # an independent BitTorrent and HTTP peer for the tests and benchmarks
  nginx-light curl  # the benchmarks' resource server (so they time the client) and a client
  # Archivers that make the archive tests' samples; Python's zipfile and tarfile the hostile ones.
  7zip libarchive-tools gcab bzip2 xz-utils zstd python3
  libzip-dev zipcmp zipmerge ziptool  # the tools: libzip's CMake config asks for them
  libpugixml-dev
  libgtk-3-dev fonts-wqy-microhei
  libwebkit2gtk-4.1-dev  # the start page's browser engine
  libsdl2-mixer-dev  # the launcher's music
  xvfb xauth libxtst-dev  # the display tests: a virtual X server (xvfb-run needs xauth), input
  openbox  # the window manager of the display tests that need one (minimise, owned windows)
  libxdamage-dev  # the launcher start timing: when a window is drawn on
  libxfixes-dev  # the test panel's tray keeps its icons as GTK's sockets do (save-set)
  dbus-daemon  # the private session buses of the demo and the display tests (not dbus-broker)
  # dbus-launch, as desktops bring it: a GTK program with no session bus starts one through it
  # that outlives the run, which the demo's and the display tests' end checks would catch.
  dbus-x11
  x11-utils  # xdpyinfo: whether the demo's display opens
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
# The benchmarks start nginx themselves; the system service the package starts is not wanted.
if [[ " ${missing[*]} " == *" nginx-light "* ]] && command -v systemctl >/dev/null &&
  [ -d /run/systemd/system ]; then
  $sudo systemctl disable --now nginx || true
fi
