#!/usr/bin/env python3
"""Writes the sample printer's stored DEVMODE and its "ZVDeviceProperty"
printer data, from the field offsets the graphics module reads, until the
print-settings library makes the real ones. Run it again after a change; its
output is committed.

ZV-P4500.devmode: 7,000 bytes, A4 portrait at 600 dpi in colour, records mode
(private word +6 = 1), printable 4760 x 6816 (1/600 inch), device margins 100.
ZVDeviceProperty.bin: 953 bytes, the printer's equipment and device settings
(see below)."""
import struct, os

here = os.path.dirname(os.path.abspath(__file__))

dm = bytearray(7000)
name = 'ZV-P4500'.encode('utf-16-le')
dm[0:len(name)] = name
# dmSpecVersion, dmDriverVersion, dmSize, dmDriverExtra, dmFields
struct.pack_into('<HHHHI', dm, 64, 0x401, 0x500, 220, 6780, 0x0000FF13)
# dmOrientation, dmPaperSize, dmPaperLength, dmPaperWidth, dmScale, dmCopies,
# dmDefaultSource, dmPrintQuality, dmColor, dmDuplex, dmYResolution, dmTTOption, dmCollate
struct.pack_into('<hhhhhhhhhhhhh', dm, 76, 1, 9, 2970, 2100, 100, 1, 258, 600, 2, 1, 600, 0, 0)
P = 220
def pw(off, v): struct.pack_into('<H', dm, P + off, v)
pw(0, 6780)
pw(6, 1)         # records
pw(12, 600)      # resolution
pw(80, 4760)     # printable width, 1/600 inch
pw(82, 6816)     # printable height
pw(84, 2100)     # paper width, 0.1 mm
pw(88, 2970)     # paper length
pw(2232, 1)
B = 4876         # the device block
struct.pack_into('<H', dm, B + 0, 256)
dm[B + 6:B + 14] = b'ZV-P4500'
struct.pack_into('<H', dm, B + 38, 600)
struct.pack_into('<HH', dm, B + 42, 100, 100)
struct.pack_into('<H', dm, B + 50, 999)
dm[B + 56] = 0x08
open(os.path.join(here, 'ZV-P4500.devmode'), 'wb').write(dm)

# The printer's device properties, field by field as the device-property
# record lays them out; every other byte is 0.  The printer has 512 MB (221
# item 3: 512 units of 1024 KB), the duplex unit (534) and the second paper
# unit (541) installed, spooler forms in the paper list (519 on), thick paper
# in tray 2 and recycled paper in tray 3 (233 item 2, 234 item 4), panel
# values 1 and 2 (252, 253), the energy saver on and a stapler (567, 569).
prop = bytearray(953)
struct.pack_into('<I', prop, 31, 512 * 1024)       # capacity: "af" x "an" of 221
struct.pack_into('<H', prop, 123, 5)               # visible sources counted
struct.pack_into('<H', prop, 807, 0x1 | 0x800)     # flags P: 534, 541
struct.pack_into('<h', prop, 851, 1)               # 252
struct.pack_into('<h', prop, 865, 2)               # 253
struct.pack_into('<H', prop, 875, 0x20 | 0x2)      # flags Q: 567, 569
struct.pack_into('<I', prop, 885, (2 - 1) << 4 | (4 - 1) << 8)  # 232-237: item - 1 by tray
struct.pack_into('<I', prop, 889, 0x8)             # flags R: 519
# Paper sources of 201 in model order: item, "bl", "bm", "bn", as the printer
# query leaves them: a tray that reports its paper gets the text id of the
# paper ("j" of the paper item: A4 1209, Legal 1205) as "bl", the feed text id
# (60086 for feed value 0, 60087 for feed value 1) as "bm" and the text id of
# the loaded media as "bn" (the sample's media items name theirs by "j":
# plain 1401, thick 1402).  Tray 1 (258) holds A4 plain paper, tray 2 (259)
# Legal thick paper; the other sources report nothing and keep the model's
# own "bl" 0, "bm" 0 and "bn".
for i, entry in enumerate([(263, 0, 0, 1), (257, 0, 0, 2), (258, 1209, 60086, 1401),
                           (259, 1205, 60087, 1402), (260, 0, 0, 5)]):
    struct.pack_into('<4H', prop, 901 + 8 * i, *entry)
open(os.path.join(here, 'ZVDeviceProperty.bin'), 'wb').write(prop)
