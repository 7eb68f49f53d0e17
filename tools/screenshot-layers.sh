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

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
GAME=$BUILD/tilecast
[ -x "$GAME" ] || { echo "screenshot-layers: no $GAME; run make build first" >&2; exit 1; }
for tool in Xvfb xdotool import python3; do
    command -v $tool >/dev/null || { echo "screenshot-layers: $tool is missing" >&2; exit 1; }
done

WORK=$(mktemp -d)
XPID= GPID=
cleanup() {
    [ -n "$GPID" ] && kill "$GPID" 2>/dev/null || true
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

wait_until() {
    i=0
    while ! eval "$1"; do
        i=$((i + 1))
        [ $i -lt 600 ] || { echo "screenshot-layers: gave up waiting for: $2" >&2; exit 1; }
        sleep 0.1
    done
}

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

exec 3>"$WORK/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
exec 3>&-
wait_until '[ -s "$WORK/displayfd" ]' "Xvfb"
DISPLAY=:$(head -n 1 "$WORK/displayfd")
export DISPLAY

(cd "$ROOT" && SDL_AUDIODRIVER=dummy exec "$GAME" "$WORK/house.txt") >"$WORK/out.txt" 2>&1 &
GPID=$!
wait_until 'WIN=$(xdotool search --name "^hello$" 2>/dev/null | head -n 1); [ -n "$WIN" ]' "the window"
stats() { grep -c '^FPS: ' "$WORK/out.txt" || true; }
wait_until '[ "$(stats)" -ge 2 ]' "frames"

shot() { import -window "$WIN" "$1"; }
settle() {
    n=$(stats)
    wait_until '[ "$(stats)" -gt "$n" ]' "frames after $1"
    shot "$WORK/a.png"
    while :; do
        sleep 0.3
        shot "$WORK/b.png"
        cmp -s "$WORK/a.png" "$WORK/b.png" && break
        mv "$WORK/b.png" "$WORK/a.png"
    done
}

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
