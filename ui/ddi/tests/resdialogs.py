#!/usr/bin/env python3
"""Writes the RT_DIALOG resources of a compiled .res file, one file per
dialog named dialog_<id>.bin, into a folder: python3 resdialogs.py IN.res DIR"""
import os
import struct
import sys


def name_or_id(data, pos):
    if struct.unpack_from('<H', data, pos)[0] == 0xFFFF:
        return struct.unpack_from('<H', data, pos + 2)[0], pos + 4
    end = pos
    while struct.unpack_from('<H', data, end)[0] != 0:
        end += 2
    return data[pos:end].decode('utf-16-le'), end + 2


def main():
    data = open(sys.argv[1], 'rb').read()
    os.makedirs(sys.argv[2], exist_ok=True)
    pos = 0
    while pos + 8 <= len(data):
        size, header = struct.unpack_from('<II', data, pos)
        kind, p = name_or_id(data, pos + 8)
        name, p = name_or_id(data, p)
        body = pos + header
        if kind == 5 and isinstance(name, int):
            with open(os.path.join(sys.argv[2], 'dialog_%d.bin' % name), 'wb') as out:
                out.write(data[body:body + size])
        pos = (body + size + 3) & ~3


main()
