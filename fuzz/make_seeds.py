#!/usr/bin/env python3
"""Writes the fuzzing seeds into fuzz/seeds/: small documents that reach the
picture, page-tree, encryption and image-fault paths of the engine (pages
that never end and pages too large for memory are left to the tests). The
seeds are committed; run this after changing it.
"""
import os
os.makedirs(os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds"), exist_ok=True)
os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds"))
import zlib, sys
def pdf(objs, root=1, extra_trailer=""):
    out = b"%PDF-1.4\n"
    offs = []
    for i, o in enumerate(objs):
        offs.append(len(out))
        if isinstance(o, str): o = o.encode('latin1')
        out += b"%d 0 obj\n" % (i+1) + o + b"\nendobj\n"
    x = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs)+1)
    for o in offs: out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root %d 0 R %s >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs)+1, root, extra_trailer.encode(), x)
    return out
def stream(d, data):
    if isinstance(data, str): data = data.encode('latin1')
    return b"<< " + d.encode() + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
def page(content_ref, res="", parent=2):
    return "<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << %s >> /Contents %d 0 R >>" % (parent, res, content_ref)
# huge image
img = zlib.compress(b"\x40" * 20000 * 3)
open("huge.pdf","wb").write(pdf(["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
  page(4, "/XObject << /Im 5 0 R >>"), stream("", "q 500 0 0 700 50 50 cm /Im Do Q"),
  stream("/Type /XObject /Subtype /Image /Width 20000 /Height 20000 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode", img)]))
# huge image, flipped and with soft mask
msk = zlib.compress(b"\x00\xff" * 10000 * 2)
open("huge_smask.pdf","wb").write(pdf(["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
  page(4, "/XObject << /Im 5 0 R >>"), stream("", "q 500 0 0 -700 50 750 cm /Im Do Q"),
  stream("/Type /XObject /Subtype /Image /Width 20000 /Height 20000 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /SMask 6 0 R", img),
  stream("/Type /XObject /Subtype /Image /Width 20000 /Height 20000 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode", msk)]))
# huge stencil mask, turned
st = zlib.compress(b"\x0f" * 3000)
open("huge_stencil.pdf","wb").write(pdf(["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
  page(4, "/XObject << /Im 5 0 R >>"), stream("", "q 0 0 1 rg 0 500 -700 0 550 50 cm /Im Do Q q 1 0 0 rg 500 0 0 100 50 650 cm /Im Do Q"),
  stream("/Type /XObject /Subtype /Image /Width 30000 /Height 30000 /ImageMask true /Filter /FlateDecode", st)]))
# wide image
open("wide.pdf","wb").write(pdf(["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
  page(4, "/XObject << /Im 5 0 R >>"), stream("", "q 500 0 0 100 50 50 cm /Im Do Q"),
  stream("/Type /XObject /Subtype /Image /Width 99999999 /Height 57 /ColorSpace /DeviceRGB /BitsPerComponent 8", "abc")]))
# broken page tree: kid is not a page
open("broken_tree.pdf","wb").write(pdf(["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "42"]))
# empty page tree
open("empty_tree.pdf","wb").write(pdf(["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"]))
# count 0 but kids non-empty broken
open("count0.pdf","wb").write(pdf(["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [7 0 R] /Count 0 >>"]))
# middle page broken: 3 kids, second is junk
txt = "BT /F1 24 Tf 72 700 Td (Page %d) Tj ET"
open("middle.pdf","wb").write(pdf(["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 9 0 R 5 0 R] /Count 3 >>",
  page(4, "/Font << /F1 7 0 R >>"), stream("", txt % 1), page(6, "/Font << /F1 7 0 R >>"), stream("", txt % 3),
  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>", "(not a page)"]))
# embedded-files-only encryption
enc = "<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /AuthEvent /EFOpen /CFM /AESV2 /Length 16 >> >> /StmF /Identity /StrF /Identity /EFF /StdCF /O <" + "ab"*32 + "> /U <" + "cd"*32 + "> /P -4 >>"
open("eff.pdf","wb").write(pdf(["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page(4, "/Font << /F1 5 0 R >>"), stream("", "BT /F1 24 Tf 72 700 Td (Hello attachments) Tj ET"), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", enc], extra_trailer="/Encrypt 6 0 R /ID [<00112233445566778899aabbccddeeff><00112233445566778899aabbccddeeff>]"))
# bad images: colour map failure vs other diagnostics
def twopage(img_dict):
    return pdf(["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
      page(4, "/XObject << /Im 5 0 R >> /Font << /F1 8 0 R >>"), stream("", "BT /F1 24 Tf 72 700 Td (Before) Tj ET q 100 0 0 100 50 50 cm /Im Do Q"),
      stream(img_dict, "\x80" * 12), page(7, "/Font << /F1 8 0 R >>"), stream("", "BT /F1 24 Tf 72 700 Td (Second) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"])
open("badmap.pdf","wb").write(twopage("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [0 1]"))
open("badother.pdf","wb").write(twopage("/Type /XObject /Subtype /Image /Width 0 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8"))
open("badsmask.pdf","wb").write(twopage("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask << >>"))
import random
random.seed(7)
W,H=37,23
rgb=bytes(random.randrange(256) for _ in range(W*H*3))
gray=bytes((x*7+y*3)%256 for y in range(H) for x in range(W))
cmyk=bytes(random.randrange(256) for _ in range(W*H*4))
idx=bytes(random.randrange(4) for _ in range(W*H))
bits=bytes(random.randrange(256) for _ in range(((W+7)//8)*H))
smask=bytes((x*11)%256 for y in range(H) for x in range(W))
objs=["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", None, None]
def add(o): objs.append(o); return len(objs)
rgbI=add(stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8"%(W,H), rgb))
grayI=add(stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 8"%(W,H), gray))
cmykI=add(stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceCMYK /BitsPerComponent 8"%(W,H), cmyk))
idxI=add(stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace [/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFFFF>] /BitsPerComponent 8"%(W,H), idx))
keyI=add(stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 60]"%(W,H), gray))
sm=add(stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 8"%(W,H), smask))
smI=add(stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask %d 0 R"%(W,H,sm), rgb))
em=add(stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true"%(W,H), bits))
emI=add(stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask %d 0 R"%(W,H,em), rgb))
stI=add(stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true"%(W,H), bits))
lowI=add(stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 2 /Decode [1 0]"%(W,H), bits[:((W*2+7)//8)*H] + bytes(((W*2+7)//8)*H)))
res="/XObject << /A %d 0 R /B %d 0 R /C %d 0 R /D %d 0 R /E %d 0 R /F %d 0 R /G %d 0 R /S %d 0 R /L %d 0 R >>" % (rgbI,grayI,cmykI,idxI,keyI,smI,emI,stI,lowI)
c="0.5 0.5 0.9 rg 0 0 612 792 re f "
y=650
for n in "ABCDEFGL":
    c+="q 120 0 0 90 20 %d cm /%s Do Q " % (y,n)
    c+="q -120 0 0 90 300 %d cm /%s Do Q " % (y,n)   # mirrored
    c+="q 60 0 0 -45 320 %d cm /%s Do Q " % (y+90,n)  # flipped, smaller
    c+="q 0 90 -120 0 560 %d cm /%s Do Q " % (y,n)  # rotated
    c+="q 400 0 0 30 -200 %d cm /%s Do Q " % (y+60,n)  # off page left
    y-=85
c+="q 1 0 0 rg 120 0 0 90 400 20 cm /S Do Q q 0 1 0 rg 0 90 -120 0 560 20 cm /S Do Q q 0 0 1 rg 0 -90 120 0 420 200 cm /S Do Q "
c+="q 1 1 0 rg 0 -90 -120 0 300 150 cm /S Do Q "
c+="q 20 0 0 20 30 20 cm BI /W 4 /H 4 /CS /G /BPC 8 ID " + "".join(chr(i*16) for i in range(16)) + " EI Q "
c+="q 0 0 1 rg 20 0 0 20 60 20 cm BI /W 8 /H 2 /IM true ID \xaa\x55 EI Q "
objs[2]=page(4,res)
objs[3]=stream("",c)
open("pictures.pdf","wb").write(pdf(objs))

# Embedded fonts of every kind: a small TrueType program made here (three
# glyphs: none, a triangle, a square) as a simple and as a composite font,
# with two codes reading as one text; programs that are damaged or no font
# at all as Type 1, Type 1C, OpenType, CID CFF and TrueType; and a Type 3 font.
import struct
def tiny_truetype():
    glyphs = [b"", None, None]
    def simple(points):
        xs = [p[0] for p in points]; ys = [p[1] for p in points]
        g = struct.pack(">hhhhh", 1, min(xs), min(ys), max(xs), max(ys))
        g += struct.pack(">H", len(points) - 1) + struct.pack(">H", 0)
        g += bytes([1]) * len(points)  # on-curve, two-byte coordinates
        px = py = 0
        for x, _ in points: g += struct.pack(">h", x - px); px = x
        for _, y in points: g += struct.pack(">h", y - py); py = y
        return g + b"\0" * (len(g) % 2)
    glyphs[1] = simple([(50, 0), (550, 0), (300, 700)])
    glyphs[2] = simple([(50, 0), (550, 0), (550, 600), (50, 600)])
    glyf = b"".join(glyphs)
    offs = [0]
    for g in glyphs: offs.append(offs[-1] + len(g))
    loca = b"".join(struct.pack(">H", o // 2) for o in offs)
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x10000, 0x10000, 0, 0x5F0F3CF5, 0, 1000, 0, 0,
                       0, 0, 600, 700, 0, 8, 2, 0, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x10000, 800, -200, 0, 600, 0, 0, 600, 1, 0, 0,
                       0, 0, 0, 0, 0, 3)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x10000, 3, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = struct.pack(">HhHhHh", 600, 0, 600, 50, 600, 50)
    glyph_ids = bytearray(256)
    glyph_ids[ord("A")] = 1; glyph_ids[ord("B")] = 2; glyph_ids[ord("C")] = 1
    cmap = struct.pack(">HHHHIHHH", 0, 1, 1, 0, 12, 0, 262, 0) + bytes(glyph_ids)
    post = struct.pack(">IIhhIIIII", 0x30000, 0, 0, 0, 0, 0, 0, 0, 0)
    tables = sorted({b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx,
                     b"loca": loca, b"maxp": maxp, b"post": post}.items())
    out = struct.pack(">IHHHH", 0x10000, len(tables), 128, 3, len(tables) * 16 - 128)
    at = 12 + 16 * len(tables)
    body = b""
    for tag, data in tables:
        out += tag + struct.pack(">III", 0, at + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body
ttf = tiny_truetype()
objs = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", None, None]
def descriptor(name, key, program, entries=""):
    f = add(stream(entries, program))
    return add("<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [0 -200 600 800] /ItalicAngle 0 "
               "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /%s %d 0 R >>" % (name, key, f))
def simple_font(subtype, name, desc, extra=""):
    return add("<< /Type /Font /Subtype /%s /BaseFont /%s /FirstChar 65 /LastChar 67 /Widths [610 620 630] "
               "/Encoding /WinAnsiEncoding /FontDescriptor %d 0 R %s >>" % (subtype, name, desc, extra))
def composite(subtype, name, desc, extra=""):
    cid = add("<< /Type /Font /Subtype /%s /BaseFont /%s /CIDSystemInfo << /Registry (Adobe) /Ordering "
              "(Identity) /Supplement 0 >> /DW 600 /W [1 [640 650]] /FontDescriptor %d 0 R %s >>" % (subtype, name, desc, extra))
    return add("<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /Identity-H /DescendantFonts [%d 0 R] >>" % (name, cid))
tu = add(stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def "
                "1 begincodespacerange <00> <FF> endcodespacerange 3 beginbfchar <41> <0041> <42> <0042> "
                "<43> <0041> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end"))
junk = bytes((i * 37 + 11) % 256 for i in range(600))
fonts = {
    "F1": simple_font("TrueType", "AAAAAA+Tiny", descriptor("AAAAAA+Tiny", "FontFile2", ttf, "/Length1 %d" % len(ttf)), "/ToUnicode %d 0 R" % tu),
    "F2": composite("CIDFontType2", "AAAAAB+Tiny", descriptor("AAAAAB+Tiny", "FontFile2", ttf, "/Length1 %d" % len(ttf)), "/CIDToGIDMap /Identity"),
    "F3": simple_font("Type1", "AAAAAC+Junk", descriptor("AAAAAC+Junk", "FontFile", b"%!PS-AdobeFont-1.0: Junk\n" + junk, "/Length1 30 /Length2 570 /Length3 0")),
    "F4": simple_font("Type1", "AAAAAD+Junk", descriptor("AAAAAD+Junk", "FontFile3", b"\x01\x00\x04\x02" + junk, "/Subtype /Type1C")),
    "F5": simple_font("Type1", "AAAAAE+Junk", descriptor("AAAAAE+Junk", "FontFile3", b"OTTO" + junk, "/Subtype /OpenType")),
    "F6": composite("CIDFontType0", "AAAAAF+Junk", descriptor("AAAAAF+Junk", "FontFile3", b"\x01\x00\x04\x04" + junk, "/Subtype /CIDFontType0C")),
    "F7": simple_font("TrueType", "AAAAAG+Cut", descriptor("AAAAAG+Cut", "FontFile2", ttf[:200], "/Length1 200")),
}
proc = add(stream("", "600 0 0 0 600 700 d1 0 0 600 700 re f"))
fonts["F8"] = add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 0] "
                  "/CharProcs << /a %d 0 R >> /Encoding << /Type /Encoding /Differences [65 /a] >> "
                  "/FirstChar 65 /LastChar 65 /Widths [600] >>" % proc)
c = "BT "
y = 740
for name in fonts:
    shown = "<000100020001>" if name in ("F2", "F6") else "(ABCA)"
    c += "/%s 24 Tf 1 0 0 1 72 %d Tm %s Tj " % (name, y, shown)
    y -= 40
c += "ET"
objs[2] = page(4, "/Font << %s >>" % " ".join("/%s %d 0 R" % kv for kv in fonts.items()))
objs[3] = stream("", c)
open("fonts.pdf", "wb").write(pdf(objs))
