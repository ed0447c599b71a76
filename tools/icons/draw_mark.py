#!/usr/bin/env python3
"""Draws the Talvo product mark and writes every icon file the configuration names.

Run by hand from the repository root after changing the artwork:

    python3 tools/icons/draw_mark.py

It uses the Python standard library only. The mark is described in a 32 x 32 unit design
space (one unit is one pixel of the 32-pixel icon) and rendered at any size by
supersampling, so every size is drawn from the same geometry rather than rescaled.
"""

import math
import os
import struct
import sys
import zlib

WHITE = (255, 255, 255)
NAVY = (0, 24, 67)
ACCENT = (0, 164, 213)

# The double stroke: two parallel lines HALF_GAP away from the centre line on each side,
# each LINE_WIDTH wide. One unit each, so that the vertical leg and the bottom fall on
# whole pixels of the 32-pixel icon and stay crisp there.
HALF_GAP = 0.5
LINE_WIDTH = 1.0

# Centre line: a vertical leg from the upper left down to a round bottom, then a straight
# leg rising towards the tip of the map pin. The leg's centre line sits on a pixel centre
# (x = 6.5) and touches the bottom circle, whose lowest point is a pixel centre too.
BOTTOM_RADIUS = 4.5
BOTTOM_CENTRE = (6.5 + BOTTOM_RADIUS, 24.5 - BOTTOM_RADIUS)
LEG_START = (6.5, 9.0)

PIN_CENTRE = (22.4, 10.4)
PIN_RADIUS = 3.2
PIN_TIP = (22.4, 16.8)
PIN_HOLE_RADIUS = 1.2
# The rising leg stops short of the pin's tip so the tip stays pointed.
STROKE_END_GAP = 1.2

# The light-blue accent fills the gap between the two lines over this stretch of the
# rising leg (fractions of its length, measured from the bottom).
ACCENT_FROM = 0.18
ACCENT_TO = 0.52


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1]


def length(a):
    return math.hypot(a[0], a[1])


def tangent_angle(point, centre, radius, side):
    """Angle of the point where a line through `point` touches the circle."""
    offset = sub(point, centre)
    spread = math.acos(radius / length(offset))
    return math.atan2(offset[1], offset[0]) + side * spread


def on_circle(angle):
    return (BOTTOM_CENTRE[0] + BOTTOM_RADIUS * math.cos(angle),
            BOTTOM_CENTRE[1] + BOTTOM_RADIUS * math.sin(angle))


# y grows downwards; the path runs clockwise on screen around the bottom, that is with
# decreasing angle, from the left tangent point to the lower-right one.
ARC_FROM = tangent_angle(LEG_START, BOTTOM_CENTRE, BOTTOM_RADIUS, -1)
ARC_TO = tangent_angle(PIN_TIP, BOTTOM_CENTRE, BOTTOM_RADIUS, +1)
while ARC_FROM <= ARC_TO:
    ARC_FROM += 2 * math.pi
LEFT_LEG_END = on_circle(ARC_FROM)
RIGHT_LEG_START = on_circle(ARC_TO)
_rise = sub(PIN_TIP, RIGHT_LEG_START)
_rise_length = length(_rise)
RIGHT_LEG_END = (RIGHT_LEG_START[0] + _rise[0] * (1 - STROKE_END_GAP / _rise_length),
                 RIGHT_LEG_START[1] + _rise[1] * (1 - STROKE_END_GAP / _rise_length))

# Tangent points of the pin's sides, for the triangle that joins head and tip.
_pin_left = tangent_angle(PIN_TIP, PIN_CENTRE, PIN_RADIUS, +1)
_pin_right = tangent_angle(PIN_TIP, PIN_CENTRE, PIN_RADIUS, -1)
PIN_SIDE_A = (PIN_CENTRE[0] + PIN_RADIUS * math.cos(_pin_left), PIN_CENTRE[1] + PIN_RADIUS * math.sin(_pin_left))
PIN_SIDE_B = (PIN_CENTRE[0] + PIN_RADIUS * math.cos(_pin_right), PIN_CENTRE[1] + PIN_RADIUS * math.sin(_pin_right))


def segment_distance(point, start, end):
    """Distance from the segment, and the position along it; None beyond the flat ends."""
    direction = sub(end, start)
    span = dot(direction, direction)
    t = dot(sub(point, start), direction) / span
    if t < 0 or t > 1:
        return None
    foot = (start[0] + direction[0] * t, start[1] + direction[1] * t)
    return length(sub(point, foot)), t


def arc_distance(point):
    offset = sub(point, BOTTOM_CENTRE)
    angle = math.atan2(offset[1], offset[0])
    # The arc runs from ARC_FROM down to ARC_TO; bring the angle into that window.
    while angle > ARC_FROM:
        angle -= 2 * math.pi
    while angle < ARC_FROM - 2 * math.pi:
        angle += 2 * math.pi
    if angle < ARC_TO:
        return None
    return abs(length(offset) - BOTTOM_RADIUS)


def inside_triangle(point, a, b, c):
    def side(p, q, r):
        return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])
    d1 = side(a, b, point)
    d2 = side(b, c, point)
    d3 = side(c, a, point)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def colour_at(x, y):
    point = (x, y)
    # The pin is drawn over the route.
    from_pin = length(sub(point, PIN_CENTRE))
    if from_pin <= PIN_RADIUS or inside_triangle(point, PIN_SIDE_A, PIN_SIDE_B, PIN_TIP):
        return WHITE if from_pin <= PIN_HOLE_RADIUS else NAVY

    nearest = math.inf
    left = segment_distance(point, LEG_START, LEFT_LEG_END)
    if left is not None:
        nearest = min(nearest, left[0])
    arc = arc_distance(point)
    if arc is not None:
        nearest = min(nearest, arc)
    right = segment_distance(point, RIGHT_LEG_START, RIGHT_LEG_END)
    if right is not None:
        if right[0] < HALF_GAP and ACCENT_FROM <= right[1] <= ACCENT_TO:
            return ACCENT
        nearest = min(nearest, right[0])
    if HALF_GAP <= nearest <= HALF_GAP + LINE_WIDTH:
        return NAVY
    return WHITE


def render(size):
    """Rows of RGBA bytes, top to bottom, of the mark drawn at size x size pixels."""
    scale = 32.0 / size
    # Smaller pictures need finer sampling for the same smoothness of their edges.
    samples = 8 if size <= 64 else 4
    step = scale / samples
    rows = []
    for row in range(size):
        line = bytearray()
        for column in range(size):
            x0 = column * scale
            y0 = row * scale
            # A pixel whose corners and centre agree lies inside one region when the
            # features are wider than a pixel; sample it fully only otherwise.
            probes = {colour_at(x0 + dx * scale, y0 + dy * scale)
                      for dx, dy in ((0.01, 0.01), (0.99, 0.01), (0.01, 0.99), (0.99, 0.99), (0.5, 0.5))}
            if len(probes) == 1 and size >= 64:
                red, green, blue = probes.pop()
            else:
                totals = [0, 0, 0]
                for sy in range(samples):
                    for sx in range(samples):
                        colour = colour_at(x0 + (sx + 0.5) * step, y0 + (sy + 0.5) * step)
                        totals[0] += colour[0]
                        totals[1] += colour[1]
                        totals[2] += colour[2]
                count = samples * samples
                red, green, blue = (round(total / count) for total in totals)
            line += bytes((red, green, blue, 255))
        rows.append(bytes(line))
    return rows


def png_bytes(rows, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA, no interlace
    # Filter type 0 (none) on every row keeps the writer trivial; zlib does the rest.
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_bytes(images):
    """An icon group: one directory entry per PNG-compressed 32-bit image, in the order given."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        side = 0 if size >= 256 else size  # a zero byte means 256 pixels
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return directory + entries + b"".join(data for _, data in images)


# PNG-holding element types of the icon container, by pixel size.
ICNS_TYPES = ((16, b"icp4"), (32, b"icp5"), (64, b"icp6"), (128, b"ic07"), (256, b"ic08"), (512, b"ic09"))


def icns_bytes(pngs):
    body = b"".join(kind + struct.pack(">I", 8 + len(pngs[size])) + pngs[size] for size, kind in ICNS_TYPES)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    out = os.path.join(root, "icons")
    if len(sys.argv) > 1:
        out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    pngs = {}
    for size in (16, 24, 32, 48, 64, 128, 256, 512):
        pngs[size] = png_bytes(render(size), size)

    files = {
        "32x32.png": pngs[32],
        "128x128.png": pngs[128],
        "128x128@2x.png": pngs[256],
        "icon.icns": icns_bytes(pngs),
        "icon.ico": ico_bytes([(size, pngs[size]) for size in (32, 16, 24, 48, 64, 256)]),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as file:
            file.write(data)
        print(f"wrote {name} ({len(data)} bytes)")


if __name__ == "__main__":
    main()
