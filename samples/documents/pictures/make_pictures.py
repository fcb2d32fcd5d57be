#!/usr/bin/env python3
"""Makes the pictures of the sample documents by formula: BMP files of 1, 4,
8 and 24 bits written here, PNG and JPEG files made from them by ImageMagick
(`convert`). Run in this folder; the files are kept in the tree so that the
documents print without it."""
import math
import struct
import subprocess


def bmp(name, w, h, depth, pixel, table=None, top_down=False):
    """pixel(x, y) gives an index (depth <= 8) or (r, g, b)."""
    stride = ((w * depth + 31) // 32) * 4
    rows = []
    for y in range(h):
        row = bytearray(stride)
        for x in range(w):
            v = pixel(x, y)
            if depth == 24:
                r, g, b = v
                row[x * 3:x * 3 + 3] = bytes((b, g, r))
            elif depth == 8:
                row[x] = v
            elif depth == 4:
                row[x // 2] |= v << (0 if x % 2 else 4)
            else:
                row[x // 8] |= v << (7 - x % 8)
        rows.append(bytes(row))
    if not top_down:
        rows.reverse()
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in (table or []))
    off = 14 + 40 + len(colours)
    data = b"".join(rows)
    head = b"BM" + struct.pack("<IHHI", off + len(data), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, w, -h if top_down else h, 1, depth, 0, len(data), 2835, 2835,
                       len(table or []), 0)
    with open(name, "wb") as f:
        f.write(head + info + colours + data)


def photo(x, y, w, h):
    """A landscape: sky, sun, hills and a field."""
    sky = (90 + y * 2, 140 + y, 235)
    if (x - 0.75 * w) ** 2 + (y - 0.25 * h) ** 2 < (0.12 * h) ** 2:
        return (250, 220, 60)
    hill = 0.55 * h + 0.12 * h * math.sin(x * 6.0 / w)
    if y > hill:
        return (40 + (x * 3) % 40, 120 + int(40 * math.sin(y * 0.7)), 40)
    return tuple(min(255, c) for c in sky)


W, H = 64, 48
bmp("photo24.bmp", W, H, 24, lambda x, y: photo(x, y, W, H))
# Sepia levels of the same landscape, 8 bits, rows top-down.
sepia = [(min(255, int(i * 1.07)), int(i * 0.86), int(i * 0.67)) for i in range(256)]
bmp("photo8.bmp", W, H, 8,
    lambda x, y: (lambda c: (c[0] * 30 + c[1] * 59 + c[2] * 11) // 100)(photo(x, y, W, H)), sepia, top_down=True)
# A bar chart of 16 colours, 4 bits, bottom-up.
chart = [(255, 255, 255), (0, 0, 0)] + [(40 + 14 * i, 200 - 12 * i, 60 + 13 * i) for i in range(14)]
bmp("chart4.bmp", 48, 32, 4,
    lambda x, y: 1 if y == 31 or x == 0 else (2 + x // 4 if 31 - y < 4 + (x // 4) * 2 and x % 4 else 0), chart)
# A round stamp, 1 bit: black ring and star on white; also a mask.
def stamp(x, y):
    dx, dy = x - 31.5, y - 31.5
    r = math.hypot(dx, dy)
    a = math.atan2(dy, dx)
    star = r < 14 + 8 * math.cos(5 * a)
    return 0 if (26 < r < 31) or star else 1
bmp("stamp1.bmp", 64, 64, 1, stamp, [(0, 0, 0), (255, 255, 255)])
# The stamp's mask: white inside the outer circle.
bmp("stampmask1.bmp", 64, 64, 1, lambda x, y: 1 if math.hypot(x - 31.5, y - 31.5) < 31 else 0,
    [(0, 0, 0), (255, 255, 255)])

def convert(*args):
    subprocess.run(["convert", *args], check=True)

convert("photo24.bmp", "-strip", "PNG24:photo.png")
convert("chart4.bmp", "-strip", "-define", "png:bit-depth=4", "-define", "png:color-type=3", "PNG8:chart.png")
convert("photo24.bmp", "-strip", "-colorspace", "Gray", "-define", "png:color-type=0", "-depth", "8", "grey.png")
convert("photo24.bmp", "-strip", "(", "+clone", "-fx", "i/w", ")", "-alpha", "off", "-compose", "CopyOpacity",
        "-composite", "PNG32:fade.png")
convert("photo24.bmp", "-strip", "-quality", "90", "-sampling-factor", "1x1", "photo.jpg")
convert("photo24.bmp", "-strip", "-colorspace", "Gray", "-quality", "90", "grey.jpg")
