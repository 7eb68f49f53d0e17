#!/bin/sh
# Builds tools/gen_font.cpp and regenerates the UI font from Debian's Roboto Slab:
# fonts/bmfiles/roboto-slab.fnt and fonts/textures/roboto-slab_0.png.
# Needs fonts-roboto-slab, libfreetype-dev and libstb-dev (scripts/install-deps.sh --assets).
set -e
cd "$(dirname "$0")/.."

# 48 px puts capitals at about 13 window pixels at the UI's text scale of 0.375.
PIXEL_SIZE=48

FONT=$(dpkg -L fonts-roboto-slab 2>/dev/null | grep '/RobotoSlab-Regular\.[ot]tf$' | head -n 1)
if [ -z "$FONT" ] || [ ! -f "$FONT" ]; then
    echo "gen_font.sh: Roboto Slab Regular not found (install fonts-roboto-slab)" >&2
    exit 1
fi

mkdir -p tools/bin fonts/bmfiles fonts/textures
g++ -std=c++20 -O2 -Wall -Wextra -isystem /usr/include/stb tools/gen_font.cpp -o tools/bin/gen_font \
    $(pkg-config --cflags --libs freetype2)
tools/bin/gen_font "$FONT" "$PIXEL_SIZE" fonts/bmfiles/roboto-slab.fnt fonts/textures/roboto-slab_0.png
