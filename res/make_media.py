#!/usr/bin/env python3
"""Draws the program's embedded media: the logotype, the overlay's banner and table pieces, the
icon and the hotkey sound. Standard library only; the files it writes are committed, so the build
never runs it. Run it from anywhere: `python3 res/make_media.py`."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

NAVY = (18, 46, 92, 255)
TEAL = (0, 150, 160, 255)
BRIGHT_TEAL = (0, 196, 204, 255)
WHITE = (255, 255, 255, 255)
ICE = (240, 248, 255, 255)
FRAME_BLUE = (69, 192, 238, 255)
FRAME_DARK = (27, 27, 27, 255)


# ---------------------------------------------------------------- shapes
# A shape is a list of closed contours (lists of (x, y) points), filled with the even-odd rule,
# so a contour inside another cuts a hole.

def rect(x0, y0, x1, y1):
    return [[(x0, y0), (x1, y0), (x1, y1), (x0, y1)]]


def rounded_rect_contour(x0, y0, x1, y1, r, steps=12):
    """`r` is one radius, or four: top right, bottom right, bottom left, top left."""
    radii = r if isinstance(r, tuple) else (r,) * 4
    points = []
    corners = ((x1, y0, -1, 1, -90), (x1, y1, -1, -1, 0), (x0, y1, 1, -1, 90), (x0, y0, 1, 1, 180))
    for (x, y, sx, sy, start), radius in zip(corners, radii):
        cx, cy = x + sx * radius, y + sy * radius
        for i in range(steps + 1):
            a = math.radians(start + 90 * i / steps)
            points.append((cx + radius * math.cos(a), cy + radius * math.sin(a)))
    return points


def rounded_rect(x0, y0, x1, y1, r):
    return [rounded_rect_contour(x0, y0, x1, y1, r)]


def ring(x0, y0, x1, y1, r, stroke):
    inner_r = max(r - stroke, 0.5)
    return [rounded_rect_contour(x0, y0, x1, y1, r),
            rounded_rect_contour(x0 + stroke, y0 + stroke, x1 - stroke, y1 - stroke, inner_r)]


def polygon(*points):
    return [list(points)]


def moved(shape, dx, dy, scale=1.0):
    return [[(dx + x * scale, dy + y * scale) for x, y in contour] for contour in shape]


# ---------------------------------------------------------------- canvas

class Canvas:
    """RGBA pixels, straight alpha, transparent at start."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = bytearray(width * height * 4)

    def fill(self, shape, colour, clip=None, samples=4):
        """Paints the shape over what is there, with `samples` sub-rows per pixel row and exact
        horizontal coverage; `clip` is (x0, y0, x1, y1) in pixels."""
        cx0, cy0, cx1, cy1 = clip if clip else (0, 0, self.width, self.height)
        cx0, cy0 = max(cx0, 0), max(cy0, 0)
        cx1, cy1 = min(cx1, self.width), min(cy1, self.height)
        edges = []
        for contour in shape:
            for (xa, ya), (xb, yb) in zip(contour, contour[1:] + contour[:1]):
                if ya != yb:
                    edges.append((xa, ya, xb, yb) if ya < yb else (xb, yb, xa, ya))
        if not edges:
            return
        top = max(int(math.floor(min(e[1] for e in edges))), int(cy0))
        bottom = min(int(math.ceil(max(e[3] for e in edges))), int(math.ceil(cy1)))
        for row in range(top, bottom):
            coverage = {}
            for s in range(samples):
                y = row + (s + 0.5) / samples
                if y < cy0 or y >= cy1:
                    continue
                xs = sorted(xa + (y - ya) * (xb - xa) / (yb - ya)
                            for xa, ya, xb, yb in edges if ya <= y < yb)
                for left, right in zip(xs[0::2], xs[1::2]):
                    left, right = max(left, cx0), min(right, cx1)
                    if right <= left:
                        continue
                    for px in range(int(math.floor(left)), int(math.ceil(right))):
                        part = min(right, px + 1) - max(left, px)
                        coverage[px] = coverage.get(px, 0.0) + part / samples
            for px, amount in coverage.items():
                self._blend(px, row, colour, min(amount, 1.0))

    def _blend(self, x, y, colour, amount):
        i = (y * self.width + x) * 4
        sr, sg, sb, sa = colour
        src_a = sa / 255 * amount
        dst_a = self.pixels[i + 3] / 255
        out_a = src_a + dst_a * (1 - src_a)
        if out_a <= 0:
            return
        for k, sc in enumerate((sr, sg, sb)):
            dc = self.pixels[i + k]
            self.pixels[i + k] = round((sc * src_a + dc * dst_a * (1 - src_a)) / out_a)
        self.pixels[i + 3] = round(out_a * 255)

    def png(self):
        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        stride = self.width * 4
        raw = b"".join(b"\x00" + bytes(self.pixels[y * stride:(y + 1) * stride]) for y in range(self.height))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


# ---------------------------------------------------------------- logotype
# Capitals on a 100-unit cap height with a 20-unit stroke, built from rings, bars and slanted
# bars. Each letter: (advance, [shapes in the main colour], [shapes in the accent colour]).

S = 20

LETTERS = {
    "Q": (100, [ring(0, 0, 100, 100, 34, S)], [polygon((58, 70), (80, 70), (106, 106), (84, 106))]),
    "U": (88, [ring(0, -100, 88, 100, 34, S)], []),
    "O": (100, [ring(0, 0, 100, 100, 34, S)], []),
    "R": (84, [rect(0, 0, S, 100), [rounded_rect_contour(0, 0, 84, 60, (26, 26, 0, 0)),
                                    rounded_rect_contour(S, S, 84 - S, 60 - S, (6, 6, 0, 0))],
               polygon((36, 44), (58, 44), (86, 100), (64, 100))], []),
    "V": (96, [polygon((0, 0), (22, 0), (48, 70), (74, 0), (96, 0), (59, 100), (37, 100))], []),
    "A": (96, [polygon((37, 0), (59, 0), (96, 100), (74, 100), (48, 30), (22, 100), (0, 100)),
               rect(28, 62, 68, 62 + 16)], []),
    "N": (88, [rect(0, 0, S, 100), rect(88 - S, 0, 88, 100), polygon((0, 0), (24, 0), (88, 100), (64, 100))], []),
    "E": (72, [rect(0, 0, S, 100), rect(0, 0, 72, S), rect(0, 41, 62, 41 + 18), rect(0, 100 - S, 72, 100)], []),
}
SPACING = 14
WORD = "QUORVANE"


def word_width():
    return sum(LETTERS[c][0] for c in WORD) + SPACING * (len(WORD) - 1)


def draw_word(canvas, x, y, scale, main, accent, samples):
    """Writes the word with its top-left corner at (x, y), 100 units tall times `scale`. The U is
    a ring cut at the cap line, so every shape is clipped to the letters' band."""
    clip = (0, y, canvas.width, canvas.height)
    for letter in WORD:
        advance, shapes, accents = LETTERS[letter]
        for shape in shapes:
            canvas.fill(moved(shape, x, y, scale), main, clip, samples)
        for shape in accents:
            canvas.fill(moved(shape, x, y, scale), accent, clip, samples)
        x += (advance + SPACING) * scale


def main_logo():
    canvas = Canvas(4331, 788)
    scale = 4.6
    x = (canvas.width - word_width() * scale) / 2
    draw_word(canvas, x, 110, scale, NAVY, TEAL, samples=1)
    canvas.fill(rect(x, 640, x + word_width() * scale, 676), TEAL, samples=1)
    return canvas


def banner():
    canvas = Canvas(600, 101)
    canvas.fill(rounded_rect(1, 1, 599, 100, 18), NAVY)
    scale = 0.56
    x = (canvas.width - word_width() * scale) / 2
    draw_word(canvas, x, 20, scale, ICE, BRIGHT_TEAL, samples=4)
    canvas.fill(rect(x, 86, x + word_width() * scale, 90), BRIGHT_TEAL)
    return canvas


def icon():
    canvas = Canvas(256, 256)
    canvas.fill(rounded_rect(8, 8, 248, 248, 48), NAVY)
    canvas.fill(ring(54, 50, 202, 198, 56, 30), ICE)
    canvas.fill(polygon((138, 146), (170, 146), (214, 210), (182, 210)), BRIGHT_TEAL)
    return canvas


# ---------------------------------------------------------------- overlay table pieces
# A light-blue band between dark lines frames white cells: 2 dark, 6 blue, 2 dark pixels. The
# value column is divided off by dark pixel columns 323 to 326. Every joint between pieces lies
# in the middle of a row.

DIVIDER = (323, 327)


def framed(height, top, bottom):
    """A frame reaching from `top` to `bottom` (beyond the piece where a side runs on into the
    next piece), cells inside."""
    canvas = Canvas(600, height)
    canvas.fill(rounded_rect(0, top, 600, bottom, 14), FRAME_DARK)
    canvas.fill(rounded_rect(2, top + 2, 598, bottom - 2, 12), FRAME_BLUE)
    canvas.fill(rounded_rect(8, top + 8, 592, bottom - 8, 6), FRAME_DARK)
    canvas.fill(rounded_rect(10, top + 10, 590, bottom - 10, 4), WHITE)
    return canvas


def divider(canvas, y0, y1):
    canvas.fill(rect(DIVIDER[0], y0, DIVIDER[1], y1), FRAME_DARK)


def table_top():
    canvas = framed(54, 0, 154)
    divider(canvas, 8, 54)
    return canvas


def table_middle():
    canvas = framed(99, -100, 199)
    canvas.fill(rect(8, 44, 592, 56), FRAME_DARK)  # separator: rows 44 to 55
    canvas.fill(rect(2, 46, 598, 54), FRAME_BLUE)
    divider(canvas, 0, 44)
    divider(canvas, 56, 99)
    return canvas


def table_bottom():
    canvas = framed(54, -100, 54)  # rounded frame in rows 44 to 53
    divider(canvas, 0, 46)
    return canvas


# ---------------------------------------------------------------- icon container and sound

def ico(png):
    """An icon container holding one 256 x 256 PNG image (0 in the size bytes means 256)."""
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(png), 6 + 16)
    return header + entry + png


RATE = 44100
FRAMES = 28800  # 115200 data bytes of 16-bit stereo, about 0.65 s


def blip_samples():
    """Two bell-like notes a fifth apart, the second ringing out; silent at the end."""
    notes = ((0.000, 1046.5, 0.045), (0.070, 1568.0, 0.110))
    samples = []
    for n in range(FRAMES):
        t = n / RATE
        value = 0.0
        for start, freq, decay in notes:
            if t >= start:
                local = t - start
                attack = min(local / 0.003, 1.0)
                envelope = attack * math.exp(-local / decay)
                value += envelope * (math.sin(2 * math.pi * freq * local)
                                     + 0.25 * math.sin(4 * math.pi * freq * local))
        fade = min((FRAMES - 1 - n) / 2000, 1.0)  # ends exactly on silence
        samples.append(int(round(value * fade * 0.38 * 32767)))
    return samples


def wav():
    data = b"".join(struct.pack("<hh", s, s) for s in blip_samples())
    fmt = struct.pack("<HHIIHH", 1, 2, RATE, RATE * 4, 4, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    icon_png = icon().png()
    write("quorvane-tunewell.png", icon_png)
    write("Quorvane_icon.ico", ico(icon_png))
    write("MINI-GUI-LOGO3.png", banner().png())
    write("MINI-GUI-TOP.png", table_top().png())
    write("MINI-GUI-MIDDLE.png", table_middle().png())
    write("MINI-GUI-BOTTOM.png", table_bottom().png())
    write("Quorvane_logo.png", main_logo().png())
    write("switch.wav", wav())


if __name__ == "__main__":
    main()
