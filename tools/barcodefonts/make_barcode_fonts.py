#!/usr/bin/python3
"""Writes the package's barcode TrueType fonts from the design table that
barcode_font_table prints (JSON): one font a family, its glyphs at the glyph
indices the renderer expects. Bar glyphs and typed glyphs are rectangles made
from their patterns (one cell a unit of a module); human-readable glyphs are a
small dot-matrix face. Usage: make_barcode_fonts.py TABLE.json OUTDIR"""
import json
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 2048
ASCENT = 1638
DESCENT = EM - ASCENT

# 5 x 7 dot-matrix shapes of the human-readable characters (rows top down).
DOTS = {
    '0': ['01110', '10001', '10011', '10101', '11001', '10001', '01110'],
    '1': ['00100', '01100', '00100', '00100', '00100', '00100', '01110'],
    '2': ['01110', '10001', '00001', '00010', '00100', '01000', '11111'],
    '3': ['11110', '00001', '00001', '01110', '00001', '00001', '11110'],
    '4': ['00010', '00110', '01010', '10010', '11111', '00010', '00010'],
    '5': ['11111', '10000', '11110', '00001', '00001', '10001', '01110'],
    '6': ['00110', '01000', '10000', '11110', '10001', '10001', '01110'],
    '7': ['11111', '00001', '00010', '00100', '01000', '01000', '01000'],
    '8': ['01110', '10001', '10001', '01110', '10001', '10001', '01110'],
    '9': ['01110', '10001', '10001', '01111', '00001', '00010', '01100'],
    'A': ['01110', '10001', '10001', '11111', '10001', '10001', '10001'],
    'B': ['11110', '10001', '10001', '11110', '10001', '10001', '11110'],
    'C': ['01110', '10001', '10000', '10000', '10000', '10001', '01110'],
    'D': ['11110', '10001', '10001', '10001', '10001', '10001', '11110'],
    'E': ['11111', '10000', '10000', '11110', '10000', '10000', '11111'],
    'F': ['11111', '10000', '10000', '11110', '10000', '10000', '10000'],
    'G': ['01110', '10001', '10000', '10111', '10001', '10001', '01111'],
    'H': ['10001', '10001', '10001', '11111', '10001', '10001', '10001'],
    'I': ['01110', '00100', '00100', '00100', '00100', '00100', '01110'],
    'J': ['00111', '00010', '00010', '00010', '00010', '10010', '01100'],
    'K': ['10001', '10010', '10100', '11000', '10100', '10010', '10001'],
    'L': ['10000', '10000', '10000', '10000', '10000', '10000', '11111'],
    'M': ['10001', '11011', '10101', '10101', '10001', '10001', '10001'],
    'N': ['10001', '11001', '10101', '10011', '10001', '10001', '10001'],
    'O': ['01110', '10001', '10001', '10001', '10001', '10001', '01110'],
    'P': ['11110', '10001', '10001', '11110', '10000', '10000', '10000'],
    'Q': ['01110', '10001', '10001', '10001', '10101', '10010', '01101'],
    'R': ['11110', '10001', '10001', '11110', '10100', '10010', '10001'],
    'S': ['01111', '10000', '10000', '01110', '00001', '00001', '11110'],
    'T': ['11111', '00100', '00100', '00100', '00100', '00100', '00100'],
    'U': ['10001', '10001', '10001', '10001', '10001', '10001', '01110'],
    'V': ['10001', '10001', '10001', '10001', '10001', '01010', '00100'],
    'W': ['10001', '10001', '10001', '10101', '10101', '10101', '01010'],
    'X': ['10001', '10001', '01010', '00100', '01010', '10001', '10001'],
    'Y': ['10001', '10001', '01010', '00100', '00100', '00100', '00100'],
    'Z': ['11111', '00001', '00010', '00100', '01000', '10000', '11111'],
    '-': ['00000', '00000', '00000', '11111', '00000', '00000', '00000'],
    '.': ['00000', '00000', '00000', '00000', '00000', '01100', '01100'],
    '$': ['00100', '01111', '10100', '01110', '00101', '11110', '00100'],
    '%': ['11001', '11010', '00010', '00100', '01000', '01011', '10011'],
    '+': ['00000', '00100', '00100', '11111', '00100', '00100', '00000'],
    '/': ['00001', '00010', '00010', '00100', '01000', '01000', '10000'],
    ':': ['00000', '01100', '01100', '00000', '01100', '01100', '00000'],
    '(': ['00010', '00100', '01000', '01000', '01000', '00100', '00010'],
    ')': ['01000', '00100', '00010', '00010', '00010', '00100', '01000'],
}


def rect(pen, x0, y0, x1, y1):
    x0, y0, x1, y1 = round(x0), round(y0), round(x1), round(y1)
    if x1 <= x0 or y1 <= y0:
        return
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def bars(pen, pattern, unit, top, height, postal):
    """Rectangles of the pattern's runs of bar cells."""
    i = 0
    while i < len(pattern):
        c = pattern[i]
        if c == '0':
            i += 1
            continue
        j = i
        while j < len(pattern) and pattern[j] == c:
            j += 1
        y0, y1 = top - height, top
        if postal:
            third = height / 3
            if c == '2':
                y0 = top - 2 * third
            elif c == '3':
                y1 = top - third
            elif c == '4':
                y0, y1 = top - 2 * third, top - third
        rect(pen, i * unit, y0, j * unit, y1)
        i = j


def build(family, outdir):
    width = family['width'] * EM / 1024.0
    mpw = family['modulesPerWidth']
    module = width * mpw[1] / mpw[0]
    unit = module / family['unitsPerModule']
    bh = family['barHeight']
    height = EM * bh[0] / bh[1]
    postal = family['postal']
    glyphs = {}  # index -> (advance, draw function)

    for g in family['bars']:
        adv = width * g['num'] / g['den']
        glyphs[g['glyph']] = (adv, lambda pen, p=g['pattern']: bars(pen, p, unit, ASCENT, height, postal))
    for g in family['typed']:
        adv = g['advance'] * EM / 1024.0
        glyphs[g['glyph']] = (adv, lambda pen, p=g['pattern']: bars(pen, p, unit, ASCENT, height, postal))
    gap = EM - height
    for g in family['hri']:
        cell = width * g['num'] / g['den']
        ink = cell * (1 - 2 * g['centring'] / 1000.0)
        tall = min(0.7 * gap, 1.6 * ink, 0.15 * EM)
        shape = DOTS.get(g['shown'].upper())

        def draw(pen, shape=shape, left=cell * g['centring'] / 1000.0, ink=ink, tall=tall):
            if not shape:
                return
            dx, dy = ink / 5, tall / 7
            for r, row in enumerate(shape):
                for c, bit in enumerate(row):
                    if bit == '1':
                        rect(pen, left + c * dx, -(r + 1) * dy, left + (c + 1) * dx, -r * dy)

        glyphs[g['glyph']] = (cell, draw)

    count = max(max(glyphs), max(g for _, g in family['cmap'])) + 1
    order = ['.notdef'] + ['g%03d' % i for i in range(1, count)]
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(order)
    cmap = {}
    for code, glyph in family['cmap']:
        try:
            ch = bytes([code]).decode('cp1252')
        except UnicodeDecodeError:
            continue
        cmap.setdefault(ord(ch), order[glyph])
    fb.setupCharacterMap(cmap)
    outlines, metrics = {}, {}
    for i, name in enumerate(order):
        pen = TTGlyphPen(None)
        adv, draw = glyphs.get(i, (width, None))
        if draw:
            draw(pen)
        outlines[name] = pen.glyph()
        metrics[name] = (max(0, round(adv)), 0)
    fb.setupGlyf(outlines)
    for name in order:
        g = fb.font['glyf'][name]
        g.recalcBounds(fb.font['glyf'])
        metrics[name] = (metrics[name][0], getattr(g, 'xMin', 0) if g.numberOfContours else 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    ps = family['name'].replace(' ', '')
    fb.setupNameTable({'familyName': family['name'], 'styleName': 'Regular',
                       'uniqueFontIdentifier': ps + ' generated', 'fullName': family['name'],
                       'psName': ps, 'version': 'Version 1.0'})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0, usWinAscent=ASCENT,
                usWinDescent=DESCENT, achVendID='ZAVR', usWeightClass=400)
    fb.setupPost()
    fb.save(os.path.join(outdir, ps + '.ttf'))


def main():
    table, outdir = sys.argv[1], sys.argv[2]
    with open(table) as f:
        families = json.load(f)['families']
    os.makedirs(outdir, exist_ok=True)
    for family in families:
        build(family, outdir)


if __name__ == '__main__':
    main()
