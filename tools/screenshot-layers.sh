#!/bin/sh
# The layers window's picture for the docs: the real build/tilecast in a
# private Xvfb display with a map of a dozen named layers (two hidden, two
# locked), the window opened with L. Writes docs/screenshot-layers.png.
#
#   sh tools/screenshot-layers.sh [BUILD_DIR]    (default build; run `make build` first)
#
# Needs Xvfb, xdotool and import, as tools/screenshot.sh does; every step
# waits for what it should cause rather than for a fixed time.
set -eu

NAME=screenshot-layers
. "$(dirname "$0")/xvfb-session.sh"
session_start "$@"
session_needs Xvfb xdotool import python3


# A house in layers: each named layer paints a band of its own tile, so the
# map shows which layers are drawn (layers 9 and 40 are hidden).
python3 - "$WORK/house.txt" <<'PY'
import sys
W, H = 24, 16
layers = [(0, "ground"), (1, "ground detail"), (2, "water"), (3, "paths"), (5, "walls"),
          (8, "wall tops"), (9, "doors & windows"), (12, "furniture"), (20, "trees"),
          (21, "tree tops"), (30, "roofs"), (40, "sky")]
marks = {5: "locked", 9: "hidden", 40: "hidden,locked"}
with open(sys.argv[1], "w") as f:
    f.write(f"size {W} {H}\n")
    for n, name in layers:
        f.write(f"layer {n} {name}\n")
        if n in marks:
            f.write(f"layer_flags {n} {marks[n]}\n")
    for band, (n, _) in enumerate(layers):
        tile = (1, 17, 49, 81, 33, 65, 97, 113, 2, 18, 50, 82)[band]
        for y in range(H):
            for x in range(2 * band, 2 * band + 2):
                f.write(f"tile {n * W * H + y * W + x} {tile}\n")
PY

session_display 1024x768x24

(cd "$ROOT" && SDL_AUDIODRIVER=dummy exec "$GAME" --uncapped "$WORK/house.txt") >"$WORK/out.txt" 2>&1 &
GPID=$!
session_window
session_frames

# The map to the right of the window's place, then L with the pointer over
# the map, then layer 21 chosen with a click on its row's number.
xdotool mousemove --window "$WIN" 400 500
sleep 0.2
xdotool mousedown 3
for x in 450 500 550 600 650 700; do sleep 0.05; xdotool mousemove --window "$WIN" $x 480; done
sleep 0.2
xdotool mouseup 3
settle "the pan"
xdotool mousemove --window "$WIN" 600 500 key l
settle "L"
xdotool mousemove --window "$WIN" 23 163 click 1 mousemove --window "$WIN" 500 450
settle "the row click"
cp "$WORK/a.png" "$ROOT/docs/screenshot-layers.png"
echo "screenshot-layers: wrote docs/screenshot-layers.png"
