// The document's own fonts in Chromium: a generated page embedding a font
// program of each kind (TrueType, Type 1, bare CFF) is converted twice, with
// its web fonts and with --screen_fonts, each shown in Debian's chromium, and
// the screenshots are compared by pixels with pdftoppm's picture of the page.
// The page in its web font must look as printed (a small mean difference
// over the text: the glyphs on the pixels where pdftoppm draws them) and
// much closer to it than the screen font's. A page of embedded serif text
// with typewriter words in a font the PDF does not embed must show those
// words at their printed widths, every word in its place and the printed
// gaps around them open.
//
// Environment: HALVANE_BIN (the engine), CHROMIUM (default /usr/bin/chromium).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { convert, greyDifference, pdfFile, pngUrl, printedPage, sfntTable } from './page_files.mjs';
import { printedWords, shownWords } from './page_words.mjs';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
// A serif program under a name that classifies as sans serif, so that its
// screen font (Arial) differs from it.
const LIBERATION = '/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf';
const NIMBUS_PFB = '/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb';
const NIMBUS_OTF = '/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf';
const LINES = ['Sphinx of black quartz, judge my vow!', 'The five boxing wizards jump 1234.'];
// The text's place on the page picture, page pixels (100 dpi).
const AREA = { x: 90, y: 70, w: 700, h: 110 };

// A Type 1 program as PDFs embed it: the PFB's segments without their headers.
function pfbToPdfForm(pfb) {
  const parts = [];
  for (let at = 0; at + 6 <= pfb.length && pfb[at] === 0x80 && pfb[at + 1] !== 3;) {
    const len = pfb.readUInt32LE(at + 2);
    parts.push(pfb.subarray(at + 6, at + 6 + len));
    at += 6 + len;
  }
  return Buffer.concat(parts);
}

// A one-page PDF showing LINES at 24 points (or the text operators
// `content`) in one embedded font.
function makePdf(kind, content) {
  let program, fontFile, subtype, fileEntries, name;
  if (kind === 'TrueType') {
    program = fs.readFileSync(LIBERATION);
    fontFile = 'FontFile2'; subtype = 'TrueType'; name = 'ABCDEF+Futura';
    fileEntries = `/Length1 ${program.length}`;
  } else if (kind === 'Type1') {
    program = pfbToPdfForm(fs.readFileSync(NIMBUS_PFB));
    fontFile = 'FontFile'; subtype = 'Type1'; name = 'ABCDEF+NimbusSans-Regular';
    fileEntries = '/Length1 0 /Length2 0 /Length3 0';
  } else {
    program = sfntTable(fs.readFileSync(NIMBUS_OTF), 'CFF ');
    fontFile = 'FontFile3'; subtype = 'Type1'; name = 'ABCDEF+NimbusSans-Regular';
    fileEntries = '/Subtype /Type1C';
  }
  if (!content) {
    content = 'BT /F1 24 Tf 72 720 Td';
    for (const line of LINES) content += ` (${line}) Tj 0 -36 Td`;
    content += ' ET';
  }
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R ' +
      '/Resources << /Font << /F1 5 0 R >> >> >>',
    Buffer.from(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`, 'latin1'),
    // No /Widths: Poppler and the web font place the glyphs alike either way.
    `<< /Type /Font /Subtype /${subtype} /BaseFont /${name} /Encoding /WinAnsiEncoding ` +
      '/FontDescriptor 6 0 R >>',
    `<< /Type /FontDescriptor /FontName /${name} /Flags 32 /FontBBox [-200 -300 1200 1000] ` +
      `/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /${fontFile} 7 0 R >>`,
    Buffer.concat([Buffer.from(`<< ${fileEntries} /Length ${program.length} >>\nstream\n`, 'latin1'),
                   program, Buffer.from('\nendstream', 'latin1')]),
  ];
  return pdfFile(objects);
}

// A PDF file of `objects` (strings or buffers), the first being the catalog.

// A one-page PDF: content stream `content`, font resources `fonts` (the
// entries of its /Font dictionary) and `objects` numbered from 5 on.
function pagePdf(content, fonts, objects) {
  return pdfFile([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << ${fonts} >> >> >>`,
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    ...objects,
  ]);
}

// A Type 1 program made here, in the form PDFs embed (cleartext, then the
// eexec-encrypted part): each glyph a filled polygon under a name no glyph
// list knows, as in TeX's math fonts, so its code has no text of its own.
function type1Program(fontName, glyphs) {
  const num = (v) => {
    if (v >= -107 && v <= 107) return [v + 139];
    if (v >= 108 && v <= 1131) return [247 + ((v - 108) >> 8), (v - 108) & 0xff];
    if (v >= -1131 && v <= -108) return [251 + ((-v - 108) >> 8), (-v - 108) & 0xff];
    return [255, (v >>> 24) & 0xff, (v >>> 16) & 0xff, (v >>> 8) & 0xff, v & 0xff];
  };
  const encrypt = (plain, key) => {
    let r = key;
    return Buffer.from([0, 0, 0, 0, ...plain].map((p) => {
      const c = p ^ (r >> 8);
      r = ((c + r) * 52845 + 22719) & 0xffff;
      return c;
    }));
  };
  const charstring = (g) => {
    const cs = [...num(0), ...num(g.width), 13];
    let [x, y] = [0, 0];
    g.polygon.forEach(([px, py], i) => {
      cs.push(...num(px - x), ...num(py - y), i === 0 ? 21 : 5);
      [x, y] = [px, py];
    });
    if (g.polygon.length) cs.push(9);
    cs.push(14);
    return encrypt(cs, 4330);
  };
  let clear = `%!PS-AdobeFont-1.0: ${fontName} 001.000\n12 dict begin\n/FontName /${fontName} def\n` +
    '/PaintType 0 def\n/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n' +
    '/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n';
  for (const g of glyphs) clear += `dup ${g.code} /${g.name} put\n`;
  clear += 'readonly def\n/FontBBox {-100 -1500 1100 1000} readonly def\ncurrentdict end\ncurrentfile eexec\n';
  const parts = [Buffer.from('dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} ' +
    'executeonly def\n/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n' +
    `/MinFeature {16 16} def\n/password 5839 def\n/BlueValues [] def\n/Subrs 0 array\nND\n` +
    `2 index /CharStrings ${glyphs.length + 1} dict dup begin\n`, 'latin1')];
  for (const g of [{ name: '.notdef', width: 0, polygon: [] }, ...glyphs]) {
    const cs = charstring(g);
    parts.push(Buffer.from(`/${g.name} ${cs.length} RD `, 'latin1'), cs, Buffer.from(' ND\n', 'latin1'));
  }
  parts.push(Buffer.from('end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n' +
    'mark currentfile closefile\n', 'latin1'));
  const binary = encrypt([...Buffer.concat(parts)], 55665);
  return { bytes: Buffer.concat([Buffer.from(clear, 'latin1'), binary]), length1: clear.length, length2: binary.length };
}

// Codes that are a tab, a space and C1 controls when read as text, each
// drawing a shape (code 32 a tall bracket reaching below the line, as
// TeX's big parenthesis), and an "A".
const TEXTLESS = [
  { code: 9, name: 'tabmark', width: 600, polygon: [[100, 0], [500, 700], [550, 0]] },
  { code: 32, name: 'parenleftBigg', width: 400, polygon: [[100, -1100], [300, -1100], [300, 700], [100, 700]] },
  { code: 133, name: 'bigcupdisplay', width: 700,
    polygon: [[50, 700], [150, 700], [150, 150], [500, 150], [500, 700], [600, 700], [600, 50], [50, 50]] },
  { code: 152, name: 'wavyline', width: 600, polygon: [[50, 300], [300, 600], [550, 300], [300, 0]] },
  { code: 65, name: 'A', width: 650, polygon: [[0, 0], [300, 700], [350, 700], [650, 0]] },
];

function makeTextlessPdf() {
  const program = type1Program('MathShapes', TEXTLESS);
  const widths = [];
  for (let code = 9; code <= 152; ++code) widths.push(TEXTLESS.find((g) => g.code === code)?.width ?? 0);
  const differences = TEXTLESS.map((g) => `${g.code} /${g.name}`).join(' ');
  const content = 'BT /F1 30 Tf 72 710 Td (\\011 \\205\\230A) Tj 200 0 Td (A \\230\\011 ) Tj ET';
  return pagePdf(content, '/F1 5 0 R', [
    `<< /Type /Font /Subtype /Type1 /BaseFont /MathShapes /FirstChar 9 /LastChar 152 /Widths [${widths.join(' ')}] ` +
      `/Encoding << /Differences [${differences}] >> /FontDescriptor 6 0 R >>`,
    '<< /Type /FontDescriptor /FontName /MathShapes /Flags 4 /FontBBox [-100 -1100 700 700] ' +
      '/ItalicAngle 0 /Ascent 700 /Descent -1100 /CapHeight 700 /StemV 80 /FontFile 7 0 R >>',
    Buffer.concat([Buffer.from(`<< /Length1 ${program.length1} /Length2 ${program.length2} /Length3 0 ` +
                               `/Length ${program.bytes.length} >>\nstream\n`, 'latin1'),
                   program.bytes, Buffer.from('\nendstream', 'latin1')]),
  ]);
}

// A page of serif text (Liberation Serif embedded) with typewriter words in
// a font the PDF does not embed (CMTT10, 0.525 em a character, where the
// screen's Courier New is 0.6 em), in the middle and at the start of rows.
const MIXED_ROWS = [
  [['F1', 'The call '], ['F2', 'asn1Decoding'], ['F1', ' generates an error when '], ['F2', 'prime'],
   ['F1', ' is set.']],
  [['F1', 'A row in the serif font only, set as printed here.']],
  [['F2', 'mono'], ['F1', ' opens this row, and '], ['F2', 'x y'], ['F1', ' stand alone.']],
];
const TYPEWRITER = new Set(['asn1Decoding', 'prime', 'mono', 'x', 'y']);

function makeMixedPdf() {
  const program = fs.readFileSync(LIBERATION);
  let content = 'BT 72 700 Td';
  for (const row of MIXED_ROWS) {
    for (const [font, text] of row) content += ` /${font} 16 Tf (${text}) Tj`;
    content += ' 0 -30 Td';
  }
  content += ' ET';
  return pagePdf(content, '/F1 5 0 R /F2 8 0 R', [
    '<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSerif /Encoding /WinAnsiEncoding ' +
      '/FontDescriptor 6 0 R >>',
    '<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSerif /Flags 34 /FontBBox [-200 -300 1200 1000] ' +
      '/ItalicAngle 0 /Ascent 891 /Descent -216 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>',
    Buffer.concat([Buffer.from(`<< /Length1 ${program.length} /Length ${program.length} >>\nstream\n`, 'latin1'),
                   program, Buffer.from('\nendstream', 'latin1')]),
    '<< /Type /Font /Subtype /Type1 /BaseFont /CMTT10 /FirstChar 32 /LastChar 126 ' +
      `/Widths [${Array(95).fill(525).join(' ')}] /Encoding /WinAnsiEncoding /FontDescriptor 9 0 R >>`,
    '<< /Type /FontDescriptor /FontName /CMTT10 /Flags 33 /FontBBox [-4 -233 537 696] ' +
      '/ItalicAngle 0 /Ascent 611 /Descent -222 /CapHeight 611 /StemV 69 >>',
  ]);
}

function skipReason() {
  if (!process.env.HALVANE_BIN) return 'HALVANE_BIN not set';
  if (!fs.existsSync(CHROMIUM)) return `no browser at ${CHROMIUM}`;
  if (spawnSync('pdftoppm', ['-v']).error) return 'no pdftoppm';
  for (const f of [LIBERATION, NIMBUS_PFB, NIMBUS_OTF])
    if (!fs.existsSync(f)) return `${f} missing`;
  return '';
}


// Mean absolute grey difference (0-255) of two pictures over AREA.
async function difference(page, a, b) {
  return (await greyDifference(page, a, b, AREA)).mean;
}

// Accents set as TeX sets them: the spacing accent moved over its letter by
// kerns, over a capital raised by text rise as a string of its own (Nimbus
// Sans: diaeresis \250 and acute \264 are 333 wide, o and e 556, O 778).
const ACCENTS = 'BT /F1 24 Tf 72 720 Td [(G) -111.5 (\\250) 444.5 (odel caf) -111.5 (\\264) 444.5 (e)] TJ ' +
  '0 -36 Td [-222.5] TJ 5 Ts (\\250) Tj 0 Ts [555.5 (Otto M) -111.5 (\\250) 444.5 (uller)] TJ ET';

// Converts `pdfBytes` with its web fonts and with --screen_fonts, shows both
// in Chromium and compares each screenshot with pdftoppm's picture: the page
// in its web font must look as printed and clearly closer to it than in the
// screen font: a mean grey difference under `bound`. Returns the words the
// web font page shows.
async function looksAsPrinted(t, pdfBytes, bound = 1.2) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'halvane-webfonts-'));
  let browser;
  try {
    const pdf = path.join(work, 'page.pdf');
    fs.writeFileSync(pdf, pdfBytes);
    const printed = pngUrl(printedPage(pdf, path.join(work, 'print')));

    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true,
                                      args: ['--no-sandbox', '--disable-gpu'] });
    const page = await browser.newPage({ viewport: { width: 612 * 100 / 72, height: 792 * 100 / 72 } });
    const shots = {};
    let words;
    for (const [mode, extra] of [['web', []], ['screen', ['--screen_fonts']]]) {
      const out = path.join(work, mode);
      convert(pdf, out, extra);
      await page.goto(pathToFileURL(path.join(out, 'page_001.html')).href);
      await page.evaluate(() => document.fonts.ready);
      if (mode === 'web') {
        const loaded = await page.evaluate(() => [...document.fonts].map((f) => `${f.family}:${f.status}`));
        assert.deepEqual(loaded, ['hf1:loaded']);
        words = (await shownWords(page)).map((w) => w.text);
      }
      shots[mode] = 'data:image/png;base64,' + (await page.screenshot()).toString('base64');
    }
    await page.goto('about:blank');
    const web = await difference(page, shots.web, printed);
    const screen = await difference(page, shots.screen, printed);
    t.diagnostic(`mean grey difference: web font ${web.toFixed(2)}, screen font ${screen.toFixed(2)}`);
    // Glyphs a pixel row or a fraction of a pixel off their printed
    // places (a rounded baseline, a truncated left) come to 1.6 and more.
    assert.ok(web < bound, `web font page differs from the print by ${web.toFixed(2)}`);
    assert.ok(web < 0.5 * screen, `web font ${web.toFixed(2)} not clearly closer than screen font ${screen.toFixed(2)}`);
    return words;
  } finally {
    if (browser) await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

for (const kind of ['TrueType', 'Type1', 'Type1C']) {
  test(`${kind}: the page in its web font looks as printed`, async (t) => {
    const reason = skipReason();
    if (reason) return t.skip(reason);
    await looksAsPrinted(t, makePdf(kind));
  });
}

// Each accented letter is one glyph of the web font drawing letter and
// accent where the page prints them; the text reads the accented letters.
test('accents set over their letters look as printed', async (t) => {
  const reason = skipReason();
  if (reason) return t.skip(reason);
  // Accented letters from the stand-in font (its accents at its own
  // places) come to 1.2.
  const words = await looksAsPrinted(t, makePdf('Type1', ACCENTS), 0.6);
  assert.deepEqual(words, ['G\u00f6del', 'caf\u00e9', '\u00d6tto', 'M\u00fcller']);
});

// A tab, a space over ink and C1 controls as codes of a font without text:
// the browser shows their glyphs where pdftoppm draws them (not white space,
// not Windows-1252 letters), and the page's text holds no control.
test('glyphs whose codes have no text of their own look as printed', async (t) => {
  const reason = skipReason();
  if (reason) return t.skip(reason);
  // Large filled shapes: their long edges a fraction of a pixel off count
  // more than letters' (1.3); the screen font's stand-ins come to 14.
  const words = await looksAsPrinted(t, makeTextlessPdf(), 2);
  const controls = words.join('').match(/[\u0000-\u001f\u007f-\u009f]/g);
  assert.equal(controls, null, `controls in the page's text: ${JSON.stringify(words)}`);
  assert.ok(words.join('').includes('A'), JSON.stringify(words));
});

// The fourteen standard fonts, none embedded, one row each.
const STANDARD = ['Helvetica', 'Helvetica-Bold', 'Helvetica-Oblique', 'Helvetica-BoldOblique', 'Times-Roman',
  'Times-Bold', 'Times-Italic', 'Times-BoldItalic', 'Courier', 'Courier-Bold', 'Courier-Oblique',
  'Courier-BoldOblique', 'Symbol', 'ZapfDingbats'];

function makeStandardPdf() {
  let content = 'BT';
  STANDARD.forEach((name, i) => {
    const text = /Symbol|Zapf/.test(name) ? 'abgdq ABGD 12345 pqrst' : `${name}: Sphinx of black quartz, judge my vow`;
    content += ` /F${i + 1} 16 Tf 1 0 0 1 60 ${740 - 48 * i} Tm (${text}) Tj`;
  });
  content += ' ET';
  return pagePdf(content, STANDARD.map((_, i) => `/F${i + 1} ${5 + i} 0 R`).join(' '), [
    ...STANDARD.map((name) => `<< /Type /Font /Subtype /Type1 /BaseFont /${name}` +
      (/Symbol|Zapf/.test(name) ? '' : ' /Encoding /WinAnsiEncoding') + ' >>'),
  ]);
}

// Converts `pdfBytes` with its web fonts and opens the page in Chromium at
// 100 dpi; `body({ page, pdf, work })` looks at it. Cleans up either way.
async function inChromium(pdfBytes, body) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'halvane-webfonts-'));
  let browser;
  try {
    const pdf = path.join(work, 'page.pdf');
    fs.writeFileSync(pdf, pdfBytes);
    const out = path.join(work, 'web');
    convert(pdf, out, []);
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true,
                                      args: ['--no-sandbox', '--disable-gpu'] });
    const page = await browser.newPage({ viewport: { width: 850, height: 1100 } });
    await page.goto(pathToFileURL(path.join(out, 'page_001.html')).href);
    await page.evaluate(() => document.fonts.ready);
    await body({ page, pdf, work });
  } finally {
    if (browser) await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// The page's words paired with pdftotext's (the same texts in the same
// order) and those off their printed place: more than 2 px from their
// printed left, or, where `measured(text)`, wider or narrower than printed
// by more than `share`.
async function placeMisses(page, pdf, share, measured = () => true) {
  const shown = await shownWords(page);
  const printed = printedWords(pdf);
  assert.deepEqual(shown.map((w) => w.text), printed.map((w) => w.text));
  const misses = [];
  printed.forEach((p, k) => {
    const h = shown[k];
    if (Math.abs(h.left - p.left) > 2) misses.push(`${p.text}: left ${(h.left - p.left).toFixed(1)}`);
    const width = p.right - p.left;
    if (measured(p.text) && Math.abs(h.right - h.left - width) > share * width)
      misses.push(`${p.text}: width ${(h.right - h.left).toFixed(1)}, printed ${width.toFixed(1)}`);
  });
  return { shown, printed, misses };
}

// Fonts the PDF does not embed show in the files Poppler draws them with:
// every word at its printed width within 5 % and in its place, and the page
// as pdftoppm draws it.
test('the standard fonts not embedded show as printed', async (t) => {
  const reason = skipReason();
  if (reason) return t.skip(reason);
  await inChromium(makeStandardPdf(), async ({ page, pdf, work }) => {
    const printedPicture = pngUrl(printedPage(pdf, path.join(work, 'print')));
    const loaded = await page.evaluate(() => [...document.fonts].map((f) => f.status));
    assert.deepEqual(loaded, Array(STANDARD.length).fill('loaded'));
    const { misses } = await placeMisses(page, pdf, 0.05);
    assert.deepEqual(misses, [], `words off their printed width or place (page pixels):\n${misses.join('\n')}`);
    const shot = 'data:image/png;base64,' + (await page.screenshot()).toString('base64');
    await page.goto('about:blank');
    const web = await difference(page, shot, printedPicture);
    t.diagnostic(`mean grey difference: ${web.toFixed(2)}`);
    assert.ok(web < 1.2, `the page differs from the print by ${web.toFixed(2)}`);
  });
});

test('a run in a font the PDF does not embed keeps its printed width and its gaps', async (t) => {
  const reason = skipReason();
  if (reason) return t.skip(reason);
  await inChromium(makeMixedPdf(), async ({ page, pdf }) => {
    const { shown, printed, misses } = await placeMisses(page, pdf, 0.03, (text) => TYPEWRITER.has(text));
    printed.forEach((p, k) => {
      const h = shown[k];
      const next = printed[k + 1];
      if (next && Math.abs(next.bottom - p.bottom) < 1 && shown[k + 1].left - h.right < 0.6 * (next.left - p.right))
        misses.push(`${p.text} ${next.text}: gap ${(shown[k + 1].left - h.right).toFixed(1)}, ` +
                    `printed ${(next.left - p.right).toFixed(1)}`);
    });
    assert.deepEqual(misses, [], `words off their printed place or width (page pixels):\n${misses.join('\n')}`);
  });
});
