#!/usr/bin/env python3
"""Dresses the person templates: replaces the drawn parts on each bone of Enemy, EnemySimple
and Civilian with the figures' clothes, faces, hats and the enemies' revolver.

Only objects that hold nothing but a MeshRenderer and no children are replaced; bones,
colliders, sounds and every other object keep their place. Run it again after a template's
other parts changed (a merge, say) to put the look back on; it writes the same JSON layout the
templates already use, so it leaves no diff when nothing changed. The OBJ parts come from
tools/make_figure_meshes.py.

    python3 tools/dress_figures.py
"""

import json
import os
import sys


def part(name, mesh, material, position, scale=None, rotation=None):
    o = {"name": name, "position": position}
    if rotation:
        o["rotation"] = rotation
    if scale:
        o["scale"] = scale
    o["components"] = [{"type": "MeshRenderer", "mesh": "mesh:" + mesh,
                        "material": "material:" + material}]
    return o


def is_drawn_part(o):
    """Only a leaf that draws and does nothing else is ours to replace."""
    components = o.get("components", [])
    return (bool(components) and all(c["type"] == "MeshRenderer" for c in components)
            and not o.get("children"))


def limbs(side, sleeve, skin, trousers, boots, boot_shaft=True):
    """Arms and legs of one side. Capsules are 2 high along their y, so the arm's turn a
    quarter about z to lie along the arm bones' x; each part runs a few centimetres past
    its joint into the next so that bending never opens a seam."""
    s = -1 if side == "Left" else 1
    d = {
        side + "UpperArm": [part("Visual", "capsule", sleeve, [s * 0.14, 0, 0],
                                 [0.118, 0.168, 0.118], [0, 0, 90])],
        side + "LowerArm": [part("Visual", "capsule", sleeve, [s * 0.13, 0, 0],
                                 [0.1, 0.162, 0.1], [0, 0, 90])],
        side + "Hand": [part("Visual", "sphere", skin, [s * 0.035, 0, 0], [0.1, 0.095, 0.085])],
        side + "UpperLeg": [part("Visual", "capsule", trousers, [0, -0.205, 0],
                                 [0.16, 0.24, 0.16])],
        side + "LowerLeg": [part("Visual", "capsule", trousers, [0, -0.2, 0], [0.13, 0.235, 0.13]),
                            part("Shoe", "cube", boots, [0, -0.445, 0.045], [0.12, 0.07, 0.25])],
    }
    if boot_shaft:
        d[side + "LowerLeg"].append(part("Boot", "cylinder", boots, [0, -0.36, 0],
                                         [0.135, 0.09, 0.135]))
    return d


def enemy_look():
    d = {
        "Hips": [part("Visual", "cube", "level_trousers", [0, -0.01, 0], [0.34, 0.2, 0.23]),
                 part("Belt", "cube", "figure_leather", [0, 0.075, 0], [0.355, 0.05, 0.245]),
                 part("Buckle", "cube", "figure_brass", [0, 0.075, 0.123], [0.06, 0.04, 0.02])],
        "Spine": [part("Visual", "cube", "level_enemy_shirt", [0, 0.06, 0], [0.32, 0.24, 0.21])],
        "Chest": [part("Visual", "figure_torso", "level_enemy_shirt", [0, 0.12, 0]),
                  part("Vest", "figure_vest", "figure_vest_black", [0, 0.12, 0]),
                  part("Bandana", "figure_bandana", "figure_bandana_red", [0, 0.265, 0])],
        # The hat tips back a little so its brim does not hide the eyes from a standing player.
        "Head": [part("Visual", "figure_head", "level_skin", [0, 0.12, 0]),
                 part("Face", "figure_face_enemy", "figure_face", [0, 0.12, 0]),
                 part("Hat", "figure_hat_cowboy", "figure_hat_dark", [0, 0.21, -0.01], None,
                      [-10, 0, 0])],
    }
    for side in ("Left", "Right"):
        d.update(limbs(side, "level_enemy_shirt", "level_skin", "level_trousers", "figure_boots"))
    # Grip in the palm, barrel along the hand's x: the way the arm points is where it aims.
    d["RightHand"].append(part("Pistol", "figure_revolver", "level_pistol", [0.045, 0.005, 0],
                               [1.25, 1.25, 1.25]))
    return d


def civilian_look():
    d = {
        "Hips": [part("Visual", "figure_skirt", "figure_skirt", [0, 0, 0])],
        "Spine": [part("Visual", "cube", "level_civilian_shirt", [0, 0.06, 0], [0.3, 0.24, 0.2])],
        "Chest": [part("Visual", "figure_torso", "level_civilian_shirt", [0, 0.12, 0],
                       [0.92, 1, 0.92])],
        "Head": [part("Visual", "figure_head", "level_skin", [0, 0.12, 0]),
                 part("Face", "figure_face_civilian", "figure_face", [0, 0.12, 0]),
                 part("Bonnet", "figure_bonnet", "figure_bonnet", [0, 0.13, -0.01])],
    }
    for side in ("Left", "Right"):
        d.update(limbs(side, "level_civilian_shirt", "level_skin", "figure_civilian_trousers",
                       "figure_leather", boot_shaft=False))
    return d


LOOKS = {"enemy": enemy_look, "civilian": civilian_look}


def dress(o, look, seen):
    """Puts each bone's parts first among its children, in place of its old drawn parts; the
    first object of a bone's name is the bone."""
    children = o.get("children", [])
    name = o.get("name")
    if name in look and name not in seen:
        seen.add(name)
        children = look[name] + [c for c in children if not is_drawn_part(c)]
        o["children"] = children
    for c in children:
        if not is_drawn_part(c):
            dress(c, look, seen)


TEMPLATES = {"Enemy": "enemy", "EnemySimple": "enemy", "Civilian": "civilian"}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for name, kind in sorted(TEMPLATES.items()):
        path = os.path.join(root, "assets", "templates", name + ".json")
        with open(path) as f:
            template = json.load(f)
        look = LOOKS[kind]()
        seen = set()
        dress(template["root"], look, seen)
        missing = sorted(set(look) - seen)
        if missing:
            sys.exit("%s: no bone named %s" % (path, ", ".join(missing)))
        with open(path, "w", newline="\n") as f:
            f.write(json.dumps(template, indent=1) + "\n")
        print("%s.json dressed as %s" % (name, kind))


if __name__ == "__main__":
    main()
