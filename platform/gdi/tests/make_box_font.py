#!/usr/bin/python3
"""Writes the box test font "ZV Box Test": every printable code is a filled
box of a known size, so glyph images and extents can be checked by hand.
EM 2048 (64 units a pixel at an em of 32 pixels):
  ASCII 0x21-0x7E, half-width katakana U+FF61-FF9F: box x 64..448, y 0..640,
    advance 512 (at 32 px: 6 x 10 pixels, origin (1, 10), advance 8);
  the space: no contour, advance 512;
  full-width forms U+FF01-FF5E, U+3000-30FF and U+4E9C: box x 64..960,
    y -128..832, advance 1024 (14 x 15 pixels, origin (1, 13), advance 16);
    U+3000 (the ideographic space) has no contour.
Usage: make_box_font.py OUT.ttf"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM, ASCENT, DESCENT = 2048, 1638, 410


def box(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def main():
    narrow = [0x20] + list(range(0x21, 0x7F)) + list(range(0xFF61, 0xFFA0))
    wide = list(range(0xFF01, 0xFF5F)) + list(range(0x3000, 0x3100)) + [0x4E9C]
    order = ['.notdef']
    cmap, outlines, metrics = {}, {}, {}
    pen = TTGlyphPen(None)
    outlines['.notdef'] = pen.glyph()
    metrics['.notdef'] = (512, 0)
    for code in narrow + wide:
        name = 'u%04X' % code
        order.append(name)
        cmap[code] = name
        pen = TTGlyphPen(None)
        if code in (0x20, 0x3000):
            pass
        elif code in wide:
            box(pen, 64, -128, 960, 832)
        else:
            box(pen, 64, 0, 448, 640)
        outlines[name] = pen.glyph()
        metrics[name] = (1024 if code in wide else 512, 64)
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    fb.setupNameTable({'familyName': 'ZV Box Test', 'styleName': 'Regular', 'uniqueFontIdentifier': 'ZVBoxTest',
                       'fullName': 'ZV Box Test', 'psName': 'ZVBoxTest', 'version': 'Version 1.0'})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0, usWinAscent=ASCENT,
                usWinDescent=DESCENT, achVendID='ZAVR', usWeightClass=400)
    fb.setupPost()
    fb.save(sys.argv[1])


if __name__ == '__main__':
    main()
