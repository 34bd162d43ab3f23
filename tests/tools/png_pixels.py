#!/usr/bin/env python3
# Prints "R G B" of each pixel "COLUMN,ROW" given after the PNG file (8-bit RGB or RGBA,
# not interlaced), one line each. Standard library only.
import struct, sys, zlib

data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
pos, idat = 8, b""
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        assert depth == 8 and colour in (2, 6) and interlace == 0, "unsupported PNG"
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
bpp = 4 if colour == 6 else 3
raw = zlib.decompress(idat)
stride = width * bpp
wanted = [tuple(int(v) for v in arg.split(",")) for arg in sys.argv[2:]]
last_row = max((y for _, y in wanted), default=-1)
rows, prev = [], bytearray(stride)
for y in range(min(height, last_row + 1)):
    f = raw[y * (stride + 1)]
    line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    if f == 0:
        rows.append(line)
        prev = line
        continue
    if f == 2:
        line = bytearray((u + v) & 255 for u, v in zip(line, prev))
        rows.append(line)
        prev = line
        continue
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
for x, y in wanted:
    px = rows[y][x * bpp:x * bpp + bpp]
    if bpp == 4 and px[3] < 255:  # over white
        px = [round(v * px[3] / 255 + 255 * (1 - px[3] / 255)) for v in px[:3]]
    print(px[0], px[1], px[2])
