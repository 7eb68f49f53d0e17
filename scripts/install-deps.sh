#!/bin/sh
# Installs, with apt-get, the Debian packages Tilecast needs that are missing.
# Usage: scripts/install-deps.sh            packages to build, run and test
#        scripts/install-deps.sh --assets   also the tools that regenerate assets
#        scripts/install-deps.sh --bench    also the peer libraries the comparisons in bench/ link
#        scripts/install-deps.sh --lint     also clang-tidy and cppcheck (make lint), and the
#                                           peer libraries, whose benchmarks it reads too
set -e
. "$(dirname "$0")/install-common.sh"

PACKAGES="g++ clang libclang-rt-14-dev cmake make pkg-config python3 python3-glad \
libsdl2-dev libstb-dev libgtest-dev libgmock-dev googletest libbenchmark-dev \
libpugixml-dev nlohmann-json3-dev zlib1g-dev libzstd-dev tiled \
libegl-mesa0 libgl1-mesa-dri libgles2 libegl1 xvfb xdotool x11-apps imagemagick sox"
# Only the asset generators need these; the game runs from the committed assets.
ASSET_PACKAGES="fonts-roboto-slab libfreetype-dev vorbis-tools"
# Only `make bench` needs these: the peers it measures the game's modules against.
BENCH_PACKAGES="libbox2d-dev libsdl2-mixer-dev"
# Only `make lint` needs these.
LINT_PACKAGES="clang-tidy cppcheck"

if [ "$1" = "--assets" ]; then
    PACKAGES="$PACKAGES $ASSET_PACKAGES"
elif [ "$1" = "--bench" ]; then
    PACKAGES="$PACKAGES $BENCH_PACKAGES"
elif [ "$1" = "--lint" ]; then
    # The peer benchmarks are in the build's compile commands whether or not
    # their libraries are there; without them clang-tidy cannot read those files.
    PACKAGES="$PACKAGES $LINT_PACKAGES $BENCH_PACKAGES"
fi

missing=$(deps_missing $PACKAGES)

if [ -z "$missing" ]; then
    echo "install-deps: every package is installed"
    exit 0
fi

echo "install-deps: installing$missing"
SUDO=$(deps_sudo)
if [ "$SUDO" = "none" ]; then
    echo "install-deps: missing packages and no root rights: install$missing" >&2
    exit 1
fi
deps_apt_update
deps_apt_install $missing
echo "install-deps: done"
