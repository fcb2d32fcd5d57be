#!/usr/bin/env python3
"""Decodes what the driver's device capabilities write, independently of the
driver's own writer: the layouts are written out here from the interface's
tables.  Prints one line per entry, fields separated by spaces, names last.

  devcaps_records.py 1000 FILE   form-base list: WORD count, 96-byte records
  devcaps_records.py 2000 FILE   papers: 140-byte records
  devcaps_records.py 2001 FILE   bins: 50-byte records
  devcaps_records.py 3 FILE      DC_PAPERSIZE: pairs of 32-bit values
"""
import struct
import sys


def name(raw):
    text = raw.decode('utf-16-le')
    return text.split('\0', 1)[0]


def main():
    kind, path = sys.argv[1], sys.argv[2]
    data = open(path, 'rb').read()
    if kind == '1000':
        (count,) = struct.unpack_from('<H', data, 0)
        print('count', count)
        for i in range(count):
            at = 2 + 96 * i
            pid, pkind, w, l, left, top, right, bottom = struct.unpack_from('<hhiiiiii', data, at)
            (flags,) = struct.unpack_from('<h', data, at + 92)
            print(pid, pkind, w, l, left, top, right, bottom, '0x%X' % flags, name(data[at + 28:at + 92]))
    elif kind == '2000':
        for at in range(0, len(data) - len(data) % 140, 140):
            (pid,) = struct.unpack_from('<H', data, at)
            w, l = struct.unpack_from('<ii', data, at + 132)
            print(pid, w, l, name(data[at + 2:at + 130]))
    elif kind == '2001':
        for at in range(0, len(data) - len(data) % 50, 50):
            (bid,) = struct.unpack_from('<H', data, at)
            print(bid, name(data[at + 2:at + 50]))
    elif kind == '3':
        for at in range(0, len(data) - len(data) % 8, 8):
            print(*struct.unpack_from('<ii', data, at))
    else:
        sys.exit('unknown kind ' + kind)


if __name__ == '__main__':
    main()
