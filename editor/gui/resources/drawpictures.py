#!/usr/bin/env python3
"""Draws the catalog editor's pictures (20 x 20, and 40 x 40 for high-density screens) as PNG files
beside this script: the five hydraulic groups and the filter button. Run it after changing a
picture; the PNG files are what the resource file holds."""

import math
import os
import struct
import zlib

SIZE = 20
SAMPLES = 6  # per pixel and axis


def png(path, width, height, rgba_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + bytes(row) for row in rgba_rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def colour(hex_text):
    return tuple(int(hex_text[i:i + 2], 16) for i in (1, 3, 5))


# Shapes are inside-tests over the 20 x 20 drawing space.
def segment(x1, y1, x2, y2, width):
    dx, dy = x2 - x1, y2 - y1
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = 0 if length2 == 0 else max(0, min(1, ((x - x1) * dx + (y - y1) * dy) / length2))
        px, py = x1 + t * dx - x, y1 + t * dy - y
        return px * px + py * py <= width * width / 4
    return inside


def polyline(points, width):
    parts = [segment(*a, *b, width) for a, b in zip(points, points[1:])]
    return lambda x, y: any(p(x, y) for p in parts)


def rounded_rect(x1, y1, x2, y2, radius):
    def inside(x, y):
        cx = min(max(x, x1 + radius), x2 - radius)
        cy = min(max(y, y1 + radius), y2 - radius)
        return x1 <= x <= x2 and y1 <= y <= y2 and (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def half_ring(cx, cy, radius, width, right):
    def inside(x, y):
        if (x >= cx) != right:
            return False
        return abs(math.hypot(x - cx, y - cy) - radius) <= width / 2
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                result = not result
        return result
    return inside


def render(layers, scale):
    """layers: (colour, shape) drawn in order; each pixel is the mean of SAMPLES^2 samples."""
    size = SIZE * scale
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / scale
                    y = (py + (sy + 0.5) / SAMPLES) / scale
                    for rgb, shape in reversed(layers):
                        if shape(x, y):
                            r, g, b, a = r + rgb[0], g + rgb[1], b + rgb[2], a + 1
                            break
            n = SAMPLES * SAMPLES
            # Colour averaged over the covered samples only, so edges do not darken.
            row += [round(r / a), round(g / a), round(b / a), round(255 * a / n)] if a else [0, 0, 0, 0]
        rows.append(row)
    return rows


HOT = colour("#c0392b")
HOT_DARK = colour("#8e2a20")
PIPE = colour("#2f6690")
FIN = colour("#9aa9b8")
STEEL = colour("#51606f")

PICTURES = {
    # A sectional radiator: four sections on two headers.
    "radiator": [(HOT_DARK, rounded_rect(2, 4.5, 18, 6.5, 1)), (HOT_DARK, rounded_rect(2, 13.5, 18, 15.5, 1))]
    + [(HOT, rounded_rect(x, 2.5, x + 3, 17.5, 1.5)) for x in (2.5, 6.5, 10.5, 14.5)],
    # A straight pass-through element: one pipe through its fins.
    "line": [(FIN, rounded_rect(x, 4, x + 1.2, 16, 0.5)) for x in (4, 6.6, 9.2, 11.8, 14.4)]
    + [(PIPE, rounded_rect(1, 8.5, 19, 11.5, 1.5))],
    # A coil, both ends on one side.
    "zmeev": [(HOT, polyline([(2, 4), (15, 4)], 2)), (HOT, half_ring(15, 6, 2, 2, True)),
              (HOT, polyline([(15, 8), (5, 8)], 2)), (HOT, half_ring(5, 10, 2, 2, False)),
              (HOT, polyline([(5, 12), (15, 12)], 2)), (HOT, half_ring(15, 14, 2, 2, True)),
              (HOT, polyline([(15, 16), (2, 16)], 2))],
    # The flow divides into two streams.
    "2flows": [(PIPE, polyline([(1, 10), (6, 10), (10, 5), (19, 5)], 2.2)),
               (PIPE, polyline([(6, 10), (10, 15), (19, 15)], 2.2)),
               (PIPE, polygon([(19.5, 5), (16, 2.5), (16, 7.5)])),
               (PIPE, polygon([(19.5, 15), (16, 12.5), (16, 17.5)]))],
    # Several passes of tubes between two collectors.
    "mnogohod": [(FIN, rounded_rect(4, y, 16, y + 1.8, 0.9)) for y in (3.6, 7.6, 11.6, 15.6)]
    + [(STEEL, rounded_rect(2, 2, 5, 18, 1.5)), (STEEL, rounded_rect(15, 2, 18, 18, 1.5))],
    # A funnel: the filter.
    "filtr": [(STEEL, polygon([(2, 3), (18, 3), (11.5, 10.5), (11.5, 17), (8.5, 15.5), (8.5, 10.5)]))],
}


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, layers in PICTURES.items():
        for scale, suffix in ((1, ""), (2, "@2x")):
            size = SIZE * scale
            png(os.path.join(folder, f"{name}{suffix}.png"), size, size, render(layers, scale))


if __name__ == "__main__":
    main()
