# The screenshot scripts' shared start: the game from BUILD_DIR, a work folder,
# a private Xvfb display, and a wait on what a step should cause (never on a
# fixed time alone, so the scripts work on a busy machine). Sourced, with NAME
# (for messages) set first:
#   NAME=screenshot; . "$(dirname "$0")/xvfb-session.sh"
#   session_start "$@"            # ROOT, BUILD, GAME, WORK; the game's pid goes in GPID
#   session_needs Xvfb xdotool import
#   session_display 1024x768x24   # exports DISPLAY
#   session_window                # WIN: the game's window, found by its class
#   session_frames                # the game (output in $WORK/out.txt) has drawn whole frames
# then click X Y, shot FILE, and settle WHAT after each step (the still
# picture left in $WORK/a.png).

session_start() {
    ROOT=$(cd "$(dirname "$0")/.." && pwd)
    BUILD=${1:-build}
    case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
    GAME=$BUILD/tilecast
    [ -x "$GAME" ] || { echo "$NAME: no $GAME; run make build first" >&2; exit 1; }
    WORK=$(mktemp -d)
    XPID= GPID=
    trap session_cleanup EXIT INT TERM
}

session_cleanup() {
    [ -n "$GPID" ] && kill "$GPID" 2>/dev/null || true
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
    rm -rf "$WORK"
}

session_needs() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$NAME: $tool is missing (apt-get install xvfb xdotool imagemagick)" >&2; exit 1; }
    done
}

# Waits up to 60 s for a shell condition; the polls are short, the deadline generous.
wait_until() {
    i=0
    while ! eval "$1"; do
        i=$((i + 1))
        [ $i -lt 600 ] || { echo "$NAME: gave up waiting for: $2" >&2; exit 1; }
        sleep 0.1
    done
}

session_display() {
    exec 3>"$WORK/displayfd"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp >/dev/null 2>&1 &
    XPID=$!
    exec 3>&-
    wait_until '[ -s "$WORK/displayfd" ]' "Xvfb"
    DISPLAY=:$(head -n 1 "$WORK/displayfd")
    export DISPLAY
}

# By its class: the title names the map, which changes with it.
session_window() {
    wait_until 'WIN=$(xdotool search --class "^tilecast$" 2>/dev/null | head -n 1); [ -n "$WIN" ]' "the window"
}

# The game's statistics lines so far (its output goes to $WORK/out.txt): each
# means whole frames have been drawn.
stats() { grep -c '^FPS: ' "$WORK/out.txt" || true; }

# Textures decode on a worker, so this waits for a second line after the first.
session_frames() {
    wait_until '[ "$(stats)" -ge 2 ]' "frames"
}

click() { xdotool mousemove --window "$WIN" "$1" "$2" click 1; }
shot() { import -window "$WIN" "$1"; }

# Waits for frames drawn after an input, then for the picture to stop
# changing, at most about 10 s: something may move on its own (a selection's
# marching outline, the level's pulsing greeting), and a picture that never
# holds still must not stall the script. The last picture is $WORK/a.png.
settle() {
    n=$(stats)
    wait_until '[ "$(stats)" -gt "$n" ]' "frames after $1"
    shot "$WORK/a.png"
    tries=0
    while [ $tries -lt 30 ]; do
        sleep 0.3
        shot "$WORK/b.png"
        cmp -s "$WORK/a.png" "$WORK/b.png" && break
        mv "$WORK/b.png" "$WORK/a.png"
        tries=$((tries + 1))
    done
}
