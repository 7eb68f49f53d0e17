#!/bin/sh
# Installs what the browser build and its test need: Debian's Emscripten and
# Chromium, and the tools to fetch Debian source packages (SDL2 and pugixml are
# compiled for WebAssembly from Debian's own sources; nothing else is fetched).
# Usage: scripts/install-web-deps.sh
set -e
. "$(dirname "$0")/install-common.sh"

PACKAGES="emscripten chromium dpkg-dev python3 python3-glad nlohmann-json3-dev libstb-dev"

SUDO=$(deps_sudo)
missing=$(deps_missing $PACKAGES)

# apt-get source needs a deb-src entry; the machine's own Debian archive is
# reused (same addresses and suites as its deb entries), so a snapshot mirror
# or a local proxy serves the sources as it serves the binaries.
SRC_LIST=/etc/apt/sources.list.d/tilecast-deb-src.sources
need_src=""
if ! apt-get source --print-uris -q libsdl2 >/dev/null 2>&1; then
    need_src="yes"
fi

if [ -z "$missing" ] && [ -z "$need_src" ]; then
    echo "install-web-deps: every package is installed"
    exit 0
fi
if [ "$SUDO" = "none" ]; then
    echo "install-web-deps: needs root rights to install$missing ${need_src:+and a deb-src entry}" >&2
    exit 1
fi

if [ -n "$need_src" ] && [ ! -f "$SRC_LIST" ]; then
    tmp=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        grep -qi '^URIs:.*debian' "$f" || continue
        sed 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' "$f" >>"$tmp"
        echo >>"$tmp"
    done
    if [ -f /etc/apt/sources.list ] && grep -q '^deb .*debian' /etc/apt/sources.list; then
        # One-line entries become a second file of the same kind.
        grep '^deb .*debian' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            $SUDO tee /etc/apt/sources.list.d/tilecast-deb-src.list >/dev/null
    fi
    if [ -s "$tmp" ]; then $SUDO cp "$tmp" "$SRC_LIST"; $SUDO chmod 644 "$SRC_LIST"; fi
    rm -f "$tmp"
    echo "install-web-deps: added deb-src entries for the machine's Debian archive"
fi

deps_apt_update
if [ -n "$missing" ]; then
    echo "install-web-deps: installing$missing"
    deps_apt_install $missing
fi
echo "install-web-deps: done"
