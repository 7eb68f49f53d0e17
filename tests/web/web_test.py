#!/usr/bin/env python3
"""The browser build in headless Chromium, driven through the DevTools protocol
like a player: the editor draws, a painted tile and Play show the level with
the player and the dummy, a cast at the dummy shows the yellow damage number,
a saved map survives a reload, the page's Download and Open buttons move
a map out of and into the game, and objects placed in the objects mode play
where they stand. Checks wait on what is seen (console lines,
screenshots), with deadlines meant for a busy two-core machine.

Usage: web_test.py <build-web dir> [desktop tilecast]
Ends with "N passed, N failed". With the desktop program, maps written in the
browser are compared with its own.
Screenshots go to <build-web dir>/test-shots/.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
import serve  # noqa: E402

START_TIMEOUT_S = 180.0  # compiling the module under a software GPU on a busy machine
SEEN_TIMEOUT_S = 30.0    # anything drawn or printed after an input

# Canvas positions at the start-up size (800 by 600), as on the desktop.
SAVE_BUTTON, LOAD_BUTTON, PLAY_BUTTON = (760, 10), (760, 30), (760, 70)
EDIT_BUTTON = (760, 40)
TILES_BUTTON = (770, 590)  # it stays put while the picker is open
CELL_PIXELS = 16
GRASS_TILE = 1
# The open picker at 800 x 600: the sheet's cells from (436, 192), 24 pixels
# each, tile value v in sheet cell v - 1 (the eraser's row above them).
PICKER_LEFT, PICKER_TOP, PICKER_CELL = 436, 192, 24
PAINTED_CELL = (5, 10)
SAVE_NAME = "web-test.txt"
SAVED_TEXT = "size 16 16\ntile %d %d\n" % (PAINTED_CELL[1] * 16 + PAINTED_CELL[0], GRASS_TILE)
# Fractional numbers in every kind of line that carries them (the browser's
# library writes and reads them by other means than the desktop's), and a
# named, hidden and locked layer.
ROUND_TEXT = ("size 4 4\nlayer 0 H\u00e4user & <hall>\nlayer_flags 0 hidden,locked\ntile 5 3\n"
              "collision 2.100000 1.300000 0.700000 0.450000\n"
              "object player 1.500000 2.250000\nobject dummy 3.100000 0.700000\nobjects_layer 0\n")
MODE_OBJECTS, DUMMY_CHECKBOX = (200, 30), (329, 585)
# The tabs above the open picker of a map without sheets: "terrain", then "Add tile sheet".
ADD_SHEET_TAB = (706, 147)
FILL_CHECKBOX = (112, 585)
SHEET_COLOUR = (200, 40, 160)  # the one tile of the sheet the check makes, a colour no terrain tile has


def solid_png(width, height, colour):
    """A PNG of one opaque colour."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(colour + (255,)) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def cell_centre(column, row):
    return column * CELL_PIXELS + CELL_PIXELS // 2, row * CELL_PIXELS + CELL_PIXELS // 2


def cell_colour(shot, column, row):
    total, n = [0, 0, 0], 0
    for y in range(row * CELL_PIXELS + 3, (row + 1) * CELL_PIXELS - 3):
        for x in range(column * CELL_PIXELS + 3, (column + 1) * CELL_PIXELS - 3):
            for i, v in enumerate(shot.at(x, y)):
                total[i] += v
            n += 1
    return tuple(v // n for v in total)


def distance(a, b):
    return sum(abs(p - q) for p, q in zip(a, b))


def foreground(shot, background, x0, y0, x1, y1):
    """Pixels of a region far from the background colour, and their mean x."""
    count, sum_x = 0, 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            if distance(shot.at(x, y), background) > 60:
                count += 1
                sum_x += x
    return count, (sum_x / count if count else 0.0)


def yellow_pixels(shot, x0, y0, x1, y1):
    n = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            r, g, b = shot.at(x, y)
            if r > 180 and g > 180 and b < 100:
                n += 1
    return n


def red_pixels(shot, x0, y0, x1, y1):
    """A dummy's red target: no grass, path or empty space is that red."""
    n = 0
    for y in range(max(y0, 0), min(y1, 600)):
        for x in range(max(x0, 0), min(x1, 800)):
            r, g, b = shot.at(x, y)
            n += r > 150 and g < 80 and b < 80
    return n


def robe_pixels(shot, background, x0, y0, x1, y1):
    """The wizard's blue robe and hat: no grass is that blue; the empty space is left out."""
    n = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            c = shot.at(x, y)
            n += c[2] > c[0] + 60 and c[2] > c[1] + 40 and distance(c, background) > 30
    return n


def key_for(char):
    """(key, code, key code) of a character typed on a US keyboard."""
    if char.isalpha():
        return char, "Key" + char.upper(), ord(char.upper())
    if char.isdigit():
        return char, "Digit" + char, ord(char)
    return {"-": ("-", "Minus", 189), ".": (".", "Period", 190), "_": ("_", "Minus", 189),
            "/": ("/", "Slash", 191)}[char]


class Run:
    def __init__(self, browser, base, shots_dir):
        self.browser, self.base, self.shots_dir = browser, base, shots_dir
        self.passed, self.failed = 0, 0
        self.canvas = (0, 0)
        self.background = (0, 0, 0)

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print("ok - " + name, flush=True)
        else:
            self.failed += 1
            print("FAIL - %s%s" % (name, ": " + detail if detail else ""), flush=True)
        return ok

    # --- input and screenshots in canvas coordinates ---

    def shot(self, name=None, size=(800, 600)):
        image = self.browser.screenshot((self.canvas[0], self.canvas[1], size[0], size[1]))
        if name:
            with open(os.path.join(self.shots_dir, name + ".png"), "wb") as f:
                f.write(image.png)
        return image

    def page_shot(self, name):
        """The whole page (canvas, controls and messages) for a person to look at."""
        image = self.browser.screenshot((0, 0, 1400, 1000))
        with open(os.path.join(self.shots_dir, name + ".png"), "wb") as f:
            f.write(image.png)

    def wait_shot(self, predicate, timeout=SEEN_TIMEOUT_S, size=(800, 600)):
        """The first screenshot the predicate accepts, or the last one taken and False."""
        deadline = time.monotonic() + timeout
        while True:
            image = self.shot(size=size)
            if predicate(image):
                return image, True
            if time.monotonic() > deadline:
                return image, False
            self.browser.pump(0.1)

    def frames(self, n=3):
        """Lets the page draw n animation frames, so the game sees each input in its own frame."""
        self.browser.evaluate("new Promise(r => { let n = %d; const f = () => --n ? "
                              "requestAnimationFrame(f) : r(0); requestAnimationFrame(f); })" % n)

    def move(self, x, y):
        self.browser.mouse("mouseMoved", self.canvas[0] + x, self.canvas[1] + y)
        self.frames()

    def click(self, x, y):
        self.move(x, y)
        self.browser.mouse("mousePressed", self.canvas[0] + x, self.canvas[1] + y, "left", 1)
        self.frames()
        self.browser.mouse("mouseReleased", self.canvas[0] + x, self.canvas[1] + y, "left", 0)
        self.frames()

    def type_text(self, text):
        for char in text:
            key, code, key_code = key_for(char)
            self.browser.key("keyDown", key, code, key_code, text=char)
            self.browser.key("keyUp", key, code, key_code)
            self.frames(2)

    def press_return(self):
        self.browser.key("keyDown", "Enter", "Enter", 13, text="\r")
        self.frames(2)
        self.browser.key("keyUp", "Enter", "Enter", 13)
        self.frames(2)

    def press_tab(self):
        self.browser.key("keyDown", "Tab", "Tab", 9)
        self.frames(2)
        self.browser.key("keyUp", "Tab", "Tab", 9)
        self.frames(2)

    # --- the page ---

    # The page as the checks after the first see it: an empty ?map= opens the
    # empty map instead of the demo village.
    EMPTY_MAP_PAGE = "index.html?map="

    def open_page(self, reload=False, page=EMPTY_MAP_PAGE):
        """Loads (or reloads) the page and waits for the game to run; True when it does."""
        start = len(self.browser.console)
        self.page_console_start = start
        if reload:
            self.browser.reload()
        else:
            self.browser.navigate(self.base + page)
        # A crash at start-up ends the wait at once.
        stopped = lambda l: l.startswith("uncaught: ") or l.startswith("Tilecast stopped") or "Aborted" in l
        ready = self.browser.wait_console(lambda l: "saved maps ready" in l or stopped(l), START_TIMEOUT_S, start)
        gl = self.browser.wait_console(lambda l: "OpenGL Version: " in l or stopped(l), START_TIMEOUT_S, start)
        stats = self.browser.wait_console(lambda l: l.startswith("FPS: ") or stopped(l), START_TIMEOUT_S, start)
        if min(ready, gl, stats) < 0 or any(stopped(l) for l in self.browser.console[start:]):
            print("\n".join("  console: " + l for l in self.browser.console[start:][-20:]))
            return False
        rect = self.browser.evaluate("(() => { const r = document.getElementById('canvas')"
                                     ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()")
        self.canvas = (rect[0], rect[1])
        self.gl_line = self.browser.console[gl]
        return rect[2] == 800 and rect[3] == 600

    # --- the checks ---

    def starts(self):
        ok = self.open_page()
        self.check("the page starts the game on WebGL2 (OpenGL ES 3.0) and runs frames",
                   ok and "OpenGL ES 3.0" in self.gl_line, getattr(self, "gl_line", "no start-up line"))
        return ok

    def opens_on_the_demo(self):
        """The bare page opens on the demo village: grass over much of the view
        (the empty map has none, and is blue), the lake's deep middle (cell
        (9, 9)) blue, and loading it said nothing."""
        ok = self.open_page(page="index.html")
        def village(image):
            centre = lambda col, row: image.at(col * CELL_PIXELS + CELL_PIXELS // 2, row * CELL_PIXELS + CELL_PIXELS // 2)
            green = sum(1 for row in range(0, 37, 2) for col in range(0, 50, 2)
                        if centre(col, row)[1] > max(centre(col, row)[0], centre(col, row)[2]) + 30)
            r, g, b = centre(9, 9)
            # About a third of the samples: the village's lake, roofs and cobbled
            # square cover the rest of the first view (168 of 475 are green
            # there); the empty map has none.
            return green > 120 and b > r + 60
        _, seen = self.wait_shot(village, START_TIMEOUT_S) if ok else (None, False)
        self.shot("demo")
        said = [l for l in self.browser.console[self.page_console_start:]
                if any(word in l for word in ("cannot", "unknown", "skipped", "refused"))]
        self.check("the page opens on the demo village, its grass and lake in view, with no complaint",
                   ok and seen and not said, "; ".join(said[:3]))

    def editor_draws(self):
        def drawn(image):
            counts = {}
            for y in range(0, 600, 4):
                for x in range(0, 800, 4):
                    c = image.at(x, y)
                    counts[c] = counts.get(c, 0) + 1
            self.background = max(counts, key=counts.get)
            buttons, _ = foreground(image, self.background, 720, 0, 800, 80)
            # The empty map's grid: grey lines over the top-left 256 by 256 pixels.
            grid = sum(1 for y in range(0, 256, 2) for x in range(0, 256, 2)
                       if distance(image.at(x, y), self.background) > 30)
            return buttons > 300 and grid > 500
        image, ok = self.wait_shot(drawn, START_TIMEOUT_S)
        self.shot("editor")
        self.page_shot("page-editor")
        self.check("the editor draws its menu and the empty map's grid", ok)

    def paint_and_play(self):
        before = self.shot()
        self.click(*TILES_BUTTON)
        self.click(PICKER_LEFT + PICKER_CELL * (GRASS_TILE - 1) + PICKER_CELL // 2, PICKER_TOP + PICKER_CELL // 2)
        self.click(*TILES_BUTTON)  # closes the picker
        self.click(*cell_centre(*PAINTED_CELL))
        self.move(600, 150)
        old = cell_colour(before, *PAINTED_CELL)
        image, painted = self.wait_shot(lambda s: distance(cell_colour(s, *PAINTED_CELL), old) > 60)
        self.shot("editor-painted")
        self.check("a click paints the chosen tile into the cell", painted,
                   "cell colour %s, before %s" % (cell_colour(image, *PAINTED_CELL), old))

        self.click(*PLAY_BUTTON)
        self.move(600, 300)
        found = {}

        def level(s):
            player, _ = foreground(s, self.background, 368, 268, 432, 332)
            dummy, dummy_x = foreground(s, self.background, 450, 265, 800, 335)
            found.update(player=player, dummy=dummy, dummy_x=dummy_x)
            return player > 300 and dummy > 200
        image, ok = self.wait_shot(level)
        self.shot("play")
        self.check("Play shows the level: the player in the middle, the dummy to its right", ok,
                   "foreground pixels: player %(player)d, dummy %(dummy)d" % found)
        return ok, found.get("dummy_x", 600)

    def cast(self, dummy_x):
        target = (int(dummy_x), 300)
        self.move(*target)
        yellow_before = yellow_pixels(self.shot(), 430, 150, 800, 450)
        self.browser.mouse("mousePressed", self.canvas[0] + target[0], self.canvas[1] + target[1], "left", 1)
        self.frames()
        self.browser.mouse("mouseReleased", self.canvas[0] + target[0], self.canvas[1] + target[1], "left", 0)
        most = [0]

        def number(s):
            most[0] = max(most[0], yellow_pixels(s, 430, 150, 800, 450))
            return most[0] > yellow_before + 20
        image, ok = self.wait_shot(number)
        self.shot("play-hit")
        self.page_shot("page-play")
        self.check("a cast at the dummy shows the yellow damage number", ok,
                   "yellow pixels %d, before %d" % (most[0], yellow_before))
        # SDL's audio device is a Web Audio context, resumed by the page's clicks.
        state = self.browser.evaluate("(() => { const a = Module.SDL2 && Module.SDL2.audioContext;"
                                      " return a ? a.state : null; })()")
        self.check("the sound plays through a running Web Audio context after the clicks", state == "running",
                   repr(state))

    def save_survives_reload(self):
        self.click(*EDIT_BUTTON)
        self.move(600, 150)
        self.wait_shot(lambda s: foreground(s, self.background, 720, 0, 800, 80)[0] > 300)
        start = len(self.browser.console)
        self.click(*SAVE_BUTTON)
        self.type_text(SAVE_NAME)  # the dialog's field has the typing already
        self.press_return()
        saved = self.browser.wait_console("File saved at " + SAVE_NAME, SEEN_TIMEOUT_S, start)
        stored = self.browser.wait_console("maps stored in the browser", SEEN_TIMEOUT_S, start)
        notes = [l for l in self.browser.console[start:] if not l.startswith("FPS: ")]
        if not self.check("Save writes the map and stores it in the browser", saved >= 0 and stored >= 0,
                          "console: %s" % notes[-5:]) and saved < 0:
            return
        if not self.check("the page comes back after a reload", self.open_page(reload=True)):
            return
        text = self.browser.evaluate("(() => { try { return Module.FS.readFile('/maps/%s', {encoding: 'utf8'}); }"
                                     " catch (e) { return null; } })()" % SAVE_NAME)
        self.check("the saved map is still there after the reload", text == SAVED_TEXT, repr(text))
        # Loaded through the editor's own dialog, the map shows its painted cell again.
        _, drawn = self.wait_shot(lambda s: foreground(s, self.background, 720, 0, 800, 80)[0] > 300,
                                  START_TIMEOUT_S)
        before = self.shot()
        self.click(*LOAD_BUTTON)
        self.type_text(SAVE_NAME)
        self.press_return()
        self.move(600, 150)
        old = cell_colour(before, *PAINTED_CELL)
        image, ok = self.wait_shot(lambda s: distance(cell_colour(s, *PAINTED_CELL), old) > 60)
        self.shot("editor-reloaded")
        self.check("Load after the reload shows the saved map", drawn and ok)

    def open_from_disk(self, path):
        """Hands a file to the page's "Open map from disk" input; True once the game says it opened it."""
        start = len(self.browser.console)
        root = self.browser.command("DOM.getDocument", session=True)["root"]["nodeId"]
        node = self.browser.command("DOM.querySelector", {"nodeId": root, "selector": "#open-input"},
                                    session=True)["nodeId"]
        self.browser.command("DOM.setFileInputFiles", {"nodeId": node, "files": [path]}, session=True)
        name = os.path.basename(path)
        return self.browser.wait_console("Map opened from /tmp/opened/" + name, SEEN_TIMEOUT_S, start) >= 0

    def map_text(self):
        """The map being edited in the text format, as Download map hands it over."""
        return self.browser.evaluate("(() => { if (!Module.ccall('web_download_map', 'number', ['string'],"
                                     " ['/tmp/check.txt'])) return null;"
                                     " return Module.FS.readFile('/tmp/check.txt', {encoding: 'utf8'}); })()")

    def tiled_round_trip(self, desktop):
        """A map with fractional rectangles and objects saved as TMX in the browser and loaded back: the
        browser's C++ library writes and reads the numbers by other means than the
        desktop's, so both builds' files are compared."""
        folder = tempfile.mkdtemp(prefix="tilecast-web-tmx-")
        try:
            source = os.path.join(folder, "round.txt")
            # A named, hidden and locked layer, its name not ASCII and with the
            # characters XML escapes, goes through Tiled's format too.
            with open(source, "w", encoding="utf-8") as f:
                f.write(ROUND_TEXT)
            if not self.check("a second map opens from disk", self.open_from_disk(source)):
                return
            start = len(self.browser.console)
            self.click(*SAVE_BUTTON)
            self.type_text("round.tmx")
            self.press_return()
            saved = self.browser.wait_console("File saved at round.tmx", SEEN_TIMEOUT_S, start) >= 0
            tmx = self.browser.evaluate("(() => { try { return Module.FS.readFile('/maps/round.tmx',"
                                        " {encoding: 'utf8'}); } catch (e) { return null; } })()")
            # Back through the Load dialog from another map, so the load is seen to
            # happen; saved, neither load asks about unsaved changes.
            self.browser.evaluate("Module.FS.writeFile('/maps/blank.txt', 'size 2 2\\n')")
            text = None
            for name, first_line in (("blank.txt", "size 2 2"), ("round.tmx", "size 4 4")):
                self.click(*LOAD_BUTTON)
                self.type_text(name)
                self.press_return()
                deadline = time.monotonic() + SEEN_TIMEOUT_S
                text = self.map_text()
                while time.monotonic() < deadline and not (text or "").startswith(first_line):
                    self.browser.pump(0.1)
                    text = self.map_text()
            self.move(600, 150)
            if desktop is None:
                ok = saved and tmx and text == ROUND_TEXT
                self.check("a TMX saved and loaded in the browser keeps the map (no desktop build to compare)",
                           ok, "TMX %r, back %r" % (tmx, text))
                return
            desktop_tmx, desktop_back = os.path.join(folder, "desktop.tmx"), os.path.join(folder, "desktop.txt")
            subprocess.run([desktop, "--convert", source, desktop_tmx], check=True, capture_output=True, timeout=60)
            subprocess.run([desktop, "--convert", desktop_tmx, desktop_back], check=True, capture_output=True,
                           timeout=60)
            with open(desktop_tmx, encoding="utf-8") as f:
                expected_tmx = f.read()
            with open(desktop_back, encoding="utf-8") as f:
                expected_back = f.read()
            # The tileset image is named relative to each file's own folder.
            same_tmx = tmx is not None and re.sub(r'source="[^"]*"', "", tmx) == re.sub(r'source="[^"]*"', "",
                                                                                          expected_tmx)
            self.check("a TMX saved in the browser is the desktop build's TMX of the same map", saved and same_tmx,
                       "browser %r" % tmx)
            self.check("that TMX loads back in the browser as on the desktop", text == expected_back,
                       "browser %r, desktop %r" % (text, expected_back))
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def download_and_open(self):
        folder = tempfile.mkdtemp(prefix="tilecast-web-files-")
        try:
            self.browser.command("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
            self.browser.evaluate("document.getElementById('download').click()")
            path = os.path.join(folder, "map.txt")
            deadline = time.monotonic() + SEEN_TIMEOUT_S
            text = None
            while time.monotonic() < deadline:
                if os.path.exists(path):
                    with open(path) as f:
                        text = f.read()
                    if text == SAVED_TEXT:
                        break
                self.browser.pump(0.1)
            self.check("Download map hands over the map being edited", text == SAVED_TEXT, repr(text))

            # A map made elsewhere (the desktop build's format): 8 by 8, one tile in cell (6, 6).
            outside = os.path.join(folder, "from-disk.txt")
            with open(outside, "w") as f:
                f.write("size 8 8\ntile %d %d\n" % (6 * 8 + 6, GRASS_TILE))
            before = self.shot()
            start = len(self.browser.console)
            root = self.browser.command("DOM.getDocument", session=True)["root"]["nodeId"]
            node = self.browser.command("DOM.querySelector", {"nodeId": root, "selector": "#open-input"},
                                        session=True)["nodeId"]
            self.browser.command("DOM.setFileInputFiles", {"nodeId": node, "files": [outside]}, session=True)
            opened = self.browser.wait_console("Map opened from /tmp/opened/from-disk.txt", SEEN_TIMEOUT_S, start)
            old = cell_colour(before, 6, 6)
            image, drawn = self.wait_shot(lambda s: distance(cell_colour(s, 6, 6), old) > 60)
            self.shot("editor-opened")
            notes = [l for l in self.browser.console[start:] if not l.startswith("FPS: ")]
            self.check("Open map from disk loads the chosen file into the editor", opened >= 0 and drawn,
                       "console %s; cell (6, 6) %s, before %s" % (notes[-5:], cell_colour(image, 6, 6), old))

            # Ctrl+Z (the browser's keys reach the game, modifier included) brings the replaced map back.
            ctrl = 2
            self.browser.key("rawKeyDown", "Control", "ControlLeft", 17, modifiers=ctrl)
            self.frames(2)
            self.browser.key("rawKeyDown", "z", "KeyZ", 90, modifiers=ctrl)
            self.frames(2)
            self.browser.key("keyUp", "z", "KeyZ", 90, modifiers=ctrl)
            self.browser.key("keyUp", "Control", "ControlLeft", 17)
            # The previous map is the saved one: its painted cell shows again, (6, 6) is empty again.
            image, undone = self.wait_shot(lambda s: distance(cell_colour(s, 6, 6), old) <= 60 and
                                           distance(cell_colour(s, *PAINTED_CELL), old) > 60)
            self.check("Ctrl+Z after Open map brings the previous map back", drawn and undone,
                       "cell (6, 6) %s, painted cell %s, empty %s" % (
                           cell_colour(image, 6, 6), cell_colour(image, *PAINTED_CELL), old))
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def objects_play(self):
        """In the objects mode a start and a dummy are placed on a new map; Play
        starts the player at the start, the dummy where it was placed."""
        folder = tempfile.mkdtemp(prefix="tilecast-web-objects-")
        try:
            path = os.path.join(folder, "objects.txt")
            with open(path, "w") as f:  # grass everywhere, so the map's edge shows
                f.write("size 16 16\n" + "".join("tile %d %d\n" % (i, GRASS_TILE) for i in range(256)))
            if not self.check("a map for objects opens from disk", self.open_from_disk(path)):
                return
            start, dummy = (3, 8), (11, 5)
            self.click(*MODE_OBJECTS)
            self.click(*cell_centre(*start))  # the palette's first kind: the player start
            self.click(*DUMMY_CHECKBOX)
            self.click(*cell_centre(*dummy))
            self.move(600, 150)
            text = self.map_text() or ""
            self.check("clicks in the objects mode place a start and a dummy",
                       "object player 3.500000 8.500000\nobject dummy 11.500000 5.500000\n" in text, repr(text))
            self.click(*PLAY_BUTTON)
            self.move(600, 150)
            # The player at the window's centre; the dummy 8 cells right of him and 3 up, 32 pixels a cell.
            dummy_at = (400 + 8 * 32, 300 - 3 * 32)
            found = {}

            def placed(s):
                player = robe_pixels(s, self.background, 368, 268, 432, 332)
                target = red_pixels(s, dummy_at[0] - 24, dummy_at[1] - 24, dummy_at[0] + 24, dummy_at[1] + 24)
                edge = next((x for x in range(800) if distance(s.at(x, 150), self.background) > 60), 800)
                found.update(player=player, target=target, edge=edge)
                return player > 200 and target > 10 and abs(edge - (400 - int(3.5 * 32))) <= 4
            image, ok = self.wait_shot(placed)
            self.shot("play-objects")
            self.check("Play starts the player at the start and the dummy where it was placed", ok,
                       "player pixels %(player)d, red near the dummy's place %(target)d, map's left edge at %(edge)d"
                       % found)
            self.click(*EDIT_BUTTON)
            self.move(600, 150)
            self.wait_shot(lambda s: foreground(s, self.background, 720, 0, 800, 80)[0] > 300)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


    def add_sheet(self):
        """A PNG in the page's file system added as the empty map's tile sheet through the picker's
        Add tile sheet tab, then painted with: the browser reads and draws it as the desktop does."""
        if not self.check("the page opens again for the tile sheet", self.open_page(reload=True)):
            return
        png = list(solid_png(16, 16, SHEET_COLOUR))
        self.browser.evaluate("Module.FS.writeFile('/maps/art.png', new Uint8Array(%s))" % png)
        start = len(self.browser.console)
        self.click(*TILES_BUTTON)
        self.click(*ADD_SHEET_TAB)
        self.type_text("/maps/art.png")
        self.press_tab()
        self.type_text("16")
        self.press_return()
        added = self.browser.wait_console("Tile sheet /maps/art.png added", SEEN_TIMEOUT_S, start) >= 0
        self.check("Add tile sheet takes a PNG of the page's file system", added)
        self.click(*TILES_BUTTON)  # closes the picker
        self.click(*FILL_CHECKBOX)
        self.click(*cell_centre(*PAINTED_CELL))
        self.move(600, 150)
        image, painted = self.wait_shot(lambda s: distance(cell_colour(s, *PAINTED_CELL), SHEET_COLOUR) < 40)
        self.shot("editor-own-sheet")
        self.check("the map paints with the added sheet's tile", painted,
                   "cell colour %s" % (cell_colour(image, *PAINTED_CELL),))

    def resize(self):
        # The frame around the canvas is the window: a bigger frame gives a
        # bigger canvas, and the menu moves to the new top-right corner.
        width, height = 1000, 700
        self.browser.evaluate("(() => { const f = document.getElementById('frame');"
                              " f.style.width = '%dpx'; f.style.height = '%dpx'; })()" % (width, height))
        deadline = time.monotonic() + SEEN_TIMEOUT_S
        size = None
        while time.monotonic() < deadline:
            size = self.browser.evaluate("[document.getElementById('canvas').width,"
                                         " document.getElementById('canvas').height]")
            if size == [width, height]:
                break
            self.browser.pump(0.1)
        image, moved = self.wait_shot(
            lambda s: foreground(s, self.background, width - 80, 0, width, 80)[0] > 300, size=(width, height))
        self.shot("editor-resized", size=(width, height))
        self.check("a resized frame resizes the game, its menu at the new corner", size == [width, height] and moved,
                   "canvas %s" % size)


def without_webgl2(chromium, base):
    """The page in a browser without WebGL: the plain message instead of the game."""
    browser = cdp.Browser(chromium, ["--disable-webgl", "--disable-3d-apis"])
    try:
        browser.navigate(base + "index.html")
        seen = browser.wait_console("tilecast: WebGL2 missing", SEEN_TIMEOUT_S)
        text = browser.evaluate("(() => { const p = document.getElementById('problem');"
                                " return getComputedStyle(p).display !== 'none' ? p.textContent : ''; })()")
        return seen >= 0 and "needs WebGL2" in (text or ""), text
    finally:
        browser.quit()


def find_chromium():
    for name in (os.environ.get("CHROMIUM", ""), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


def main():
    if len(sys.argv) not in (2, 3):
        print("usage: web_test.py <build-web dir> [desktop tilecast]", file=sys.stderr)
        return 2
    web_dir = os.path.abspath(sys.argv[1])
    desktop = os.path.abspath(sys.argv[2]) if len(sys.argv) == 3 and os.access(sys.argv[2], os.X_OK) else None
    for part in ("index.html", "tilecast.js", "tilecast.wasm", "tilecast.data"):
        if not os.path.exists(os.path.join(web_dir, part)):
            print("web_test: %s is missing from %s (make web builds it)" % (part, web_dir), file=sys.stderr)
            print("0 passed, 1 failed")
            return 1
    chromium = find_chromium()
    if not chromium:
        print("web_test: no chromium on PATH (set CHROMIUM to its path)", file=sys.stderr)
        print("0 passed, 1 failed")
        return 1
    shots_dir = os.path.join(web_dir, "test-shots")
    os.makedirs(shots_dir, exist_ok=True)
    began = time.monotonic()
    server, base = serve.start(web_dir)
    print("web_test: serving %s at %s, driving %s" % (web_dir, base, chromium), flush=True)
    browser = cdp.Browser(chromium)
    run = Run(browser, base, shots_dir)
    try:
        run.opens_on_the_demo()
        if run.starts():
            run.editor_draws()
            played, dummy_x = run.paint_and_play()
            if played:
                run.cast(dummy_x)
            run.save_survives_reload()
            run.download_and_open()
            run.tiled_round_trip(desktop)
            run.objects_play()
            run.resize()
            run.add_sheet()
        errors = [l for l in browser.console if l.startswith("uncaught: ")]
        run.check("the page threw no uncaught error", not errors, "; ".join(errors[:3]))
    except (cdp.ProtocolError, ConnectionError, OSError) as error:
        run.check("the DevTools session kept going", False, str(error))
    finally:
        browser.quit()
    try:
        ok, text = without_webgl2(chromium, base)
        run.check("without WebGL2 the page says so instead of starting", ok, repr(text))
    except (cdp.ProtocolError, ConnectionError, OSError) as error:
        run.check("the second DevTools session kept going", False, str(error))
    finally:
        server.shutdown()
    print("web_test: %.0f s; screenshots in %s" % (time.monotonic() - began, shots_dir))
    print("%d passed, %d failed" % (run.passed, run.failed))
    return 0 if run.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
