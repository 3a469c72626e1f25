#!/usr/bin/env python3
"""Draws Fonel's icon (a handset with an eighth note) as PNG files, one per
size, with nothing but the standard library. Usage: make_icons.py OUTDIR SIZE..."""
import os
import struct
import sys
import zlib

SS = 4  # samples per pixel edge, for smooth edges


def inside(x, y):
    """Colour (r, g, b, a) of the icon at (x, y) in a 0..1 square, or None."""
    def rrect(x0, y0, x1, y1, r):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    def ellipse(cx, cy, rx, ry):
        return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1

    note = (
        ellipse(0.43, 0.66, 0.10, 0.075)
        or (0.505 <= x <= 0.545 and 0.30 <= y <= 0.66)
        or (0.525 <= x <= 0.70 and 0.30 <= y <= 0.40 and y <= 0.30 + (x - 0.525) * 0.55 + 0.05)
    )
    if note:
        return (255, 255, 255, 255)
    if rrect(0.30, 0.10, 0.70, 0.22, 0.03):   # display of the handset
        return (200, 235, 255, 255)
    if rrect(0.20, 0.04, 0.80, 0.96, 0.12):   # handset body
        return (38, 96, 170, 255)
    return None


def render(size):
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    c = inside((px + (sx + 0.5) / SS) / size, (py + (sy + 0.5) / SS) / size)
                    if c:
                        for i in range(3):
                            acc[i] += c[i] * c[3]
                        acc[3] += c[3]
            n = SS * SS
            a = acc[3] / n
            rgb = [int(acc[i] / acc[3]) if acc[3] else 0 for i in range(3)]
            row += bytes(rgb + [int(round(a))])
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for s in sys.argv[2:]:
        with open(os.path.join(out, f"fonel-{s}.png"), "wb") as f:
            f.write(render(int(s)))


if __name__ == "__main__":
    main()
