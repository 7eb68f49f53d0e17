#!/bin/sh
# Screenshots of the demo village for the README and docs/, from the real
# build/tilecast in a private Xvfb display, driven with xdotool and captured
# with ImageMagick's import (`make screenshots` runs it after a build):
#   docs/demo-editor.png     tile mode, the roofs layer current, the layers window open
#   docs/demo-collision.png  collision mode: every rectangle outlined
#   docs/demo-level.png      playing: a dummy down, a cast at the next one
#
#   sh tools/screenshots.sh [BUILD_DIR]    (default build)
#
# Each step waits for what it should cause (a window, statistics lines, a
# changed picture) rather than for a fixed time, so it works on a busy machine.
set -eu

NAME=screenshots
. "$(dirname "$0")/xvfb-session.sh"
session_start "$@"
session_needs Xvfb xdotool import compare

# The window is made this size: the whole 64 x 48 map at the editor's 16
# pixels a cell, and 32 x 24 cells of the level around the player.
WIDTH=1024 HEIGHT=768

session_display 1280x1024x24

# From the checkout, where the asset folders are, on the demo as make run opens it.
# Uncapped: the idle editor draws no frames, and the waits below count them.
(cd "$ROOT" && SDL_AUDIODRIVER=dummy exec "$GAME" --uncapped maps/demo.txt) >"$WORK/out.txt" 2>&1 &
GPID=$!
session_window
session_frames
xdotool windowsize "$WIN" $WIDTH $HEIGHT

# Presses the left button while the pointer moves there in a few steps.
drag() {
    xdotool mousemove --window "$WIN" "$1" "$2" mousedown 1
    for s in 1 2 3 4; do
        xdotool mousemove --window "$WIN" $(($1 + ($3 - $1) * s / 4)) $(($2 + ($4 - $2) * s / 4))
        sleep 0.05
    done
    xdotool mouseup 1
}
settle "the resize"
mkdir -p "$ROOT/docs"

# --- the editor: the layers window (L) with the roofs current, so every
# layer under it draws whole, moved over the hedged field in the south-east.
xdotool key --window "$WIN" l
settle "the layers window"
click 22 162          # the roofs row's number
settle "the roofs layer"
drag 100 115 800 480  # the window's title bar
xdotool mousemove --window "$WIN" 560 300
settle "the moved window"
cp "$WORK/a.png" "$ROOT/docs/demo-editor.png"

# --- collision mode: the mode button beside the tile mode's.
click 126 26
xdotool mousemove --window "$WIN" 560 300
settle "collision mode"
cp "$WORK/a.png" "$ROOT/docs/demo-collision.png"

# --- the level: Play, then the dummy north of the start brought down and a
# cast at the one up to the right; of a burst of shots the one that differs
# most from the still level around that dummy (the fireball, its burst, the
# damage number) is kept.
click $((WIDTH - 41)) 69   # "Play", the menu's last row
settle "Play"
CX=$((WIDTH / 2)) CY=$((HEIGHT / 2))
xdotool mousemove --window "$WIN" $CX $((CY - 8 * 32))
for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do
    xdotool mousedown 1 mouseup 1
    sleep 0.15
done
settle "the first dummy"
cp "$WORK/a.png" "$WORK/still.png"
TX=$((CX + 6 * 32)) TY=$((CY - 9 * 16))
xdotool mousemove --window "$WIN" $TX $TY mousedown 1
best=0
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
    shot "$WORK/cast$i.png"
    [ $i -eq 2 ] && xdotool mouseup 1
    # compare prints the count of differing pixels on standard error.
    d=$(compare -metric AE -fuzz 20% "$WORK/still.png[260x160+$((CX - 20))+$((TY - 80))]" \
        "$WORK/cast$i.png[260x160+$((CX - 20))+$((TY - 80))]" null: 2>&1 || true)
    d=${d%%.*}
    case $d in '' | *[!0-9]*) d=0 ;; esac
    if [ "$d" -gt "$best" ]; then best=$d; cp "$WORK/cast$i.png" "$ROOT/docs/demo-level.png"; fi
done
[ "$best" -gt 0 ] || cp "$WORK/still.png" "$ROOT/docs/demo-level.png"
echo "screenshots: docs/demo-editor.png docs/demo-collision.png docs/demo-level.png"
