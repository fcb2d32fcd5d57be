#!/usr/bin/python3
"""Writes the fixture TrueType font of the sample document: DejaVu Sans Mono
(fonts-dejavu-core), cut to the Latin-1 range and the euro sign, renamed to
the family of one of the sample model's printer-resident faces, so that a
document line in it is replaced by the printer's font. Usage:
make_fixture_font.py [FAMILY [OUTPUT]]. Run it again after a change; its
output is committed."""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

SOURCE = '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf'
family = sys.argv[1] if len(sys.argv) > 1 else 'ZAVRO Sans serif'
here = os.path.dirname(os.path.abspath(__file__))
out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, family.replace(' ', '') + '-fixture.ttf')

font = TTFont(SOURCE)
options = subset.Options()
options.name_IDs = ['*']
options.name_languages = ['*']
options.notdef_outline = True
sub = subset.Subsetter(options)
sub.populate(unicodes=list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) + [0x20AC])
sub.subset(font)
# The names: family, subfamily, full name, PostScript name (a renamed font
# keeps nothing of the original's names).
ps = family.replace(' ', '') + '-Fixture'
for rec in font['name'].names:
    if rec.nameID in (1, 16):
        rec.string = family
    elif rec.nameID in (2, 17):
        rec.string = 'Book'
    elif rec.nameID == 4:
        rec.string = family + ' Book'
    elif rec.nameID == 6:
        rec.string = ps
    elif rec.nameID == 3:
        rec.string = ps + ' fixture'
font.save(out)
