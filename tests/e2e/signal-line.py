#!/usr/bin/env python3
"""Where a vertical line in the signal colour (#ff4f00) stands in one part of a screenshot: prints the
x of its centre, in the picture's coordinates (the mean of the columns holding it, weighted by how
many of their pixels have the colour), or nothing when there is no such line.
Usage: signal-line.py PNG X Y W H
"""
import subprocess
import sys

png, x0, y0, w, h = sys.argv[1], *map(int, sys.argv[2:6])
rgb = subprocess.run(['convert', png, '-crop', f'{w}x{h}+{x0}+{y0}', '+repage', '-depth', '8', 'rgb:-'],
                     check=True, capture_output=True).stdout
if len(rgb) != w * h * 3:
    sys.exit(f"the picture has no {w}x{h} area at {x0},{y0}")


def is_signal(i):
    r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
    return r > 200 and 40 < g < 130 and b < 60


counts = [sum(1 for y in range(h) if is_signal((y * w + x) * 3)) for x in range(w)]
# A line crosses most of a row's height; a few stray pixels are text or an edge.
tallest = max(counts)
if tallest < 10:
    sys.exit(0)
columns = [(x, c) for x, c in enumerate(counts) if c >= tallest / 2]
print(f"{x0 + sum(x * c for x, c in columns) / sum(c for _, c in columns):.1f}")
