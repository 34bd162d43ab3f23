#!/usr/bin/env python3
# Prints "R G B" of each pixel "COLUMN,ROW" given after the PNG file (8-bit RGB or RGBA,
# not interlaced), one line each. Standard library only; decode() serves other scripts.
import struct, sys, zlib

def decode(data, last_row=None):
    """(width, height, bytes per pixel, rows) of an 8-bit RGB or RGBA PNG, not interlaced; rows
    are bytearrays, only up to `last_row` when it is given."""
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
    rows, prev = [], bytearray(stride)
    for y in range(height if last_row is None else min(height, last_row + 1)):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if f == 2:
            line = bytearray((u + v) & 255 for u, v in zip(line, prev))
        elif f in (1, 3, 4):
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                if f == 1: line[i] = (line[i] + a) & 255
                elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
                else:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, bpp, rows


if __name__ == "__main__":
    wanted = [tuple(int(v) for v in arg.split(",")) for arg in sys.argv[2:]]
    _, _, bpp, rows = decode(open(sys.argv[1], "rb").read(),
                             max((y for _, y in wanted), default=-1))
    for x, y in wanted:
        px = rows[y][x * bpp:x * bpp + bpp]
        if bpp == 4 and px[3] < 255:  # over white
            px = [round(v * px[3] / 255 + 255 * (1 - px[3] / 255)) for v in px[:3]]
        print(px[0], px[1], px[2])
