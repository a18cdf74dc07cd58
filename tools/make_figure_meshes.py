#!/usr/bin/env python3
"""Writes the low-poly figure meshes (heads, faces, hats, clothes, the revolver) into
assets/meshes as OBJ files.

Python standard library only and deterministic: the same script always writes the same bytes,
so a diff of assets/meshes shows real changes only.

Shapes are built in the game's own frame (x right, y up, z towards where the figure looks) and
sized in metres for a figure whose head is about 0.24 wide, so the templates place them at scale
1 on the bone they belong to. Each part is a closed solid; every face carries an outward hint so
the winding comes out right without caring about the order corners are listed in.

    python3 tools/make_figure_meshes.py [--out assets/meshes]
"""

import argparse
import math
import os


class Mesh:
    """Vertices and triangles turned to face `out`; a triangle may carry a tag (the set's swatch)."""

    def __init__(self):
        self.v = []
        self.f = []  # (a, b, c) plus the tag, if any

    def vert(self, p):
        self.v.append(tuple(float(c) for c in p))
        return len(self.v) - 1

    def tri(self, a, b, c, out, *tag):
        pa, pb, pc = self.v[a], self.v[b], self.v[c]
        u = [pb[i] - pa[i] for i in range(3)]
        w = [pc[i] - pa[i] for i in range(3)]
        n = (u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0])
        if sum(x * x for x in n) < 1e-16:
            return
        if sum(n[i] * out[i] for i in range(3)) < 0:
            b, c = c, b
        self.f.append((a, b, c) + tag)

    def poly(self, idx, out, *tag):
        for i in range(1, len(idx) - 1):
            self.tri(idx[0], idx[i], idx[i + 1], out, *tag)

    def write(self, path, title):
        # The file is right-handed like every OBJ; the reader mirrors x back into our frame and
        # turns the winding round with it, so both are flipped here.
        lines = ["# %s, written by tools/make_figure_meshes.py" % title]
        for p in self.v:
            lines.append("v %s %s %s" % tuple(fmt(c) for c in (-p[0], p[1], p[2])))
        for a, b, c in self.f:
            lines.append("f %d %d %d" % (a + 1, c + 1, b + 1))
        with open(path, "w", newline="\n") as out:
            out.write("\n".join(lines) + "\n")
        return len(self.f)


def fmt(x):
    s = "%.4f" % x
    return "0.0000" if s == "-0.0000" else s


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def add(a, b):
    return [a[i] + b[i] for i in range(3)]


def centre(points):
    return [sum(p[i] for p in points) / len(points) for i in range(3)]


def ring_solid(m, rings, cap_bottom=True, cap_top=True):
    """A closed solid through rings of equal vertex counts, listed bottom to top, each ring
    a list of points around an axis; sides point away from the rings' centres."""
    ids = [[m.vert(p) for p in r] for r in rings]
    n = len(rings[0])
    for k in range(len(rings) - 1):
        c = centre(rings[k] + rings[k + 1])
        for i in range(n):
            j = (i + 1) % n
            a, b, cc, d = ids[k][i], ids[k][j], ids[k + 1][j], ids[k + 1][i]
            quad = [m.v[a], m.v[b], m.v[cc], m.v[d]]
            m.poly([a, b, cc, d], sub(centre(quad), c))
    if cap_bottom:
        m.poly(ids[0], sub(centre(rings[0]), centre(rings[1])))
    if cap_top:
        m.poly(ids[-1], sub(centre(rings[-1]), centre(rings[-2])))


def box(m, lo, hi):
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    bottom = [[x0, y0, z0], [x1, y0, z0], [x1, y0, z1], [x0, y0, z1]]
    top = [[x0, y1, z0], [x1, y1, z0], [x1, y1, z1], [x0, y1, z1]]
    ring_solid(m, [bottom, top])


def slab(m, outline, z0, z1):
    """A flat outline in the xy plane (convex, any order) pushed out from z0 to z1."""
    back = [[x, y, z0] for x, y in outline]
    front = [[x, y, z1] for x, y in outline]
    ids_b = [m.vert(p) for p in back]
    ids_f = [m.vert(p) for p in front]
    m.poly(ids_b, [0, 0, z0 - z1])
    m.poly(ids_f, [0, 0, z1 - z0])
    c = centre(back + front)
    n = len(outline)
    for i in range(n):
        j = (i + 1) % n
        q = [ids_b[i], ids_b[j], ids_f[j], ids_f[i]]
        m.poly(q, sub(centre([m.v[k] for k in q]), c))


def ellipse_ring(cx, y, cz, rx, rz, n, phase=0.0):
    return [[cx + rx * math.cos(phase + 2 * math.pi * i / n), y,
             cz + rz * math.sin(phase + 2 * math.pi * i / n)] for i in range(n)]


def tube_x(m, x0, x1, r, n=8, y=0.0, z=0.0):
    """A prism of n sides along x."""
    rings = []
    for x in (x0, x1):
        rings.append([[x, y + r * math.cos(2 * math.pi * i / n + math.pi / n),
                       z + r * math.sin(2 * math.pi * i / n + math.pi / n)] for i in range(n)])
    ring_solid(m, rings)


# Head: 0.24 wide, 0.27 tall, 0.25 deep around its centre, a narrower jaw, a nose and ears.
HEAD_RX, HEAD_RY, HEAD_RZ = 0.118, 0.135, 0.122


def head_surface_z(x, y):
    """Where the front of the head is at (x, y), so features sit on it."""
    t = 1 - (x / HEAD_RX) ** 2 - (y / HEAD_RY) ** 2
    return HEAD_RZ * math.sqrt(max(t, 0.0))


def head():
    m = Mesh()
    n, rings = 10, []
    for k in range(7):
        a = -math.pi / 2 + math.pi * k / 6
        y = HEAD_RY * math.sin(a)
        w = math.cos(a)
        jaw = 0.82 if y < -0.04 else 1.0  # the lower face narrows into a chin
        w = max(w, 0.12)
        rings.append(ellipse_ring(0, y, 0.004 if y < 0 else 0, HEAD_RX * w * jaw, HEAD_RZ * w,
                                  n, math.pi / 2))
    ring_solid(m, rings)
    zf = head_surface_z(0, -0.01)
    # Nose: a wedge on the face's centre line.
    slab_nose = [[-0.018, -0.035], [0.018, -0.035], [0.0, 0.015]]
    ids_b = [m.vert([x, y, zf - 0.02]) for x, y in slab_nose]
    tip = m.vert([0, -0.03, zf + 0.03])
    m.poly(ids_b, [0, 0, -1])
    for i in range(3):
        j = (i + 1) % 3
        c = centre([m.v[ids_b[i]], m.v[ids_b[j]], m.v[tip]])
        m.tri(ids_b[i], ids_b[j], tip, sub(c, [0, -0.02, zf - 0.02]))
    for side in (-1, 1):
        x = side * HEAD_RX
        box(m, [min(x, x + side * 0.02) - 0.01, -0.03, -0.02],
            [max(x, x + side * 0.02) + 0.0, 0.02, 0.015])
    return m


def eye(m, x, y):
    z = head_surface_z(x, y)
    box(m, [x - 0.013, y - 0.015, z - 0.02], [x + 0.013, y + 0.015, z + 0.008])


def brow(m, x, y, tilt):
    """A thin bar over an eye; tilt lifts (positive) or drops its inner end."""
    z = head_surface_z(x, y) + 0.008
    inner = -math.copysign(1, x)
    cx0, cx1 = x + inner * 0.024, x - inner * 0.024
    outline = [[cx0, y + tilt], [cx1, y - tilt], [cx1, y - tilt + 0.011],
               [cx0, y + tilt + 0.011]]
    if cx0 > cx1:
        outline = [outline[1], outline[0], outline[3], outline[2]]
    slab(m, outline, z - 0.03, z)


def face(kind):
    """Eyes and brows (and a moustache for the gunmen) in one dark part over the head mesh."""
    m = Mesh()
    for side in (-1, 1):
        eye(m, side * 0.042, 0.012)
    if kind == "enemy":
        for side in (-1, 1):
            brow(m, side * 0.042, 0.04, -0.008)  # drawn down at the middle: a scowl
        zf = head_surface_z(0, -0.055) + 0.012
        moustache = [[-0.06, -0.085], [-0.045, -0.06], [0.0, -0.05], [0.045, -0.06],
                     [0.06, -0.085], [0.0, -0.068]]
        # Concave outline: split into two halves that each bulge away from the centre line.
        slab(m, [moustache[0], moustache[1], moustache[2], moustache[5]], zf - 0.035, zf)
        slab(m, [moustache[5], moustache[2], moustache[3], moustache[4]], zf - 0.035, zf)
    else:
        for side in (-1, 1):
            brow(m, side * 0.042, 0.045, 0.006)  # raised at the middle: worried
        zf = head_surface_z(0, -0.07) + 0.006
        slab(m, [[-0.022, -0.075], [0.022, -0.075], [0.016, -0.066], [-0.016, -0.066]],
             zf - 0.03, zf)
    return m


def cowboy_hat():
    """Brim curled up at the sides and a creased crown; the head's top sits at y = 0."""
    m = Mesh()
    n = 16
    rx, rz = 0.2, 0.215

    def curl(x):
        return 0.045 * (abs(x) / rx) ** 2.5

    def brim_ring(r_scale, y):
        ring = ellipse_ring(0, y, 0, rx * r_scale, rz * r_scale, n)
        for p in ring:
            p[1] += curl(p[0])
        return ring

    outer_lo, outer_hi = brim_ring(1.0, -0.03), brim_ring(1.0, -0.016)
    mid_lo, mid_hi = brim_ring(0.55, -0.03), brim_ring(0.55, -0.016)
    ids = {name: [m.vert(p) for p in ring] for name, ring in
           (("ol", outer_lo), ("oh", outer_hi), ("ml", mid_lo), ("mh", mid_hi))}
    for i in range(n):
        j = (i + 1) % n
        radial = [outer_lo[i][0], 0, outer_lo[i][2]]
        m.poly([ids["ol"][i], ids["ol"][j], ids["oh"][j], ids["oh"][i]], radial)
        m.poly([ids["oh"][i], ids["oh"][j], ids["mh"][j], ids["mh"][i]], [0, 1, 0])
        m.poly([ids["ol"][i], ids["ol"][j], ids["ml"][j], ids["ml"][i]], [0, -1, 0])
    m.poly(ids["mh"], [0, 1, 0])
    m.poly(ids["ml"], [0, -1, 0])
    crown = []
    for y, s in ((-0.02, 1.0), (0.06, 0.93), (0.1, 0.82)):
        crown.append(ellipse_ring(0, y, 0, 0.108 * s, 0.125 * s, 8, math.pi / 8))
    # A crease along the top: the middle sinks, the sides stay up.
    top = ellipse_ring(0, 0.112, 0, 0.06, 0.1, 8, math.pi / 8)
    for p in top:
        p[1] -= 0.012 * (1 - abs(p[0]) / 0.06)
    crown.append(top)
    ring_solid(m, crown)
    box(m, [-0.11, -0.02, -0.127], [0.11, 0.005, 0.127])  # hat band
    return m


def bonnet():
    """A cloth hood round the back of the head and a stiff brim standing forward round the
    face, so the face shows through it. Centred on the head."""
    m = Mesh()
    rings = []
    for z, s in ((-0.15, 0.5), (-0.1, 0.88), (0.0, 1.0), (0.03, 1.0)):
        ring = ellipse_ring(0, 0, 0, 0.135 * s, 0.158 * s, 10, 0)
        rings.append([[p[0], max(p[2] + 0.03, -0.03), z] for p in ring])  # above the ears
    ring_solid(m, rings)
    # The brim: segments of a hollow ring over the top half of the face.
    steps = 9
    for i in range(steps):
        pieces = []
        for a in (i, i + 1):
            t = math.radians(-15 + 210.0 * a / steps)
            c, sn = math.cos(t), math.sin(t)
            inner = [0.128 * c, 0.15 * sn + 0.02]
            outer = [0.17 * c, 0.19 * sn + 0.02]
            pieces.append([[inner[0], inner[1], 0.0], [outer[0], outer[1], 0.0],
                           [outer[0], outer[1], 0.15], [inner[0], inner[1], 0.13]])
        ring_solid(m, pieces)
    box(m, [-0.012, -0.15, 0.03], [0.012, -0.02, 0.05])  # ribbon under the chin
    return m


def skirt():
    """A long skirt from the waist (y = 0.1 on the hips) flaring down to the shins."""
    m = Mesh()
    ring_solid(m, [ellipse_ring(0, y, 0, rx, rz, 12) for y, rx, rz in
                   ((-0.56, 0.29, 0.25), (-0.2, 0.24, 0.19), (0.1, 0.19, 0.14))])
    return m


def torso():
    """The chest: broad shoulders over a narrower waist, centred on the chest box."""
    m = Mesh()

    def level(y, hx, hz, cut):
        return [[-hx + cut, y, -hz], [hx - cut, y, -hz], [hx, y, -hz + cut], [hx, y, hz - cut],
                [hx - cut, y, hz], [-hx + cut, y, hz], [-hx, y, hz - cut], [-hx, y, -hz + cut]]

    ring_solid(m, [level(-0.14, 0.17, 0.105, 0.03), level(0.07, 0.2, 0.115, 0.035),
                   level(0.12, 0.19, 0.11, 0.05), level(0.15, 0.1, 0.08, 0.03)])
    return m


def vest():
    """An open vest over the torso: back, sides and two front panels leaving a V."""
    m = Mesh()
    zb, zf = -0.128, 0.128
    slab(m, [[-0.205, -0.15], [0.205, -0.15], [0.215, 0.09], [0.14, 0.14], [-0.14, 0.14],
             [-0.215, 0.09]], zb - 0.012, zb + 0.03)
    for side in (-1, 1):
        x0, x1 = sorted((side * 0.175, side * 0.222))
        box(m, [x0, -0.15, -0.12], [x1, 0.08, 0.12])
        pts = [[side * 0.03, -0.15], [side * 0.215, -0.15], [side * 0.215, 0.09],
               [side * 0.15, 0.14], [side * 0.1, 0.14]]
        if side < 0:
            pts = pts[::-1]
        slab(m, pts, zf - 0.03, zf + 0.012)
        # A pocket flap a shade off the panel reads as cloth at a distance.
        box(m, [min(side * 0.09, side * 0.16), -0.02, zf + 0.006],
            [max(side * 0.09, side * 0.16), 0.0, zf + 0.02])
    return m


def bandana():
    """A neckerchief: a ring round the neck and a triangle hanging over the chest."""
    m = Mesh()
    rings = [ellipse_ring(0, y, 0.01, 0.085, 0.075, 8, math.pi / 8) for y in (-0.03, 0.02)]
    ring_solid(m, rings)
    slab(m, [[-0.085, 0.0], [0.085, 0.0], [0.0, -0.12]], 0.06, 0.085)
    return m


def revolver():
    """Held at the grip (the origin), barrel along +x and the grip down along -y."""
    m = Mesh()
    tube_x(m, 0.03, 0.19, 0.013, 8, 0.045)  # barrel
    tube_x(m, 0.005, 0.06, 0.028, 8, 0.04)  # drum
    box(m, [-0.03, 0.022, -0.016], [0.07, 0.065, 0.016])  # frame
    box(m, [-0.04, 0.05, -0.01], [-0.02, 0.075, 0.01])  # hammer
    box(m, [0.172, 0.058, -0.004], [0.185, 0.07, 0.004])  # front sight
    slab_grip = [[-0.035, 0.03], [-0.005, 0.03], [-0.02, -0.06], [-0.055, -0.055]]
    slab(m, slab_grip, -0.017, 0.017)
    box(m, [0.0, -0.005, -0.006], [0.03, 0.022, 0.006])  # trigger guard
    return m


MESHES = {
    "figure_head": ("a head with a nose and ears", head),
    "figure_face_enemy": ("eyes, a scowl and a moustache", lambda: face("enemy")),
    "figure_face_civilian": ("eyes, worried brows and a mouth", lambda: face("civilian")),
    "figure_hat_cowboy": ("a hat with a curled brim and a creased crown", cowboy_hat),
    "figure_bonnet": ("a cloth hood open at the front", bonnet),
    "figure_torso": ("a chest with shoulders", torso),
    "figure_skirt": ("a long skirt", skirt),
    "figure_vest": ("an open vest", vest),
    "figure_bandana": ("a neckerchief", bandana),
    "figure_revolver": ("a revolver held at the grip", revolver),
}


def write_meshes(meshes, out_dir):
    """Writes each (title, build) of `meshes` as NAME.obj into out_dir, saying what it wrote."""
    os.makedirs(out_dir, exist_ok=True)
    for name, (title, build) in sorted(meshes.items()):
        triangles = build().write(os.path.join(out_dir, name + ".obj"), title)
        print("%s.obj: %d triangles" % (name, triangles))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(root, "assets", "meshes"))
    args = parser.parse_args()
    write_meshes(MESHES, args.out)


if __name__ == "__main__":
    main()
