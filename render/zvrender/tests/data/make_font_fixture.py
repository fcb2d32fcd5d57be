#!/usr/bin/env python3
"""Writes the font resources of the test resource module (fonts.rc): three
faces in the layouts of the resource module's types 517 (metrics block with
the font-selection command) and 519 (font description), one of them a
double-byte face with its vertical twin (519 id + 2000). Run it again after a
change; its output is committed."""
import struct, os

here = os.path.dirname(os.path.abspath(__file__))

def metrics(face, variable, first, last, max_scale, trans, command):
    head = bytearray(58)
    struct.pack_into('<HHHH', head, 0, 128, 240, 300, 300)
    head[26] = 0x31 if variable else 0x30
    head[32], head[33] = first, last
    body = bytearray(head)
    if variable:
        n = (last - first + 2) & 0xFF
        body += struct.pack('<%dH' % n, *[100 + i for i in range(n)])
    ext_at = len(body)
    body += bytes(32)  # the eight u32 of the extension, filled below
    body += b'VKX/Page\0' + face.encode() + b'\0'
    while len(body) % 2:
        body += b'\0'
    etm_at = len(body)
    etm = bytearray(52)
    struct.pack_into('<hhh', etm, 0, 52, 240, 0)
    struct.pack_into('<h', etm, 10, max_scale)
    body += etm
    drv_at = len(body)
    drv = bytearray(32)
    struct.pack_into('<hh', drv, 0, 32, 256)
    struct.pack_into('<h', drv, 12, trans)
    cmd_at = drv_at + 32
    struct.pack_into('<II', drv, 20, cmd_at, 0xFFFFFFFF)
    body += drv
    body += struct.pack('<BBHH', 0, 0, 0, len(command)) + command
    struct.pack_into('<8I', body, ext_at, 32, etm_at, 0, 0, 0, 0, drv_at, 0)
    return bytes(body)

def description(rid, face, variable, first, last, charset):
    # The face description in the layout of the driver interface's IFIMETRICS
    # (32-bit offsets from its start), then its strings.
    name = (face + '\0').encode('utf-16-le')
    unique = ('VKX/Page ' + face + '\0').encode('utf-16-le')
    head = 184
    fam = head
    uniq = fam + len(name)
    size = uniq + len(unique)
    size += (-size) % 4
    b = bytearray(size)
    struct.pack_into('<II4ii4i', b, 0, size, 0, fam, fam, fam, uniq, 0, 0, 0, 0, 0)
    struct.pack_into('<BBHIHH', b, 44, charset, 0x22 if variable else 0x31, 400,
                     0x00082838 if variable else 0x00483838, 0, 2)
    # fwdUnitsPerEm, LowestPPEm, WinAscender, WinDescender, then the others.
    fwd = [300, 8, 240, 60, 240, -60, 0, 240, -60, 0, 150, 300] + [0] * 14
    struct.pack_into('<26h', b, 56, *fwd)
    struct.pack_into('<BBBBHHHH', b, 108, first, last, 46, 32, 0, 0xFFFF, 46, 32)
    struct.pack_into('<6i', b, 120, 1, 0, 300, 300, 0, 1)
    b[160:164] = b'Unkn'
    b[fam:fam + len(name)] = name
    b[uniq:uniq + len(unique)] = unique
    return bytes(b)

faces = [
    (1, 'Fixture Mono', False, 32, 255, 4200, 1, b'\x1d16;0ssF\x1d0spF\x1d0tfF\x1d0stF\x1d0weF'),
    (2, 'Fixture Sans', True, 32, 126, 2000, 0, b'\x1d16;0ssF\x1d1spF\x1d4tfF\x1d0stF\x1d3weF'),
    (3, 'Fixture Mincho', False, 32, 255, 1500, 0, b'\x1d300;0ssF\x1d0spF\x1d12tfF\x1d0stF\x1d0weF'),
]
rc = ['# Font resources of the test resource module (written by make_font_fixture.py).']
for fid, face, variable, first, last, scale, trans, cmd in faces:
    name = 'font%d.517' % fid
    open(os.path.join(here, name), 'wb').write(metrics(face, variable, first, last, scale, trans, cmd))
    rc.append('FILE 517 %d %s' % (fid, name))
charsets = {1: 0, 2: 0, 3: 128}
for fid, face, variable, first, last, scale, trans, cmd in faces:
    for rid in (fid, fid + 2000) if charsets[fid] else (fid,):
        name = 'font%d.519' % rid
        open(os.path.join(here, name), 'wb').write(description(rid, face, variable, first, last, charsets[fid]))
        rc.append('FILE 519 %d %s' % (rid, name))
open(os.path.join(here, 'fonts.rc'), 'w').write('\n'.join(rc) + '\n')
