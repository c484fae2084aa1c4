#!/usr/bin/env python3
"""Draws the window icon and writes it as assets/sondo.ico
(make_icon.py [OUTPUT], or make_icon.py --check [ICO] to compare), or one
of its sizes as a PNG for the desktop's icon theme (make_icon.py --png SIZE OUTPUT).

The picture: a rounded blue square holding a white probe dot in the lower
left corner with three signal arcs spreading from it. Each size is drawn on
its own (4 x 4 samples per pixel) so the small ones stay crisp.

The file holds 16, 32 and 64 pixel images, each an uncompressed 32-bit BMP
with alpha followed by its 1-bit AND mask: 22,382 bytes in all.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 32, 64)
SAMPLES = 4
TOP = (0x2F, 0x80, 0xED)      # gradient of the square, top to bottom
BOTTOM = (0x17, 0x4E, 0xA6)
WHITE = (0xFF, 0xFF, 0xFF)


def inside_rounded_square(x, y, radius):
    # unit square [0, 1] with rounded corners
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def in_mark(x, y):
    # probe dot and three quarter arcs centred on it
    ox, oy = 0.27, 0.73
    d = math.hypot(x - ox, y - oy)
    if d <= 0.095:
        return True
    if x < ox - 0.01 or y > oy + 0.01:
        return False
    for r in (0.24, 0.39, 0.54):
        if abs(d - r) <= 0.045:
            return True
    return False


def render(size):
    """Rows top to bottom of (r, g, b, a) tuples."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            cover = mark = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    if inside_rounded_square(x, y, 0.22):
                        cover += 1
                        if in_mark(x, y):
                            mark += 1
            n = SAMPLES * SAMPLES
            if cover == 0:
                row.append((0, 0, 0, 0))
                continue
            t = (py + 0.5) / size
            base = [round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM)]
            m = mark / cover
            colour = [round(c + (w - c) * m) for c, w in zip(base, WHITE)]
            row.append((*colour, round(255 * cover / n)))
        rows.append(row)
    return rows


def bmp_entry(size):
    rows = render(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):  # BMP rows run bottom to top
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:  # transparent where alpha is zero, for readers without alpha
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + mask


def make_icon():
    images = [bmp_entry(s) for s in SIZES]
    out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    return bytes(out)


def png(size):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    raw = b''.join(b'\0' + bytes(c for pixel in row for c in pixel) for row in render(size))
    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9))
            + chunk(b'IEND', b''))


def main():
    default = Path(__file__).resolve().parent.parent / 'assets' / 'sondo.ico'
    args = sys.argv[1:]
    if args[:1] == ['--png']:
        size, target = int(args[1]), Path(args[2])
        if size not in SIZES:
            sys.exit(f'the icon is drawn at {SIZES}, not {size}')
        target.write_bytes(png(size))
        return
    data = make_icon()
    assert len(data) == 22382, len(data)
    if args[:1] == ['--check']:
        # The committed icon must be what this script draws.
        target = Path(args[1]) if len(args) > 1 else default
        if target.read_bytes() != data:
            sys.exit(f'{target} differs from what {Path(__file__).name} draws; run it again')
        return
    target = Path(args[0]) if args else default
    target.write_bytes(data)
    print(f'{target}: {len(data)} bytes')


if __name__ == '__main__':
    main()
