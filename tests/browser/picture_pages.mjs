// Generated one-page PDFs whose pictures need a real renderer: a 50 %
// transparent fill over text and a picture, a soft-masked image, knockout and
// plain transparency groups side by side, a shading clipped to the outlines
// of text (render mode 7), and text in a Type 3 font whose glyphs are drawn
// shapes. Text is set in Liberation Serif, embedded, so the page's HTML text
// stands where the printed glyphs do.
//
// Run as a program (`node picture_pages.mjs DIR`) it writes them into DIR,
// for measuring by hand.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pdfFile } from './page_files.mjs';

export const LIBERATION = '/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf';
export const PAGE = { width: 400, height: 300 };  // points

function stream(entries, data) {
  const bytes = Buffer.isBuffer(data) ? data : Buffer.from(data, 'latin1');
  return Buffer.concat([Buffer.from(`<< ${entries} /Length ${bytes.length} >>\nstream\n`, 'latin1'),
                        bytes, Buffer.from('\nendstream', 'latin1')]);
}

// w x h samples of `components` bytes each, from f(x, y) -> [bytes].
function samples(w, h, f) {
  const out = [];
  for (let y = 0; y < h; ++y) for (let x = 0; x < w; ++x) out.push(...f(x, y));
  return Buffer.from(out);
}

// A page: `content` with `resources` (without << >>), which may name the
// font /F1 (object 5) and further objects numbered from 8 on (`extra`).
function page(content, resources, extra = [], fonts = '/F1 5 0 R') {
  const program = fs.readFileSync(LIBERATION);
  return pdfFile([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${PAGE.width} ${PAGE.height}] /Contents 4 0 R ` +
      `/Resources << /Font << ${fonts} >> ${resources} >> >>`,
    stream('', content),
    '<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSerif ' +
      '/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>',
    '<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSerif /Flags 34 ' +
      '/FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 891 /Descent -216 /CapHeight 700 ' +
      '/StemV 80 /FontFile2 7 0 R >>',
    stream(`/Length1 ${program.length}`, program),
    ...extra,
  ]);
}

// A colourful 32 x 32 picture.
const picture = () =>
  stream('/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceRGB ' +
         '/BitsPerComponent 8', samples(32, 32, (x, y) => [x * 8, y * 8, 255 - x * 4]));

export function transparentFill() {
  const content =
    'q 0.9 0.2 0.2 rg 30 40 110 90 re f Q\n' +
    'q 120 0 0 90 170 40 cm /Im1 Do Q\n' +
    'BT /F1 30 Tf 30 200 Td (Under a veil) Tj ET\n' +
    'q /GS1 gs 0 0 1 rg 20 30 320 210 re f Q\n';
  return page(content, '/XObject << /Im1 8 0 R >> /ExtGState << /GS1 9 0 R >>',
                       [picture(), '<< /Type /ExtGState /ca 0.5 /CA 0.5 >>']);
}

export function softMaskedImage() {
  const mask = stream('/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceGray ' +
                      '/BitsPerComponent 8',
                      samples(32, 32, (x, y) => [Math.min(255, Math.hypot(x - 16, y - 16) * 16)]));
  const image = stream('/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceRGB ' +
                       '/BitsPerComponent 8 /SMask 9 0 R',
                       samples(32, 32, (x, y) => [20, 80 + y * 4, 200]));
  const content =
    'q 1 0.8 0.1 rg 40 40 320 180 re f Q\n' +
    'q 0 0.5 0 RG 6 w 60 60 m 340 200 l S Q\n' +
    'q 200 0 0 160 100 50 cm /Im1 Do Q\n' +
    'BT /F1 24 Tf 40 250 Td (A masked picture) Tj ET\n';
  return page(content, '/XObject << /Im1 8 0 R >>', [image, mask]);
}

export function knockoutGroup() {
  // Two overlapping half-transparent squares in a group: in the knockout
  // group the second replaces the first where they overlap; in the plain
  // one they add up.
  const shapes = '/GS1 gs 1 0 0 rg 0 0 80 80 re f 0 0 1 rg 40 40 80 80 re f';
  const group = (knockout) =>
    stream('/Type /XObject /Subtype /Form /BBox [0 0 130 130] ' +
           `/Group << /S /Transparency /I true /K ${knockout} >> ` +
           '/Resources << /ExtGState << /GS1 11 0 R >> >>', shapes);
  const content =
    'q 0.2 0.7 0.2 rg 20 40 360 150 re f Q\n' +
    'q 1 0 0 1 40 50 cm /Fk Do Q\n' +
    'q 1 0 0 1 220 50 cm /Fp Do Q\n' +
    'BT /F1 24 Tf 40 240 Td (Knockout and plain) Tj ET\n';
  return page(content, '/XObject << /Fk 8 0 R /Fp 9 0 R >>',
                       [group('true'), group('false'), '<< >>',
                        '<< /Type /ExtGState /ca 0.5 /CA 0.5 >>']);
}

export function shadingClippedToText() {
  const content =
    'q BT 7 Tr /F1 96 Tf 30 110 Td (Clip) Tj ET /Sh1 sh Q\n' +
    'BT /F1 20 Tf 30 60 Td (Letters filled with a shading) Tj ET\n';
  return page(content, '/Shading << /Sh1 8 0 R >>', [
    '<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [30 0 300 0] /Extend [true true] ' +
      '/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>',
  ]);
}

export function type3Text() {
  // Glyph "a" a filled triangle, "b" a filled square, "c" a ring drawn
  // with two squares under the even-odd rule; 1000 units to the em.
  const procs = {
    a: '1000 0 0 0 800 800 d1 0 0 m 800 0 l 400 800 l f',
    b: '1000 0 0 0 800 800 d1 0 0 800 800 re f',
    c: '1000 0 0 0 800 800 d1 0 0 800 800 re 200 200 400 400 re f*',
  };
  const content =
    'BT /T3 40 Tf 40 180 Td [(abc) -1000 (cab)] TJ ET\n' +
    'BT /F1 20 Tf 40 100 Td (Shapes set as text) Tj ET\n';
  return page(content, '', [
    '<< /Type /Font /Subtype /Type3 /FontBBox [0 0 800 800] /FontMatrix [0.001 0 0 0.001 0 0] ' +
      '/CharProcs << /a 9 0 R /b 10 0 R /c 11 0 R >> /Encoding << /Type /Encoding ' +
      '/Differences [97 /a /b /c] >> /FirstChar 97 /LastChar 99 /Widths [1000 1000 1000] >>',
    stream('', procs.a), stream('', procs.b), stream('', procs.c),
  ], '/F1 5 0 R /T3 8 0 R');
}

export const PAGES = {
  'transparent-fill': transparentFill,
  'soft-mask': softMaskedImage,
  'knockout': knockoutGroup,
  'text-clip': shadingClippedToText,
  'type3': type3Text,
};

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const dir = process.argv[2] || '.';
  fs.mkdirSync(dir, { recursive: true });
  for (const [name, make] of Object.entries(PAGES)) fs.writeFileSync(path.join(dir, `${name}.pdf`), make());
}
