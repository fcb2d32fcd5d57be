#!/usr/bin/env python3
"""Prints the tree of a settings store file ("ZVAUDL01.AUD").

Written from the file layout alone, as an independent reader for the tests:
key records (u32 depth, u32 name bytes, u32 value count, u32 value-area bytes,
UTF-16LE name) in pre-order, each followed by its value records (u32 marker
0xFFFF, u32 type, u32 name bytes, u32 data bytes, UTF-16LE name, data).

One line per key: two spaces per depth, the key name and a backslash; one line
per value below it: "name = type:hexdata". Exits with 1 on a malformed file.
"""
import struct
import sys


def dump(data):
    out = []
    pos = 0
    prev = None
    while pos < len(data):
        if len(data) - pos < 16:
            raise ValueError("short key header at %d" % pos)
        depth, nbytes, count, area = struct.unpack_from("<4I", data, pos)
        if (prev is None and depth != 0) or (prev is not None and depth > prev + 1):
            raise ValueError("bad depth %d at %d" % (depth, pos))
        name = data[pos + 16:pos + 16 + nbytes].decode("utf-16-le")
        out.append("  " * depth + name + "\\")
        vpos = pos + 16 + nbytes
        vend = vpos + area
        if vend > len(data):
            raise ValueError("value area beyond the file at %d" % pos)
        for _ in range(count):
            marker, vtype, vn, vd = struct.unpack_from("<4I", data, vpos)
            if marker != 0xFFFF:
                raise ValueError("missing marker at %d" % vpos)
            vname = data[vpos + 16:vpos + 16 + vn].decode("utf-16-le")
            vdata = data[vpos + 16 + vn:vpos + 16 + vn + vd]
            out.append("  " * (depth + 1) + "%s = %d:%s" % (vname, vtype, vdata.hex()))
            vpos += 16 + vn + vd
        if vpos > vend:
            raise ValueError("values beyond the value area at %d" % pos)
        prev = depth
        pos = vend
    return "\n".join(out) + ("\n" if out else "")


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        blob = f.read()
    try:
        sys.stdout.write(dump(blob))
    except (ValueError, struct.error, UnicodeDecodeError) as e:
        sys.stderr.write("malformed store: %s\n" % e)
        sys.exit(1)
