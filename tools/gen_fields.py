#!/usr/bin/env python3
"""Writes the battlefields (content/Fields/ in the game): height maps with
colours, water, rocks and tree groups. The placement pads of both teams (x in
[8, 40] on either side, z in [-20, 20]) stay level at height 0, so a unit
placed there stands where the player tapped. Deterministic: run it again and
the files come out the same."""
import json
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from manpage import ManParser  # noqa: E402

COLS, ROWS = 61, 47
SIZE_X, SIZE_Z = 180.0, 138.0
GRASS = [0.36, 0.53, 0.28]
DIRT = [0.5, 0.42, 0.28]
SAND = [0.72, 0.66, 0.48]


def smooth(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


def pad_weight(x, z):
    """0 on the placement pads, rising to 1 six metres away from them."""
    dx = max(8.0 - abs(x), abs(x) - 40.0, 0.0)
    dz = max(abs(z) - 20.0, 0.0)
    return smooth(math.hypot(dx, dz) / 6.0)


def edge_weight(x, z):
    """1 inside, 0 at the border, so the field meets the flat ground beyond."""
    ex = (SIZE_X / 2 - abs(x)) / 12.0
    ez = (SIZE_Z / 2 - abs(z)) / 12.0
    return smooth(min(ex, ez))


def bumps(x, z, seed, amp, scale):
    r = random.Random(seed)
    waves = [(r.uniform(0.5, 1.5) / scale, r.uniform(0.5, 1.5) / scale, r.uniform(0, 6.3), r.uniform(0, 6.3))
             for _ in range(4)]
    return amp * sum(math.sin(x * a + p) * math.cos(z * b + q) for a, b, p, q in waves) / 2.0


def meadow(x, z):
    return bumps(x, z, 1, 0.35, 9.0)


def hills(x, z):
    h = bumps(x, z, 2, 1.1, 14.0) + 0.9
    h += 2.4 * smooth((abs(z) - 24.0) / 18.0) + 1.6 * smooth((abs(x) - 44.0) / 16.0)
    h += 1.2 * math.exp(-((x / 7.0) ** 2 + ((z - 4.0) / 9.0) ** 2))
    return h


def river_bed(x, z):
    """Depth of the river at (x, z): a channel along z with two fords."""
    bend = 3.0 * math.sin(z / 14.0)
    across = abs(x - bend)
    depth = 1.3 * (1.0 - smooth((across - 2.5) / 3.0))
    for ford in (-9.0, 9.0):
        depth *= 1.0 - 0.85 * math.exp(-((z - ford) / 5.0) ** 4)
    return depth



def ridge(x, z):
    crest = 2.2 * math.exp(-(x / 4.5) ** 2)
    crest *= 1.0 - 0.75 * math.exp(-(z / 6.0) ** 2)  # a pass in the middle
    return crest + bumps(x, z, 4, 0.4, 11.0)


def colour(h, slope, wet):
    if wet:
        return SAND
    t = min(1.0, slope * 1.8)
    c = [g + (d - g) * t for g, d in zip(GRASS, DIRT)]
    lift = max(-0.05, min(0.05, h * 0.02))
    return [round(max(0.0, min(1.0, v + lift)), 3) for v in c]


def scatter(seed, count, keep):
    r = random.Random(seed)
    out = []
    while len(out) < count:
        x, z = r.uniform(-SIZE_X / 2 + 8, SIZE_X / 2 - 8), r.uniform(-SIZE_Z / 2 + 8, SIZE_Z / 2 - 8)
        if keep(x, z):
            out.append([round(x, 2), round(z, 2), round(r.uniform(0.7, 1.4), 2)])
    return out


def outside_battle(x, z):
    # Scenery only where the armies never go: beyond the field they fight on.
    return abs(x) > 66 or abs(z) > 50


def build(out_dir, name, shape, water=None, seed=0):
    heights, colours = [], []
    for j in range(ROWS):
        z = -SIZE_Z / 2 + SIZE_Z * j / (ROWS - 1)
        for i in range(COLS):
            x = -SIZE_X / 2 + SIZE_X * i / (COLS - 1)
            heights.append(shape(x, z) * pad_weight(x, z) * edge_weight(x, z))
    for j in range(ROWS):
        for i in range(COLS):
            h = heights[j * COLS + i]
            hx = heights[j * COLS + min(i + 1, COLS - 1)] - heights[j * COLS + max(i - 1, 0)]
            hz = heights[min(j + 1, ROWS - 1) * COLS + i] - heights[max(j - 1, 0) * COLS + i]
            slope = math.hypot(hx, hz) / (2 * SIZE_X / (COLS - 1))
            wet = water is not None and h < water + 0.15
            colours.append(colour(h, slope, wet))
    doc = {
        "cols": COLS,
        "rows": ROWS,
        "size": [SIZE_X, SIZE_Z],
        "heights": [round(h, 3) for h in heights],
        "colors": colours,
        "rocks": scatter(seed + 10, 14, outside_battle),
        "trees": scatter(seed + 20, 26, outside_battle),
    }
    if water is not None:
        doc["water"] = {"level": water, "color": [0.25, 0.45, 0.6, 0.7]}
    path = os.path.join(out_dir, name + ".json")
    with open(path, "w") as f:
        json.dump(doc, f, separators=(",", ":"))
        f.write("\n")


def river_shape(x, z):
    return bumps(x, z, 3, 0.3, 10.0) - river_bed(x, z)


def main():
    p = ManParser("gen_fields.py", "writes the battlefields' height maps",
                  __doc__,
                  "0  the fields are written\n1  a file could not be written\n2  a bad command line")
    p.add_argument("--out", required=True, metavar="DIR",
                   help="the folder to write Meadow, Hills, River and Ridge .json into\n"
                        "(the game's is content/Fields)")
    a = p.parse_args()
    if not os.path.isdir(a.out):
        p.error(f"--out: no folder {a.out}")
    try:
        build(a.out, "Meadow", meadow, seed=1)
        build(a.out, "Hills", hills, seed=2)
        build(a.out, "River", river_shape, water=-0.55, seed=3)
        build(a.out, "Ridge", ridge, seed=4)
    except OSError as e:
        sys.exit(f"gen_fields.py: {e}")


if __name__ == "__main__":
    main()
