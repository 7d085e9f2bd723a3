#!/usr/bin/env python3
"""Draws the program icon and writes it as resources/vexo.ico.

The icon is a square with rounded corners, filled with a blue gradient that
is lighter at the top, bearing the white bold letters IP in its centre. It
is drawn here from that description, in eight sizes, each stored in the
icon file as a PNG image with an alpha channel.

Only the Python standard library is used, so the icon can be made again on
any machine: python3 scripts/make-icon.py [--png-dir DIR] [output.ico]
The output is the same byte for byte on every run.
"""

import argparse
import os
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)

TOP_COLOUR = (0x5B, 0xA8, 0xF5)
BOTTOM_COLOUR = (0x17, 0x58, 0xB8)
EDGE_COLOUR = (0x12, 0x47, 0x96)
LETTER_COLOUR = (0xFF, 0xFF, 0xFF)


def clamp(value, low, high):
    return max(low, min(high, value))


class Drawing:
    """The shapes of one size, in pixels, y growing downwards."""

    def __init__(self, size):
        s = float(size)
        self.size = size
        small = size <= 64
        snap = round if small else (lambda v: v)

        # The rounded square; small sizes fill the whole icon.
        self.inset = snap(s / 32) if size > 16 else 0
        self.radius = s * 0.2
        self.edge = max(1.0, s / 40) if size >= 20 else 0.0

        # The letters: bold strokes, about half the icon high. At small sizes
        # the stems and the cap line sit on whole pixels so they stay sharp.
        cap = snap(s * 0.5)
        stroke = max(2, snap(s * 0.15)) if small else s * 0.15
        gap = max(1, snap(s * 0.07)) if small else s * 0.07
        bowl_width = snap(s * 0.31)
        bowl_height = snap(cap * 0.62)
        self.bar = max(1.5, s * 0.115) if small else s * 0.115

        width = stroke + gap + bowl_width
        left = snap((s - width) / 2)
        top = snap((s - cap) / 2)
        self.i_box = (left, top, left + stroke, top + cap)
        p_left = left + stroke + gap
        self.p_stem = (p_left, top, p_left + stroke, top + cap)
        self.bowl = (p_left, top, p_left + bowl_width, top + bowl_height)
        self.stroke = stroke

    def in_body(self, x, y):
        lo = self.inset
        hi = self.size - self.inset
        if x < lo or x > hi or y < lo or y > hi:
            return False
        r = self.radius
        cx = clamp(x, lo + r, hi - r)
        cy = clamp(y, lo + r, hi - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    def in_edge(self, x, y):
        """The thin darker rim just inside the body's outline."""
        if self.edge <= 0:
            return False
        lo = self.inset + self.edge
        hi = self.size - self.inset - self.edge
        r = max(self.radius - self.edge, 0.0)
        if x < lo or x > hi or y < lo or y > hi:
            return True
        cx = clamp(x, lo + r, hi - r)
        cy = clamp(y, lo + r, hi - r)
        return (x - cx) ** 2 + (y - cy) ** 2 > r * r

    def in_letters(self, x, y):
        for x0, y0, x1, y1 in (self.i_box, self.p_stem):
            if x0 <= x <= x1 and y0 <= y <= y1:
                return True
        return self.in_bowl(x, y)

    def in_bowl(self, x, y):
        x0, y0, x1, y1 = self.bowl
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        # The bowl's right end is half an ellipse; the counter inside it is
        # the same shape, thinner by the bars above and below and by a side
        # a little thinner than the stem.
        ry = (y1 - y0) / 2
        rx = min(ry * 1.05, x1 - x0 - self.stroke)
        cx = x1 - rx
        cy = y0 + ry
        if x > cx and ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 > 1:
            return False
        side = self.stroke * 0.9
        irx = rx - side
        iry = ry - self.bar
        if iry <= 0 or irx <= 0:
            return True
        if x < x0 + self.stroke or y <= y0 + self.bar or y >= y1 - self.bar:
            return True
        if x <= cx:
            return False
        return ((x - cx) / irx) ** 2 + ((y - cy) / iry) ** 2 > 1


def render(size):
    """RGBA rows of the icon at one size."""
    d = Drawing(size)
    samples = 8 if size <= 64 else 4
    offsets = [(k + 0.5) / samples for k in range(samples)]
    total = samples * samples
    rows = []
    for py in range(size):
        row = bytearray()
        t = clamp((py + 0.5 - d.inset) / max(size - 2 * d.inset, 1), 0.0, 1.0)
        fill = tuple(TOP_COLOUR[c] + (BOTTOM_COLOUR[c] - TOP_COLOUR[c]) * t for c in range(3))
        for px in range(size):
            body = letters = edge = 0
            for oy in offsets:
                y = py + oy
                for ox in offsets:
                    x = px + ox
                    if not d.in_body(x, y):
                        continue
                    body += 1
                    if d.in_letters(x, y):
                        letters += 1
                    elif d.in_edge(x, y):
                        edge += 1
            if body == 0:
                row += b"\0\0\0\0"
                continue
            colour = []
            for c in range(3):
                value = (fill[c] * (body - letters - edge) + LETTER_COLOUR[c] * letters
                         + EDGE_COLOUR[c] * edge) / body
                colour.append(int(round(value)))
            alpha = int(round(255 * body / total))
            row += bytes(colour + [alpha])
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    """An icon file holding (size, PNG bytes) pairs."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    data = b""
    for size, image in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
        data += image
    return header + entries + data


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", nargs="?", default=os.path.join(root, "resources", "vexo.ico"))
    parser.add_argument("--png-dir", help="also write each size as vexo-SIZE.png here")
    args = parser.parse_args()

    images = []
    for size in SIZES:
        image = png(size, render(size))
        images.append((size, image))
        if args.png_dir:
            os.makedirs(args.png_dir, exist_ok=True)
            with open(os.path.join(args.png_dir, "vexo-%d.png" % size), "wb") as f:
                f.write(image)
    with open(args.output, "wb") as f:
        f.write(ico(images))
    print("wrote %s (%s)" % (args.output, ", ".join(str(s) for s in SIZES)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
