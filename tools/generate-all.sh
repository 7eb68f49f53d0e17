#!/bin/sh
# Regenerates every committed asset from its generator (run by `make assets`).
set -e
cd "$(dirname "$0")/.."
# textures/*.png
[ -f tools/gen_textures.py ] && python3 tools/gen_textures.py
# fonts/bmfiles/roboto-slab.fnt and fonts/textures/roboto-slab_0.png
[ -f tools/gen_font.sh ] && sh tools/gen_font.sh
# sounds/sfx/*.wav and sounds/bgm/*.ogg
[ -f tools/gen_sounds.py ] && python3 tools/gen_sounds.py
true
