#!/bin/sh
# Screenshots of a map's own tile sheets: the tile picker of a map with two
# sheets of different tile sizes (16 and 32 pixels), each on its tab, and the
# "Add tile sheet" dialog saying why a path typed was refused. The real
# build/tilecast in a private Xvfb display, driven with xdotool.
# Writes docs/screenshot-sheets.png, docs/screenshot-sheets-large.png and
# docs/screenshot-add-sheet.png.
#
#   sh tools/screenshot-sheets.sh [BUILD_DIR]    (default build; run `make build` first)
set -eu

NAME=screenshot-sheets
. "$(dirname "$0")/xvfb-session.sh"
session_start "$@"
session_needs Xvfb xdotool import python3

# --- two sheets and a map painted with both ---
python3 - "$WORK" <<'EOF'
import struct, sys, zlib

def png(path, width, height, pixel):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

# Forest floor, 16-pixel tiles, 8 x 4: a colour a tile, a lighter rim, a speck pattern.
FOREST = [(58, 120, 52), (74, 138, 60), (96, 150, 70), (120, 98, 60), (140, 120, 80), (60, 90, 140), (80, 110, 160),
          (150, 150, 150)]
def forest(x, y):
    col, row = x // 16, y // 16
    r, g, b = FOREST[(col + row) % 8]
    shade = 1.0 - 0.12 * row
    tx, ty = x % 16, y % 16
    if tx in (0, 15) or ty in (0, 15): shade += 0.2
    if (tx * 7 + ty * 5 + col) % 11 == 0: shade -= 0.25
    return [min(255, int(c * shade)) for c in (r, g, b)] + [255]
png(sys.argv[1] + "/forest-16.png", 128, 64, forest)

# Castle walls, 32-pixel tiles, 4 x 3: bricks of a stone colour a tile.
STONE = [(150, 140, 130), (120, 115, 110), (170, 150, 110), (110, 90, 80)]
def castle(x, y):
    col, row = x // 32, y // 32
    r, g, b = STONE[(col + row) % 4]
    tx, ty = x % 32, y % 32
    course = ty // 8
    mortar = ty % 8 == 0 or (tx + (4 if course % 2 else 0) + 8 * row) % 16 == 0
    shade = 0.55 if mortar else 1.0 - 0.05 * ((tx * 3 + ty) % 5)
    if row == 2 and 10 <= tx <= 21 and ty >= 12: shade = 0.2   # a doorway
    return [min(255, int(c * shade)) for c in (r, g, b)] + [255]
png(sys.argv[1] + "/castle-32.png", 128, 96, castle)

W, H = 40, 30
with open(sys.argv[1] + "/keep.txt", "w") as f:
    f.write(f"size {W} {H}\ntileset 16 16 1 forest-16.png\ntileset 32 32 0 castle-32.png\n")
    for y in range(H):
        for x in range(W):
            f.write(f"tile {y * W + x} {1 + (x * 3 + y * 5) % 3 + (8 if (x + y) % 9 == 0 else 0)}\n")
    for x in range(8, 20, 2):
        f.write(f"tile {W * H + 12 * W + x} {33 + (x // 2) % 4}\n")
    f.write(f"tile {W * H + 16 * W + 13} {33 + 9}\n")
EOF

session_display 1024x768x24

(cd "$WORK" && SDL_AUDIODRIVER=dummy TILECAST_UNCAPPED=1 exec "$GAME" keep.txt) >"$WORK/out.txt" 2>&1 &
GPID=$!
session_window
session_frames  # click, shot and settle come from xvfb-session.sh too
# The window opens at 800 x 600 whatever the screen.
mkdir -p "$ROOT/docs"
click 770 590         # "Tiles"
settle "Tiles"
cp "$WORK/a.png" "$ROOT/docs/screenshot-sheets.png"
cp "$WORK/a.png" "$WORK/first-tab.png"
# The strip above the picker: the two tabs, then "Add tile sheet".
click 661 396         # the castle sheet's tab
settle "the second tab"
cp "$WORK/a.png" "$ROOT/docs/screenshot-sheets-large.png"
click 751 396         # "Add tile sheet"
settle "Add tile sheet"
xdotool type --window "$WIN" --delay 20 "art/walls.png"
xdotool key --window "$WIN" Tab
xdotool type --window "$WIN" --delay 20 "32"
xdotool key --window "$WIN" Return
settle "the refusal"
cp "$WORK/a.png" "$ROOT/docs/screenshot-add-sheet.png"
