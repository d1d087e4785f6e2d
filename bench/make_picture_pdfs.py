#!/usr/bin/env python3
"""Writes the documents of bench/pictures_bench.sh into the folder given:
pictures that declare far more than they hold or than the page shows, and a
page of picture kinds in the eight quarter-turn and mirror orientations.

  huge_grey.pdf     one 20000 x 20000 grey image, three rows of data
  turned_mask.pdf   a 30000 x 30000 stencil mask given a quarter turn, its
                    first row striped (one bit in two of each nibble set)
  turned_bands.pdf  a 4000 x 3000 turned stencil whose every row holds data
  orientations.pdf  stencil masks, RGB, grey and CMYK images, each in the
                    eight orientations, on three pages of different sizes
"""
import os, random, sys, zlib


def pdf(objects):
    out = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + (o.encode("latin1") if isinstance(o, str) else o) + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def stream(d, data):
    return b"<< " + d.encode() + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def one_picture(content, image):
    return pdf(["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                "/Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>",
                stream("", content.encode()), image])


rnd = random.Random(7)


def mask_bits(w, h, dense):
    choices = [0x00, 0xFF, 0x0F, 0xAA, 0x81]
    return bytes((rnd.choice(choices) if rnd.random() < 0.8 else rnd.randrange(256)) if rnd.random() < dense else 0
                 for _ in range((w + 7) // 8 * h))


def orientations():
    kinds = {
        "S1": ("/Width 37 /Height 23 /ImageMask true", mask_bits(37, 23, 0.7)),
        "S2": ("/Width 400 /Height 300 /ImageMask true /Filter /FlateDecode", zlib.compress(mask_bits(400, 300, 0.5))),
        "S3": ("/Width 13 /Height 9 /ImageMask true /Decode [1 0]", mask_bits(13, 9, 0.9)),
        "S4": ("/Width 2000 /Height 1500 /ImageMask true /Filter /FlateDecode", zlib.compress(mask_bits(2000, 1500, 0.3))),
        "I1": ("/Width 40 /Height 30 /ColorSpace /DeviceRGB /BitsPerComponent 8", bytes(rnd.randrange(256) for _ in range(40 * 30 * 3))),
        "I2": ("/Width 50 /Height 20 /ColorSpace /DeviceGray /BitsPerComponent 8", bytes(rnd.randrange(256) for _ in range(50 * 20))),
        "I3": ("/Width 30 /Height 30 /ColorSpace /DeviceCMYK /BitsPerComponent 8", bytes(rnd.randrange(256) for _ in range(30 * 30 * 4))),
    }
    turns = [(1, 0, 0, 1), (0, 1, -1, 0), (-1, 0, 0, -1), (0, -1, 1, 0),
             (-1, 0, 0, 1), (1, 0, 0, -1), (0, 1, 1, 0), (0, -1, -1, 0)]
    colours = ["1 0 0 rg", "0 0.5 0 rg", "0 0 1 rg", "0.3 0.3 0.3 rg"]
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None]
    refs = {}
    for name, (d, data) in kinds.items():
        refs[name] = len(objects) + 1
        objects.append(stream("/Type /XObject /Subtype /Image " + d, data))
    resources = "/XObject << " + " ".join("/%s %d 0 R" % (n, r) for n, r in refs.items()) + " >>"
    kids = []
    for w, h in [(60, 45), (23, 170), (130, 17)]:
        ops = []
        for row, name in enumerate(kinds):
            for col, (a, b, c, d) in enumerate(turns):
                cx, cy = 70 + col * 70, 60 + row * 100
                A, B, C, D = a * w, b * w, c * h, d * h
                ops.append("q %s %g %g %g %g %g %g cm /%s Do Q" % (
                    colours[(row * 8 + col) % 4], A, B, C, D, cx - (A + C) / 2, cy - (B + D) / 2, name))
        ref = len(objects) + 1
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << %s >> "
                       "/Contents %d 0 R >>" % (resources, ref + 1))
        objects.append(stream("", "\n".join(ops).encode()))
        kids.append(ref)
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids))
    return pdf(objects)


folder = sys.argv[1] if len(sys.argv) > 1 else "."
os.makedirs(folder, exist_ok=True)
files = {
    "huge_grey.pdf": one_picture("q 500 0 0 700 50 50 cm /Im Do Q", stream(
        "/Type /XObject /Subtype /Image /Width 20000 /Height 20000 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Filter /FlateDecode", zlib.compress(b"\x40" * 20000 * 3))),
    "turned_mask.pdf": one_picture("q 0 0 1 rg 0 500 -700 0 550 50 cm /Im Do Q", stream(
        "/Type /XObject /Subtype /Image /Width 30000 /Height 30000 /ImageMask true /Filter /FlateDecode",
        zlib.compress(b"\x0f" * 3000))),
    "turned_bands.pdf": one_picture("q 0 0 0 rg 0 500 -700 0 550 50 cm /Im Do Q", stream(
        "/Type /XObject /Subtype /Image /Width 4000 /Height 3000 /ImageMask true /Filter /FlateDecode",
        zlib.compress(mask_bits(4000, 3000, 0.6)))),
    "orientations.pdf": orientations(),
}
for name, data in files.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
