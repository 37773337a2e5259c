#!/usr/bin/python3
"""Writes the wordmark outline: "Lumenook" set in Parisienne, as SVG path data.

The glyphs are placed with their advances and the font's pair kerning, drawn closer
by TRACKING font units per letter, then fitted to the width and height below (y grows downwards,
baseline at y = 0), so the word keeps the squat proportions of the header.
Usage: make-wordmark.py Parisienne-Regular.ttf [TRACKING, default 100] > wordmark.svgpath
"""
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen

WORD = "Lumenook"
LEFT, RIGHT, HEIGHT = -17, 2296, 804


def pair_kerning(font, left, right):
    if "GPOS" not in font:
        return 0
    for lookup in font["GPOS"].table.LookupList.Lookup:
        for sub in lookup.SubTable:
            if lookup.LookupType == 9:
                sub = sub.ExtSubTable
            if getattr(sub, "LookupType", lookup.LookupType) != 2 or left not in sub.Coverage.glyphs:
                continue
            if sub.Format == 1:
                pairs = sub.PairSet[sub.Coverage.glyphs.index(left)].PairValueRecord
                for record in pairs:
                    if record.SecondGlyph == right and record.Value1 is not None:
                        return getattr(record.Value1, "XAdvance", 0) or 0
            else:
                first = sub.ClassDef1.classDefs.get(left, 0)
                second = sub.ClassDef2.classDefs.get(right, 0)
                value = sub.Class1Record[first].Class2Record[second].Value1
                if value is not None:
                    return getattr(value, "XAdvance", 0) or 0
    return 0


def glyph_origins(font, names, tracking):
    x, origins = 0, []
    for i, name in enumerate(names):
        origins.append(x)
        x += font["hmtx"][name][0] - tracking
        if i + 1 < len(names):
            x += pair_kerning(font, name, names[i + 1])
    return origins


def draw_word(font, names, origins, pen):
    glyphs = font.getGlyphSet()
    for name, x in zip(names, origins):
        glyphs[name].draw(TransformPen(pen, (1, 0, 0, 1, x, 0)))


def main():
    font = TTFont(sys.argv[1])
    tracking = float(sys.argv[2]) if len(sys.argv) > 2 else 100
    cmap = font.getBestCmap()
    names = [cmap[ord(c)] for c in WORD]
    origins = glyph_origins(font, names, tracking)
    bounds = BoundsPen(font.getGlyphSet())
    draw_word(font, names, origins, bounds)
    x0, y0, x1, y1 = bounds.bounds
    sx = (RIGHT - LEFT) / (x1 - x0)
    sy = HEIGHT / (y1 - y0)
    # Font units grow upwards; the outline's grow downwards from the baseline at y = 0.
    to_box = (sx, 0, 0, -sy, LEFT - x0 * sx, 0)
    svg = SVGPathPen(None, ntos=lambda v: ("%.1f" % v).rstrip("0").rstrip("."))
    draw_word(font, names, origins, TransformPen(svg, to_box))
    sys.stderr.write("horizontal %.3f, vertical %.3f, y %.0f to %.0f\n" % (sx, sy, -y1 * sy, -y0 * sy))
    print(svg.getCommands())


main()
