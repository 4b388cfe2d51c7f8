#!/usr/bin/env python3
"""Draws the launcher's icon, a bold yellow "B" on a blue rounded square, and
writes it as a Windows icon file with the sizes 16, 32, 48 and 256 pixels:
the small ones as 32-bit bitmaps with alpha and an AND mask, the 256-pixel
one PNG-compressed, as Windows icons usually are.

    python3 scripts/icon/make_icon.py [launcher/brindlex.ico]   write the icon
    python3 scripts/icon/make_icon.py --check launcher/brindlex.ico
                                   exit 1 unless the file has exactly these bytes
    python3 scripts/icon/make_icon.py --png DIR                 each size as DIR/icon-N.png
                                   (DIR is made when missing)

Only the standard library (struct, zlib) and plain arithmetic (+ - * / and
square roots, which are exact in IEEE doubles), so the output is the same
bytes on every machine with the same zlib. The build does not run this: it
uses the committed .ico.

Each size has its own row of whole-pixel measures, so that the straight edges
of the letter fall on pixel boundaries and stay sharp at 16 and 32 pixels;
only the curves and corners are antialiased. Coverage comes from signed
distances to rounded rectangles, sampled 4 x 4 in the pixels along an edge.
"""
import os
import struct
import sys
import zlib

# Per size, in pixels: the rounded square (margin from the icon's edge, corner
# radius); the letter's left and top edges, stem width, bar height (the three
# horizontal strokes), width of the bowls' right strokes, heights of the two
# counters (the holes), widths of the upper and lower bowls, the radius of the
# letter's two left corners; and the drop shadow's offset (0: none).
LAYOUTS = {
    #     margin radius left top stem bar side upper lower upper_w lower_w round corner shadow
    16:  (0, 3, 4, 3, 2, 2, 2, 2, 2, 7, 8, 2, 0, 0),
    32:  (1, 6, 8, 6, 5, 4, 4, 4, 4, 14, 16, 0, 0, 1),
    48:  (1, 9, 12, 9, 7, 6, 6, 5, 7, 21, 24, 0, 1, 1),
    256: (8, 48, 66, 50, 36, 30, 34, 30, 36, 112, 124, 0, 8, 4),
}

# Colours, top to bottom of the square and of the letter; the shadow's colour
# and opacity.
SQUARE_TOP = (84, 116, 247)
SQUARE_BOTTOM = (58, 44, 166)
LETTER_TOP = (255, 226, 110)
LETTER_BOTTOM = (255, 168, 36)
SHADOW = (18, 10, 56)
SHADOW_OPACITY = 0.45

SAMPLES = 4  # per axis, in pixels that an edge crosses


def rounded_box(px, py, x0, y0, x1, y1, radii):
    """Signed distance from (px, py) to the rectangle x0..x1 by y0..y1 with
    corner radii (top left, top right, bottom right, bottom left): negative
    inside. y grows downwards."""
    cx = (x0 + x1) / 2
    cy = (y0 + y1) / 2
    if px < cx:
        r = radii[0] if py < cy else radii[3]
    else:
        r = radii[1] if py < cy else radii[2]
    qx = abs(px - cx) - ((x1 - x0) / 2 - r)
    qy = abs(py - cy) - ((y1 - y0) / 2 - r)
    ox = max(qx, 0.0)
    oy = max(qy, 0.0)
    return (ox * ox + oy * oy) ** 0.5 + min(max(qx, qy), 0.0) - r


def shapes(size):
    """The square and the letter of one size, as distance functions."""
    (margin, radius, left, top, stem, bar, side, upper, lower,
     upper_w, lower_w, round_end, corner, _) = LAYOUTS[size]
    square = (margin, margin, size - margin, size - margin, (radius,) * 4)
    middle = top + bar + upper            # top of the middle bar
    bottom = middle + 2 * bar + lower
    upper_r = round_end or (2 * bar + upper) / 2
    lower_r = round_end or (2 * bar + lower) / 2
    upper_bowl = (left, top, left + upper_w, middle + bar, (corner, upper_r, upper_r, 0))
    lower_bowl = (left, middle, left + lower_w, bottom, (0, lower_r, lower_r, corner))
    inner_u = min(max(upper_r - side, 0), upper / 2)
    inner_l = min(max(lower_r - side, 0), lower / 2)
    upper_hole = (left + stem, top + bar, left + upper_w - side, middle, (0, inner_u, inner_u, 0))
    lower_hole = (left + stem, middle + bar, left + lower_w - side, bottom - bar,
                  (0, inner_l, inner_l, 0))

    def square_distance(x, y):
        return rounded_box(x, y, *square)

    def letter_distance(x, y):
        outside = min(rounded_box(x, y, *upper_bowl), rounded_box(x, y, *lower_bowl))
        holes = min(rounded_box(x, y, *upper_hole), rounded_box(x, y, *lower_hole))
        return max(outside, -holes)

    return square_distance, letter_distance, top, bottom


def coverage(distance, x, y):
    """The part of pixel (x, y) inside the shape: 0 or 1 away from an edge,
    otherwise the mean of SAMPLES x SAMPLES samples."""
    d = distance(x + 0.5, y + 0.5)
    if d >= 0.75:
        return 0.0
    if d <= -0.75:
        return 1.0
    total = 0.0
    step = 1.0 / SAMPLES
    for i in range(SAMPLES):
        for j in range(SAMPLES):
            sd = distance(x + (i + 0.5) * step, y + (j + 0.5) * step)
            total += min(max(0.5 - sd * SAMPLES, 0.0), 1.0)
    return total / (SAMPLES * SAMPLES)


def blend(top, bottom, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(a + (b - a) * t for a, b in zip(top, bottom))


def render(size):
    """The image of one size: rows of (red, green, blue, alpha) bytes, top
    row first, with straight (not premultiplied) alpha."""
    square, letter, letter_top, letter_bottom = shapes(size)
    margin = LAYOUTS[size][0]
    shadow = LAYOUTS[size][-1]
    rows = []
    for y in range(size):
        square_colour = blend(SQUARE_TOP, SQUARE_BOTTOM, (y + 0.5 - margin) / (size - 2 * margin))
        letter_colour = blend(LETTER_TOP, LETTER_BOTTOM,
                              (y + 0.5 - letter_top) / (letter_bottom - letter_top))
        row = bytearray()
        for x in range(size):
            # Premultiplied layers, painted over one another.
            a = coverage(square, x, y)
            c = [v * a for v in square_colour]
            if shadow and a > 0:
                s = coverage(letter, x, y - shadow) * SHADOW_OPACITY * a
                c = [sv * s + cv * (1 - s) for sv, cv in zip(SHADOW, c)]
            b = coverage(letter, x, y)
            c = [lv * b + cv * (1 - b) for lv, cv in zip(letter_colour, c)]
            a = b + a * (1 - b)
            if a <= 0:
                row += b"\0\0\0\0"
            else:
                row += bytes(int(v / a + 0.5) for v in c) + bytes([int(a * 255 + 0.5)])
        rows.append(bytes(row))
    return rows


def png(rows, size):
    """PNG file of the image; each row with the filter that makes its bytes
    smallest in sum, the usual rule."""
    def filtered(kind, row, prior):
        out = bytearray([kind])
        for i, v in enumerate(row):
            a = row[i - 4] if i >= 4 else 0
            b = prior[i]
            c = prior[i - 4] if i >= 4 else 0
            if kind == 0:
                p = 0
            elif kind == 1:
                p = a
            elif kind == 2:
                p = b
            elif kind == 3:
                p = (a + b) // 2
            else:
                e = a + b - c
                da, db, dc = abs(e - a), abs(e - b), abs(e - c)
                p = a if da <= db and da <= dc else (b if db <= dc else c)
            out.append((v - p) & 255)
        return out

    def cost(line):
        return sum(v if v < 128 else 256 - v for v in line[1:])

    data = bytearray()
    prior = bytes(size * 4)
    for row in rows:
        data += min((filtered(k, row, prior) for k in range(5)), key=cost)
        prior = row

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(data), 9)) + chunk(b"IEND", b""))


def bitmap(rows, size):
    """Icon bitmap: a BITMAPINFOHEADER of twice the height, the colour rows
    bottom-up as blue, green, red, alpha, then the AND mask bottom-up, one
    bit per pixel (1: transparent where alpha is under half), rows padded to
    32 bits."""
    colour = b"".join(bytes(r[i + k] for i in range(0, len(r), 4) for k in (2, 1, 0, 3))
                      for r in reversed(rows))
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for r in reversed(rows):
        line = bytearray(stride)
        for x in range(size):
            if r[x * 4 + 3] < 128:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + bytes(mask)


def icon_file():
    """ICONDIR, one ICONDIRENTRY per size, then the images in that order."""
    sizes = sorted(LAYOUTS)
    images = []
    for size in sizes:
        rows = render(size)
        images.append(png(rows, size) if size >= 256 else bitmap(rows, size))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        edge = size % 256  # 0 stands for 256
        out += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def main(argv):
    if len(argv) == 3 and argv[1] == "--png":
        os.makedirs(argv[2], exist_ok=True)
        for size in sorted(LAYOUTS):
            with open(f"{argv[2]}/icon-{size}.png", "wb") as f:
                f.write(png(render(size), size))
        return 0
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], "rb") as f:
            if f.read() != icon_file():
                print(f"{argv[2]} differs from what scripts/icon/make_icon.py draws; "
                      "regenerate it with: python3 scripts/icon/make_icon.py", file=sys.stderr)
                return 1
        return 0
    if len(argv) <= 2 and not (len(argv) == 2 and argv[1].startswith("-")):
        path = argv[1] if len(argv) == 2 else "launcher/brindlex.ico"
        with open(path, "wb") as f:
            f.write(icon_file())
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
