#!/usr/bin/env python3
"""Decodes what the form product's printer-spec export writes, independently
of the driver's writer: the layouts are written out here from the export's
tables.  The file holds the 20-byte sizes record, then what request 1 wrote:
the paper entries (24 bytes each; the name pointer at 16 left out as zeros)
and their names (each in a buffer of the longest name + 1 bytes), the same
for the output papers, the resolution words, the colour words (2 or 1), the
33-byte install name and the form-kind words.  Prints one line per item.
"""
import struct
import sys


def text(raw):
    return raw.split(b'\0', 1)[0].decode('latin-1')


def main():
    data = open(sys.argv[1], 'rb').read()
    (two, papers, paper_name, outputs, output_name, three, resolutions, colour, install,
     kinds) = struct.unpack_from('<10H', data, 0)
    print('sizes', two, papers, paper_name, outputs, output_name, three, resolutions, colour, install, kinds)
    at = 20
    for label, count, width in (('paper', papers, paper_name), ('output', outputs, output_name)):
        entries = []
        for i in range(count):
            w, l, pw, pl, ident = struct.unpack_from('<5H', data, at)
            entries.append([w, l, pw, pl, ident])
            at += 24
        for e in entries:
            e.append(text(data[at:at + width]))
            at += width
            print(label, *e)
    res = struct.unpack_from('<%dH' % resolutions, data, at)
    at += 2 * resolutions
    print('resolutions', *res)
    n = 2 if colour == 2 else 1
    print('colours', *struct.unpack_from('<%dH' % n, data, at))
    at += 2 * n
    print('install', text(data[at:at + 33]))
    at += 33
    print('kinds', *struct.unpack_from('<%dH' % kinds, data, at))


if __name__ == '__main__':
    main()
