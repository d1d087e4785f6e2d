#!/usr/bin/env python3
"""Draws the navigation bar's buttons and the page-list icon and writes them
as C++ byte arrays (engine/html/button_images.cpp).

Run once after changing a picture; the engine only copies the bytes out.
  python3 scripts/make_button_gifs.py            # rewrite the .cpp
  python3 scripts/make_button_gifs.py --gif DIR  # also drop the .gif files in DIR

Each picture is a GIF89a with one full-size image, a 256-entry global colour
table and no extension blocks. Shapes are drawn at 4x4 subsamples per pixel
and averaged, so edges come out smooth over the bar's background.
"""
import math
import os
import sys

SUB = 4  # subsamples per pixel side

NAV_BG = (0xEC, 0xEA, 0xDC)      # nav.html's background colour
LIST_BG = (0xFF, 0xFF, 0xFF)     # bookmark.html's background colour
ENABLED = (0x1F, 0x5F, 0xB8)     # active button blue
DISABLED = (0xB4, 0xB1, 0xA6)    # greyed button, a darker shade of the bar


# ---- shapes: functions (x, y) -> bool in pixel coordinates of a 16x16 box ----

def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % n]
            if (y1 > y) != (y2 > y):
                xc = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
                if x < xc:
                    hit = not hit
        return hit
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def ring(cx, cy, r_out, r_in):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        return r_in <= d <= r_out
    return inside


def thick_line(xa, ya, xb, yb, half_width):
    def inside(x, y):
        dx, dy = xb - xa, yb - ya
        t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (xa + t * dx), y - (ya + t * dy)) <= half_width
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


LEFT = polygon([(12.5, 2.5), (12.5, 13.5), (4.0, 8.0)])
RIGHT = polygon([(3.5, 2.5), (3.5, 13.5), (12.0, 8.0)])


# Previous and next hit of the search: a triangle up and one down.
UP = polygon([(2.5, 11.5), (13.5, 11.5), (8.0, 3.5)])
DOWN = polygon([(2.5, 4.5), (13.5, 4.5), (8.0, 12.5)])


def first_shape():
    return union(rect(2.5, 2.5, 5.0, 13.5), polygon([(13.5, 2.5), (13.5, 13.5), (5.5, 8.0)]))


def last_shape():
    return union(rect(11.0, 2.5, 13.5, 13.5), polygon([(2.5, 2.5), (2.5, 13.5), (10.5, 8.0)]))


def magnifier(with_plus):
    cx, cy = 6.5, 6.5
    parts = [ring(cx, cy, 5.6, 4.1), thick_line(10.3, 10.3, 14.2, 14.2, 1.5),
             rect(3.8, 5.8, 9.2, 7.2)]
    if with_plus:
        parts.append(rect(5.8, 3.8, 7.2, 9.2))
    return union(*parts)


def render(width, height, layers, bg):
    """layers: list of (shape, colour), later ones on top. Returns rows of RGB."""
    rows = []
    n = SUB * SUB
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0, 0, 0]
            for sy in range(SUB):
                for sx in range(SUB):
                    x = px + (sx + 0.5) / SUB
                    y = py + (sy + 0.5) / SUB
                    c = bg
                    for shape, colour in layers:
                        if shape(x, y):
                            c = colour
                    for k in range(3):
                        acc[k] += c[k]
            row.append(tuple(int(round(a / n)) for a in acc))
        rows.append(row)
    return rows


def page_icon():
    """18x18 sheet of paper with a folded corner and a few lines of text."""
    outline = (0x55, 0x5F, 0x70)
    paper = (0xFF, 0xFF, 0xFF)
    fold = (0xC8, 0xD2, 0xE0)
    text = (0x7A, 0x90, 0xB0)
    body = polygon([(3.0, 1.0), (11.5, 1.0), (15.0, 4.5), (15.0, 17.0), (3.0, 17.0)])
    inner = polygon([(4.0, 2.0), (11.0, 2.0), (14.0, 5.0), (14.0, 16.0), (4.0, 16.0)])
    corner = polygon([(11.0, 1.5), (11.0, 5.0), (14.5, 5.0)])
    lines = union(rect(5.5, 6.5, 12.5, 7.5), rect(5.5, 9.0, 12.5, 10.0),
                  rect(5.5, 11.5, 12.5, 12.5), rect(5.5, 14.0, 10.0, 15.0),
                  rect(5.5, 4.0, 9.5, 5.0))
    return render(18, 18, [(body, outline), (inner, paper), (corner, fold),
                           (lines, text)], LIST_BG)


# ---- GIF writing ----

def lzw(indices, min_code_size=8):
    clear = 1 << min_code_size
    eoi = clear + 1
    out = []
    bits = [0, 0]  # accumulator, bit count

    def emit(code, width):
        bits[0] |= code << bits[1]
        bits[1] += width
        while bits[1] >= 8:
            out.append(bits[0] & 0xFF)
            bits[0] >>= 8
            bits[1] -= 8

    def reset():
        return {(i,): i for i in range(clear)}, eoi + 1, min_code_size + 1

    table, next_code, width = reset()
    emit(clear, width)
    prefix = ()
    for value in indices:
        grown = prefix + (value,)
        if grown in table:
            prefix = grown
            continue
        emit(table[prefix], width)
        if next_code < 4096:
            table[grown] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table, next_code, width = reset()
        prefix = (value,)
    if prefix:
        emit(table[prefix], width)
    emit(eoi, width)
    if bits[1]:
        out.append(bits[0] & 0xFF)
    return bytes(out)


def gif(rows):
    height, width = len(rows), len(rows[0])
    palette = []
    index = {}
    pixels = []
    for row in rows:
        for c in row:
            if c not in index:
                index[c] = len(palette)
                palette.append(c)
            pixels.append(index[c])
    assert len(palette) <= 256
    palette += [(0, 0, 0)] * (256 - len(palette))
    data = bytearray(b"GIF89a")
    data += width.to_bytes(2, "little") + height.to_bytes(2, "little")
    data += bytes([0xF7, 0, 0])  # global table of 2^(7+1) entries, 8-bit colour
    for c in palette:
        data += bytes(c)
    data += b"\x2C" + bytes(4) + width.to_bytes(2, "little") + height.to_bytes(2, "little") + b"\x00"
    data += b"\x08"
    stream = lzw(pixels)
    for i in range(0, len(stream), 255):
        chunk = stream[i:i + 255]
        data += bytes([len(chunk)]) + chunk
    data += b"\x00\x3B"
    return bytes(data)


def pictures():
    shapes = {
        "first": first_shape(), "prev": LEFT, "next": RIGHT, "last": last_shape(),
        "minus": magnifier(False), "plus": magnifier(True),
    }
    result = {}
    for name, shape in shapes.items():
        result["e" + name] = gif(render(16, 16, [(shape, ENABLED)], NAV_BG))
        result["d" + name] = gif(render(16, 16, [(shape, DISABLED)], NAV_BG))
    result["page"] = gif(page_icon())
    # The search buttons are always active: a search wraps around.
    result["findprev"] = gif(render(16, 16, [(UP, ENABLED)], NAV_BG))
    result["findnext"] = gif(render(16, 16, [(DOWN, ENABLED)], NAV_BG))
    return result


ORDER = ["dfirst", "dlast", "dnext", "dprev", "efirst", "elast", "enext", "eprev",
         "dminus", "eminus", "dplus", "eplus", "page"]
# Written only where the navigation bar has a search field.
SEARCH_ORDER = ["findprev", "findnext"]


def cpp_source(pics):
    lines = ["// Generated by scripts/make_button_gifs.py; edit the script, not this file.",
             '#include "html/button_images.h"', "", "namespace button_images {", ""]
    for name in ORDER + SEARCH_ORDER:
        data = pics[name]
        lines.append("const unsigned char %s_gif[%d] = {" % (name, len(data)))
        for i in range(0, len(data), 16):
            lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",")
        lines.append("};")
        lines.append("")
    lines.append("const picture all[13] = {")
    for name in ORDER:
        lines.append('    {"%s.gif", %s_gif, sizeof %s_gif},' % (name, name, name))
    lines.append("};")
    lines.append("")
    lines.append("const picture search[2] = {")
    for name in SEARCH_ORDER:
        lines.append('    {"%s.gif", %s_gif, sizeof %s_gif},' % (name, name, name))
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace button_images")
    return "\n".join(lines) + "\n"


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    pics = pictures()
    with open(os.path.join(root, "engine", "html", "button_images.cpp"), "w") as f:
        f.write(cpp_source(pics))
    if len(sys.argv) == 3 and sys.argv[1] == "--gif":
        os.makedirs(sys.argv[2], exist_ok=True)
        for name, data in pics.items():
            with open(os.path.join(sys.argv[2], name + ".gif"), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
