#!/bin/sh
# Screenshots for the README: the real build/tilecast in a private Xvfb
# display, driven with xdotool and captured with ImageMagick's import.
# Writes docs/screenshot-editor.png and docs/screenshot-level.png.
#
#   sh tools/screenshot.sh [BUILD_DIR]    (default build; run `make build` first)
#
# Needs Xvfb, xdotool and import (the end-to-end suite's tools). Each step
# waits for what it should cause (a window, a statistics line, a changed
# picture) rather than for a fixed time, so it works on a busy machine.
set -eu

NAME=screenshot
. "$(dirname "$0")/xvfb-session.sh"
session_start "$@"
session_needs Xvfb xdotool import python3


# --- the map: a village green of 50 x 38 cells, the window's size at the
# editor's start-up zoom; the level starts the player at (15, 15) and the
# dummy at (25, 15), so both stand on the path in front of the house.
python3 - "$WORK/village.txt" <<'EOF'
import random, sys
W, H = 50, 38
rng = random.Random(7)                      # fixed: the same picture every run
ground, above = [[1] * W for _ in range(H)], [[0] * W for _ in range(H)]
def tile(col, row): return row * 16 + col + 1   # sheet cell -> tile value

for y in range(H):
    for x in range(W):
        r = rng.random()
        ground[y][x] = tile(rng.randrange(4), 0) if r < 0.86 else tile(rng.choice((6, 7, 8, 9, 10)), 0)

def island(x0, y0, w, h, col, row):         # a transition set's 3 x 3 block, stretched
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            dc = 0 if x == x0 else 2 if x == x0 + w - 1 else 1
            dr = 0 if y == y0 else 2 if y == y0 + h - 1 else 1
            ground[y][x] = tile(col + dc, row + dr)

island(3, 18, 9, 6, 0, 10)                  # pond: water in grass
island(32, 19, 12, 8, 0, 7)                 # field: dirt in grass
for y in range(20, 26):
    for x in range(33, 43):
        ground[y][x] = tile(4, 1)           # tilled rows inside it
island(34, 4, 10, 7, 5, 7)                  # sand
island(37, 6, 4, 3, 10, 7)                  # a pool in the sand

# Paths: dirt, row 5 of the sheet; index as in the sheet's reading order.
EW, NS, NEW, NES, ESW = 1, 2, 9, 10, 7
for x in range(W): ground[15][x] = tile(EW, 5)
for y in range(13, 15): ground[y][20] = tile(NS, 5)
ground[15][20] = tile(NEW, 5)
for y in range(16, 19): ground[y][38] = tile(NS, 5)
ground[15][38] = tile(ESW, 5)

# The house: a slab roof over stone walls with windows and a door.
for y in range(7, 13):
    for x in range(16, 25):
        ground[y][x] = tile(5, 4) if y < 10 else tile(0, 4)
ground[11][18] = ground[11][22] = tile(8, 4)
ground[12][20] = tile(9, 4)
for x in range(0, W):
    if not 14 <= x <= 26: ground[2][x] = tile(7, 4)   # a hedge along the top

# Things on the layer above the ground: the sheet's last row, and fences.
ROCK, BUSH, STUMP, CRATE, BARREL, SIGN, CHEST, POT = (tile(c, 13) for c in range(8))
for x, y, t in [(15, 12, BARREL), (15, 11, CRATE), (25, 12, CRATE), (25, 11, POT), (22, 14, SIGN),
                (2, 17, ROCK), (12, 21, ROCK), (12, 23, BUSH), (8, 25, STUMP), (27, 18, BUSH),
                (28, 9, BUSH), (10, 9, BUSH), (5, 6, STUMP), (30, 30, ROCK), (26, 27, CHEST),
                (13, 30, BUSH), (46, 13, BARREL), (45, 30, BUSH), (19, 32, ROCK)]:
    above[y][x] = t
for x in range(32, 44): above[18][x] = tile(12, 4)
above[18][38] = 0                           # the gate where the path comes in

with open(sys.argv[1], "w") as f:
    f.write(f"size {W} {H}\n")
    for layer, grid in enumerate((ground, above)):
        for y in range(H):
            for x in range(W):
                if grid[y][x]:
                    f.write(f"tile {layer * W * H + y * W + x} {grid[y][x]}\n")
    # Walls the player cannot walk through: the house, the pond and the fence.
    for cx, cy, hw, hh in [(20.5, 10.0, 4.5, 3.0), (7.5, 21.0, 4.5, 3.0), (37.5, 18.5, 6.0, 0.5)]:
        f.write(f"collision {cx:.6f} {cy:.6f} {hw:.6f} {hh:.6f}\n")
EOF

# --- the display and the game ---
session_display 1024x768x24

# From the checkout, where the asset folders are.
(cd "$ROOT" && SDL_AUDIODRIVER=dummy TILECAST_UNCAPPED=1 exec "$GAME" "$WORK/village.txt") >"$WORK/out.txt" 2>&1 &
GPID=$!
session_window
session_frames

# The editor: the general panel open with "Alpha After: " at 1 (so the layer
# above the ground shows), a tile chosen in the open picker, its preview under
# the pointer.
click 88 560          # "gen"
settle "gen"
xdotool mousemove --window "$WIN" 150 510 mousedown 1
for x in 200 260 330 420; do xdotool mousemove --window "$WIN" $x 510; sleep 0.05; done
xdotool mouseup 1
settle "Alpha After"
click 770 590         # "Tiles"
settle "Tiles"
click 772 316         # the flowered grass, picker column 8 of row 0
xdotool mousemove --window "$WIN" 330 300
settle "the pointer"
mkdir -p "$ROOT/docs"
cp "$WORK/a.png" "$ROOT/docs/screenshot-editor.png"

# The level: Play, then a cast at the dummy; of a burst of shots the one that
# differs most from the still level between the player and the dummy (the
# fireball, its burst, the damage number; the pulsing greeting is above it).
click 760 70          # "Play"
settle "Play"
cp "$WORK/a.png" "$WORK/still.png"
xdotool mousemove --window "$WIN" 718 300 mousedown 1
best=0
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
    shot "$WORK/cast$i.png"
    [ $i -eq 2 ] && xdotool mouseup 1
    # compare prints the count of differing pixels on standard error.
    d=$(compare -metric AE -fuzz 20% "$WORK/still.png[380x110+420+245]" "$WORK/cast$i.png[380x110+420+245]" \
        null: 2>&1 || true)
    d=${d%%.*}
    case $d in '' | *[!0-9]*) d=0 ;; esac
    if [ "$d" -gt "$best" ]; then best=$d; cp "$WORK/cast$i.png" "$ROOT/docs/screenshot-level.png"; fi
done
[ "$best" -gt 0 ] || cp "$WORK/still.png" "$ROOT/docs/screenshot-level.png"
echo "screenshot: docs/screenshot-editor.png docs/screenshot-level.png"
