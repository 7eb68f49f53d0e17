#!/bin/sh
# Builds, once, the libraries the browser build links that Emscripten does not
# ship: SDL2 and pugixml, from Debian's own source packages, into
# <dir>/deps/prefix. Later runs find the prefix and return at once.
# Usage: scripts/build-web-libs.sh <build-web dir> [jobs]
set -e
OUT=$(realpath -m "$1")
JOBS=${2:-2}
DEPS="$OUT/deps"
PREFIX="$DEPS/prefix"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"  # Debian's emcc finds acorn there

# Header-only libraries come from the host's packages through a folder that
# holds only them: the host's /usr/include must not shadow Emscripten's own.
mkdir -p "$DEPS/include"
ln -sfn /usr/include/nlohmann "$DEPS/include/nlohmann"

if [ -f "$PREFIX/lib/libSDL2.a" ] && [ -f "$PREFIX/lib/libpugixml.a" ]; then
    exit 0
fi
mkdir -p "$DEPS"
cd "$DEPS"

# apt-get source unpacks into <name>-<version>/; the first such folder is taken.
fetch() {
    if ! ls -d "$2"-*/ >/dev/null 2>&1; then
        echo "build-web-libs: fetching the Debian source of $1" >&2
        apt-get source -q "$1" >/dev/null 2>&1 || { echo "build-web-libs: apt-get source $1 failed" >&2; exit 1; }
    fi
    ls -d "$2"-*/ | head -n 1
}

if [ ! -f "$PREFIX/lib/libSDL2.a" ]; then
    src=$(fetch libsdl2 libsdl2)
    echo "build-web-libs: building SDL2 for WebAssembly from $src"
    # Threads stay off: the page runs on the browser's main thread without
    # shared memory, and the audio callback is called from Web Audio there.
    emcmake cmake -S "$src" -B sdl2-build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF >sdl2-configure.log 2>&1 ||
        { tail -n 30 sdl2-configure.log; exit 1; }
    cmake --build sdl2-build -j "$JOBS" >sdl2-build.log 2>&1 || { tail -n 30 sdl2-build.log; exit 1; }
    cmake --install sdl2-build >/dev/null
fi

if [ ! -f "$PREFIX/lib/libpugixml.a" ]; then
    src=$(fetch pugixml pugixml)
    echo "build-web-libs: building pugixml for WebAssembly from $src"
    emcmake cmake -S "$src" -B pugixml-build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF >pugixml-configure.log 2>&1 ||
        { tail -n 30 pugixml-configure.log; exit 1; }
    cmake --build pugixml-build -j "$JOBS" >pugixml-build.log 2>&1 || { tail -n 30 pugixml-build.log; exit 1; }
    cmake --install pugixml-build >/dev/null
fi
echo "build-web-libs: done"
