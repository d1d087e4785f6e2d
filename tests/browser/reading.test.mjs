// Text as a reader meets it in Chromium: the invisible text layer an OCR
// program lays over a scan (text render mode 3, or 7) is in the page's text,
// where selection, copying and find reach it, yet the page looks exactly as
// the picture alone.
//
// Environment: HALVANE_BIN (the engine), CHROMIUM (default /usr/bin/chromium).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { convert, greyDifference, pdfFile } from './page_files.mjs';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const PX = 100 / 72;  // page pixels per point

// A one-page PDF (612 × 792 points) from its content stream; `image` adds a
// grey picture /Im1 of its width, height and bytes, and the page has the
// standard Times as /F1.
function makePdf(content, image) {
  const resources = image ? '/XObject << /Im1 6 0 R >> ' : '';
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R ' +
      `/Resources << /Font << /F1 5 0 R >> ${resources}>> >>`,
    `<< /Length ${content.length} >>\nstream\n${content}endstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>',
  ];
  if (image) {
    objects.push(Buffer.concat([
      Buffer.from(`<< /Type /XObject /Subtype /Image /Width ${image.width} /Height ${image.height} ` +
                  `/ColorSpace /DeviceGray /BitsPerComponent 8 /Length ${image.bytes.length} >>\nstream\n`,
                  'latin1'),
      image.bytes, Buffer.from('\nendstream', 'latin1')]));
  }
  return pdfFile(objects);
}

function skipReason() {
  if (!process.env.HALVANE_BIN) return 'HALVANE_BIN not set';
  if (!fs.existsSync(CHROMIUM)) return `no browser at ${CHROMIUM}`;
  return '';
}

// Largest grey difference (0-255) of two screenshots over `area` (page pixels).
async function largestDifference(page, a, b, area) {
  return (await greyDifference(page, a, b, area)).most;
}

// A scan-like grey picture: paper with a soft gradient and dark strokes.
function scanImage(width, height) {
  const bytes = Buffer.alloc(width * height);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const stroke = (x % 37 < 3 && y % 29 > 6) || (y % 23 < 2 && x % 53 > 9);
      bytes[y * width + x] = stroke ? 40 : 215 + Math.round(25 * Math.sin(x / 40) * Math.cos(y / 30));
    }
  return { width, height, bytes };
}

// The picture over the top of the page, and the OCR text layer over it:
// one row in mode 3, one in mode 7, and one row whose first words are
// invisible and whose last word is shown (mode 0), the way a text layer
// and a stamp share a line.
const PICTURE = 'q 468 0 0 200 72 540 cm /Im1 Do Q\n';
const HIDDEN = [
  [3, 700, 'Invisible words laid over a scan'],
  [7, 660, 'clipping text leaves no ink either'],
];
const MIXED_Y = 600;
const OCR_LAYER =
  // Clip-only text (7) clips what follows until the state is restored.
  HIDDEN.map(([mode, y, text]) => `q BT /F1 20 Tf ${mode} Tr 1 0 0 1 90 ${y} Tm (${text}) Tj ET Q\n`).join('') +
  `BT /F1 20 Tf 3 Tr 1 0 0 1 90 ${MIXED_Y} Tm (hidden before) Tj 0 Tr ( SHOWN) Tj ET\n`;

test('an OCR text layer is in the text and leaves the scan as it is', async (t) => {
  const reason = skipReason();
  if (reason) return t.skip(reason);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'halvane-reading-'));
  let browser;
  try {
    const image = scanImage(468, 200);
    const shots = {};
    let text;
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true,
                                      args: ['--no-sandbox', '--disable-gpu'] });
    const page = await browser.newPage({ viewport: { width: 850, height: 1100 } });
    for (const [name, content] of [['scan', PICTURE], ['ocr', PICTURE + OCR_LAYER]]) {
      const pdf = path.join(work, `${name}.pdf`);
      fs.writeFileSync(pdf, makePdf(content, image));
      const out = path.join(work, name);
      convert(pdf, out);
      await page.goto(pathToFileURL(path.join(out, 'page_001.html')).href);
      await page.evaluate(() => document.fonts.ready);
      if (name === 'ocr') text = await page.evaluate(() => document.body.innerText);
      shots[name] = 'data:image/png;base64,' + (await page.screenshot()).toString('base64');
    }
    await page.goto('about:blank');

    // Selection, copying and find read the words.
    const words = text.split(/\s+/).filter(Boolean);
    for (const [, , line] of HIDDEN) assert.ok(text.includes(line), `"${line}" not in the text: ${words}`);
    assert.ok(/hidden before\s*SHOWN/.test(text), `mixed row reads ${words}`);

    // Where the invisible words stand, the page shows the scan alone.
    const rowArea = (y) => ({ x: Math.round(80 * PX), y: Math.round((792 - y - 20) * PX),
                              w: Math.round(330 * PX), h: Math.round(30 * PX) });
    for (const [, y, line] of HIDDEN) {
      const diff = await largestDifference(page, shots.ocr, shots.scan, rowArea(y));
      assert.ok(diff <= 1, `"${line}" shows: grey difference ${diff}`);
    }
    const hidden = { ...rowArea(MIXED_Y), w: Math.round(100 * PX) };
    assert.ok(await largestDifference(page, shots.ocr, shots.scan, hidden) <= 1, 'hidden words of the mixed row show');
    // The shown word after them still shows.
    const shown = { x: Math.round(206 * PX), y: hidden.y, w: Math.round(120 * PX), h: hidden.h };
    assert.ok(await largestDifference(page, shots.ocr, shots.scan, shown) > 100, 'the shown word is not painted');
  } finally {
    if (browser) await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// Two columns of two rows under a heading; the left column's rows end in
// "endof" and begin with "next", the way a copied paragraph runs on. Written
// right column first, so the content order is not the reading order.
const COLUMN_ROWS = [
  ['heading across the page', 72, 720, 16],
  ['right upper endof', 330, 680, 12], ['nextright lower row', 330, 664, 12],
  ['left upper endof', 72, 680, 12], ['nextleft lower row', 72, 664, 12],
];
const COLUMNS = COLUMN_ROWS.map(([text, x, y, size]) =>
  `BT /F1 ${size} Tf 1 0 0 1 ${x} ${y} Tm (${text}) Tj ET\n`).join('');

test('copying a page keeps its rows apart, in reading order', async (t) => {
  const reason = skipReason();
  if (reason) return t.skip(reason);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'halvane-copy-'));
  let browser;
  try {
    const pdf = path.join(work, 'columns.pdf');
    fs.writeFileSync(pdf, makePdf(COLUMNS));
    convert(pdf, path.join(work, 'out'));
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true,
                                      args: ['--no-sandbox', '--disable-gpu'] });
    const context = await browser.newContext({ viewport: { width: 850, height: 1100 } });
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    const page = await context.newPage();
    await page.goto(pathToFileURL(path.join(work, 'out', 'page_001.html')).href);
    // Select all and copy: the selection's text (what a script reading the
    // selection sees) and the plain text the copy put on the clipboard.
    await page.keyboard.press('Control+A');
    const selected = await page.evaluate(() => getSelection().toString());
    await page.keyboard.press('Control+C');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    const expected = ['heading across the page', 'left upper endof', 'nextleft lower row',
                      'right upper endof', 'nextright lower row'];
    for (const [what, text] of [['selection', selected], ['copy', copied]]) {
      const lines = text.split('\n').map((l) => l.trim()).filter(Boolean);
      assert.deepEqual(lines, expected, `${what}: ${JSON.stringify(text)}`);
    }
  } finally {
    if (browser) await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});
