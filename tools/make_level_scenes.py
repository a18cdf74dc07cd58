#!/usr/bin/env python3
"""Writes the chain's generated level scenes into assets/scenes from "Level 2" as a base.

Each level below names its control mode, countdown, what it spawns and how many, what it places
by hand, its tutorial and its dressing. Spawn points are drawn from a seed of their own per level
and kept only where a figure standing there is in the aiming view of a phone held upright
(the narrowest view a level is played in) and beside, never behind, every other figure of its
row: the ground row, the balconies and the roofs are apart in height, so figures of different
rows never cover each other. Each level controller carries its place along the NEXT buttons from
the first stage, and the levels written by hand are checked for theirs. Run it again after
changing a level and commit the scenes.

  python3 tools/make_level_scenes.py [--check]   (--check: only verify, write nothing)
"""
import copy
import json
import math
import random
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SCENES = ROOT / "assets" / "scenes"

# The aiming view: 56 degrees high; upright at 720x1280 it is 0.5625 as wide as high. Targets keep
# a margin inside it so that nothing touches the edge.
HALF_WIDTH = math.tan(math.radians(28)) * 720 / 1280 - 0.03
EYE = 1.6
# Half widths, in metres, of what a figure of each kind takes on screen.
REACH = {"enemy": 0.45, "civilian": 0.45, "barrels": 1.6, "rope": 1.05}
GAP = 0.015  # between two figures of a row, as a part of the distance

GM_PATH = "@/GameManager#GameManager"
PLAYER = "@/Player#PlayerDeadZoneAim"


def obj(name, position=None, **rest):
    o = {"name": name}
    if position is not None:
        o["position"] = list(position)
    o.update(rest)
    return o


def box(name, position, scale, material, collider=True, rotation=None):
    comps = [{"type": "MeshRenderer", "mesh": "mesh:cube", "material": "material:" + material}]
    if collider:
        comps.append({"type": "BoxCollider"})
    o = obj(name, position, scale=list(scale), components=comps)
    if rotation:
        o["rotation"] = list(rotation)
    return o


def barrel_prop(name, position):
    return obj(name, position, scale=[0.7, 0.5, 0.7],
               components=[{"type": "MeshRenderer", "mesh": "mesh:cylinder",
                            "material": "material:level_barrel"},
                           {"type": "CapsuleCollider", "radius": 0.5, "height": 2}])


def prompt(name, text, anchor_y=0.15):
    return {"name": name, "active": False,
            "components": [{"type": "UiRect", "anchorMin": [0, anchor_y], "anchorMax": [1, anchor_y],
                            "anchoredPosition": [0, 0], "sizeDelta": [-80, 150]}],
            "children": [
                {"name": "Band", "components": [
                    {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
                     "anchoredPosition": [0, 0], "sizeDelta": [0, 0]},
                    {"type": "Image", "color": [0.08, 0.06, 0.04, 0.62]}]},
                {"name": "Text", "components": [
                    {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
                     "anchoredPosition": [0, 0], "sizeDelta": [-48, 0]},
                    {"type": "TextElement", "font": "font:RobotoSlab-Bold", "text": text, "fontSize": 42,
                     "color": [0.93, 0.85, 0.66, 1]}]}]}


def tutorial_canvas(name, component, prompts):
    return {"name": name, "components": [{"type": "Canvas", "sortOrder": 20, "referenceShortSide": 720}, component],
            "children": prompts}


def wired_npc():
    return [{"type": "NPC", "player": PLAYER}]


# ---- rows and spawn points ------------------------------------------------------------------------

class Row:
    """Where figures stand: a height and a band of depth. Figures of one row must not cover each
    other, so each takes a slice of the view's width."""

    def __init__(self, y, z0, z1):
        self.y, self.z0, self.z1 = y, z0, z1
        self.taken = []  # (lo, hi) as tangents of the horizontal angle
        self.feet = []  # (x, z, reach) of everything standing in the row

    def Fits(self, x, z, reach, strict=True):
        lo, hi = (x - reach) / z, (x + reach) / z
        if lo < -HALF_WIDTH or hi > HALF_WIDTH:
            return None
        for fx, fz, fr in self.feet:
            if abs(fx - x) < fr + reach + 0.5 and abs(fz - z) < 1.6:
                return None
        if strict:
            for a, b in self.taken:
                if lo < b + GAP and a - GAP < hi:
                    return None
        return lo, hi

    def Take(self, x, z, reach, span):
        self.taken.append(span)
        self.feet.append((x, z, reach))


def overlap(row, span):
    return sum(max(0.0, min(b, span[1]) - max(a, span[0])) for a, b in row.taken)


def take(rows, row, x, z, kind, span):
    row.Take(x, z, REACH[kind], span)
    if kind == "rope":
        # The beam and the load hang as high as the figures of a deck behind them.
        for other in rows:
            if other is not row and other.z0 > z:
                other.taken.append(span)


def draw_points(rng, rows, kind, count, label):
    points = []
    for n in range(count):
        # Beside every other figure if there is room; else where it covers the least of them,
        # apart from all on the ground, so that a figure may stand partly behind another but
        # never in it.
        best = None
        for attempt in range(8000):
            row = rng.choice(rows)
            if kind in ("barrels", "rope") and row.y != 0:
                continue  # a trap hangs from its own beam, and a barrel group needs the ground
            # and stays clear of a deck in front of its beam and load
            z = round(rng.uniform(row.z0, row.z1 - (1.0 if kind == "rope" else 0)), 1)
            x = round(rng.uniform(-HALF_WIDTH * z, HALF_WIDTH * z), 1) + 0.0
            strict = attempt < 4000
            span = row.Fits(x, z, REACH[kind], strict=strict)
            if not span:
                continue
            if strict:
                best = (0, row, x, z, span)
                break
            cover = overlap(row, span)
            if best is None or cover < best[0]:
                best = (cover, row, x, z, span)
        if best is None:
            raise SystemExit(f"no room for {kind} point {label}{n}")
        _, row, x, z, span = best
        take(rows, row, x, z, kind, span)
        points.append(obj(f"{label}{n}", [x, row.y, z]))
    return points


def claim(rows, y, x, z, kind, what):
    for row in rows:
        if abs(row.y - y) < 0.01:
            span = row.Fits(x, z, REACH[kind])
            if not span:
                raise SystemExit(f"{what} at ({x}, {z}) is outside the view or covers a figure")
            take(rows, row, x, z, kind, span)
            return
    raise SystemExit(f"{what} stands in no row")


# ---- the levels ----------------------------------------------------------------------------------

def ground_rows(near=(10, 14), far=(15.5, 19)):
    # One row: figures on the ground cover each other whatever their depth.
    return [Row(0, near[0], far[1])]


def balcony(name, z, x0, x1, y=2.6, depth=1.6):
    """A deck at height y with its house behind: figures on it stand above the ground row."""
    width = x1 - x0
    cx = (x0 + x1) / 2
    return [
        box(f"{name} Deck", [cx, y - 0.1, z], [width, 0.2, depth], "set_plank"),
        # One storey above the deck: a higher row behind must show over its roof.
        box(f"{name} House", [cx, (y + 1.9) / 2, z + depth / 2 + 0.5], [width + 0.6, y + 1.9, 1],
            "set_siding"),
        box(f"{name} Post L", [x0 + 0.15, (y - 0.2) / 2, z - depth / 2 + 0.15],
            [0.2, y - 0.2, 0.2], "set_plank"),
        box(f"{name} Post R", [x1 - 0.15, (y - 0.2) / 2, z - depth / 2 + 0.15],
            [0.2, y - 0.2, 0.2], "set_plank"),
    ]


# ---- the town around the street ------------------------------------------------------------------

# Width along its front, depth and wall height of each building mesh (tools/make_set_meshes.py);
# a building stands on its front edge's middle with its front towards -z.
BUILDINGS = {"set_saloon": (10, 9, 6.4), "set_general_store": (9, 8, 4.2), "set_bank": (9, 9, 5.6),
             "set_hotel": (11, 9, 7.0), "set_sheriff": (7, 7, 3.8), "set_barber": (6, 7, 3.8),
             "set_house": (6.5, 7, 3.8), "set_shed": (6, 5, 3.2)}
GAP_BETWEEN = 0.5


def piece(name, mesh, position, yaw=0, scale=None, collider=None):
    comps = [{"type": "MeshRenderer", "mesh": "mesh:" + mesh, "material": "material:set_palette"}]
    if collider:
        comps.append({"type": "BoxCollider", "center": collider[0], "size": collider[1]})
    o = obj(name, [round(c, 3) + 0.0 for c in position], components=comps)
    if yaw:
        o["rotation"] = [0, yaw, 0]
    if scale:
        o["scale"] = list(scale)
    return o


def building(name, mesh, position, yaw):
    w, d, h = BUILDINGS[mesh]
    # A box round the body only (not the porch), so a thrown figure stops at the wall.
    return piece(name, mesh, position, yaw, collider=([0, h / 2, d / 2], [w, h, d]))


def row_of(names, start):
    """Lays buildings (and numbers: empty lots in metres) edge to edge from `start`; gives
    (mesh, centre along the row)."""
    out, at = [], start
    for n in names:
        if isinstance(n, (int, float)):
            at += n
            continue
        w = BUILDINGS[n][0]
        out.append((n, at + w / 2))
        at += w + GAP_BETWEEN
    return out


def atmosphere(sky):
    """The sky over the level, paling to a dusty horizon; the haze starts past the far end of
    every street, so it softens the hills and never a target."""
    horizon = [round(0.35 * c + 0.65 * w, 3) for c, w in zip(sky[:3], (0.95, 0.84, 0.66))] + [1]
    return obj("Atmosphere", components=[{
        "type": "Atmosphere", "skyColor": list(sky), "horizonColor": horizon,
        "sunColor": [1, 0.95, 0.78, 1], "sunSize": 3, "fogColor": horizon,
        "fogStart": 45, "fogEnd": 320}])


PORCH = 2.7  # the deepest porch in front of a building's wall


def footprint(o):
    """The ground a town building takes, porch included, as (x0, z0, x1, z1); None for others."""
    mesh = o["components"][0]["mesh"].removeprefix("mesh:")
    if mesh not in BUILDINGS:
        return None
    w, d, _ = BUILDINGS[mesh]
    x, _, z = o["position"]
    yaw = o.get("rotation", [0, 0, 0])[1] % 360
    if yaw in (90, 270):  # the front along z, facing -x (90) or +x (270)
        out = -1 if yaw == 90 else 1
        xs = sorted([x + out * PORCH, x - out * d])
        return xs[0], z - w / 2, xs[1], z + w / 2
    out = -1 if yaw == 0 else 1
    zs = sorted([z + out * PORCH, z - out * d])
    return x - w / 2, zs[0], x + w / 2, zs[1]


def check_clear_of_town(level, town_objects, points):
    """No figure spawns inside a house or on its porch, with half a metre to spare."""
    for p in points:
        x, _, z = p["position"]
        for o in town_objects:
            box = footprint(o)
            if box and box[0] - 0.6 < x < box[2] + 0.6 and box[1] - 0.6 < z < box[3] + 0.6:
                raise SystemExit(f"{level['name']}: {p['name']} stands in {o['name']}")


def town(spec):
    """The street of a level: buildings facing it on both sides from behind the player to the
    far end, a row closing the far end, one behind the player, the desert floor and the hills
    all round, so that every view, however far it turns, ends on the town or the hills."""
    out = [piece("Desert", "set_desert", [0, 0, 0]), piece("Hills", "set_hills", [0, 0, 0])]
    side, n = spec["side"], 0
    for mesh, z in row_of(spec["left"], spec.get("start", -4)):
        n += 1
        out.append(building(f"Town {n}", mesh, [-side, 0, z], -90))
    for mesh, z in row_of(spec["right"], spec.get("start", -4)):
        n += 1
        out.append(building(f"Town {n}", mesh, [side, 0, z], 90))
    end = row_of(spec["end"], 0)
    if end:
        shift = (end[-1][1] + BUILDINGS[end[-1][0]][0] / 2) / 2
        for mesh, x in end:
            n += 1
            out.append(building(f"Town {n}", mesh, [x - shift, 0, spec["end_z"]], 0))
    behind = row_of(spec.get("behind", []), 0)
    if behind:
        shift = (behind[-1][1] + BUILDINGS[behind[-1][0]][0] / 2) / 2
        for mesh, x in behind:
            n += 1
            out.append(building(f"Town {n}", mesh, [shift - x, 0, -spec.get("behind_z", 9)], 180))
    for k, entry in enumerate(spec.get("decor", [])):
        mesh, pos = entry[0], entry[1]
        yaw = entry[2] if len(entry) > 2 else 0
        out.append(piece(f"Decor {k + 1}", mesh, pos, yaw))
    return out


LEVELS = [
    dict(name="Town Square", next="Barrel Yard", seed=3, touch=False, countdown=8,
         sun=[48, -20, 0], sky=[0.5, 0.66, 0.86, 1],
         enemies=(["Enemy", "EnemySimple"], 2), traps=None, civilians=(["Civilian"], 1),
         rows=lambda: ground_rows(), tutorial="civilians",
         placed=[("civilian", "Civilian A", "Civilian", [0.4, 0, 13])],
         town=dict(side=10, left=["set_general_store", "set_house", 1.5, "set_sheriff"],
                   right=["set_hotel", "set_barber", 2, "set_house"], end_z=26,
                   end=["set_bank", "set_saloon", "set_hotel"], behind=["set_shed", "set_house", "set_shed"],
                   decor=[("set_water_tower", [-15, 0, 33]), ("set_cactus", [13, 0, 24]),
                          ("set_hitching_post", [-7.6, 0, 5], 90), ("set_hitching_post", [7.6, 0, 14], -90),
                          ("set_barrel", [8.2, 1.0, 3.5])]),
         props=[("crate", [-3.2, 0.45, 8.5], [1.0, 0.9, 1.0]), ("crate", [3.6, 0.35, 9.5], [0.8, 0.7, 0.8]),
                ("barrel", [-4.5, 0.5, 12]), ("fence", [0, 0.45, 22], [16, 0.9, 0.2]),
                ("wall", [0, 3, 27], [30, 6, 1]), ("wall", [-11, 2.5, 17], [1, 5, 18]),
                ("wall", [11, 2.5, 17], [1, 5, 18])]),
    dict(name="Barrel Yard", next="Bar Level", seed=4, touch=True, countdown=8,
         sun=[40, 25, 0], sky=[0.62, 0.68, 0.8, 1],
         enemies=(["EnemySimple", "Enemy"], 2), traps=(["BarrelGroup"], 1), civilians=None,
         rows=lambda: ground_rows(far=(15, 23.5)) + [Row(2.6, 25.5, 26.5)], tutorial="barrels",
         placed=[("barrels", "Powder Keg", "BarrelGroup", [0, 0, 17])],
         extra=lambda: balcony("Depot", 26, -7, 7),
         town=dict(side=11, left=["set_shed", "set_shed", 2, "set_general_store"],
                   right=["set_house", 1, "set_shed", "set_barber"], end_z=30.5, start=-3,
                   end=["set_shed", "set_general_store", "set_shed", "set_shed"],
                   behind=["set_house", "set_shed"],
                   decor=[("set_water_tower", [14, 0, 33]), ("set_rocks", [-9, 0, 25]),
                          ("set_barrel", [-8.6, 1.0, 3]), ("set_barrel", [-8.4, 1.0, 4.1]),
                          ("set_crate", [8.5, 0.5, 5]), ("set_cactus", [-14, 0, 31])]),
         props=[("barrel", [-3.4, 0.5, 8]), ("barrel", [-2.6, 0.5, 8.6]), ("barrel", [3.0, 0.5, 9]),
                ("crate", [4.4, 0.6, 14], [1.2, 1.2, 1.2]), ("wall", [0, 2.5, 30], [34, 5, 1]),
                ("wall", [-12, 2, 18], [1, 4, 20]), ("fence", [12, 0.6, 18], [0.2, 1.2, 20])]),
    dict(name="Lock Lesson", next="Bottle Run", seed=6, touch=False, countdown=12,
         sun=[55, -40, 0], sky=[0.55, 0.7, 0.88, 1],
         enemies=(["EnemySimple"], 1), traps=None, civilians=None,
         rows=lambda: ground_rows(), tutorial="lesson",
         placed=[("enemy", "Enemy A", "Enemy", [0, 0, 12]),
                 ("enemy", "Enemy B", "Enemy", [-2.3, 0, 14.5]),
                 ("enemy", "Enemy C", "Enemy", [2.6, 0, 16])],
         town=dict(side=9, left=["set_barber", "set_house", 3, "set_shed"], right=["set_sheriff", "set_shed", 4],
                   end_z=24, end=["set_house", "set_saloon", "set_house"], behind=["set_shed"],
                   decor=[("set_cactus", [6.5, 0, 22]), ("set_cactus", [-16, 0, 28]), ("set_rocks", [11, 0, 20]),
                          ("set_hitching_post", [-6.8, 0, 6], 90), ("set_water_tower", [16, 0, 30])]),
         props=[("crate", [-3.4, 0.4, 8], [0.8, 0.8, 0.8]), ("wall", [0, 2, 24], [24, 4, 1]),
                ("fence", [-8, 0.5, 15], [0.2, 1, 16]), ("fence", [8, 0.5, 15], [0.2, 1, 16])]),
    dict(name="Bottle Run", next="Rope Bridge", seed=7, touch=True, countdown=6, bonus=True,
         sun=[35, 10, 0], sky=[0.86, 0.62, 0.4, 1],
         enemies=None, traps=None, civilians=None, rows=lambda: [], tutorial=None, placed=[],
         town=dict(side=9, left=["set_general_store", "set_shed"], right=["set_hotel", "set_shed"], start=-6,
                   end_z=18.5, end=["set_shed", "set_barber", "set_general_store", "set_shed"],
                   behind=["set_house", "set_barber"],
                   decor=[("set_barrel", [6.4, 1.0, 12]), ("set_barrel", [-6.6, 1.0, 9]),
                          ("set_crate", [6.2, 0.5, 6]), ("set_cactus", [-12, 0, 24])]),
         props=[("crate", [-1.8, 0.4, 10], [0.9, 0.8, 0.9]), ("crate", [1.9, 0.4, 10.5], [0.9, 0.8, 0.9]),
                ("wall", [0, 2.5, 18], [20, 5, 1]), ("wall", [-8, 2, 13], [1, 4, 12]),
                ("wall", [8, 2, 13], [1, 4, 12])]),
    dict(name="Rope Bridge", next="Dusty Road", seed=8, touch=False, countdown=8,
         sun=[45, 35, 0], sky=[0.5, 0.64, 0.84, 1],
         enemies=(["Enemy", "EnemySimple"], 2), traps=(["RopeTrap"], 1), civilians=(["Civilian"], 1),
         rows=lambda: ground_rows(far=(15, 18)) + [Row(2.6, 19.5, 20.5)], tutorial="rope",
         placed=[("rope", "Hanging Load", "RopeTrap", [-1.2, 0, 15])],
         extra=lambda: balcony("Balcony", 20, -5, 5),
         town=dict(side=10, left=["set_house", "set_bank", "set_house"], right=["set_general_store", 1, "set_house"],
                   end_z=24.5, end=["set_sheriff", "set_hotel", "set_barber"], behind=["set_shed", "set_house"],
                   decor=[("set_water_tower", [13, 0, 28]), ("set_hitching_post", [7.2, 0, 7], -90),
                          ("set_cactus", [-14, 0, 30])]),
         props=[("crate", [3.4, 0.5, 9], [1, 1, 1]), ("barrel", [-3.6, 0.5, 10]),
                ("wall", [-12, 2, 16], [1, 4, 16]), ("wall", [12, 2, 16], [1, 4, 16])]),
    dict(name="Dusty Road", next="Water Tower", seed=9, touch=True, countdown=7,
         sun=[30, -50, 0], sky=[0.7, 0.66, 0.58, 1],
         enemies=(["Enemy", "EnemySimple"], 3), traps=(["BarrelGroup", "RopeTrap"], 1),
         civilians=(["Civilian"], 1),
         rows=lambda: ground_rows(far=(15, 23.5)) + [Row(2.6, 25.5, 26.5)], tutorial=None, placed=[],
         extra=lambda: balcony("Saloon", 26, -7, 7),
         town=dict(side=11, left=["set_shed", "set_house", 1, "set_general_store"],
                   right=["set_barber", "set_sheriff", 1, "set_house"], end_z=30.5,
                   end=["set_bank", "set_saloon", "set_shed"], behind=["set_shed", 4, "set_shed"],
                   decor=[("set_cactus", [-8.5, 0, 4]), ("set_cactus", [15, 0, 30]), ("set_rocks", [-15, 0, 32]),
                          ("set_hitching_post", [8.3, 0, 9], -90), ("set_barrel", [8.8, 1.0, 14])]),
         props=[("barrel", [-4.2, 0.5, 9]), ("crate", [4.0, 0.4, 8.5], [0.8, 0.8, 0.8]),
                ("crate", [-5.5, 0.6, 16], [1.2, 1.2, 1.2]), ("fence", [-10, 0.6, 18], [0.2, 1.2, 18]),
                ("fence", [10, 0.6, 18], [0.2, 1.2, 18])]),
    dict(name="Water Tower", next="Canyon Pass", seed=10, touch=False, countdown=7,
         sun=[60, 15, 0], sky=[0.48, 0.62, 0.84, 1],
         enemies=(["EnemySimple", "Enemy"], 4), traps=(["BarrelGroup", "RopeTrap"], 1),
         civilians=(["Civilian"], 1),
         rows=lambda: ground_rows(far=(15, 21)) + [Row(2.6, 22.5, 23.5), Row(5.4, 27.5, 28.5)],
         tutorial=None, placed=[],
         extra=lambda: balcony("Store", 23, -6, 6) + balcony("Tower", 28, -8, 8, y=5.4, depth=1.4),
         town=dict(side=11, left=["set_general_store", "set_house", 2], right=["set_hotel", "set_shed", 1],
                   end_z=32.4, end=["set_barber", "set_bank", "set_barber"], behind=["set_shed", "set_shed"],
                   decor=[("set_water_tower", [-12.5, 0, 26]), ("set_water_tower", [14, 0, 34]),
                          ("set_cactus", [9, 0, 25]), ("set_crate", [-8.5, 0.5, 6])]),
         props=[("crate", [-2.8, 0.45, 8.5], [0.9, 0.9, 0.9]), ("barrel", [2.4, 0.5, 8]),
                ("wall", [-13, 2.5, 18], [1, 5, 20]), ("wall", [13, 2.5, 18], [1, 5, 20])]),
    dict(name="Canyon Pass", next="High Noon", seed=11, touch=True, countdown=6,
         sun=[25, 40, 0], sky=[0.82, 0.6, 0.45, 1],
         enemies=(["Enemy", "EnemySimple"], 4), traps=(["BarrelGroup", "RopeTrap"], 1),
         civilians=(["Civilian"], 1),
         rows=lambda: ground_rows(far=(15, 22.5)) + [Row(3.0, 24.5, 25.5), Row(6.0, 30.5, 31.5)],
         tutorial=None, placed=[],
         extra=lambda: balcony("Ledge", 25, -7, 7, y=3.0, depth=1.8)
         + balcony("Rim", 31, -9, 9, y=6.0, depth=1.6),
         town=dict(side=12, left=[], right=[], end_z=33, end=[], behind=["set_shed", "set_house"],
                   decor=[("set_cliff", [12, 0, 20]), ("set_cliff", [-12, 0, 20], 180),
                          ("set_cliff", [0, 0, 36], -90), ("set_cliff", [16, 0, -2], 30),
                          ("set_cliff", [-16, 0, -2], 150), ("set_rocks", [9, 0, 12]),
                          ("set_rocks", [-9.5, 0, 28]), ("set_cactus", [-8.5, 0, 6]), ("set_cactus", [9, 0, 33])]),
         props=[("rock", [-3.0, 0.6, 9], [1.6, 1.2, 1.2]), ("rock", [3.6, 0.5, 10], [1.2, 1.0, 1.0]),
                ("wall", [-11, 4, 20], [2, 8, 24]), ("wall", [11, 4, 20], [2, 8, 24])]),
    dict(name="High Noon", next="Level 1 Tutorial", seed=12, touch=False, countdown=6, last=True,
         sun=[80, 0, 0], sky=[0.58, 0.72, 0.9, 1],
         enemies=(["Enemy", "EnemySimple"], 5), traps=(["BarrelGroup", "RopeTrap"], 1),
         civilians=(["Civilian"], 1),
         rows=lambda: ground_rows(far=(15, 21)) + [Row(2.6, 22.5, 23.5), Row(5.4, 28.5, 29.5)],
         tutorial=None, placed=[],
         extra=lambda: balcony("Hotel", 23, -6.5, 6.5) + balcony("Bank", 29, -8.5, 8.5, y=5.4),
         town=dict(side=10, left=["set_general_store", "set_hotel", 1, "set_house"],
                   right=["set_bank", "set_house", "set_sheriff"], end_z=33.4,
                   end=["set_barber", "set_saloon", "set_barber"], behind=["set_shed", "set_house", "set_shed"],
                   decor=[("set_water_tower", [15, 0, 36]), ("set_hitching_post", [-7.6, 0, 8], 90),
                          ("set_hitching_post", [7.6, 0, 12], -90), ("set_cactus", [-14, 0, 34])]),
         props=[("crate", [-3.4, 0.45, 8], [0.9, 0.9, 0.9]), ("crate", [3.2, 0.45, 8.6], [0.9, 0.9, 0.9]),
                ("barrel", [-5.2, 0.5, 8.5]), ("wall", [-13, 3, 18], [1, 6, 22]),
                ("wall", [13, 3, 18], [1, 6, 22])]),
]

KIND_OF_TEMPLATE = {"Enemy": "enemy", "EnemySimple": "enemy", "EnemyComic": "enemy",
                    "Civilian": "civilian", "BarrelGroup": "barrels", "RopeTrap": "rope"}


def prop_objects(level):
    """The props that figures hide by or stand near. Walls are left out: the town's buildings
    close the yard now, but they still count where the rows keep figures away."""
    out = []
    for n, p in enumerate(level["props"]):
        kind = p[0]
        name = f"{kind.capitalize()} {n + 1}"
        if kind == "barrel":
            o = barrel_prop(name, p[1])
            o["components"][0].update(mesh="mesh:set_barrel", material="material:set_palette")
            out.append(o)
        elif kind == "crate":
            o = box(name, p[1], p[2], "set_palette")
            o["components"][0]["mesh"] = "mesh:set_crate"
            out.append(o)
        elif kind == "rock":
            o = box(name, p[1], p[2], "set_palette")
            o["components"][0]["mesh"] = "mesh:set_boulder"
            out.append(o)
        elif kind == "fence":
            # The rail keeps its box; the rail fence is drawn in six-metre lengths along it.
            o = box(name, p[1], p[2], "set_palette")
            o.pop("components")
            o["components"] = [{"type": "BoxCollider"}]
            out.append(o)
            along_x = p[2][0] > p[2][2]
            length = max(p[2][0], p[2][2])
            count = max(1, round(length / 6))
            for k in range(count):
                t = (k + 0.5) / count - 0.5
                pos = [p[1][0] + (t * length if along_x else 0), 0,
                       p[1][2] + (0 if along_x else t * length)]
                out.append(piece(f"{name} Length {k + 1}", "set_fence", pos, 0 if along_x else 90,
                                 scale=[length / count / 6, p[2][1] / 1.15, 1]))
    return out


def placed_object(kind, name, template, position):
    o = obj(name, position, template=template)
    if kind in ("enemy", "civilian"):
        o["components"] = wired_npc()
    elif kind == "barrels":
        o["components"] = [{"type": "ExplosiveAI", "target": "@/Player"}]
        o["overrides"] = {k: {"player": PLAYER} for k in ("Barrel#NPC", "Guard A#NPC", "Guard B#NPC")}
    elif kind == "rope":
        o["components"] = wired_npc()
        o["overrides"] = {"Victim#NPC": {"player": PLAYER}}
    return o


def placed_lists(level):
    """The placed targets' entries of the controller's two lists."""
    ais, shoot = [], []
    for kind, name, _, _ in level["placed"]:
        if kind == "enemy":
            ais.append(f"@/{name}#NPC")
            shoot.append(f"@/{name}#NPC")
        elif kind == "civilian":
            ais.append(f"@/{name}#NPC")
        elif kind == "barrels":
            ais += [f"@/{name}/Barrel#NPC", f"@/{name}/Guard A#NPC", f"@/{name}/Guard B#NPC"]
            shoot += [f"@/{name}/Guard A#NPC", f"@/{name}/Guard B#NPC"]
        elif kind == "rope":
            ais += [f"@/{name}#NPC", f"@/{name}/Victim#NPC"]
            shoot.append(f"@/{name}/Victim#NPC")
    return ais, shoot


def tutorial_object(level):
    t = level["tutorial"]
    if t == "civilians":
        return tutorial_canvas("Tutorial", {
            "type": "TutorialManager3Level",
            "tutorialPopUPs": ["@/Tutorial/SparePrompt"], "GM": GM_PATH,
            "AIs": ["@/Civilian A#NPC"], "civCollider": "@/Civilian A/Hips/Spine/Chest"},
            [prompt("SparePrompt", "LOCK THE OUTLAWS - SPARE THE TOWNSFOLK")])
    if t == "barrels":
        return tutorial_canvas("Tutorial", {
            "type": "TutorialManagerExplosive", "tutorialPopUps": ["@/Tutorial/BarrelPrompt"],
            "GM": GM_PATH, "AIs": ["@/Powder Keg/Guard A#NPC", "@/Powder Keg/Guard B#NPC"]},
            [prompt("BarrelPrompt", "SHOOT THE BARREL - THE BLAST TAKES ITS GUARDS")])
    if t == "rope":
        return tutorial_canvas("Tutorial", {
            "type": "TutorialManagerRope", "tutorialPopUps": ["@/Tutorial/RopePrompt"],
            "GM": GM_PATH, "AIs": ["@/Hanging Load/Victim#NPC"]},
            [prompt("RopePrompt", "SHOOT THE ROPE - THE LOAD FALLS ON HIM")])
    if t == "lesson":
        texts = ["DRAG THE CENTRE ONTO AN ENEMY", "HOLD STILL - HE IS LOCKED WHEN YOU LET GO",
                 "NOW FIND THE NEXT ONE", "LOCK THE OTHER TWO"]
        names = ["AimPrompt", "LockPrompt", "AgainPrompt", "LockAllPrompt"]
        return tutorial_canvas("Tutorial", {
            "type": "TutorialManager", "tutorialPopUps": [f"@/Tutorial/{n}" for n in names],
            "GM": GM_PATH, "targetManager": "@/HUD/TargetManager#TargetManager",
            # The pause between the passes counts twice-slowed time: 0.5 is about 3 s under the
            # aiming phase's slow motion, which leaves the countdown room for the second pass.
            "waitTime1": 0.5,
            "AIs": ["@/Enemy A#NPC", "@/Enemy B#NPC", "@/Enemy C#NPC"]},
            [prompt(n, s) for n, s in zip(names, texts)])
    return None


def bonus_objects():
    """Bottles on a shelf that slides to and fro behind two crates, hidden by a curtain until
    aiming starts."""
    shelf_z, shelf_y = 14, 1.1
    shelf = obj("Shelf", [1, shelf_y, shelf_z],
                components=[{"type": "MovingSpawnLand", "Speed": 0.5, "Direction": [-1, 0, 0],
                             "initialTransform": [1, shelf_y, shelf_z], "returnTransform": [-1, 0, 0]}],
                children=[box("Board", [0, -0.1, 0], [5.8, 0.2, 0.5], "level_crate")]
                + [obj(f"Bottle {k + 1}", [-2.4 + 1.2 * k, 0, 0], template="Bottle") for k in range(5)])
    stands = [box("Stand L", [-3.4, 0.5, shelf_z + 0.2], [0.3, 1.0, 0.3], "level_crate"),
              box("Stand R", [3.4, 0.5, shelf_z + 0.2], [0.3, 1.0, 0.3], "level_crate")]
    crate_bottles = [obj("Bottle 6", [-1.8, 0.8, 10], template="Bottle"),
                     obj("Bottle 7", [1.9, 0.8, 10.5], template="Bottle")]
    curtain = obj("Curtain", [0, 1.6, shelf_z - 0.6],
                  children=[box("Cloth", [0, 0, 0], [8, 1.8, 0.1], "level_wall", collider=False),
                            box("Hem", [0, -0.95, -0.02], [8, 0.12, 0.1], "level_crate", collider=False)])
    bottles = [f"@/Shelf/Bottle {k + 1}#NPC" for k in range(5)] + ["@/Bottle 6#NPC", "@/Bottle 7#NPC"]
    initiator = obj("Bonus", components=[{"type": "BonusLevelInitiator", "GM": GM_PATH,
                                           "objsToDeactivate": ["@/Curtain"]}])
    return [shelf] + stands + crate_bottles + [curtain, initiator], bottles


FIRST = "Level 1 Tutorial"


def component(scene, name, kind):
    for o in scene["objects"]:
        if o["name"] == name:
            for c in o.get("components", []):
                if c["type"] == kind:
                    return c
    return None


def chain_numbers():
    """Each level's place along the NEXT buttons from the first stage (1), which its level
    controller carries so that a level opened directly shows its own number. The levels written
    by hand must carry theirs already."""
    generated = {level["name"] for level in LEVELS}
    hand = {}
    for path in sorted(SCENES.glob("*.json")):
        scene = json.loads(path.read_text())
        if path.stem not in generated and component(scene, "GameManager", "GameManager"):
            hand[path.stem] = scene
    following = {name: component(s, "HUD", "UI_Manager")["NextSceneToLoad"] for name, s in hand.items()}
    following.update({level["name"]: level["next"] for level in LEVELS})
    numbers, scene = {}, FIRST
    while scene not in numbers:
        if scene not in following:
            raise SystemExit(f'the chain leads from level {len(numbers)} to "{scene}", which is no level')
        numbers[scene] = len(numbers) + 1
        scene = following[scene]
    if scene != FIRST:
        raise SystemExit(f'the chain comes back to "{scene}" instead of "{FIRST}"')
    for name, s in hand.items():
        have = component(s, "GameManager", "GameManager").get("chainNumber", 0)
        if have != numbers.get(name, 0):
            raise SystemExit(f'"{name}" carries chainNumber {have}; its place in the chain is '
                             f'{numbers.get(name, 0)}')
    return numbers


def build(level, base, number):
    scene = copy.deepcopy(base)
    scene["name"] = level["name"]
    keep = {"Sun", "Player", "GameManager", "Audio", "HUD", "SubmitScoreUI"}
    scene["objects"] = [o for o in scene["objects"] if o["name"] in keep]
    objects = {o["name"]: o for o in scene["objects"]}
    objects["Sun"]["rotation"] = level["sun"]
    scene["objects"].insert(scene["objects"].index(objects["Sun"]) + 1, atmosphere(level["sky"]))

    player = objects["Player"]["components"][0]
    player.pop("cinematicCamTarget", None)
    player.pop("cinematicCamAnimDuration", None)
    if level["touch"]:
        player["cinematicCamTarget"] = "@/PanTarget"
        player["cinematicCamAnimDuration"] = 2.0
    cam = objects["Player"]["children"][1]["children"][0]
    cam["components"][0]["backgroundColor"] = level["sky"]

    rng = random.Random(level["seed"])
    rows = level["rows"]()
    # A prop among the ground row keeps figures out of it and from behind it.
    for p in level["props"]:
        pos, size = p[1], (p[2] if len(p) > 2 else [0.7, 1, 0.7])
        for row in rows:
            if row.y == 0 and pos[2] <= row.z1 + 1 and size[0] < 4:
                near = pos[2] - size[2] / 2
                row.taken.append(((pos[0] - size[0] / 2) / near, (pos[0] + size[0] / 2) / near))
                row.feet.append((pos[0], pos[2], size[0] / 2))
    placed = [placed_object(*p) for p in level["placed"]]
    for kind, name, _, pos in level["placed"]:
        claim(rows, pos[1], pos[0], pos[2], kind, name)

    gm = objects["GameManager"]["components"][0]
    for k in ("comicCams", "ComicCanvas"):
        gm.pop(k, None)
    gm["isTouch"] = level["touch"]
    gm["isFirstStage"] = False
    gm["chainNumber"] = number
    gm["isBonusStage"] = bool(level.get("bonus"))
    gm["isLastStage"] = bool(level.get("last"))
    gm["countdownTime"] = level["countdown"]
    ais, shoot = placed_lists(level)

    points = []
    spawn = {"enemies": ("SpawnPoints", "EnemiesToSpawn", "spawnsEnemies", "minEnemiesLevel", "E"),
             "traps": ("TrapSpawnPoints", "TrapsToSpawn", "spawnsTraps", "minTrapsLevel", "T"),
             "civilians": ("CivilianSpawnPoints", "CiviliansToSpawn", "spawnsCivilians",
                           "minCivsLevel", "C")}
    # Traps first: they need the widest room.
    for key in ("traps", "enemies", "civilians"):
        pts_field, tpl_field, flag, count, label = spawn[key]
        entry = level[key]
        if not entry:
            gm[flag], gm[count], gm[pts_field] = False, 0, []
            continue
        templates, least = entry
        kind = max((KIND_OF_TEMPLATE[t] for t in templates), key=lambda k: REACH[k])
        # Enough points for the hardest step of difficulty, which adds four of each kind.
        drawn = draw_points(rng, rows, kind, least + 4, label)
        points += drawn
        gm[flag], gm[count] = True, least
        gm[tpl_field] = ["template:" + t for t in templates]
        gm[pts_field] = [f"@/SpawnPoints/{p['name']}" for p in drawn]

    extra = level.get("extra", lambda: [])()
    more = []
    if level.get("bonus"):
        more, bottles = bonus_objects()
        ais += bottles
    gm["AIs"], gm["AIsToShoot"] = ais, shoot

    hud = objects["HUD"]["components"][0]
    hud["CurrentSceneToLoad"] = level["name"]
    hud["NextSceneToLoad"] = level["next"]
    hud["MainMenuSceneToLoad"] = "Main Menu"

    ground = box("Ground", [0, -0.5, 15], [40, 1, 44], "set_street")
    ground["tag"] = "Finish"
    houses = town(level["town"])
    check_clear_of_town(level, houses, points + placed)
    scene["objects"] += [ground] + houses + prop_objects(level) + extra
    scene["objects"].append(obj("SpawnPoints", children=points))
    scene["objects"] += placed + more
    if level["touch"]:
        scene["objects"].append(obj("PanTarget", [0, EYE, 15]))
    t = tutorial_object(level)
    if t:
        scene["objects"].append(t)
    return scene


def main():
    check = "--check" in sys.argv
    base = json.loads((SCENES / "Level 2.json").read_text())
    numbers = chain_numbers()
    for level in LEVELS:
        text = json.dumps(build(level, base, numbers.get(level["name"], 0)), indent=1) + "\n"
        path = SCENES / (level["name"] + ".json")
        if check:
            if not path.exists() or path.read_text() != text:
                raise SystemExit(f"{path} differs from what {Path(__file__).name} writes")
        else:
            path.write_text(text)
    print("ok")


if __name__ == "__main__":
    main()
