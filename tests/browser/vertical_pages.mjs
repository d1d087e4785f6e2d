// Generated pages of vertical Japanese: columns set top to bottom and read
// right to left, in a composite font of vertical writing mode, under a
// horizontal heading; the middle column is shown a glyph a string.
//
// - `identity-v`: Droid Sans Fallback (fonts-droid-fallback), a TrueType
//   program embedded whole, as a CIDFontType2 whose CIDs are its glyph
//   indexes (/CIDToGIDMap /Identity) shown through /Identity-V, with a
//   ToUnicode map for the text.
// - `unijis-v`: a font the file does not embed, in Adobe-Japan1 through the
//   predefined CMap /UniJIS-UCS2-V (Poppler reads it from poppler-data and
//   draws the glyphs in a CJK font it finds).
//
// Run as a program (`node vertical_pages.mjs DIR`) it writes them into DIR,
// for measuring by hand.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pdfFile, sfntTable } from './page_files.mjs';

export const DROID = '/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf';
export const PAGE = { width: 400, height: 400 };  // points
export const SIZE = 24;                           // the columns' font size, points
export const HEADING = 'Vertical Japanese';
// The columns in reading order, the first at the right.
export const COLUMNS = ['縦書きの日本語', '検索できる文字', '右から左へ読む'];
// Where each column's first glyph stands: its top centre, in points.
export const columnX = (i) => 320 - 60 * i;
export const COLUMN_TOP = 330;

function stream(entries, data) {
  const bytes = Buffer.isBuffer(data) ? data : Buffer.from(data, 'latin1');
  return Buffer.concat([Buffer.from(`<< ${entries} /Length ${bytes.length} >>\nstream\n`, 'latin1'),
                        bytes, Buffer.from('\nendstream', 'latin1')]);
}

// The glyph index of BMP code point `cp` in a TrueType program, from its
// Windows Unicode character map (format 4).
function glyphOf(font, cp) {
  const cmap = sfntTable(font, 'cmap');
  for (let i = 0; i < cmap.readUInt16BE(2); ++i) {
    const rec = 4 + 8 * i;
    if (cmap.readUInt16BE(rec) !== 3 || cmap.readUInt16BE(rec + 2) !== 1) continue;
    const t = cmap.subarray(cmap.readUInt32BE(rec + 4));
    if (t.readUInt16BE(0) !== 4) continue;
    const segs = t.readUInt16BE(6) / 2;
    const ends = 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs, offsets = deltas + 2 * segs;
    for (let s = 0; s < segs; ++s) {
      if (cp > t.readUInt16BE(ends + 2 * s)) continue;
      if (cp < t.readUInt16BE(starts + 2 * s)) return 0;
      const delta = t.readUInt16BE(deltas + 2 * s), ro = t.readUInt16BE(offsets + 2 * s);
      if (ro === 0) return (cp + delta) & 0xFFFF;
      const at = offsets + 2 * s + ro + 2 * (cp - t.readUInt16BE(starts + 2 * s));
      const g = t.readUInt16BE(at);
      return g === 0 ? 0 : (g + delta) & 0xFFFF;
    }
  }
  return 0;
}

const hex4 = (n) => n.toString(16).toUpperCase().padStart(4, '0');

// The page's content: the heading in Helvetica (/F1), then the columns in
// the vertical font /F2, whose codes `code` gives per character: each one
// string, except the middle one, shown a glyph a string, as some producers
// write text.
function content(code) {
  let c = `BT /F1 18 Tf 40 ${PAGE.height - 40} Td (${HEADING}) Tj ET\n`;
  COLUMNS.forEach((text, i) => {
    const strings = i === 1 ? [...text] : [text];
    c += `BT /F2 ${SIZE} Tf 1 0 0 1 ${columnX(i)} ${COLUMN_TOP} Tm `;
    for (const s of strings) c += `<${[...s].map((ch) => hex4(code(ch))).join('')}> Tj `;
    c += 'ET\n';
  });
  return c;
}

function pageObjects(code, fontObjects) {
  return [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${PAGE.width} ${PAGE.height}] /Contents 4 0 R ` +
      '/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>',
    stream('', content(code)),
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
    ...fontObjects,
  ];
}

export function identityV() {
  const program = fs.readFileSync(DROID);
  const gid = (ch) => {
    const g = glyphOf(program, ch.codePointAt(0));
    if (!g) throw new Error(`${ch} not in ${DROID}`);
    return g;
  };
  const pairs = [...new Set(COLUMNS.join(''))].map((ch) => `<${hex4(gid(ch))}> <${hex4(ch.codePointAt(0))}>`);
  const toUnicode =
    '/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n' +
    '/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n' +
    '/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n' +
    '1 begincodespacerange <0000> <FFFF> endcodespacerange\n' +
    `${pairs.length} beginbfchar\n${pairs.join('\n')}\nendbfchar\n` +
    'endcmap CMapName currentdict /CMap defineresource pop end end\n';
  return pdfFile(pageObjects(gid, [
    '<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DroidSansFallback /Encoding /Identity-V ' +
      '/DescendantFonts [7 0 R] /ToUnicode 10 0 R >>',
    '<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+DroidSansFallback ' +
      '/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> ' +
      '/FontDescriptor 8 0 R /DW 1000 /CIDToGIDMap /Identity >>',
    '<< /Type /FontDescriptor /FontName /ABCDEF+DroidSansFallback /Flags 4 ' +
      '/FontBBox [-100 -150 1100 900] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 ' +
      '/StemV 80 /FontFile2 9 0 R >>',
    stream(`/Length1 ${program.length}`, program),
    stream('', toUnicode),
  ]));
}

export function uniJisV() {
  return pdfFile(pageObjects((ch) => ch.codePointAt(0), [
    '<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPro-Regular-UniJIS-UCS2-V ' +
      '/Encoding /UniJIS-UCS2-V /DescendantFonts [7 0 R] >>',
    '<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPro-Regular ' +
      '/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> ' +
      '/FontDescriptor 8 0 R /DW 1000 >>',
    '<< /Type /FontDescriptor /FontName /KozMinPro-Regular /Flags 6 ' +
      '/FontBBox [-195 -272 1110 1075] /ItalicAngle 0 /Ascent 880 /Descent -120 ' +
      '/CapHeight 740 /StemV 58 >>',
  ]));
}

export const PAGES = { 'identity-v': identityV, 'unijis-v': uniJisV };

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const dir = process.argv[2] || '.';
  fs.mkdirSync(dir, { recursive: true });
  for (const [name, make] of Object.entries(PAGES)) fs.writeFileSync(path.join(dir, `${name}.pdf`), make());
}
