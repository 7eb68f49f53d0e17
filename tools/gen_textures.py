#!/usr/bin/env python3
# Texture generator: draws every sprite sheet of the game as pixel art and writes
# textures/entities.png, terrain.png, charmap-cellphone.png and ui.png.
# Standard library only (PNG written with zlib + struct); the output is deterministic.
# Sections: png, canvas, palette, noise, entities, terrain, font, ui, main.
import os
import struct
import sys
import zlib

# --- png ---

def png_bytes(width, height, rows):
    """rows: list of bytearrays of width*4 RGBA bytes. Filter 0 on every row keeps it simple."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# --- canvas ---

CLEAR = (0, 0, 0, 0)


class Canvas:
    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [[CLEAR] * width for _ in range(height)]

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.px[y][x]
        return CLEAR

    def put(self, x, y, c):
        if c is None or not (0 <= x < self.w and 0 <= y < self.h):
            return
        if len(c) == 3:
            c = (c[0], c[1], c[2], 255)
        self.px[y][x] = c

    def blend(self, x, y, c, a):
        """Mixes colour c over the pixel with opacity a (0..1), keeping the pixel's alpha."""
        if not (0 <= x < self.w and 0 <= y < self.h):
            return
        r, g, b, al = self.px[y][x]
        self.px[y][x] = (round(r + (c[0] - r) * a), round(g + (c[1] - g) * a),
                         round(b + (c[2] - b) * a), max(al, round(255 * a)) if al == 0 else al)

    def rect(self, x0, y0, x1, y1, c):
        """Fills the inclusive rectangle."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def blit(self, src, ox, oy, scale=1):
        for y in range(src.h):
            for x in range(src.w):
                c = src.px[y][x]
                if c[3] == 0:
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        self.put(ox + x * scale + dx, oy + y * scale + dy, c)

    def rows(self):
        out = []
        for row in self.px:
            b = bytearray()
            for c in row:
                b.extend(c)
            out.append(b)
        return out

    def save(self, path):
        with open(path, "wb") as f:
            f.write(png_bytes(self.w, self.h, self.rows()))


def from_art(art, colors):
    """Builds a canvas from rows of characters; '.' and ' ' are transparent."""
    lines = [l for l in art.strip("\n").split("\n")]
    c = Canvas(max(len(l) for l in lines), len(lines))
    for y, line in enumerate(lines):
        for x, ch in enumerate(line):
            if ch not in ". ":
                c.put(x, y, colors[ch])
    return c


def outline(c, color, diagonal=False):
    """Rings every opaque shape with a one-pixel outline on the transparent side."""
    marks = []
    for y in range(c.h):
        for x in range(c.w):
            if c.px[y][x][3] != 0:
                continue
            near = [(1, 0), (-1, 0), (0, 1), (0, -1)]
            if diagonal:
                near += [(1, 1), (-1, 1), (1, -1), (-1, -1)]
            if any(c.get(x + dx, y + dy)[3] >= 128 for dx, dy in near):
                marks.append((x, y))
    for x, y in marks:
        c.put(x, y, color)
    return c


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


# --- palette ---
# One shared palette keeps the four sheets coherent; light falls from the top left.

INK = (26, 20, 34)            # outlines
GRASS = [(36, 82, 52), (52, 116, 62), (74, 148, 68), (112, 180, 78), (156, 206, 96)]
DIRT = [(78, 50, 38), (110, 72, 48), (140, 96, 62), (170, 124, 82), (196, 154, 108)]
SAND = [(168, 132, 84), (200, 166, 106), (224, 194, 132), (238, 216, 160), (248, 236, 196)]
STONE = [(52, 54, 66), (82, 84, 98), (114, 116, 128), (148, 150, 160), (186, 188, 196)]
WATER = [(26, 50, 108), (36, 78, 150), (52, 112, 186), (86, 154, 216), (178, 222, 240)]
WOOD = [(70, 40, 28), (104, 62, 38), (140, 90, 52), (176, 122, 70), (206, 160, 100)]
BRICK = [(96, 36, 32), (134, 56, 44), (170, 80, 58), (198, 112, 80)]
FIRE = [(150, 30, 20), (214, 64, 28), (244, 130, 36), (255, 200, 60), (255, 244, 170), (255, 255, 240)]
ROBE = [(34, 40, 96), (52, 66, 150), (80, 100, 200), (126, 146, 230)]
HAT = [(56, 30, 90), (90, 50, 140), (130, 80, 180), (170, 120, 210)]
SKIN = [(176, 110, 86), (226, 162, 124), (246, 200, 160)]
WHITE = (244, 244, 236)
GREY = (170, 170, 178)
RED = (200, 48, 48)
GOLD = [(166, 110, 30), (226, 172, 50), (252, 222, 110)]
LEAF = [(30, 70, 40), (46, 104, 50), (70, 140, 60), (110, 176, 70)]


# --- noise ---

def hash01(x, y, seed):
    """Deterministic pseudo-random value in [0, 1) for a lattice point."""
    n = (x * 374761393 + y * 668265263 + seed * 982451653) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    n ^= n >> 16
    return n / 4294967296.0


def rng(seed):
    """A small deterministic generator of floats in [0, 1)."""
    state = [seed * 2654435761 + 12345 & 0xFFFFFFFF]

    def next_value():
        state[0] = (state[0] * 1103515245 + 12345) & 0x7FFFFFFF
        return (state[0] >> 8) / float(1 << 23)
    return next_value


def smooth_noise(x, y, period, seed, cell=4):
    """Value noise on a lattice of `cell` pixels, periodic over `period` pixels (seamless tiles)."""
    n = period // cell
    gx, gy = x / cell, y / cell
    x0, y0 = int(gx // 1), int(gy // 1)
    fx, fy = gx - x0, gy - y0
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)

    def v(i, j):
        return hash01(i % n, j % n, seed)
    top = v(x0, y0) + (v(x0 + 1, y0) - v(x0, y0)) * fx
    bottom = v(x0, y0 + 1) + (v(x0 + 1, y0 + 1) - v(x0, y0 + 1)) * fx
    return top + (bottom - top) * fy


# --- entities ---
# 16 px cells. The player faces right (the game mirrors it for left), the fireball
# points right (the game rotates it to its flight direction).

PLAYER_COLORS = {
    "h": HAT[0], "H": HAT[1], "j": HAT[2], "J": HAT[3],
    "y": GOLD[1], "Y": GOLD[2],
    "s": SKIN[0], "S": SKIN[1], "T": SKIN[2], "k": INK,
    "w": GREY, "W": WHITE,
    "r": ROBE[0], "R": ROBE[1], "B": ROBE[2], "L": ROBE[3],
    "n": WOOD[0], "N": WOOD[2], "o": FIRE[2], "O": FIRE[3], "e": FIRE[5],
}

PLAYER_TOP = """
................
...h.......oOo..
...hH......OeO..
....HHj....oOo..
...hHHjJ....N...
...yyYYYy...N...
.hHHHHHHHHh.N...
...sSSSkS...N...
...sWSSSST..N...
...RWWWWW..SN...
..RRBWWWBBSSN...
..rRBBWBBBB.N...
"""

PLAYER_STAND = PLAYER_TOP + """
..rRRBBBBBBBN...
..rrRRRRRRRBN...
...nn...nn..N...
................
"""

PLAYER_WALK = PLAYER_TOP + """
..rRRBBBBBBBN...
.rrRRR..RRRRN...
.nn.......nnN...
................
"""

DUMMY_COLORS = {
    "a": SAND[0], "t": SAND[1], "T": SAND[2], "U": SAND[3], "k": INK,
    "n": WOOD[0], "N": WOOD[1], "M": WOOD[2], "q": WOOD[3],
    "R": RED, "W": WHITE,
}

DUMMY = """
................
......aTUa......
.....aTUUTa.....
.....TkTTkT.....
.....aTTTTa.....
......aaaa......
.......MN.......
.qqqqaTTTTaqqqq.
.MMMMTRRRRTMMMM.
.....TRWWRT.....
.....TRRRRT.....
.....aTqqTa.....
......tTTt......
.......MN.......
....nNNMMNNn....
................
"""


def sprite(art, colors, ink=INK):
    return outline(from_art(art, colors), ink)


def draw_fireball():
    """A glowing head on the right with a tapering tail to the left."""
    c = Canvas(16, 16)
    hx, hy, head_r = 10.0, 7.5, 4.2
    for y in range(16):
        for x in range(16):
            dx, dy = x + 0.5 - hx, y + 0.5 - hy
            d_head = (dx * dx + dy * dy) ** 0.5
            # Tail: a cone behind the head whose half width shrinks to 0 at x = 1.
            tail_w = head_r * max(0.0, (x + 0.5 - 1.0) / (hx - 1.0)) if x + 0.5 < hx else 0.0
            wobble = 0.9 * (hash01(x, y, 7) - 0.5)
            inside_tail = abs(dy) + wobble < tail_w
            if d_head > head_r and not inside_tail:
                continue
            # Heat: highest at the head's front, falling off backwards and outwards.
            heat = 1.0 - d_head / (head_r + 0.01)
            if inside_tail and d_head > head_r:
                heat = 0.35 * (1.0 - abs(dy) / (tail_w + 0.01)) * (x + 0.5) / hx
            heat += 0.12 * (hash01(x, y, 3) - 0.5)
            if heat > 0.72:
                col = FIRE[5]
            elif heat > 0.5:
                col = FIRE[4]
            elif heat > 0.3:
                col = FIRE[3]
            elif heat > 0.12:
                col = FIRE[2]
            else:
                col = FIRE[1]
            c.put(x, y, col)
    return outline(c, FIRE[0])


def make_entities():
    sheet = Canvas(256, 256)
    sheet.blit(sprite(PLAYER_STAND, PLAYER_COLORS), 0, 0)      # cell (0, 0): standing
    sheet.blit(sprite(PLAYER_WALK, PLAYER_COLORS), 16, 0)      # cell (1, 0): walking
    sheet.blit(draw_fireball(), 0, 16)                          # cell (0, 1): fireball
    sheet.blit(sprite(DUMMY, DUMMY_COLORS), 0, 32)              # cell (0, 2): training dummy
    return sheet


# --- terrain ---
# Every tile is drawn with wrapped coordinates, so each one tiles seamlessly with
# itself. Ground textures are functions texture(x, y) -> colour over the whole
# plane (period 16), which lets transition tiles mix two of them pixel by pixel.

T = 16  # terrain tile size in pixels


def wrap_put(c, x, y, col):
    c.put(x % T, y % T, col)


def texture_tile(fn):
    c = Canvas(T, T)
    for y in range(T):
        for x in range(T):
            c.put(x, y, fn(x, y))
    return c


def shade(ramp, base, x, y, seed, spread=1):
    """Picks a ramp entry around `base`, from smooth noise plus a little grain."""
    n = smooth_noise(x, y, T, seed, 8) * 0.7 + hash01(x % T, y % T, seed + 1) * 0.3
    step = 0
    if n < 0.3:
        step = -spread
    elif n > 0.78:
        step = spread
    return ramp[max(0, min(len(ramp) - 1, base + step))]


def grass_fn(seed):
    def fn(x, y):
        x, y = x % T, y % T
        col = shade(GRASS, 2, x, y, seed)
        # Blades: a light tip over a dark root, scattered on a jittered grid.
        for gy in range(0, T, 4):
            for gx in range(0, T, 4):
                bx = (gx + int(hash01(gx, gy, seed + 5) * 4)) % T
                by = (gy + int(hash01(gx, gy, seed + 6) * 4)) % T
                if x == bx and y == by:
                    return GRASS[3]
                if x == bx and y == (by + 1) % T:
                    return GRASS[1]
        return col
    return fn


def dirt_fn(seed):
    def fn(x, y):
        x, y = x % T, y % T
        col = shade(DIRT, 2, x, y, seed)
        r = hash01(x, y, seed + 9)
        if r > 0.965:
            return DIRT[3]
        if hash01((x - 1) % T, (y - 1) % T, seed + 9) > 0.965:
            return DIRT[1]  # the pebble's shadow, below right
        return col
    return fn


def sand_fn(seed):
    def fn(x, y):
        x, y = x % T, y % T
        col = shade(SAND, 2, x, y, seed)
        # Wind ripples: thin wavy bands.
        wave = (y + int(2 * smooth_noise(x, 0, T, seed + 3, 8))) % 8
        if wave == 0:
            col = SAND[3]
        elif wave == 1:
            col = SAND[1] if hash01(x, y, seed) > 0.4 else col
        if hash01(x, y, seed + 4) > 0.97:
            col = SAND[4]
        return col
    return fn


def water_fn(seed, base=2):
    def fn(x, y):
        x, y = x % T, y % T
        n = smooth_noise(x, y, T, seed, 8)
        col = WATER[base - 1] if n < 0.35 else WATER[base]
        # Wave crests: short light dashes that wrap across the tile edge.
        for i in range(3):
            wx = int(hash01(i, 0, seed + 1) * T)
            wy = int(hash01(i, 1, seed + 1) * T)
            length = 3 + i % 2
            if y == wy and (x - wx) % T < length:
                return WATER[base + 1]
            if y == (wy + 1) % T and (x - wx - 1) % T < length - 2:
                return WATER[base - 1]
        if hash01(x, y, seed + 2) > 0.985:
            return WATER[4]
        return col
    return fn


def voronoi_fn(points, ramp, mortar, seed, gap=1.1, base=2):
    """Cobbles: each pixel takes the stone of its nearest seed point (wrapped)."""
    def fn(x, y):
        x, y = x % T, y % T
        best = []
        for i, (px, py) in enumerate(points):
            dx = min(abs(x + 0.5 - px), T - abs(x + 0.5 - px))
            dy = min(abs(y + 0.5 - py), T - abs(y + 0.5 - py))
            best.append(((dx * dx + dy * dy) ** 0.5, i, x + 0.5 - px, y + 0.5 - py))
        best.sort()
        d1, i1, ox, oy = best[0]
        if best[1][0] - d1 < gap:
            return mortar
        # Upper left of each stone catches the light, lower right is in shade.
        tone = base + (1 if hash01(i1, 0, seed) > 0.6 else 0)
        ox = (ox + T / 2) % T - T / 2
        oy = (oy + T / 2) % T - T / 2
        if ox + oy < -2.5:
            tone += 1
        elif ox + oy > 2.5:
            tone -= 1
        return ramp[max(0, min(len(ramp) - 1, tone))]
    return fn


def jittered_points(seed, step=5.4):
    r = rng(seed)
    pts = []
    n = int(T // step) + 1
    cell = T / n
    for j in range(n):
        for i in range(n):
            pts.append(((i + 0.2 + 0.6 * r()) * cell, (j + 0.2 + 0.6 * r()) * cell))
    return pts


def cobble_fn(seed, ramp=STONE, mortar=None):
    return voronoi_fn(jittered_points(seed), ramp, mortar or ramp[0], seed)


def slabs_fn(size, ramp, seed, base=2):
    """Square floor slabs with a bevel: light top/left edges, dark bottom/right."""
    def fn(x, y):
        x, y = x % T, y % T
        lx, ly = x % size, y % size
        sid = (x // size) + 7 * (y // size)
        tone = base + (1 if hash01(sid, 1, seed) > 0.7 else 0) - (1 if hash01(sid, 2, seed) > 0.85 else 0)
        if lx == size - 1 or ly == size - 1:
            return ramp[max(0, base - 2)]
        if lx == 0 or ly == 0:
            return ramp[min(len(ramp) - 1, tone + 1)]
        if lx == size - 2 or ly == size - 2:
            return ramp[max(0, tone - 1)]
        if hash01(x, y, seed + 3) > 0.93:
            return ramp[max(0, tone - 1)]
        return ramp[tone]
    return fn


def bricks_fn(ramp, mortar, seed, bw=8, bh=4, base=2):
    def fn(x, y):
        x, y = x % T, y % T
        row = y // bh
        sx = (x + (bw // 2 if row % 2 else 0)) % T
        bid = (sx // bw) + 5 * row
        ly, lx = y % bh, sx % bw
        if ly == bh - 1 or lx == bw - 1:
            return mortar
        tone = base + (1 if hash01(bid, 0, seed) > 0.65 else 0) - (1 if hash01(bid, 1, seed) > 0.8 else 0)
        if ly == 0:
            tone += 1
        elif ly == bh - 2 and hash01(x, y, seed) > 0.5:
            tone -= 1
        return ramp[max(0, min(len(ramp) - 1, tone))]
    return fn


def planks_fn(ramp, seed, width=4, vertical=True):
    def fn(x, y):
        x, y = x % T, y % T
        a, b = (x, y) if vertical else (y, x)
        pid = a // width
        la = a % width
        if la == width - 1:
            return ramp[0]
        # Each plank has a butt joint at its own height.
        joint = int(hash01(pid, 0, seed) * T)
        if b == joint:
            return ramp[1]
        tone = 2 + (1 if hash01(pid, 3, seed) > 0.6 else 0)
        if la == 0:
            tone += 1
        if hash01(a, b // 3, seed + 1) > 0.9:
            tone -= 1  # grain streak
        return ramp[max(0, min(len(ramp) - 1, tone))]
    return fn


def stamp(tile, art, colors, ox=0, oy=0, ink=None):
    """Draws a small piece of pixel art onto a tile, optionally outlined first."""
    piece = from_art(art, colors)
    if ink is not None:
        big = Canvas(piece.w + 2, piece.h + 2)
        big.blit(piece, 1, 1)
        piece = outline(big, ink)
        ox, oy = ox - 1, oy - 1
    for y in range(piece.h):
        for x in range(piece.w):
            col = piece.px[y][x]
            if col[3]:
                wrap_put(tile, ox + x, oy + y, col)
    return tile


def scatter(tile, seed, count, draw):
    """Calls draw(tile, x, y, i) at `count` spread-out spots (one per jittered grid cell)."""
    r = rng(seed)
    n = 1
    while n * n < count:
        n += 1
    cell = T // n
    spots = [(i % n, i // n) for i in range(n * n)]
    for k in range(count):
        j = int(r() * len(spots))
        gx, gy = spots.pop(j)
        draw(tile, gx * cell + int(r() * max(1, cell - 2)), gy * cell + int(r() * max(1, cell - 2)), k)
    return tile


FLOWER_COLORS = [[WHITE, GOLD[2]], [GOLD[2], FIRE[2]], [(230, 90, 120), GOLD[2]], [(150, 120, 230), WHITE]]


def flowers(tile, seed, kinds, count=5):
    def draw(t, x, y, k):
        petal, middle = FLOWER_COLORS[kinds[k % len(kinds)]]
        for dx, dy in ((0, -1), (-1, 0), (1, 0), (0, 1)):
            wrap_put(t, x + dx, y + dy, petal)
        wrap_put(t, x, y, middle)
        wrap_put(t, x + 1, y + 1, GRASS[0])  # a shadow grounds the flower
    return scatter(tile, seed, count, draw)


def tufts(tile, seed, count=6):
    def draw(t, x, y, k):
        for dx, dy, col in ((0, 0, GRASS[4]), (-1, 1, GRASS[3]), (1, 1, GRASS[3]), (0, 1, GRASS[3]),
                            (-1, 2, GRASS[1]), (0, 2, GRASS[1]), (1, 2, GRASS[1]), (-2, 0, GRASS[3]), (2, 0, GRASS[3])):
            wrap_put(t, x + dx, y + dy, col)
    return scatter(tile, seed, count, draw)


def pebbles(tile, seed, ramp=STONE, count=5):
    def draw(t, x, y, k):
        wrap_put(t, x, y, ramp[3])
        wrap_put(t, x + 1, y, ramp[2])
        wrap_put(t, x, y + 1, ramp[2])
        wrap_put(t, x + 1, y + 1, ramp[1])
        wrap_put(t, x + 2, y + 1, ramp[0])
        wrap_put(t, x + 1, y + 2, ramp[0])
    return scatter(tile, seed, count, draw)


def make_terrain():
    sheet = Canvas(256, 256)

    def put(col, row, tile):
        sheet.blit(tile, col * T, row * T)

    # Row 0: grass. Cell (0, 0) is tile value 1, the first thing a map maker paints.
    put(0, 0, texture_tile(grass_fn(1)))
    put(1, 0, texture_tile(grass_fn(2)))
    put(2, 0, texture_tile(grass_fn(3)))
    put(3, 0, tufts(texture_tile(grass_fn(4)), 40))
    put(4, 0, flowers(texture_tile(grass_fn(5)), 41, [0, 1]))
    put(5, 0, flowers(texture_tile(grass_fn(6)), 42, [2, 3]))
    put(6, 0, pebbles(texture_tile(grass_fn(7)), 43, count=3))
    # Row 1: dirt (0-5), sand (8-13).
    put(0, 1, texture_tile(dirt_fn(11)))
    put(1, 1, texture_tile(dirt_fn(12)))
    put(2, 1, pebbles(texture_tile(dirt_fn(13)), 44, count=4))
    put(8, 1, texture_tile(sand_fn(21)))
    put(9, 1, texture_tile(sand_fn(22)))
    # Row 2: stone floors.
    put(0, 2, texture_tile(cobble_fn(31)))
    put(1, 2, texture_tile(cobble_fn(32)))
    put(2, 2, texture_tile(slabs_fn(8, STONE, 33)))
    put(3, 2, texture_tile(slabs_fn(16, STONE, 34)))
    put(4, 2, texture_tile(planks_fn(WOOD, 35, vertical=False)))
    # Row 3: water.
    put(0, 3, texture_tile(water_fn(51)))
    put(1, 3, texture_tile(water_fn(52)))
    put(2, 3, texture_tile(water_fn(53, base=1)))
    # Row 4: walls.
    put(0, 4, texture_tile(bricks_fn(STONE, STONE[0], 61)))
    put(1, 4, texture_tile(bricks_fn(BRICK, STONE[1], 62, base=1)))
    put(2, 4, texture_tile(planks_fn(WOOD, 63)))
    return sheet


# --- font ---
# A chunky 5 by 8 pixel font (row 7 holds descenders), drawn at twice its size so
# each glyph is 10 by 16 pixels in its 16 px cell, white on transparent.

GLYPHS = {
    " ": "..... ..... ..... ..... ..... ..... ..... .....",
    "!": "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#.. .....",
    '"': ".#.#. .#.#. .#.#. ..... ..... ..... ..... .....",
    "#": ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#. .....",
    "$": "..#.. .#### #.#.. .###. ..#.# ####. ..#.. .....",
    "%": "##... ##..# ...#. ..#.. .#... #..## ...## .....",
    "&": ".##.. #..#. #.#.. .#... #.#.# #..#. .##.# .....",
    "'": "..#.. ..#.. .#... ..... ..... ..... ..... .....",
    "(": "...#. ..#.. .#... .#... .#... ..#.. ...#. .....",
    ")": ".#... ..#.. ...#. ...#. ...#. ..#.. .#... .....",
    "*": "..... ..#.. #.#.# .###. #.#.# ..#.. ..... .....",
    "+": "..... ..#.. ..#.. ##### ..#.. ..#.. ..... .....",
    ",": "..... ..... ..... ..... ..... .##.. ..#.. .#...",
    "-": "..... ..... ..... ##### ..... ..... ..... .....",
    ".": "..... ..... ..... ..... ..... .##.. .##.. .....",
    "/": "..... ....# ...#. ..#.. .#... #.... ..... .....",
    "0": ".###. #...# #..## #.#.# ##..# #...# .###. .....",
    "1": "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###. .....",
    "2": ".###. #...# ....# ...#. ..#.. .#... ##### .....",
    "3": "##### ...#. ..#.. ...#. ....# #...# .###. .....",
    "4": "...#. ..##. .#.#. #..#. ##### ...#. ...#. .....",
    "5": "##### #.... ####. ....# ....# #...# .###. .....",
    "6": "..##. .#... #.... ####. #...# #...# .###. .....",
    "7": "##### ....# ...#. ..#.. .#... .#... .#... .....",
    "8": ".###. #...# #...# .###. #...# #...# .###. .....",
    "9": ".###. #...# #...# .#### ....# ...#. .##.. .....",
    ":": "..... .##.. .##.. ..... .##.. .##.. ..... .....",
    ";": "..... .##.. .##.. ..... .##.. ..#.. .#... .....",
    "<": "...#. ..#.. .#... #.... .#... ..#.. ...#. .....",
    "=": "..... ..... ##### ..... ##### ..... ..... .....",
    ">": ".#... ..#.. ...#. ....# ...#. ..#.. .#... .....",
    "?": ".###. #...# ....# ...#. ..#.. ..... ..#.. .....",
    "@": ".###. #...# ....# .##.# #.#.# #.#.# .###. .....",
    "A": ".###. #...# #...# ##### #...# #...# #...# .....",
    "B": "####. #...# #...# ####. #...# #...# ####. .....",
    "C": ".###. #...# #.... #.... #.... #...# .###. .....",
    "D": "###.. #..#. #...# #...# #...# #..#. ###.. .....",
    "E": "##### #.... #.... ####. #.... #.... ##### .....",
    "F": "##### #.... #.... ####. #.... #.... #.... .....",
    "G": ".###. #...# #.... #.### #...# #...# .#### .....",
    "H": "#...# #...# #...# ##### #...# #...# #...# .....",
    "I": ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###. .....",
    "J": "..### ...#. ...#. ...#. ...#. #..#. .##.. .....",
    "K": "#...# #..#. #.#.. ##... #.#.. #..#. #...# .....",
    "L": "#.... #.... #.... #.... #.... #.... ##### .....",
    "M": "#...# ##.## #.#.# #.#.# #...# #...# #...# .....",
    "N": "#...# #...# ##..# #.#.# #..## #...# #...# .....",
    "O": ".###. #...# #...# #...# #...# #...# .###. .....",
    "P": "####. #...# #...# ####. #.... #.... #.... .....",
    "Q": ".###. #...# #...# #...# #.#.# #..#. .##.# .....",
    "R": "####. #...# #...# ####. #.#.. #..#. #...# .....",
    "S": ".#### #.... #.... .###. ....# ....# ####. .....",
    "T": "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. .....",
    "U": "#...# #...# #...# #...# #...# #...# .###. .....",
    "V": "#...# #...# #...# #...# #...# .#.#. ..#.. .....",
    "W": "#...# #...# #...# #.#.# #.#.# #.#.# .#.#. .....",
    "X": "#...# #...# .#.#. ..#.. .#.#. #...# #...# .....",
    "Y": "#...# #...# #...# .#.#. ..#.. ..#.. ..#.. .....",
    "Z": "##### ....# ...#. ..#.. .#... #.... ##### .....",
    "[": ".###. .#... .#... .#... .#... .#... .###. .....",
    "\\": "..... #.... .#... ..#.. ...#. ....# ..... .....",
    "]": ".###. ...#. ...#. ...#. ...#. ...#. .###. .....",
    "^": "..#.. .#.#. #...# ..... ..... ..... ..... .....",
    "_": "..... ..... ..... ..... ..... ..... ##### .....",
    "`": ".#... ..#.. ...#. ..... ..... ..... ..... .....",
    "a": "..... ..... .###. ....# .#### #...# .#### .....",
    "b": "#.... #.... #.##. ##..# #...# #...# ####. .....",
    "c": "..... ..... .###. #.... #.... #...# .###. .....",
    "d": "....# ....# .##.# #..## #...# #...# .#### .....",
    "e": "..... ..... .###. #...# ##### #.... .###. .....",
    "f": "..##. .#..# .#... ###.. .#... .#... .#... .....",
    "g": "..... ..... .#### #...# #...# .#### ....# .###.",
    "h": "#.... #.... #.##. ##..# #...# #...# #...# .....",
    "i": "..#.. ..... .##.. ..#.. ..#.. ..#.. .###. .....",
    "j": "...#. ..... ..##. ...#. ...#. ...#. #..#. .##..",
    "k": "#.... #.... #..#. #.#.. ##... #.#.. #..#. .....",
    "l": ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###. .....",
    "m": "..... ..... ##.#. #.#.# #.#.# #...# #...# .....",
    "n": "..... ..... #.##. ##..# #...# #...# #...# .....",
    "o": "..... ..... .###. #...# #...# #...# .###. .....",
    "p": "..... ..... ####. #...# #...# ####. #.... #....",
    "q": "..... ..... .##.# #..## #...# .#### ....# ....#",
    "r": "..... ..... #.##. ##..# #.... #.... #.... .....",
    "s": "..... ..... .###. #.... .###. ....# ####. .....",
    "t": ".#... .#... ###.. .#... .#... .#..# ..##. .....",
    "u": "..... ..... #...# #...# #...# #..## .##.# .....",
    "v": "..... ..... #...# #...# #...# .#.#. ..#.. .....",
    "w": "..... ..... #...# #...# #.#.# #.#.# .#.#. .....",
    "x": "..... ..... #...# .#.#. ..#.. .#.#. #...# .....",
    "y": "..... ..... #...# #...# #...# .#### ....# .###.",
    "z": "..... ..... ##### ...#. ..#.. .#... ##### .....",
    "{": "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#. .....",
    "|": "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. .....",
    "}": ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#... .....",
    "~": "..... ..... .#... #.#.# ...#. ..... ..... .....",
}



def make_charmap():
    sheet = Canvas(256, 256)
    for code, glyph in GLYPHS.items():
        code = ord(code)  # control codes, DEL and codes above 127 stay empty
        rows = glyph.split()
        assert len(rows) == 8 and all(len(r) == 5 for r in rows), chr(code)
        ox, oy = (code % 16) * 16 + 3, (code // 16) * 16
        for y, row in enumerate(rows):
            for x, ch in enumerate(row):
                if ch == "#":
                    sheet.rect(ox + 2 * x, oy + 2 * y, ox + 2 * x + 1, oy + 2 * y + 1, (255, 255, 255, 255))
    return sheet


# --- ui ---
# 32 px cells. Icons are drawn on a 16 px grid and doubled, which keeps them as
# chunky as the game's sprites; they sit on the grey windows and buttons of the UI.

UI_COLORS = {
    "k": INK, "W": WHITE, "L": (206, 208, 214), "M": (168, 170, 180), "G": (120, 122, 134),
    "g": GRASS[3], "d": GRASS[1], "B": WATER[3], "b": WATER[1],
}

CHECKBOX_OFF = """
................
................
..kkkkkkkkkkkk..
..kWWWWWWWWWLk..
..kWLLLLLLLLMk..
..kWLLLLLLLLMk..
..kWLLLLLLLLMk..
..kWLLLLLLLLMk..
..kWLLLLLLLLMk..
..kWLLLLLLLLMk..
..kWLLLLLLLLMk..
..kWLLLLLLLLMk..
..kLMMMMMMMMMk..
..kkkkkkkkkkkk..
................
................
"""

CHECK_MARK = """
...........kk.
..........kggk
.........kggdk
........kggdk.
.kk....kggdk..
kggk..kggdk...
kdggkkggdk....
.kdggggdk.....
..kdggdk......
...kddk.......
....kk........
"""

BUCKET = """
................
.....GGGGGG.....
....G......G....
...G........G...
..BBBBBBBBBBBB..
..BbbbbbbbbbbB..
..LBBLLLLLLLLG..
..LLBLLLLLLLMG..
...LBLLLLLLLG...
...LBLLLLLLMG...
...LLLLLLLLMG.B.
....LLLLLLMG..B.
....LLLLLLMG.BbB
....MMMMMMMG..B.
................
................
"""


def icon_tiles():
    """Tile painting: a 2 by 2 block of terrain swatches."""
    c = Canvas(16, 16)
    swatches = [(grass_fn(1), 2, 2), (water_fn(51), 8, 2), (cobble_fn(31), 2, 8), (dirt_fn(11), 8, 8)]
    for fn, ox, oy in swatches:
        for y in range(6):
            for x in range(6):
                c.put(ox + x, oy + y, fn(x * 2, y * 2))
    c.rect(1, 1, 14, 1, INK)
    c.rect(1, 14, 14, 14, INK)
    c.rect(1, 1, 1, 14, INK)
    c.rect(14, 1, 14, 14, INK)
    c.rect(8 - 0, 2, 8 - 0, 13, INK)
    c.rect(2, 8, 13, 8, INK)
    return c


def icon_collision():
    """Collision boxes: a translucent red box with a dashed edge and corner handles."""
    c = Canvas(16, 16)
    for y in range(3, 13):
        for x in range(3, 13):
            c.put(x, y, (220, 70, 60, 110))
    for i in range(2, 14):
        dash = RED if (i // 2) % 2 == 0 else WHITE
        for x, y in ((i, 2), (i, 13), (2, i), (13, i)):
            c.put(x, y, dash)
    for cx, cy in ((2, 2), (13, 2), (2, 13), (13, 13)):
        c.rect(cx - 1, cy - 1, cx + 1, cy + 1, INK)
        c.put(cx, cy, WHITE)
    return c


def icon_pencil():
    """A pencil lying on the diagonal, point at the bottom left."""
    c = Canvas(16, 16)
    ax, ay, bx, by = 2.0, 13.8, 13.8, 2.0
    lx, ly = bx - ax, by - ay
    length = (lx * lx + ly * ly) ** 0.5
    ux, uy = lx / length, ly / length
    for y in range(16):
        for x in range(16):
            px, py = x + 0.5 - ax, y + 0.5 - ay
            t = (px * ux + py * uy) / length          # 0 at the point, 1 at the eraser
            side = px * -uy + py * ux                 # across the pencil
            half = 2.0 if t > 0.3 else 2.0 * t / 0.3  # the sharpened cone
            if t < 0 or t > 1 or abs(side) > half:
                continue
            if t < 0.12:
                col = STONE[1]
            elif t < 0.3:
                col = WOOD[4]
            elif t < 0.78:
                col = GOLD[2] if side < -0.7 else (GOLD[1] if side < 0.7 else GOLD[0])
            elif t < 0.86:
                col = STONE[4] if side < 0 else STONE[3]
            else:
                col = (236, 130, 150) if side < 0.3 else (200, 96, 120)
            c.put(x, y, col)
    return outline(c, INK)


def make_ui():
    sheet = Canvas(1024, 1024)

    def put(col, row, icon):
        sheet.blit(icon, col * 32, row * 32, scale=2)

    # Cell (0, 0): opaque white, sampled for every solid colour the renderer draws.
    sheet.rect(0, 0, 31, 31, (255, 255, 255, 255))
    put(2, 0, icon_tiles())
    put(3, 0, icon_collision())
    off = from_art(CHECKBOX_OFF, UI_COLORS)
    put(0, 1, off)
    on = from_art(CHECKBOX_OFF, UI_COLORS)
    on.blit(from_art(CHECK_MARK, UI_COLORS), 2, 2)
    put(1, 1, on)
    put(0, 2, icon_pencil())
    put(1, 2, outline(from_art(BUCKET, UI_COLORS), INK))
    return sheet


# --- main ---

def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    out = os.path.join(root, "textures")
    os.makedirs(out, exist_ok=True)
    sheets = [("entities.png", make_entities), ("terrain.png", make_terrain),
              ("charmap-cellphone.png", make_charmap), ("ui.png", make_ui)]
    for name, make in sheets:
        make().save(os.path.join(out, name))
        print("gen_textures: wrote textures/" + name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
