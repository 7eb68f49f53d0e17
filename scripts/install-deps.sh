#!/bin/sh
# Installs, with apt-get, the Debian packages Tilecast needs that are missing.
# Usage: scripts/install-deps.sh            packages to build, run and test
#        scripts/install-deps.sh --assets   also the tools that regenerate assets
#        scripts/install-deps.sh --bench    also the peer libraries the comparisons in bench/ link
set -e

PACKAGES="g++ clang libclang-rt-14-dev cmake make pkg-config python3 python3-glad \
libsdl2-dev libstb-dev libgtest-dev libgmock-dev googletest libbenchmark-dev \
libpugixml-dev nlohmann-json3-dev tiled \
libegl-mesa0 libgl1-mesa-dri libgles2 libegl1 xvfb xdotool x11-apps imagemagick sox"
# Only the asset generators need these; the game runs from the committed assets.
ASSET_PACKAGES="fonts-roboto-slab libfreetype-dev vorbis-tools"
# Only `make bench` needs these: the peers it measures the game's modules against.
BENCH_PACKAGES="libbox2d-dev libsdl2-mixer-dev"

if [ "$1" = "--assets" ]; then
    PACKAGES="$PACKAGES $ASSET_PACKAGES"
elif [ "$1" = "--bench" ]; then
    PACKAGES="$PACKAGES $BENCH_PACKAGES"
fi

missing=""
for package in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done

if [ -z "$missing" ]; then
    echo "install-deps: every package is installed"
    exit 0
fi

echo "install-deps: installing$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "install-deps: missing packages and no root rights: install$missing" >&2
    exit 1
fi
# Another apt run (an unattended upgrade, a parallel build) may hold the lock: wait for it.
APT_WAIT="-o DPkg::Lock::Timeout=900"
$SUDO apt-get $APT_WAIT update -q
# Through env, so the setting survives sudo's cleaned environment.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get $APT_WAIT install -y -q --no-install-recommends $missing
echo "install-deps: done"
