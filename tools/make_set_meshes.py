#!/usr/bin/env python3
"""Writes the western-town set (buildings, water tower, props, cacti, hills, the desert floor)
and the first-person revolver into assets/meshes as OBJ files, and their one colour sheet into
assets/sprites/set_palette.png.

Python standard library only and deterministic: the same script always writes the same bytes.

Every piece takes its colours from one small sheet of flat swatches: each face's texture
coordinate sits in the middle of its swatch, so a whole building is one mesh and one draw with
one material (set_palette) however many colours it shows. Shapes are in the game's frame (x right,
y up, z forward) and in metres. A building stands on the origin with its front at z = 0 facing -z
(towards the player when it closes the street ahead); the level scenes turn it to face the street.

    python3 tools/make_set_meshes.py [--out assets/meshes] [--sprites assets/sprites]
"""

import argparse
import math
import os
import struct
import zlib

# The figures' script holds the mesh builder, the number format and the vector arithmetic that
# both write OBJ files with.
import make_figure_meshes as figures
from make_figure_meshes import centre, fmt, sub

# Warm, mid-toned wood and earth, so that dark or red outlaws and blue or white townsfolk stand
# out against any wall; the darkest colour of the set (windows, doorways) stays brown-grey.
PALETTE = [
    ("wood_light", (0.80, 0.62, 0.42)),
    ("wood_mid", (0.68, 0.49, 0.31)),
    ("wood_dark", (0.50, 0.35, 0.22)),
    ("ochre", (0.86, 0.68, 0.38)),
    ("sage", (0.62, 0.66, 0.50)),
    ("salmon", (0.84, 0.58, 0.46)),
    ("stone", (0.76, 0.70, 0.58)),
    ("brick", (0.70, 0.46, 0.34)),
    ("trim", (0.92, 0.84, 0.66)),
    ("window", (0.34, 0.29, 0.25)),
    ("doorway", (0.26, 0.20, 0.16)),
    ("roof", (0.52, 0.40, 0.32)),
    ("sign", (0.36, 0.24, 0.15)),
    ("letter", (0.97, 0.86, 0.52)),
    ("street", (0.78, 0.63, 0.45)),
    ("sand", (0.86, 0.72, 0.52)),
    ("hill", (0.78, 0.50, 0.34)),
    ("hill_far", (0.74, 0.56, 0.48)),
    ("mesa_top", (0.84, 0.64, 0.44)),
    ("cactus", (0.38, 0.54, 0.32)),
    ("metal", (0.20, 0.20, 0.21)),
    ("metal_light", (0.46, 0.46, 0.48)),
    ("grip", (0.44, 0.26, 0.15)),
    ("brass", (0.85, 0.68, 0.25)),
    ("hoop", (0.34, 0.31, 0.29)),
    ("tank", (0.62, 0.46, 0.32)),
    ("rock", (0.70, 0.56, 0.44)),
    ("lime", (0.84, 0.78, 0.62)),
    ("glove", (0.52, 0.36, 0.22)),
    ("sleeve", (0.34, 0.30, 0.28)),
]
SWATCH = 8
COLUMNS = 8
INDEX = {name: i for i, (name, _) in enumerate(PALETTE)}


def swatch_uv(colour):
    i = INDEX[colour]
    rows = (len(PALETTE) + COLUMNS - 1) // COLUMNS
    u = (i % COLUMNS + 0.5) / COLUMNS
    v = 1 - (i // COLUMNS + 0.5) / rows  # OBJ counts v from the bottom of the image
    return u, v


def write_palette(path):
    rows = (len(PALETTE) + COLUMNS - 1) // COLUMNS
    w, h = COLUMNS * SWATCH, rows * SWATCH
    raw = b""
    for y in range(h):
        line = b"\x00"
        for x in range(w):
            i = (y // SWATCH) * COLUMNS + x // SWATCH
            c = PALETTE[i][1] if i < len(PALETTE) else (1, 0, 1)
            line += bytes(int(round(255 * k)) for k in c) + b"\xff"
        raw += line

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


class Mesh(figures.Mesh):
    """A figure mesh whose every triangle is tagged with the palette swatch it takes."""

    def write(self, path, title):
        # The file is right-handed like every OBJ; the reader mirrors x back into our frame and
        # turns the winding round with it, so both are flipped here.
        lines = ["# %s, written by tools/make_set_meshes.py" % title]
        used = sorted({f[3] for f in self.f}, key=lambda c: INDEX[c])
        vt = {c: k + 1 for k, c in enumerate(used)}
        for p in self.v:
            lines.append("v %s %s %s" % tuple(fmt(c) for c in (-p[0], p[1], p[2])))
        for c in used:
            lines.append("vt %s %s" % tuple(fmt(x) for x in swatch_uv(c)))
        for a, b, c, colour in self.f:
            t = vt[colour]
            lines.append("f %d/%d %d/%d %d/%d" % (a + 1, t, c + 1, t, b + 1, t))
        with open(path, "w", newline="\n") as out:
            out.write("\n".join(lines) + "\n")
        return len(self.f)


def ring_solid(m, rings, colour, cap_bottom=True, cap_top=True, top_colour=None):
    ids = [[m.vert(p) for p in r] for r in rings]
    n = len(rings[0])
    for k in range(len(rings) - 1):
        c = centre(rings[k] + rings[k + 1])
        for i in range(n):
            j = (i + 1) % n
            a, b, cc, d = ids[k][i], ids[k][j], ids[k + 1][j], ids[k + 1][i]
            quad = [m.v[a], m.v[b], m.v[cc], m.v[d]]
            m.poly([a, b, cc, d], sub(centre(quad), c), colour)
    if cap_bottom:
        m.poly(ids[0], sub(centre(rings[0]), centre(rings[1])), colour)
    if cap_top:
        m.poly(ids[-1], sub(centre(rings[-1]), centre(rings[-2])), top_colour or colour)


def box(m, lo, hi, colour, bottom=False):
    """A box; its bottom face only when asked, since most stand on the ground."""
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    low = [[x0, y0, z0], [x1, y0, z0], [x1, y0, z1], [x0, y0, z1]]
    high = [[x0, y1, z0], [x1, y1, z0], [x1, y1, z1], [x0, y1, z1]]
    ring_solid(m, [low, high], colour, cap_bottom=bottom)


def front_quad(m, x0, y0, x1, y1, z, colour):
    """A flat face towards -z, for what is only ever seen from the front (letters)."""
    ids = [m.vert(p) for p in ([x0, y0, z], [x1, y0, z], [x1, y1, z], [x0, y1, z])]
    m.poly(ids, [0, 0, -1], colour)


def cylinder(m, x, y0, y1, z, r, n, colour, top_colour=None, bottom=False):
    rings = [[[x + r * math.cos(2 * math.pi * i / n), y, z + r * math.sin(2 * math.pi * i / n)]
              for i in range(n)] for y in (y0, y1)]
    ring_solid(m, rings, colour, cap_bottom=bottom, top_colour=top_colour)


def beam(m, a, b, r, colour):
    """A square post of half width r from point a to point b (for braces)."""
    d = sub(b, a)
    length = math.sqrt(sum(x * x for x in d))
    axis = [x / length for x in d]
    helper = [0, 1, 0] if abs(axis[1]) < 0.9 else [1, 0, 0]
    u = [axis[1] * helper[2] - axis[2] * helper[1], axis[2] * helper[0] - axis[0] * helper[2],
         axis[0] * helper[1] - axis[1] * helper[0]]
    ul = math.sqrt(sum(x * x for x in u))
    u = [x / ul for x in u]
    w = [axis[1] * u[2] - axis[2] * u[1], axis[2] * u[0] - axis[0] * u[2], axis[0] * u[1] - axis[1] * u[0]]
    corners = [(1, 1), (-1, 1), (-1, -1), (1, -1)]
    rings = [[[p[i] + r * (s * u[i] + t * w[i]) for i in range(3)] for s, t in corners] for p in (a, b)]
    ring_solid(m, rings, colour)


# ---- lettering -----------------------------------------------------------------------------------

FONT = {  # 3 wide, 5 high, top row first
    "A": ["010", "101", "111", "101", "101"], "B": ["110", "101", "110", "101", "110"],
    "D": ["110", "101", "101", "101", "110"], "E": ["111", "100", "110", "100", "111"],
    "F": ["111", "100", "110", "100", "100"], "G": ["011", "100", "101", "101", "011"],
    "H": ["101", "101", "111", "101", "101"], "I": ["111", "010", "010", "010", "111"],
    "K": ["101", "101", "110", "101", "101"], "L": ["100", "100", "100", "100", "111"],
    "N": ["101", "111", "111", "111", "101"], "O": ["010", "101", "101", "101", "010"],
    "R": ["110", "101", "110", "101", "101"], "S": ["011", "100", "010", "001", "110"],
    "T": ["111", "010", "010", "010", "010"], "W": ["101", "101", "111", "111", "101"],
    "Y": ["101", "101", "010", "010", "010"], "P": ["110", "101", "110", "100", "100"],
    " ": ["000", "000", "000", "000", "000"],
}


def lettering(m, text, cx, cy, z, height, colour="letter"):
    """Block letters centred on (cx, cy) in the plane z, seen from -z."""
    px = height / 5
    width = (len(text) * 4 - 1) * px
    x = cx - width / 2
    for ch in text:
        rows = FONT[ch]
        for r, bits in enumerate(rows):
            c = 0
            while c < 3:
                if bits[c] == "1":
                    run = c
                    while run < 3 and bits[run] == "1":
                        run += 1
                    y1 = cy + height / 2 - r * px
                    front_quad(m, x + c * px, y1 - px, x + run * px, y1, z, colour)
                    c = run
                else:
                    c += 1
        x += 4 * px


# ---- buildings -----------------------------------------------------------------------------------

def window(m, x, y0, y1, half, wall_z, glass="window", frame="trim", shutters=None):
    box(m, [x - half - 0.1, y0 - 0.12, wall_z - 0.06], [x + half + 0.1, y1 + 0.1, wall_z], frame)
    box(m, [x - half, y0, wall_z - 0.1], [x + half, y1, wall_z - 0.06], glass)
    if shutters:
        for s in (-1, 1):
            xs = x + s * (half + 0.1 + 0.22)
            box(m, [xs - 0.2, y0, wall_z - 0.08], [xs + 0.2, y1, wall_z], shutters)


def porch(m, x0, x1, depth, roof_y, wood, roof, posts, floor=True, rail=False):
    if floor:
        box(m, [x0, 0, -depth], [x1, 0.3, 0], "wood_dark")
    box(m, [x0 - 0.1, roof_y, -depth - 0.1], [x1 + 0.1, roof_y + 0.15, 0], roof)
    for k in range(posts):
        x = x0 + 0.2 + (x1 - x0 - 0.4) * k / (posts - 1)
        box(m, [x - 0.09, 0.3 if floor else 0, -depth + 0.1], [x + 0.09, roof_y, -depth + 0.28], wood)
    if rail:
        top = roof_y + 0.95
        box(m, [x0, top - 0.08, -depth + 0.05], [x1, top, -depth + 0.15], wood)
        steps = int((x1 - x0) / 0.6)
        for k in range(steps + 1):
            x = x0 + 0.05 + (x1 - x0 - 0.1) * k / steps
            box(m, [x - 0.04, roof_y + 0.15, -depth + 0.07], [x + 0.04, top - 0.08, -depth + 0.13], wood)


def false_front(m, width, depth, height, front, wall, trim, sign_text=None, sign_colour="sign",
                stepped=False, gable=False):
    """The body of a town building with the tall flat front that hides its roof."""
    hw = width / 2
    box(m, [-hw, 0, 0], [hw, height, depth], wall)
    if gable:
        # A pitched roof running back from the front, seen over the flat front from the side.
        ridge = height + width * 0.3
        ids = [m.vert(p) for p in ([-hw - 0.2, height, 0.1], [hw + 0.2, height, 0.1], [0, ridge, 0.1],
                                   [-hw - 0.2, height, depth + 0.2], [hw + 0.2, height, depth + 0.2],
                                   [0, ridge, depth + 0.2])]
        m.poly([ids[0], ids[2], ids[5], ids[3]], [-1, 1, 0], "roof")
        m.poly([ids[1], ids[4], ids[5], ids[2]], [1, 1, 0], "roof")
        m.poly([ids[3], ids[4], ids[5]], [0, 0, 1], wall)
    # A little wider than the body, so their sides never share a plane and flicker.
    box(m, [-hw - 0.03, height - 0.2, -0.02], [hw + 0.03, front, 0.18], wall)
    if stepped:
        box(m, [-hw * 0.45, front, -0.02], [hw * 0.45, front + 0.7, 0.18], wall)
        box(m, [-hw * 0.45 - 0.1, front + 0.7, -0.12], [hw * 0.45 + 0.1, front + 0.85, 0.2], trim)
    box(m, [-hw - 0.15, front - 0.18, -0.14], [hw + 0.15, front, 0.2], trim)
    for x in (-hw, hw):  # corner boards
        box(m, [x - 0.1, 0, -0.08], [x + 0.1, front, 0.05], trim)
    if sign_text:
        sign_h = min(1.3, (front - height) + 0.9)
        sy = height + (front - height) / 2 + 0.1
        sw = min(width - 1.0, len(sign_text) * 0.42 * sign_h + 0.8)
        box(m, [-sw / 2, sy - sign_h / 2, -0.16], [sw / 2, sy + sign_h / 2, -0.02], sign_colour)
        lettering(m, sign_text, 0, sy, -0.17, sign_h * 0.62)


def saloon():
    m = Mesh()
    false_front(m, 10, 9, 6.4, 8.6, "ochre", "trim", "SALOON", stepped=True)
    porch(m, -5, 5, 2.6, 3.0, "wood_light", "roof", 5, rail=True)
    for x in (-3.4, 0, 3.4):
        window(m, x, 4.1, 5.6, 0.55, 0)
    for x in (-3.3, 3.3):
        window(m, x, 0.9, 2.4, 0.8, 0)
    box(m, [-0.9, 0.3, -0.05], [0.9, 2.6, 0], "doorway")
    box(m, [-1.05, 2.6, -0.1], [1.05, 2.75, 0], "trim")
    for s in (-1, 1):  # the swinging half doors, a little ajar
        x0, x1 = (0.06, 0.86) if s > 0 else (-0.86, -0.06)
        ids = [m.vert(p) for p in ([x0, 1.0, -0.12 - (0.25 if s < 0 else 0)],
                                   [x1, 1.0, -0.12 - (0.25 if s > 0 else 0)],
                                   [x1, 2.1, -0.12 - (0.25 if s > 0 else 0)],
                                   [x0, 2.1, -0.12 - (0.25 if s < 0 else 0)])]
        m.poly(ids, [0, 0, -1], "wood_light")
        m.poly(list(reversed(ids)), [0, 0, 1], "wood_dark")
    return m


def general_store():
    m = Mesh()
    false_front(m, 9, 8, 4.2, 6.4, "sage", "trim", "GENERAL STORE")
    porch(m, -4.5, 4.5, 2.4, 3.0, "wood_light", "roof", 4)
    for x in (-2.7, 2.7):
        window(m, x, 0.8, 2.5, 1.1, 0)
    box(m, [-0.75, 0.3, -0.05], [0.75, 2.5, 0], "doorway")
    for k in range(3):  # goods on the porch
        box(m, [3.0 + 0.5 * k - 0.2, 0.3, -2.1], [3.0 + 0.5 * k + 0.2, 0.7, -1.7], "wood_mid")
    return m


def bank():
    m = Mesh()
    hw, depth, height = 4.5, 9, 5.6
    box(m, [-hw, 0, 0], [hw, height, depth], "stone")
    box(m, [-hw - 0.25, height, -0.25], [hw + 0.25, height + 0.35, depth + 0.2], "lime")
    box(m, [-hw - 0.1, height + 0.35, -0.1], [hw + 0.1, height + 0.9, 0.2], "stone")
    box(m, [-hw - 0.3, 0, -0.3], [hw + 0.3, 0.35, 0.1], "lime")
    for x in (-3.3, -1.1, 1.1, 3.3):  # pilasters
        box(m, [x - 0.22, 0.35, -0.18], [x + 0.22, height, 0.02], "lime")
    for x in (-2.2, 2.2):
        window(m, x, 1.0, 2.6, 0.55, -0.18, frame="lime")
        window(m, x, 3.5, 4.7, 0.55, -0.18, frame="lime")
    box(m, [-0.6, 0.35, -0.22], [0.6, 2.7, -0.18], "doorway")
    box(m, [-2.6, height - 0.05 - 0.9, -0.3], [2.6, height - 0.05, -0.18], "sign")
    lettering(m, "BANK", 0, height - 0.5, -0.31, 0.6)
    return m


def hotel():
    m = Mesh()
    false_front(m, 11, 9, 7.0, 8.8, "salmon", "trim", "HOTEL", stepped=True)
    porch(m, -5.5, 5.5, 2.4, 3.1, "wood_light", "roof", 6, rail=True)
    for x in (-4.0, -1.4, 1.4, 4.0):
        window(m, x, 4.2, 5.8, 0.5, 0, shutters="wood_dark")
    for x in (-3.8, 3.8):
        window(m, x, 0.9, 2.4, 0.7, 0)
    box(m, [-1.2, 0.3, -0.05], [1.2, 2.6, 0], "doorway")
    return m


def house(wall, text=None, width=7, gable=True):
    def build():
        m = Mesh()
        false_front(m, width, 7, 3.8, 5.6, wall, "trim", text, gable=gable)
        porch(m, -width / 2, width / 2, 2.0, 2.8, "wood_light", "roof", 3)
        window(m, -width / 4 - 0.3, 1.0, 2.3, 0.6, 0)
        box(m, [width / 4 - 0.6, 0.3, -0.05], [width / 4 + 0.6, 2.4, 0], "doorway")
        return m
    return build


def shed():
    """A plain gabled shed for the backs of the street, in few faces."""
    m = Mesh()
    box(m, [-3, 0, 0], [3, 3.2, 5], "wood_mid")
    ids = [m.vert(p) for p in ([-3.3, 3.2, -0.3], [3.3, 3.2, -0.3], [0, 5.0, -0.3],
                               [-3.3, 3.2, 5.3], [3.3, 3.2, 5.3], [0, 5.0, 5.3])]
    m.poly([ids[0], ids[2], ids[5], ids[3]], [-1, 1, 0], "roof")
    m.poly([ids[1], ids[4], ids[5], ids[2]], [1, 1, 0], "roof")
    gable = [m.vert(p) for p in ([-3, 3.2, -0.01], [3, 3.2, -0.01], [0, 4.85, -0.01])]
    m.poly(gable, [0, 0, -1], "wood_mid")
    box(m, [-1.2, 0, -0.06], [1.2, 2.6, 0], "wood_dark")
    box(m, [-0.4, 3.5, -0.06], [0.4, 4.1, 0], "window")
    return m


def water_tower():
    m = Mesh()
    legs = [(-1.8, -1.8), (1.8, -1.8), (1.8, 1.8), (-1.8, 1.8)]
    top = 7.0
    for x, z in legs:
        beam(m, [x * 1.15, 0, z * 1.15], [x * 0.85, top, z * 0.85], 0.14, "wood_dark")
    for k in range(4):
        (xa, za), (xb, zb) = legs[k], legs[(k + 1) % 4]
        for y0, y1 in ((0.6, 3.6), (3.6, 6.6)):
            sa = 1.15 - 0.3 * y0 / top
            sb = 1.15 - 0.3 * y1 / top
            beam(m, [xa * sa, y0, za * sa], [xb * sb, y1, zb * sb], 0.06, "wood_mid")
    box(m, [-2.2, top, -2.2], [2.2, top + 0.25, 2.2], "wood_dark", bottom=True)
    n = 14
    cylinder(m, 0, top + 0.25, top + 4.2, 0, 2.0, n, "tank", bottom=False)
    for y in (top + 1.0, top + 2.4, top + 3.7):
        cylinder(m, 0, y, y + 0.12, 0, 2.04, n, "hoop")
    cone = [[[2.25 * math.cos(2 * math.pi * i / n), top + 4.2, 2.25 * math.sin(2 * math.pi * i / n)]
             for i in range(n)],
            [[0.05 * math.cos(2 * math.pi * i / n), top + 5.6, 0.05 * math.sin(2 * math.pi * i / n)]
             for i in range(n)]]
    ring_solid(m, cone, "roof", cap_bottom=True)
    beam(m, [0, top + 3.0, -2.0], [0, 4.0, -4.2], 0.08, "metal_light")  # spout
    return m


def fence():
    """Six metres of rail fence along x, centred."""
    m = Mesh()
    for k in range(5):
        x = -3 + 1.5 * k
        box(m, [x - 0.07, 0, -0.07], [x + 0.07, 1.15, 0.07], "wood_dark")
    for y in (0.45, 0.9):
        box(m, [-3.05, y, -0.04], [3.05, y + 0.13, 0.04], "wood_light")
    return m


def crate():
    """A unit crate centred on its origin like the engine's cube, with its boards and cross
    braces standing proud, so a scaled crate box takes it without moving. The boards fill the
    outer skin and the core sits inside it, so no two faces share a plane."""
    m = Mesh()
    core = 0.485
    box(m, [-core, -core, -core], [core, core, core], "wood_light", bottom=True)
    for s in (-1, 1):
        for y0, y1 in ((-0.5, -0.38), (0.38, 0.5)):
            z0, z1 = sorted((s * core, s * 0.5))
            box(m, [-0.5, y0, z0], [0.5, y1, z1], "wood_dark", bottom=True)
            x0, x1 = sorted((s * core, s * 0.5))
            box(m, [x0, y0, -core], [x1, y1, core], "wood_dark", bottom=True)
        beam(m, [-0.44, -0.4, s * 0.51], [0.44, 0.4, s * 0.51], 0.03, "wood_dark")
        beam(m, [s * 0.51, -0.4, -0.44], [s * 0.51, 0.4, 0.44], 0.03, "wood_dark")
    return m


def barrel():
    """A bellied, hooped barrel one wide and two high, centred like the engine's cylinder."""
    m = Mesh()
    n = 12
    rings = []
    for y, r in ((-1, 0.43), (-0.5, 0.49), (0, 0.51), (0.5, 0.49), (1, 0.43)):
        rings.append([[r * math.cos(2 * math.pi * i / n), y, r * math.sin(2 * math.pi * i / n)]
                      for i in range(n)])
    ring_solid(m, rings, "wood_mid", top_colour="wood_dark")
    for y, r in ((-0.8, 0.47), (0.66, 0.48)):
        cylinder(m, 0, y, y + 0.14, 0, r + 0.02, n, "hoop")
    return m


def cactus():
    m = Mesh()
    n = 8
    cylinder(m, 0, 0, 3.4, 0, 0.28, n, "cactus")
    for s, y0, y1, reach in ((-1, 1.2, 2.6, 0.8), (1, 1.7, 2.9, 0.7)):
        beam(m, [0, y0, 0], [s * reach, y0, 0], 0.17, "cactus")
        cylinder(m, s * reach, y0 - 0.17, y1, 0, 0.2, n, "cactus")
    return m


def hitching_post():
    m = Mesh()
    for x in (-1.2, 1.2):
        box(m, [x - 0.08, 0, -0.08], [x + 0.08, 1.0, 0.08], "wood_dark")
    box(m, [-1.35, 0.95, -0.06], [1.35, 1.07, 0.06], "wood_light")
    box(m, [-0.5, 0, -0.25], [0.5, 0.35, 0.25], "wood_mid")  # a trough
    return m


def hills():
    """Mesas and hills all round the town, 110 to 190 m out, so no view ever ends in a void."""
    m = Mesh()
    count = 26
    for k in range(count):
        a = 2 * math.pi * (k + 0.5 * ((k * 7) % 3) / 3) / count
        far = k % 2 == 1
        dist = 175 if far else 125 + 15 * ((k * 5) % 3)
        height = (34 + 10 * ((k * 3) % 4)) if far else (16 + 7 * ((k * 11) % 4))
        width = 60 if far else 42
        cx, cz = dist * math.sin(a), dist * math.cos(a)
        mesa = (k % 3) == 0
        n = 7
        base = []
        for i in range(n):
            t = 2 * math.pi * i / n + k
            r = width / 2 * (0.8 + 0.25 * ((i * 13 + k) % 4) / 3)
            base.append([cx + r * math.cos(t), -1.0, cz + r * 0.6 * math.sin(t)])
        colour = "hill_far" if far else "hill"
        if mesa:
            top = [[cx + (p[0] - cx) * 0.6, height, cz + (p[2] - cz) * 0.6] for p in base]
            ring_solid(m, [base, top], colour, cap_bottom=False, top_colour="mesa_top")
        else:
            mid = [[cx + (p[0] - cx) * 0.55, height * 0.7, cz + (p[2] - cz) * 0.55] for p in base]
            top = [[cx + (p[0] - cx) * 0.15, height, cz + (p[2] - cz) * 0.15] for p in base]
            ring_solid(m, [base, mid, top], colour, cap_bottom=False)
    return m


def desert():
    """The open ground around the street, beneath it and out past the hills."""
    m = Mesh()
    n = 24
    inner = [[0, -0.04, 0]]
    rim = [[260 * math.cos(2 * math.pi * i / n), -0.04, 260 * math.sin(2 * math.pi * i / n)]
           for i in range(n)]
    c = m.vert(inner[0])
    ids = [m.vert(p) for p in rim]
    for i in range(n):
        m.tri(c, ids[i], ids[(i + 1) % n], [0, 1, 0], "sand")
    return m


def rocks():
    """A few boulders in one piece, for canyon floors and street ends."""
    m = Mesh()
    for x, z, r, h in ((0, 0, 1.1, 1.0), (1.5, 0.6, 0.7, 0.6), (-1.3, 0.4, 0.8, 0.7)):
        n = 6
        base = [[x + r * math.cos(2 * math.pi * i / n + x), 0, z + r * math.sin(2 * math.pi * i / n + x)]
                for i in range(n)]
        mid = [[x + 0.8 * (p[0] - x), h * 0.7, z + 0.8 * (p[2] - z)] for p in base]
        top = [[x + 0.3 * (p[0] - x), h, z + 0.3 * (p[2] - z)] for p in base]
        ring_solid(m, [base, mid, top], "rock", cap_bottom=False)
    return m


def boulder():
    """One rock filling a unit box centred on its origin, for a rock box that figures hide by."""
    m = Mesh()
    n = 7
    rings = []
    for y, r in ((-0.5, 0.42), (-0.1, 0.5), (0.3, 0.4), (0.5, 0.18)):
        rings.append([[r * math.cos(2 * math.pi * i / n + y), y, r * math.sin(2 * math.pi * i / n + y)]
                      for i in range(n)])
    ring_solid(m, rings, "rock", top_colour="mesa_top")
    return m


def cliff():
    """A canyon wall 26 long along z, 10 high, its face towards -x; jagged in plan and height."""
    m = Mesh()
    steps = 9
    face, back = [], []
    for k in range(steps + 1):
        z = -13 + 26 * k / steps
        out = 0.6 * ((k * 7) % 3) - 0.6
        face.append((z, out, 8.5 + 1.6 * ((k * 5) % 3)))
    for k in range(steps):
        (za, xa, ha), (zb, xb, hb) = face[k], face[k + 1]
        ids = [m.vert(p) for p in ([xa - 0.8, 0, za], [xb - 0.8, 0, zb], [xb + 0.6, hb, zb],
                                   [xa + 0.6, ha, za])]
        m.poly(ids, [-1, 0.2, 0], "rock" if k % 2 else "hill")
        top = [m.vert(p) for p in ([xa + 0.6, ha, za], [xb + 0.6, hb, zb], [xb + 6, hb, zb],
                                   [xa + 6, ha, za])]
        m.poly(top, [0, 1, 0], "mesa_top")
    for k in (0, steps):
        z, x, h = face[k]
        ids = [m.vert(p) for p in ([x - 0.8, 0, z], [x + 6, 0, z], [x + 6, h, z], [x + 0.6, h, z])]
        m.poly(ids, [0, 0, -1 if k == 0 else 1], "rock")
    return m


def bar_front():
    """The false front of the bar room, 20 wide, standing on its walls 4 m up, with the porch
    that shades its door; the walls below are the scene's own boxes."""
    m = Mesh()
    hw = 10
    box(m, [-hw, 4.0, -0.2], [hw, 7.2, 0.2], "ochre", bottom=True)
    box(m, [-hw * 0.4, 7.2, -0.2], [hw * 0.4, 8.0, 0.2], "ochre")
    box(m, [-hw * 0.4 - 0.1, 8.0, -0.3], [hw * 0.4 + 0.1, 8.15, 0.25], "trim")
    box(m, [-hw - 0.15, 7.05, -0.32], [hw + 0.15, 7.25, 0.25], "trim")
    box(m, [-4.2, 4.7, -0.35], [4.2, 6.7, -0.2], "sign")
    lettering(m, "SALOON", 0, 5.7, -0.36, 1.3)
    for x in (-7.5, 7.5):
        window(m, x, 4.6, 6.2, 0.6, -0.2)
    box(m, [-hw - 0.1, 3.0, -1.9], [hw + 0.1, 3.15, -0.2], "roof", bottom=True)
    for x in (-9.7, -6.6, -3.6, 3.6, 6.6, 9.7):
        box(m, [x - 0.1, 0, -1.8], [x + 0.1, 3.0, -1.6], "wood_light")
    box(m, [-hw, 0, -1.9], [hw, 0.12, -0.15], "wood_dark")
    return m


def back_bar():
    """Shelves of bottles behind the counter, 8 long along z, against a wall on their +x side."""
    m = Mesh()
    box(m, [-0.1, 0, -4], [0.3, 3.2, 4], "wood_dark")
    box(m, [-0.08, 1.4, -3.2], [0.0, 2.9, 3.2], "metal_light")  # the mirror
    for y in (1.2, 3.0):
        box(m, [-0.45, y, -4], [0.3, y + 0.08, 4], "wood_mid", bottom=True)
    for k in range(14):
        z = -3.7 + 7.4 * k / 13
        colour = ("brass", "sage", "grip", "trim")[k % 4]
        cylinder(m, -0.25, 3.08, 3.08 + 0.28 + 0.04 * (k % 3), z, 0.05, 6, colour)
        cylinder(m, -0.25, 1.28, 1.28 + 0.24 + 0.05 * (k % 2), z + 0.2, 0.05, 6, colour)
    box(m, [-0.6, 0, -4.2], [0.3, 1.0, 4.2], "wood_mid", bottom=True)  # the low cupboard
    return m


def wall_lamps():
    """Oil lamps for the bar room's walls, in one piece spread along z."""
    m = Mesh()
    for z in (-6, 0, 6):
        box(m, [-0.05, 2.5, z - 0.08], [0.1, 2.6, z + 0.08], "metal")
        cylinder(m, -0.12, 2.6, 2.85, z, 0.09, 6, "letter")
    return m


def plank_floor():
    """The bar room's boards: 19.7 square inside its walls (x within 9.85, z from 4.15), three
    centimetres thick, laid across the room in two tones."""
    m = Mesh()
    box(m, [-9.85, 0, 4.15], [9.85, 0.02, 23.85], "wood_dark")
    strips = 24
    for k in range(strips):
        z0 = 4.15 + 19.7 * k / strips
        z1 = 4.15 + 19.7 * (k + 1) / strips - 0.04
        ids = [m.vert(p) for p in ([-9.85, 0.03, z0], [9.85, 0.03, z0], [9.85, 0.03, z1], [-9.85, 0.03, z1])]
        m.poly(ids, [0, 1, 0], "wood_mid" if k % 2 else "wood_light")
    return m


def revolver():
    """The player's revolver seen from behind: grip at the origin, barrel along +z."""
    m = Mesh()
    n = 8

    def tube_z(z0, z1, r, y, colour):
        rings = [[[r * math.cos(2 * math.pi * i / n), y + r * math.sin(2 * math.pi * i / n), z]
                  for i in range(n)] for z in (z0, z1)]
        ring_solid(m, rings, colour)

    tube_z(0.03, 0.2, 0.013, 0.045, "metal")  # barrel
    tube_z(0.005, 0.06, 0.028, 0.04, "metal_light")  # drum
    box(m, [-0.016, 0.022, -0.03], [0.016, 0.065, 0.07], "metal", bottom=True)  # frame
    box(m, [-0.01, 0.05, -0.045], [0.01, 0.075, -0.02], "metal", bottom=True)  # hammer
    box(m, [-0.004, 0.058, 0.182], [0.004, 0.07, 0.195], "brass", bottom=True)  # front sight
    grip = [[-0.035, 0.03], [-0.005, 0.03], [-0.02, -0.06], [-0.055, -0.055]]
    back = [m.vert([-0.017, y, z]) for z, y in grip]
    front = [m.vert([0.017, y, z]) for z, y in grip]
    m.poly(back, [-1, 0, 0], "grip")
    m.poly(front, [1, 0, 0], "grip")
    for i in range(4):
        j = (i + 1) % 4
        q = [back[i], back[j], front[j], front[i]]
        mid = centre([m.v[k] for k in q])
        m.poly(q, [0, mid[1] - (-0.015), mid[2] - (-0.03)], "grip")
    box(m, [-0.006, -0.005, 0.0], [0.006, 0.022, 0.03], "brass", bottom=True)  # trigger guard
    # The gloved hand round the grip and the cuff behind it, so the gun reads as held.
    box(m, [-0.026, -0.05, -0.062], [0.026, 0.026, -0.004], "glove", bottom=True)
    box(m, [0.0, -0.03, -0.004], [0.024, 0.0, 0.022], "glove", bottom=True)  # fingers
    beam(m, [0, -0.03, -0.05], [0.005, -0.06, -0.1], 0.024, "glove")
    beam(m, [0.004, -0.055, -0.09], [0.03, -0.15, -0.32], 0.03, "sleeve")
    return m


MESHES = {
    "set_saloon": ("a saloon with its sign, balcony and swinging doors", saloon),
    "set_general_store": ("a general store with a porch", general_store),
    "set_bank": ("a stone bank with pilasters", bank),
    "set_hotel": ("a two-storey hotel with a balcony", hotel),
    "set_sheriff": ("the sheriff's office", house("ochre", "SHERIFF")),
    "set_barber": ("a barber's shop", house("lime", "BARBER", width=6)),
    "set_house": ("a plain house with a false front", house("wood_light", None, width=6.5)),
    "set_shed": ("a gabled shed", shed),
    "set_water_tower": ("a water tower on braced legs", water_tower),
    "set_fence": ("six metres of rail fence", fence),
    "set_crate": ("a braced crate", crate),
    "set_barrel": ("a hooped barrel", barrel),
    "set_cactus": ("a cactus with two arms", cactus),
    "set_hitching_post": ("a hitching rail and trough", hitching_post),
    "set_rocks": ("a cluster of boulders", rocks),
    "set_boulder": ("one boulder", boulder),
    "set_cliff": ("a canyon wall", cliff),
    "set_hills": ("a ring of hills and mesas round the town", hills),
    "set_desert": ("the desert floor", desert),
    "set_revolver": ("the player's revolver", revolver),
    "set_bar_front": ("the false front and porch of the bar room", bar_front),
    "set_back_bar": ("the shelves of bottles behind the bar", back_bar),
    "set_plank_floor": ("the boards of the bar room", plank_floor),
    "set_wall_lamps": ("three oil lamps on a wall", wall_lamps),
}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(root, "assets", "meshes"))
    parser.add_argument("--sprites", default=os.path.join(root, "assets", "sprites"))
    args = parser.parse_args()
    write_palette(os.path.join(args.sprites, "set_palette.png"))
    figures.write_meshes(MESHES, args.out)


if __name__ == "__main__":
    main()
