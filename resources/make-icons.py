#!/usr/bin/python3
"""Draws the program's icon from its own mark: the "L" of the wordmark outline, in ink on paper,
with the signal-orange dot of a take being recorded.

Writes the scalable icon and, with ImageMagick's convert, PNGs at the hicolor theme's usual sizes,
in the theme's own layout (SIZE/apps/NAME.png):
  /usr/bin/python3 resources/make-icons.py resources/wordmark.svgpath resources/icons
"""
import os
import re
import subprocess
import sys

SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
NAME = "lumenook-artist"
PAPER, INK, SIGNAL = "#f7f7f4", "#111111", "#ff4f00"
BOX = 512


def first_letter(outline):
    """The subpaths of the first glyph: those that start left of where the second glyph begins."""
    subpaths = re.findall(r"M[^M]*", outline)
    starts = [float(re.match(r"M(-?[\d.]+)", s).group(1)) for s in subpaths]
    second_glyph = next(x for x in starts[1:] if x > 400)
    return "".join(s for s, x in zip(subpaths, starts) if x < second_glyph)


def bounds(path):
    numbers = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", path)]
    xs, ys = numbers[0::2], numbers[1::2]
    return min(xs), min(ys), max(xs), max(ys)


def icon_svg(letter):
    x0, y0, x1, y1 = bounds(letter)
    # The letter fills about three quarters of the tile, nudged left to leave room for the dot.
    scale = 0.74 * BOX / max(x1 - x0, y1 - y0)
    dx = 0.44 * BOX - scale * (x0 + x1) / 2
    dy = 0.5 * BOX - scale * (y0 + y1) / 2
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{BOX}" height="{BOX}" viewBox="0 0 {BOX} {BOX}">
  <rect x="16" y="16" width="{BOX - 32}" height="{BOX - 32}" rx="96" fill="{PAPER}" stroke="#d9d9d2" stroke-width="8"/>
  <path fill="{INK}" transform="translate({dx:.1f} {dy:.1f}) scale({scale:.5f})" d="{letter}"/>
  <circle cx="{0.78 * BOX:.0f}" cy="{0.74 * BOX:.0f}" r="{0.075 * BOX:.0f}" fill="{SIGNAL}"/>
</svg>
"""


def main():
    outline, out = open(sys.argv[1]).read().strip(), sys.argv[2]
    scalable = os.path.join(out, "scalable", "apps", NAME + ".svg")
    os.makedirs(os.path.dirname(scalable), exist_ok=True)
    with open(scalable, "w") as f:
        f.write(icon_svg(first_letter(outline)))
    for size in SIZES:
        png = os.path.join(out, f"{size}x{size}", "apps", NAME + ".png")
        os.makedirs(os.path.dirname(png), exist_ok=True)
        # Drawn large and scaled down, for smooth edges at the small sizes.
        subprocess.run(["/usr/bin/convert", "-background", "none", "-density", "384", scalable,
                        "-resize", f"{size}x{size}", "-strip", "PNG32:" + png], check=True)


main()
