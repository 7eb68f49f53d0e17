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

PLAYER_STAND = PLAYER_TOP.rstrip("\n") + """
..rRRBBBBBBBN...
..rrRRRRRRRBN...
...nn...nn..N...
................
"""

PLAYER_WALK = PLAYER_TOP.rstrip("\n") + """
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
......aMNa......
.qqqqaTTUTaqqqq.
.MMMMTRRRRTMMMM.
....TRWWWWRT....
....TRWRRWRT....
....TRWWWWRT....
....aTRRRRTa....
.....aTqqTa.....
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


def fbm(x, y, seed):
    """Two octaves of periodic value noise, in [0, 1]; a 4 px lattice avoids the
    diamond pattern that a 2 by 2 lattice shows when a tile repeats."""
    return 0.65 * smooth_noise(x, y, T, seed, 4) + 0.35 * smooth_noise(x, y, T, seed + 17, 2)


def shade(ramp, base, x, y, seed, low=0.36, high=0.7, soft=1.0):
    """Ground tone from noise: one ramp step down below `low`, up above `high`;
    `soft` < 1 stops part of the way, which hides the repeat of a tile."""
    n = fbm(x, y, seed)
    step = -1 if n < low else (1 if n > high else 0)
    other = ramp[max(0, min(len(ramp) - 1, base + step))]
    return other if soft >= 1.0 or step == 0 else mix(ramp[base], other, soft)


def spots(seed, count, min_dist=3.0):
    """Well spread random points on the tile (wrapped distances)."""
    r = rng(seed)
    pts = []
    tries = 0
    while len(pts) < count and tries < 400:
        tries += 1
        p = (int(r() * T), int(r() * T))
        if all(min(abs(p[0] - q[0]), T - abs(p[0] - q[0])) ** 2 + min(abs(p[1] - q[1]), T - abs(p[1] - q[1])) ** 2
               >= min_dist * min_dist for q in pts):
            pts.append(p)
    return pts


def grass_fn(seed, base=2, blades=11):
    blade_at = {}
    for bx, by in spots(seed + 5, blades):
        blade_at[(bx, by)] = GRASS[min(4, base + 1)]
        blade_at[(bx, (by + 1) % T)] = GRASS[min(4, base + 1)]
        blade_at[((bx + 1) % T, (by + 1) % T)] = GRASS[max(0, base - 1)]

    def fn(x, y):
        x, y = x % T, y % T
        if (x, y) in blade_at:
            return blade_at[(x, y)]
        return shade(GRASS, base, x, y, seed, 0.3, 0.8)
    return fn


def dirt_fn(seed):
    grains = {}
    for gx, gy in spots(seed + 9, 4, 5):
        grains[(gx, gy)] = DIRT[3]
        grains[((gx + 1) % T, gy)] = DIRT[1]

    def fn(x, y):
        x, y = x % T, y % T
        if (x, y) in grains:
            return grains[(x, y)]
        return shade(DIRT, 2, x, y, seed, 0.33, 0.75, soft=0.6)
    return fn


RIPPLE = """
ll...ll
.dllld.
"""


def sand_fn(seed, ripples=0):
    """Sand: soft shading with light and dark grains; `ripples` adds wind marks."""
    marks = {}
    probe = Canvas(T, T)
    for rx, ry in spots(seed + 3, ripples, 6):
        stamp(probe, RIPPLE, {"l": SAND[3], "d": SAND[1]}, rx, ry)
    for y in range(T):
        for x in range(T):
            if probe.px[y][x][3]:
                marks[(x, y)] = probe.px[y][x]

    def fn(x, y):
        x, y = x % T, y % T
        if (x, y) in marks:
            return marks[(x, y)]
        v = hash01(x, y, seed + 4)
        if v > 0.97:
            return SAND[4]
        if v < 0.03:
            return SAND[1]
        return shade(SAND, 2, x, y, seed, 0.3, 0.8, soft=0.5)
    return fn


def water_fn(seed, base=2):
    crests = spots(seed + 1, 4, 5)

    def fn(x, y):
        x, y = x % T, y % T
        # Wave crests: short light dashes with a darker trough below them.
        for i, (wx, wy) in enumerate(crests):
            length = 3 + i % 2
            if y == wy and (x - wx) % T < length:
                return WATER[base + 1]
            if y == (wy + 1) % T and (x - wx - 1) % T < length - 2:
                return WATER[base - 1]
        if hash01(x, y, seed + 2) > 0.99:
            return WATER[4]
        return shade(WATER, base, x, y, seed, 0.3, 2.0)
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


# --- terrain: transitions and paths ---
# A transition set puts an inner ground T into an outer ground B: the 3 by 3 block
# of an island of T (corners and edges) plus four inner corners for notches.
# Boundaries wobble with periodic noise taken along the edge, so a long run of
# edge tiles, and corners next to edges, meet without seams.

SIDES = {"N": 0, "E": 1, "S": 2, "W": 3}


def edge_depth(side, x, y, seed):
    """How far the outer ground reaches into the tile from `side` at this position."""
    along = x if side in "NS" else y
    return 4.5 + 2.0 * smooth_noise(along + 0.5, 0, T, seed * 4 + SIDES[side], 4)


def depth_from(side, x, y):
    return {"N": y + 0.5, "S": T - (y + 0.5), "W": x + 0.5, "E": T - (x + 0.5)}[side]


def island_mask(edges, notches, seed, radius=3.0):
    """Returns outer(x, y): True where the outer ground B shows."""
    corners = [("N", "W"), ("N", "E"), ("S", "W"), ("S", "E")]

    def outer(x, y):
        for s in edges:
            if depth_from(s, x, y) < edge_depth(s, x, y, seed):
                return True
        for a, b in corners:
            da, db = depth_from(a, x, y), depth_from(b, x, y)
            ma, mb = edge_depth(a, x, y, seed), edge_depth(b, x, y, seed)
            if a in edges and b in edges:
                # Rounded outer corner of the island.
                if da < ma + radius and db < mb + radius:
                    if ((ma + radius - da) ** 2 + (mb + radius - db) ** 2) ** 0.5 > radius:
                        return True
            elif a + b in notches:
                if da < ma and db < mb:
                    r = radius - 1
                    if da < ma - r or db < mb - r or ((da - (ma - r)) ** 2 + (db - (mb - r)) ** 2) ** 0.5 <= r:
                        return True
        return False
    return outer


def path_mask(conn, seed, half=5.5):
    """Returns outer(x, y) for a path of width 2*half running to the sides in `conn`."""
    def wob(along, k):
        return 1.2 * (smooth_noise(along + 0.5, 0, T, seed * 8 + k, 4) - 0.5)

    def outer(x, y):
        cx, cy = x + 0.5 - 8, y + 0.5 - 8
        # Vertical arms share one pair of wobbling edges, horizontal arms another,
        # so stacked tiles continue each other.
        in_v = -half - wob(y, 0) < cx < half + wob(y, 1)
        in_h = -half - wob(x, 2) < cy < half + wob(x, 3)
        if "N" in conn and cy <= 0 and in_v:
            return False
        if "S" in conn and cy >= 0 and in_v:
            return False
        if "W" in conn and cx <= 0 and in_h:
            return False
        if "E" in conn and cx >= 0 and in_h:
            return False
        r = half + (0.5 if not conn else 0.0)
        return (cx * cx + cy * cy) ** 0.5 > r + 0.6 * (hash01(x, y, seed) - 0.5)
    return outer


def blend_tile(outer, b_fn, t_fn, b_rim=None, t_rim=None, t_rim2=None):
    """Draws B where outer() holds and T elsewhere, with optional rim colours on
    each side of the boundary (the second T rim one pixel further in)."""
    c = Canvas(T, T)

    def near(x, y, want_outer, reach=1):
        for dy in range(-reach, reach + 1):
            for dx in range(-reach, reach + 1):
                if abs(dx) + abs(dy) == reach and outer(x + dx, y + dy) == want_outer:
                    return True
        return False
    for y in range(T):
        for x in range(T):
            if outer(x, y):
                col = b_fn(x, y)
                if b_rim is not None and near(x, y, False):
                    col = b_rim
            else:
                col = t_fn(x, y)
                if t_rim is not None and near(x, y, True):
                    col = t_rim
                elif t_rim2 is not None and near(x, y, True, 2):
                    col = t_rim2
            c.put(x, y, col)
    return c


# Block layout of a transition set, as (column offset, row offset, edges, notches):
# the 3 by 3 island on the left, the four inner corners on the right, and a lone
# patch under them.
ISLAND_LAYOUT = [
    (0, 0, "NW", ""), (1, 0, "N", ""), (2, 0, "NE", ""),
    (0, 1, "W", ""), (1, 1, "", ""), (2, 1, "E", ""),
    (0, 2, "SW", ""), (1, 2, "S", ""), (2, 2, "SE", ""),
    (3, 0, "", "NW"), (4, 0, "", "NE"),
    (3, 1, "", "SW"), (4, 1, "", "SE"),
    (3, 2, "NESW", ""),
]

# Path tiles in reading order: crossing, straights, corners, T pieces, ends.
PATH_LAYOUT = ["NESW", "EW", "NS", "ES", "SW", "NE", "NW",
               "ESW", "NSW", "NEW", "NES", "E", "W", "S", "N"]


def put_transition(put, col, row, seed, b_fn, t_fn, b_rim=None, t_rim=None, t_rim2=None):
    for dc, dr, edges, notches in ISLAND_LAYOUT:
        mask = island_mask(edges, notches, seed)
        put(col + dc, row + dr, blend_tile(mask, b_fn, t_fn, b_rim, t_rim, t_rim2))


def put_paths(put, row, seed, b_fn, t_fn, b_rim=None, t_rim=None):
    for i, conn in enumerate(PATH_LAYOUT):
        put(i, row, blend_tile(path_mask(conn, seed), b_fn, t_fn, b_rim, t_rim))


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


TUFT = """
h...h
l.h.l
mlmlm
.mmm.
"""


def tufts(tile, seed, count=3):
    colors = {"h": GRASS[4], "l": GRASS[3], "m": GRASS[1]}
    return scatter(tile, seed, count, lambda t, x, y, k: stamp(t, TUFT, colors, x - 2, y - 2))


def pebbles(tile, seed, ramp=STONE, count=5):
    def draw(t, x, y, k):
        wrap_put(t, x, y, ramp[3])
        wrap_put(t, x + 1, y, ramp[2])
        wrap_put(t, x, y + 1, ramp[2])
        wrap_put(t, x + 1, y + 1, ramp[1])
        wrap_put(t, x + 2, y + 1, ramp[0])
        wrap_put(t, x + 1, y + 2, ramp[0])
    return scatter(tile, seed, count, draw)


# Objects on transparent ground, meant for a layer above the ground tiles.
DECOR_COLORS = {
    "W": STONE[4], "L": STONE[3], "M": STONE[2], "G": STONE[1], "d": STONE[0],
    "h": LEAF[3], "l": LEAF[2], "m": LEAF[1], "e": LEAF[0], "R": RED,
    "1": WOOD[0], "2": WOOD[1], "3": WOOD[2], "4": WOOD[3], "5": WOOD[4],
    "y": GOLD[1], "Y": GOLD[2], "o": GOLD[0],
    "c": BRICK[1], "C": BRICK[2], "D": BRICK[3], "b": BRICK[0], "k": INK,
}

DECOR = [
    # rock
    """
................
................
................
................
......LLLM......
....LLWLLMMM....
...LWLLLMMMMG...
...LLLLMMMMGG...
..LLLLMMMMMGGG..
..MLLMMMMMGGGG..
..MMMMMMMGGGGd..
...GGGGGGGGdd...
....dddddddd....
................
................
................
""",
    # bush
    """
................
................
................
.....llhl.......
...lhhllllm.....
..lhhllllllm....
..lhllllhllmm...
.llllRlllllmmm..
.lllllmlllmmme..
.mllmllllRmmme..
.mmlllllmmmmee..
..mmmmmmmmmee...
...eemmmmeee....
.....eeee.......
................
................
""",
    # tree stump
    """
................
................
................
................
....34444443....
...3455555543...
...4553333554...
...4535443554...
...3455555543...
...2344444432...
...2232323222...
...2322323232...
..122223222221..
..1.11.1.111.1..
................
................
""",
    # crate
    """
................
................
..555555555555..
..533333333332..
..534333333432..
..533433334332..
..533343343332..
..533334433332..
..533334433332..
..533343343332..
..533433334332..
..534333333432..
..533333333332..
..222222222222..
................
................
""",
    # barrel
    """
................
................
.....344443.....
....34555543....
...2GGGGGGGG2...
...2435333432...
...2435333432...
...2GGGGGGGG2...
...2435333432...
...2435333432...
...2GGGGGGGG2...
....23333332....
.....222222.....
................
................
................
""",
    # signpost
    """
................
................
..555555555555..
..544444444443..
..54k4kk4kkk43..
..544444444443..
..54kk4kkk4k43..
..544444444443..
..333333333333..
.......34.......
.......34.......
.......34.......
.......23.......
......1221......
................
................
""",
    # chest
    """
................
................
................
...3444444443...
..344555555443..
..3444444444o3..
..oooooyYooooo..
..3443oyYo3443..
..3443oyyo3443..
..3444oooo4443..
..3444444444o3..
..oooooooooooo..
..222222222222..
................
................
................
""",
    # clay pot
    """
................
................
................
.....cccccc.....
......CDDc......
.....cCDDCc.....
....cCDDCCCc....
...cCDDCCCCCb...
...cCDCCCCCCb...
...cCCCCCCCcb...
....cCCCCCcb....
.....bbbbbb.....
................
................
................
................
""",
]


def lily_pads(tile, seed):
    def draw(t, x, y, k):
        pad = Canvas(7, 6)
        art = from_art("""
.hhll.
hlllll
llllm.
lllm..
.lmmm.
""", DECOR_COLORS)
        pad.blit(art, 0, 0)
        for py in range(pad.h):
            for px in range(pad.w):
                if pad.px[py][px][3]:
                    wrap_put(t, x + px, y + py, pad.px[py][px])
        wrap_put(t, x + 1, y + 5, WATER[1])
        wrap_put(t, x + 2, y + 5, WATER[1])
    return scatter(tile, seed, 2, draw)


def tilled_fn(seed):
    base = dirt_fn(seed)

    def fn(x, y):
        ly = y % 4
        if ly == 0:
            return DIRT[3] if hash01(x, y, seed) > 0.2 else DIRT[2]
        if ly == 3:
            return DIRT[0] if hash01(x, y, seed) > 0.3 else DIRT[1]
        return base(x, y)
    return fn


def shells(tile, seed):
    def draw(t, x, y, k):
        for dx, dy, col in ((0, 0, SAND[4]), (1, 0, WHITE), (0, 1, (230, 170, 150)), (1, 1, SAND[4]), (1, 2, SAND[1]), (2, 1, SAND[1])):
            wrap_put(t, x + dx, y + dy, col)
    return scatter(tile, seed, 3, draw)


def moss(tile, seed, amount=0.45):
    for y in range(T):
        for x in range(T):
            n = fbm(x, y, seed)
            if n > 1 - amount:
                tile.put(x, y, LEAF[2] if n > 1 - amount * 0.5 else LEAF[1])
    return tile


def cracks(tile, seed, ramp=STONE):
    r = rng(seed)
    for k in range(2):
        x, y = int(r() * T), int(r() * T)
        for step in range(7):
            wrap_put(tile, x, y, ramp[0])
            wrap_put(tile, x + 1, y, ramp[3])
            x += 1 if r() > 0.5 else 0
            y += 1
    return tile


def gravel_fn(seed):
    def fn(x, y):
        v = hash01(x % T, y % T, seed)
        if v > 0.8:
            return STONE[3]
        if v < 0.2:
            return STONE[1]
        return DIRT[2] if fbm(x, y, seed) < 0.35 else STONE[2]
    return fn


def checker_fn(a, b):
    def fn(x, y):
        x, y = x % T, y % T
        col = a if ((x // 8) + (y // 8)) % 2 == 0 else b
        if x % 8 == 0 or y % 8 == 0:
            col = mix(col, WHITE, 0.3)
        return col
    return fn


def hedge_fn(seed):
    leaves = spots(seed, 14, 3)

    def fn(x, y):
        x, y = x % T, y % T
        for lx, ly in leaves:
            dx, dy = (x - lx) % T, (y - ly) % T
            if (dx, dy) in ((0, 0), (1, 0)):
                return LEAF[3]
            if (dx, dy) in ((0, 1), (1, 1), (2, 1)):
                return LEAF[2]
        return LEAF[1] if fbm(x, y, seed) > 0.4 else LEAF[0]
    return fn


def opening(tile, kind):
    """A window or a door set into a wall tile."""
    if kind == "window":
        tile.rect(3, 2, 12, 11, WOOD[1])
        tile.rect(4, 3, 11, 10, (40, 50, 90))
        tile.rect(5, 4, 6, 5, WATER[4])
        tile.rect(4, 6, 11, 6, WOOD[1])
        tile.rect(7, 3, 8, 10, WOOD[1])
        tile.rect(2, 12, 13, 12, STONE[3])
        tile.rect(2, 13, 13, 13, STONE[1])
    else:
        tile.rect(3, 2, 12, 15, WOOD[0])
        tile.rect(4, 3, 11, 15, WOOD[2])
        for x in (6, 9):
            tile.rect(x, 3, x, 15, WOOD[1])
        tile.rect(4, 3, 11, 3, WOOD[3])
        tile.rect(4, 7, 11, 7, WOOD[1])
        tile.rect(4, 12, 11, 12, WOOD[1])
        tile.put(10, 9, GOLD[2])
        tile.put(10, 10, GOLD[0])
    return tile


def fence(vertical):
    c = Canvas(T, T)
    if vertical:
        c.rect(6, 0, 9, 15, WOOD[2])
        c.rect(6, 0, 6, 15, WOOD[3])
        c.rect(9, 0, 9, 15, WOOD[1])
        c.rect(5, 5, 10, 7, WOOD[1])
        c.rect(5, 12, 10, 14, WOOD[1])
        return c
    for x0 in (1, 10):
        c.rect(x0, 2, x0 + 4, 13, WOOD[2])
        c.rect(x0, 2, x0, 13, WOOD[3])
        c.rect(x0 + 4, 2, x0 + 4, 13, WOOD[1])
        c.rect(x0 + 1, 1, x0 + 3, 1, WOOD[3])
    c.rect(0, 5, 15, 6, WOOD[3])
    c.rect(0, 7, 15, 7, WOOD[1])
    c.rect(0, 10, 15, 10, WOOD[3])
    c.rect(0, 11, 15, 11, WOOD[1])
    return c


ROOF = [(70, 28, 30), (112, 42, 38), (150, 60, 46), (184, 86, 62), (214, 124, 88)]


def roof_fn(ramp, seed):
    """Clay roof tiles in rows seen from above: each row's rounded lower edges
    overlap the row below, which shows a shadow under them."""
    def fn(x, y):
        x, y = x % T, y % T
        row = y // 4
        sx = (x + (2 if row % 2 else 0)) % T
        lx, ly = sx % 4, y % 4
        tone = 2 + (1 if hash01(sx // 4 + 5 * row, 0, seed) > 0.7 else 0)
        if ly == 0:
            return ramp[0]                                # shadow of the row above
        if ly == 3 and lx in (0, 3):
            return ramp[1]                                # the rounded ends
        if lx == 0:
            return ramp[min(len(ramp) - 1, tone + 1)]     # light from the left
        if lx == 3:
            return ramp[tone - 1]
        if ly == 1 and hash01(x, y, seed) > 0.6:
            return ramp[min(len(ramp) - 1, tone + 1)]
        return ramp[tone]
    return fn


def roof_tile(ramp, seed, ridge=False, eave=False, left=False, right=False):
    """One cell of a roof: the ridge along its top, the eave along its bottom and
    the gable boards down its sides, as its place in the roof asks."""
    c = texture_tile(roof_fn(ramp, seed))
    if ridge:
        c.rect(0, 0, T - 1, 4, ramp[1])
        c.rect(0, 1, T - 1, 1, ramp[3])
        c.rect(0, 2, T - 1, 2, ramp[2])
        for x in range(0, T, 4):
            c.put(x, 3, ramp[0])
        c.rect(0, 5, T - 1, 5, ramp[0])
    if eave:
        c.rect(0, T - 3, T - 1, T - 3, ramp[1])
        c.rect(0, T - 2, T - 1, T - 1, INK)
    if left:
        c.rect(0, 0, 1, T - 1, WOOD[1])
        c.rect(2, 0, 2, T - 1, WOOD[3])
        c.rect(0, 0, 0, T - 1, INK)
    if right:
        c.rect(T - 3, 0, T - 3, T - 1, WOOD[0])
        c.rect(T - 2, 0, T - 1, T - 1, WOOD[2])
        c.rect(T - 1, 0, T - 1, T - 1, INK)
    return c


# Where each transition set lies on the terrain sheet: (column, row, seed, outer
# ground, inner ground). The same table writes the sheet's terrain definitions.
TRANSITION_SETS = [
    (0, 7, 91, "grass", "dirt"),
    (5, 7, 92, "grass", "sand"),
    (10, 7, 93, "sand", "water"),
    (0, 10, 94, "grass", "water"),
    (5, 10, 95, "grass", "cobbles"),
    (10, 10, 96, "water", "deep"),
]

# The terrains in the order the picker shows them, each with its plain tile as
# (column, row), and the plain variants that show the same ground all over.
TERRAINS = [
    ("grass", (0, 0), [(c, 0) for c in range(1, 12)]),
    ("dirt", (0, 1), [(c, 1) for c in range(1, 4)]),
    ("sand", (8, 1), [(c, 1) for c in range(9, 13)]),
    ("water", (0, 3), [(1, 3), (3, 3), (4, 3)]),
    ("cobbles", (6, 11), []),
    ("deep", (2, 3), []),
]

# Corners (NW, NE, SW, SE) of the island layout's tiles: "b" the outer ground,
# "t" the inner one. The lone patch shows no corner of the inner ground and is
# left out of the definitions.
ISLAND_CORNERS = {
    (0, 0): "bbbt", (1, 0): "bbtt", (2, 0): "bbtb",
    (0, 1): "btbt", (1, 1): "tttt", (2, 1): "tbtb",
    (0, 2): "btbb", (1, 2): "ttbb", (2, 2): "tbbb",
    (3, 0): "bttt", (4, 0): "tbtt", (3, 1): "ttbt", (4, 1): "tttb",
}

# The two diagonal tiles of each transition set (the inner ground at two
# opposite corners), drawn as two notches of the outer ground, so their edges
# meet the notch tiles' edges. The island blocks have no room for them: set i
# puts its pair at columns 2i and 2i + 1 of DIAGONAL_ROW.
DIAGONAL_ROW = 14
DIAGONALS = [("bttb", "NWSE"), ("tbbt", "NESW")]


def diagonal_cells(set_index):
    """(column, row, corners, notches) of a transition set's two diagonal tiles."""
    return [(2 * set_index + i, DIAGONAL_ROW, corners, notches) for i, (corners, notches) in enumerate(DIAGONALS)]


def tile_value(col, row):
    """Tile value of a sheet cell: the sheet is 16 cells wide, value 0 is empty."""
    return row * 16 + col + 1


def terrain_definitions():
    """The terrain sheet's definition file, as the editor's terrain brush reads it."""
    lines = ["# Terrains of textures/terrain.png, written by tools/gen_textures.py.",
             "# terrain NAME BASE: a ground and its plain tile; tile VALUE NW NE SW SE:",
             "# a tile and the ground at each of its corners."]
    for name, (col, row), _ in TERRAINS:
        lines.append(f"terrain {name} {tile_value(col, row)}")
    for name, _, variants in TERRAINS:
        for col, row in variants:
            lines.append(f"tile {tile_value(col, row)} {name} {name} {name} {name}")
    for col, row, _, outer, inner in TRANSITION_SETS:
        for (dc, dr), corners in sorted(ISLAND_CORNERS.items(), key=lambda item: (item[0][1], item[0][0])):
            names = [outer if c == "b" else inner for c in corners]
            lines.append(f"tile {tile_value(col + dc, row + dr)} " + " ".join(names))
    for index, (_, _, _, outer, inner) in enumerate(TRANSITION_SETS):
        for col, row, corners, _ in diagonal_cells(index):
            names = [outer if c == "b" else inner for c in corners]
            lines.append(f"tile {tile_value(col, row)} " + " ".join(names))
    return "\n".join(lines) + "\n"


def make_terrain():
    sheet = Canvas(256, 256)

    def put(col, row, tile):
        assert col != PICKER_GAP_COLUMN, "the last column stays clear"
        sheet.blit(tile, col * T, row * T)

    def tex(fn):
        return texture_tile(fn)
    grass, dirt, sand, water = grass_fn(1), dirt_fn(11), sand_fn(21), water_fn(51)
    deep, cobble = water_fn(53, base=1), cobble_fn(31)
    # Paved paths: lighter stones and mortar, so they read as ground, not as a wall.
    paving = voronoi_fn(jittered_points(83), STONE, STONE[1], 83, base=3)

    # Row 0: grass. Cell (0, 0) is tile value 1, the first tile a map maker paints.
    for i, seed in enumerate((1, 2, 3, 4)):
        put(i, 0, tex(grass_fn(seed)))
    put(4, 0, tex(grass_fn(5, base=1, blades=14)))
    put(5, 0, tex(grass_fn(6, base=3, blades=12)))
    put(6, 0, tufts(tex(grass_fn(7)), 40))
    put(7, 0, flowers(tex(grass_fn(8)), 41, [0, 1]))
    put(8, 0, flowers(tex(grass_fn(9)), 42, [2, 3]))
    put(9, 0, flowers(tex(grass_fn(10)), 45, [0, 2, 1, 3], count=9))
    put(10, 0, pebbles(tex(grass_fn(11)), 43, count=3))
    put(11, 0, tex(grass_fn(12, base=2, blades=20)))
    # Row 1: dirt (0-5), sand (8-13).
    put(0, 1, tex(dirt))
    put(1, 1, tex(dirt_fn(12)))
    put(2, 1, tex(dirt_fn(13)))
    put(3, 1, pebbles(tex(dirt_fn(14)), 44, count=4))
    put(4, 1, tex(tilled_fn(15)))
    put(5, 1, tex(gravel_fn(16)))
    put(8, 1, tex(sand))
    put(9, 1, tex(sand_fn(22, ripples=3)))
    put(10, 1, tex(sand_fn(23, ripples=5)))
    put(11, 1, shells(tex(sand_fn(24)), 47))
    put(12, 1, pebbles(tex(sand_fn(25)), 48, ramp=SAND[:1] + STONE[1:], count=3))
    # Row 2: stone and wooden floors.
    put(0, 2, tex(cobble))
    put(1, 2, tex(cobble_fn(32)))
    put(2, 2, moss(tex(cobble_fn(33)), 49, 0.35))
    put(3, 2, tex(slabs_fn(8, STONE, 34)))
    put(4, 2, tex(slabs_fn(16, STONE, 35)))
    put(5, 2, cracks(tex(slabs_fn(16, STONE, 36)), 50))
    put(6, 2, tex(planks_fn(WOOD, 37, vertical=False)))
    put(7, 2, tex(planks_fn(WOOD, 38, vertical=True)))
    put(8, 2, tex(bricks_fn(BRICK, BRICK[0], 39, bw=8, bh=4, base=2)))
    put(9, 2, tex(checker_fn(STONE[4], STONE[1])))
    put(10, 2, tex(cobble_fn(40, ramp=SAND[:1] + SAND, mortar=SAND[0])))
    # Row 3: water.
    put(0, 3, tex(water))
    put(1, 3, tex(water_fn(52)))
    put(2, 3, tex(deep))
    put(3, 3, tex(water_fn(54, base=3)))
    put(4, 3, lily_pads(tex(water_fn(55)), 56))
    # Row 4: walls, then openings and fences.
    stone_wall = bricks_fn(STONE, STONE[0], 61)
    red_wall = bricks_fn(BRICK, STONE[1], 62, base=1)
    put(0, 4, tex(stone_wall))
    put(1, 4, moss(tex(bricks_fn(STONE, STONE[0], 63)), 64, 0.3))
    put(2, 4, cracks(tex(bricks_fn(STONE, STONE[0], 65)), 66))
    put(3, 4, tex(red_wall))
    put(4, 4, tex(planks_fn(WOOD, 67)))
    put(5, 4, tex(slabs_fn(16, STONE, 68, base=1)))
    put(6, 4, tex(slabs_fn(8, STONE, 69, base=1)))
    put(7, 4, tex(hedge_fn(70)))
    put(8, 4, opening(tex(stone_wall), "window"))
    put(9, 4, opening(tex(stone_wall), "door"))
    put(10, 4, opening(tex(red_wall), "window"))
    put(11, 4, opening(tex(red_wall), "door"))
    put(12, 4, outline(fence(False), INK))
    put(13, 4, outline(fence(True), INK))
    # Rows 5 and 6: paths over grass, every way of joining neighbours.
    put_paths(put, 5, 81, grass, dirt, GRASS[1], DIRT[1])
    put_paths(put, 6, 82, grass, paving, GRASS[1], STONE[1])
    # Rows 7 to 12: transition sets, each a 3 by 3 island plus inner corners
    # (TRANSITION_SETS says where each one lies and which grounds it joins).
    grounds = {"grass": grass, "dirt": dirt, "sand": sand, "water": water, "cobbles": paving, "deep": deep}
    rims = {(91, "b"): GRASS[1], (91, "t"): DIRT[1], (92, "b"): GRASS[1], (92, "t"): SAND[1],
            (93, "b"): SAND[1], (93, "t"): WATER[4], (93, "t2"): WATER[3],
            (94, "b"): GRASS[1], (94, "t"): WATER[4], (94, "t2"): WATER[3],
            (95, "b"): GRASS[1], (95, "t"): STONE[1], (96, "t"): WATER[1]}
    for index, (col, row, seed, outer, inner) in enumerate(TRANSITION_SETS):
        rim = (rims.get((seed, "b")), rims.get((seed, "t")), rims.get((seed, "t2")))
        put_transition(put, col, row, seed, grounds[outer], grounds[inner], *rim)
        # Row 14: the diagonals, with the set's seed so their edges continue its tiles'.
        for dcol, drow, _, notches in diagonal_cells(index):
            put(dcol, drow, blend_tile(island_mask("", notches, seed), grounds[outer], grounds[inner], *rim))
    # Row 15: a clay roof as nine pieces, read like the transition sets' islands:
    # ridge, body and eave rows, each with its left gable, middle and right gable.
    for i, (ridge, eave) in enumerate(((True, False), (False, False), (False, True))):
        for j, (left, right) in enumerate(((True, False), (False, False), (False, True))):
            put(i * 3 + j, 15, roof_tile(ROOF, 71, ridge, eave, left, right))
    # Row 13: objects on a transparent ground, for a layer above the ground.
    for i, art in enumerate(DECOR):
        put(i, 13, outline(from_art(art, DECOR_COLORS), INK))
    return sheet


# Tile value v draws cell v - 1, and the tile picker lays values out 16 to a row,
# so it shows sheet column 15 of each row at the start of the next picker row (and
# cell (15, 0) for the empty value 0). Keeping column 15 clear makes every picker
# row start with an empty cell followed by one whole family, and "empty" looks empty.
PICKER_GAP_COLUMN = 15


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
................
................
................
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
                c.put(ox + x, oy + y, fn(x + 4, y + 4))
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


def terrain_patch(dirt_at):
    """A square of grass showing dirt where dirt_at(x, y) holds, with the
    transition's rim between them: the terrain tools' icons."""
    c = Canvas(16, 16)
    for y in range(1, 15):
        for x in range(1, 15):
            if dirt_at(x, y):
                edge = any(not dirt_at(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                c.put(x, y, DIRT[1] if edge else DIRT[3 if (x * 7 + y * 3) % 5 else 2])
            else:
                c.put(x, y, GRASS[2] if (x * 5 + y * 11) % 7 else GRASS[3])
    return outline(c, INK)


def icon_terrain_brush():
    """A stroke of dirt across grass, round at its ends: the terrain brush."""
    def on_stroke(x, y):
        # Distance from the segment (3.5, 11.5)-(11.5, 4.5), radius 2.6.
        ax, ay, bx, by = 3.5, 11.5, 11.5, 4.5
        px, py = x + 0.5 - ax, y + 0.5 - ay
        lx, ly = bx - ax, by - ay
        t = max(0.0, min(1.0, (px * lx + py * ly) / (lx * lx + ly * ly)))
        dx, dy = px - t * lx, py - t * ly
        return 1 <= x <= 14 and 1 <= y <= 14 and dx * dx + dy * dy <= 2.6 * 2.6
    return terrain_patch(on_stroke)


def icon_terrain_fill():
    """Grass with a whole area of dirt in it, corners rounded: the terrain fill."""
    def filled(x, y):
        return 3 <= x <= 12 and 3 <= y <= 12 and not ((x in (3, 12)) and (y in (3, 12)))
    return terrain_patch(filled)


def icon_select():
    """Rectangle selection: two terrain cells inside a black and white dashed outline."""
    c = Canvas(16, 16)
    for fn, ox in ((grass_fn(1), 4), (cobble_fn(31), 8)):
        for y in range(4):
            for x in range(4):
                c.put(ox + x, 6 + y, fn(x + 4, y + 4))
    # Dashes of two pixels walking round the border, as the tool draws them.
    border = [(i, 1) for i in range(1, 14)] + [(14, i) for i in range(1, 14)] + \
        [(i, 14) for i in range(14, 1, -1)] + [(1, i) for i in range(14, 1, -1)]
    for n, (x, y) in enumerate(border):
        c.put(x, y, INK if (n // 2) % 2 == 0 else WHITE)
    return c


# Row 6: the layers window's eye (shown, hidden) and lock (open, shut).
EYE_OPEN = """
................
................
................
................
.....kkkkkk.....
...kkWWWWWWkk...
..kWWWWbbWWWWk..
.kWWWWbBBbWWWWk.
.kWWWWbBkbWWWWk.
..kWWWWbbWWWWk..
...kkWWWWWWkk...
.....kkkkkk.....
................
................
................
................
"""

EYE_SHUT = """
................
................
................
................
................
................
................
.kk..........kk.
..kkk......kkk..
....kkkkkkkk....
...k..k..k..k...
..k...k..k...k..
................
................
................
................
"""

LOCK_OPEN = """
................
.........kkkk...
........kMMMMk..
.......kMk..kMk.
.......kMk..kMk.
.......kMk...kk.
.......kMk......
..kkkkkkkkkkk...
..kLLLLLLLLLk...
..kLLLLLLLLGk...
..kLLLLkLLLGk...
..kLLLLkLLLGk...
..kLLLLLLLLGk...
..kGGGGGGGGGk...
..kkkkkkkkkkk...
................
"""

LOCK_SHUT = """
................
.....kkkkkk.....
....kMMMMMMk....
...kMk....kMk...
...kMk....kMk...
...kMk....kMk...
...kMk....kMk...
..kkkkkkkkkkkk..
..kLLLLLLLLLLk..
..kLLLLLLLLLGk..
..kLLLLkkLLLGk..
..kLLLLkkLLLGk..
..kLLLLLLLLLGk..
..kGGGGGGGGGGk..
..kkkkkkkkkkkk..
................
"""


def make_ui():
    # 8 x 8 cells of 32 px (GFX_UI_CELLS in src/graphics.hpp): room for
    # the icons with no empty megabytes to decode and upload at every start.
    sheet = Canvas(256, 256)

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
    bucket = outline(from_art(BUCKET, UI_COLORS), INK)
    # The handle is a thin wire: drawn after the outline so it stays one pixel wide.
    for x, y in ((5, 1), (6, 1), (7, 1), (8, 1), (9, 1), (10, 1), (4, 2), (11, 2), (3, 3), (12, 3)):
        bucket.put(x, y, INK)
    put(1, 2, bucket)
    put(2, 2, icon_terrain_brush())
    put(3, 2, icon_terrain_fill())
    put(4, 2, icon_select())
    for column, art in enumerate((EYE_OPEN, EYE_SHUT, LOCK_OPEN, LOCK_SHUT)):
        put(column, 6, from_art(art, UI_COLORS))
    return sheet


# --- desktop icon ---
# The standing player, four times its size: what the menu entry shows.

ICON_SCALE = 4


def make_icon():
    icon = Canvas(16 * ICON_SCALE, 16 * ICON_SCALE)
    icon.blit(sprite(PLAYER_STAND, PLAYER_COLORS), 0, 0, scale=ICON_SCALE)
    return icon


# --- main ---

def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    out = os.path.join(root, "textures")
    os.makedirs(out, exist_ok=True)
    sheets = [("entities.png", make_entities), ("terrain.png", make_terrain),
              ("charmap-cellphone.png", make_charmap), ("ui.png", make_ui),
              ("tilecast-icon.png", make_icon)]
    for name, make in sheets:
        make().save(os.path.join(out, name))
        print("gen_textures: wrote textures/" + name)
    with open(os.path.join(out, "terrain.terrains"), "w", encoding="utf-8") as f:
        f.write(terrain_definitions())
    print("gen_textures: wrote textures/terrain.terrains")
    return 0


if __name__ == "__main__":
    sys.exit(main())
