#!/usr/bin/env python3
"""Draws the window icon and writes it as app/icon_data.cpp (and, if asked, as an ICO file).

The icon: a green rounded square, a lighter green star burst on it and the white letters "FF"
at its centre, in the six sizes Windows picks from (16 to 256 pixels), each a 32-bit PNG inside
one ICO file. Only the standard library is used, so the icon can be redrawn on any machine:

    python3 tools/make_icon.py [--ico trovane.ico]

Each pixel is the average of a grid of samples, which gives smooth edges at every size.
"""

import argparse
import base64
import math
import pathlib
import struct
import zlib

SIZES = (16, 32, 48, 64, 128, 256)

GREEN = (46, 125, 50)
LIGHT_GREEN = (102, 187, 106)
WHITE = (255, 255, 255)

# The shapes in units of the icon's side (0..1).
SQUARE_MARGIN = 0.03
CORNER_RADIUS = 0.18
STAR_POINTS = 12
STAR_OUTER = 0.47
STAR_INNER = 0.33
# One letter "F": its box, stem width and bar heights, before centring.
LETTER_WIDTH = 0.17
LETTER_HEIGHT = 0.40
LETTER_GAP = 0.06
STROKE = 0.075
MIDDLE_BAR = 0.72  # the middle bar's length as a share of the top bar's


def in_rounded_square(x, y):
    lo, hi = SQUARE_MARGIN, 1.0 - SQUARE_MARGIN
    if x < lo or x > hi or y < lo or y > hi:
        return False
    r = CORNER_RADIUS
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_star(x, y):
    """A star with straight edges: inside the triangle centre-tip-valley of its sector."""
    dx, dy = x - 0.5, y - 0.5
    angle = math.atan2(dy, dx) % (2 * math.pi)
    step = math.pi / STAR_POINTS
    k = int(angle / step)
    a0, a1 = k * step, (k + 1) * step
    r0, r1 = (STAR_OUTER, STAR_INNER) if k % 2 == 0 else (STAR_INNER, STAR_OUTER)
    x0, y0 = r0 * math.cos(a0), r0 * math.sin(a0)
    x1, y1 = r1 * math.cos(a1), r1 * math.sin(a1)
    # The centre and the point lie on the same side of the edge.
    edge = (x1 - x0) * (dy - y0) - (y1 - y0) * (dx - x0)
    centre = (x1 - x0) * (0 - y0) - (y1 - y0) * (0 - x0)
    return edge * centre >= 0


def letter_boxes():
    """The rectangles (x0, y0, x1, y1) of the two letters "F", centred on the icon."""
    total = 2 * LETTER_WIDTH + LETTER_GAP
    top = 0.5 - LETTER_HEIGHT / 2
    middle = top + (LETTER_HEIGHT - STROKE) * 0.45
    boxes = []
    for i in range(2):
        left = 0.5 - total / 2 + i * (LETTER_WIDTH + LETTER_GAP)
        boxes.append((left, top, left + STROKE, top + LETTER_HEIGHT))  # stem
        boxes.append((left, top, left + LETTER_WIDTH, top + STROKE))  # top bar
        boxes.append((left, middle, left + LETTER_WIDTH * MIDDLE_BAR, middle + STROKE))
    return boxes


LETTERS = letter_boxes()


def in_letters(x, y):
    return any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in LETTERS)


def sample(x, y):
    """The colour at one point, or None outside the icon."""
    if not in_rounded_square(x, y):
        return None
    if in_letters(x, y):
        return WHITE
    if in_star(x, y):
        return LIGHT_GREEN
    return GREEN


def render(size):
    """Rows of RGBA bytes, each pixel averaged over a grid of samples."""
    grid = 8 if size <= 32 else 4 if size <= 64 else 3
    offsets = [(i + 0.5) / grid for i in range(grid)]
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            red = green = blue = hits = 0
            for oy in offsets:
                for ox in offsets:
                    colour = sample((px + ox) / size, (py + oy) / size)
                    if colour is not None:
                        red += colour[0]
                        green += colour[1]
                        blue += colour[2]
                        hits += 1
            if hits:
                row += bytes((round(red / hits), round(green / hits), round(blue / hits),
                              round(255 * hits / grid ** 2)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(size, rows, extra_chunks=b""):
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8 bits, RGBA
    raw = b"".join(b"\x00" + row for row in rows)  # filter "none" on every row
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra_chunks +
            png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def ico(images):
    """An ICO file holding PNG images; `images` is a list of (size, png bytes)."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, image in images:
        side = 0 if size == 256 else size  # 256 is written as 0
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
        data += image
    return directory + data


def icon_file():
    images = [(size, png(size, render(size))) for size in SIZES]
    result = ico(images)
    # The Base64 text is to end in "=" fill: a length that is a multiple of three has none, so
    # the largest image then carries a short text chunk that changes the length.
    if len(result) % 3 == 0:
        size, rows = SIZES[-1], render(SIZES[-1])
        images[-1] = (size, png(size, rows, png_chunk(b"tEXt", b"Title\x00Trovane")))
        result = ico(images)
    return result


def icon_data_source(data):
    text = base64.b64encode(data).decode("ascii")
    lines = [text[i:i + 76] for i in range(0, len(text), 76)]
    body = "\n".join('    "' + line + '\\n"' for line in lines)
    return ("// The window icon: an ICO file of six PNG images (16 to 256 pixels, 32 bits per\n"
            "// pixel) as Base64 text. Generated by tools/make_icon.py; do not edit by hand.\n"
            "#include <string_view>\n\n"
            "extern const std::string_view ICON_DATA;\n"
            "const std::string_view ICON_DATA =\n"
            '    "\\n"\n' + body + ";\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ico", type=pathlib.Path, help="also write the ICO file here")
    parser.add_argument("--source", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parent.parent / "app" /
                        "icon_data.cpp", help="the C++ file to write (default: app/icon_data.cpp)")
    args = parser.parse_args()
    data = icon_file()
    if args.ico:
        args.ico.write_bytes(data)
    args.source.write_text(icon_data_source(data))
    print(f"{args.source}: {len(data)} bytes of icon")


if __name__ == "__main__":
    main()
