#!/usr/bin/python3
# Reads character advances from font files independently of FreeType:
# TrueType and OpenType files through fontTools (the cmap, then hmtx), Type 1
# files through the AFM file beside them. Arguments: id:charset:first:file ...
# Prints per argument: id unitsPerEm advance(first) ... advance(255).
# Code page 1252 for character set 0, the font's own encoding for 2; a code
# without a glyph takes the advance of .notdef.
import sys


def afm(path):
    widths, notdef = {}, 0
    with open(path[:-2] + "afm", encoding="latin-1") as f:
        for line in f:
            if not line.startswith("C "):
                continue
            fields = dict(p.strip().split(" ", 1) for p in line.split(";") if p.strip())
            code, wx, name = int(fields["C"]), int(fields["WX"]), fields.get("N", "")
            if name == ".notdef":
                notdef = wx
            if code >= 0:
                widths[code] = wx
    return 1000, lambda c: widths.get(c, notdef)


def sfnt(path, charset):
    from fontTools.ttLib import TTFont
    font = TTFont(path)
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    notdef = hmtx[font.getGlyphOrder()[0]][0]

    def advance(c):
        if charset == 2:
            name = cmap.get(c) or cmap.get(0xF000 + c)
        else:
            try:
                name = cmap.get(ord(bytes([c]).decode("cp1252")))
            except UnicodeDecodeError:
                name = None
        return hmtx[name][0] if name else notdef
    return font["head"].unitsPerEm, advance


for arg in sys.argv[1:]:
    ident, charset, first, path = arg.split(":", 3)
    charset, first = int(charset), int(first)
    upem, advance = afm(path) if path.endswith(".t1") else sfnt(path, charset)
    print(ident, upem, " ".join(str(advance(c)) for c in range(first, 256)))
