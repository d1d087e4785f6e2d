// Text placement in Chromium: a generated page with text spread like a
// justified Times paragraph (word spacing that differs from line to line), an
// Arial line, a Courier line and a Times line whose gaps differ within it is
// converted, shown in Debian's chromium, and
// every word's left and bottom edge must lie within 3 page pixels of where
// pdftotext -bbox puts it on the printed page.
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
import { printedWords, shownWords } from './page_words.mjs';
import { pdfFile } from './page_files.mjs';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const TOLERANCE = 3;
const PX = 100 / 72;  // page pixels per point

// A one-page PDF of the standard Times, Helvetica and Courier fonts; `lines`
// are [font, size, x, y, word spacing, text, text rise] in points from the
// bottom left (the rise may be left out); a text given as an array is shown
// with TJ (numbers move the next string left by thousandths of an em, so
// negative ones widen a gap).
function makePdf(lines) {
  const fonts = { F1: 'Times-Roman', F2: 'Helvetica', F3: 'Courier' };
  let content = '';
  for (const [font, size, x, y, tw, text, rise] of lines) {
    const shown = Array.isArray(text)
      ? `[${text.map((p) => (typeof p === 'number' ? p : `(${p})`)).join(' ')}] TJ`
      : `(${text}) Tj`;
    const ts = rise ? `${rise} Ts ` : '';
    content += `BT /${font} ${size} Tf ${tw} Tw ${ts}1 0 0 1 ${x} ${y} Tm ${shown} ET\n`;
  }
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R ' +
      '/Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}endstream`,
    ...Object.values(fonts).map(
      (base) => `<< /Type /Font /Subtype /Type1 /BaseFont /${base} /Encoding /WinAnsiEncoding >>`),
  ];
  return pdfFile(objects);
}

const PARAGRAPH = [
  'Every row of this paragraph is set with its own word spacing,',
  'the way a justified paragraph spreads its words to fill the',
  'measure, so that the browser has to spread its spaces as well',
  'and still end each row where it ends on the printed page.',
];

function pageLines() {
  const lines = PARAGRAPH.map((t, i) => ['F1', 12, 72, 700 - 15 * i, [2.1, 0.6, 1.4, 0][i], t]);
  lines.push(['F2', 11, 72, 600, 0, 'An Arial line: Helvetica, 11 points, with Toward and WAVE.']);
  lines.push(['F3', 10, 72, 570, 0, 'A Courier line: fixed pitch, 10 points.']);
  // Gaps that differ within the line, as TeX sets them: one spacing for the
  // whole row would leave the middle words several pixels off.
  lines.push(['F1', 12, 72, 540, 0, ['A printed row ', -450, 'whose ', -150, 'gaps ', -700, 'differ ', 0, 'from ',
                                     -500, 'word ', -100, 'to ', -650, 'word.']]);
  return lines;
}

function skipReason() {
  if (!process.env.HALVANE_BIN) return 'HALVANE_BIN not set';
  if (!fs.existsSync(CHROMIUM)) return `no browser at ${CHROMIUM}`;
  if (spawnSync('pdftotext', ['-v']).error) return 'no pdftotext';
  const arial = spawnSync('fc-match', ['-f', '%{family}', 'Arial'], { encoding: 'utf8' });
  if (!(arial.stdout || '').includes('Liberation Sans')) return 'fonts-liberation missing';
  return '';
}

// Each of pdftotext's words matched in order with a shown one: those whose
// left edge or bottom lies farther than dxMax or dyMax from the printed one.
function offPlace(expected, shown, dxMax, dyMax) {
  const misses = [];
  let from = 0;
  for (const w of expected) {
    const i = shown.findIndex((s, k) => k >= from && s.text === w.text);
    if (i < 0) {
      misses.push(`${w.text}: not shown`);
      continue;
    }
    from = i + 1;
    const dx = shown[i].left - w.left, dy = shown[i].bottom - w.bottom;
    if (Math.abs(dx) > dxMax || Math.abs(dy) > dyMax)
      misses.push(`${w.text}: left ${dx.toFixed(1)}, bottom ${dy.toFixed(1)}`);
  }
  return misses;
}

// Converts a PDF of `lines` (see makePdf) in folder `work` and shows its page
// in Chromium: the PDF's path, the output folder, the browser (the caller
// closes it) and the page.
async function showConverted(work, lines) {
  const pdf = path.join(work, 'page.pdf');
  fs.writeFileSync(pdf, makePdf(lines), 'latin1');
  const out = path.join(work, 'out');
  const run = spawnSync(process.env.HALVANE_BIN, [`--src=${pdf}`, `--dest=${out}`],
                        { encoding: 'latin1', timeout: 60000 });
  assert.equal(run.status, 0, `halvane failed: ${run.stdout}${run.stderr}`);
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true,
                                          args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const page = await browser.newPage({ viewport: { width: 850, height: 1100 } });
    await page.goto(pathToFileURL(path.join(out, 'page_001.html')).href);
    await page.evaluate(() => document.fonts.ready);
    return { pdf, out, browser, page };
  } catch (e) {
    await browser.close();
    throw e;
  }
}

test('words land within 3 pixels of their printed place', async (t) => {
  const reason = skipReason();
  if (reason) return t.skip(reason);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'halvane-placement-'));
  let browser;
  try {
    const shownPage = await showConverted(work, pageLines());
    browser = shownPage.browser;
    const { pdf, page } = shownPage;
    const shown = await shownWords(page);

    const expected = printedWords(pdf);
    assert.ok(expected.length > 50, `pdftotext found ${expected.length} words`);
    const misses = offPlace(expected, shown, TOLERANCE, TOLERANCE);
    assert.deepEqual(misses, [], `words off their place (HTML - PDF, page pixels):\n${misses.join('\n')}`);
  } finally {
    if (browser) await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// Times-Roman's advances (thousandths of an em) of the characters the
// mathematics line uses.
const TIMES = { ' ': 250, ',': 250, '.': 250, '+': 564, '=': 564, '1': 500, '2': 500, A: 722,
                C: 667, L: 611, U: 722, X: 722, a: 444, b: 500, d: 500, e: 444, f: 333, g: 500,
                h: 500, i: 278, j: 278, k: 500, m: 778, n: 500, o: 500, p: 500, r: 333, s: 389,
                t: 278, x: 500, y: 500, z: 444 };

// Rows of text pieces set one after another, each by moving the text matrix
// (as TeX sets indices and exponents): [text, size, baseline shift in
// points, text rise, stacked]. A stacked piece starts where the piece
// before it starts (an index under an exponent); the next one goes on after
// the wider of the two.
function pieceLines(rows) {
  const lines = [];
  for (const [y, pieces] of rows) {
    let x = 72, start = 72, end = 72;
    for (const [text, size, dy, rise, stacked] of pieces) {
      if (stacked) x = start;
      start = x;
      lines.push(['F1', size, x.toFixed(3), y + dy, 0, text, rise]);
      for (const c of text) x += TIMES[c] * size / 1000;
      if (stacked) x = Math.max(x, end);
      end = x;
    }
  }
  return lines;
}

// Indices 0.7 of the text's size and 0.15 em below it, exponents 0.36 em
// above, as TeX's Computer Modern sets them; a footnote mark raised with
// text rise.
const MATH = pieceLines([
  [700, [['Let U', 12, 0], ['1', 8.4, -1.8], [', U', 12, 0], ['2', 8.4, -1.8],
         [' be open sets, and x', 12, 0], ['n', 8.4, 4.3], [' + y', 12, 0], ['2', 8.4, 4.3],
         [' = z.', 12, 0]]],
  [670, [['A footnote mark', 12, 0], ['1', 7, 0, 4], ['. After it, the text goes on.', 12, 0]]],
  [640, [['the set X', 12, 0], ['C', 8.4, 4.3], [' and a', 12, 0], ['ij', 8.4, -1.8],
         [' here.', 12, 0]]],
  // An exponent over an index, the index narrower or wider than it.
  [610, [['then x', 12, 0], ['2', 8.4, 4.3], ['i', 8.4, -1.8, 0, true], [' + y', 12, 0],
         ['2', 8.4, 4.3], ['kn', 8.4, -1.8, 0, true], [' = z.', 12, 0]]],
]);

test('indices, exponents and footnote marks stand on their printed baselines', async (t) => {
  const reason = skipReason();
  if (reason) return t.skip(reason);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'halvane-baselines-'));
  let browser;
  try {
    const shownPage = await showConverted(work, MATH);
    browser = shownPage.browser;
    const { pdf, out, page } = shownPage;
    // pdftotext reads an exponent and the index under it as one word.
    const expected = printedWords(pdf).filter((w) => !['2i', '2kn'].includes(w.text));
    const shown = await shownWords(page);
    // Every glyph's bottom within a pixel of the printed one.
    assert.deepEqual(offPlace(expected, shown, TOLERANCE, 1), [],
                     'words off their place (HTML - PDF, page pixels)');
    // An index under an exponent starts where the exponent starts, as printed.
    const stacked = await page.evaluate(() => [...document.querySelectorAll('sub')]
      .filter((e) => ['i', 'kn'].includes(e.textContent))
      .map((e) => {
        const sups = [...document.querySelectorAll('sup')].filter(
          (s) => s.compareDocumentPosition(e) & Node.DOCUMENT_POSITION_FOLLOWING);
        return e.getBoundingClientRect().left - sups[sups.length - 1].getBoundingClientRect().left;
      }));
    assert.equal(stacked.length, 2);
    assert.ok(stacked.every((d) => Math.abs(d) < 1), `index left of its exponent's: ${stacked}`);

    // Raised and lowered text at its printed size: the mark's 7 points.
    const sizes = await page.evaluate(() =>
      [...document.querySelectorAll('sup, sub')].map((e) => parseFloat(getComputedStyle(e).fontSize)));
    assert.equal(sizes.length, 11, `raised and lowered pieces: ${sizes}`);
    assert.ok(sizes.some((s) => Math.abs(s - 7 * PX) < 0.1), `sizes: ${sizes}`);
    assert.ok(sizes.every((s) => Math.abs(s - 7 * PX) < 0.1 || Math.abs(s - 8.4 * PX) < 0.1),
              `sizes: ${sizes}`);

    // Zoomed by the navigation bar, raised and lowered text moves by as
    // much more as the text grows.
    const shifts = (frame) => frame.evaluate(() => [...document.querySelectorAll('sup, sub')].map(
      (e) => e.getBoundingClientRect().top - e.parentElement.getBoundingClientRect().top));
    const unzoomed = await shifts(page);
    await page.goto(pathToFileURL(path.join(out, 'index.html')).href);
    await page.frame({ name: 'nav' }).selectOption('select[name=zoomlevel]', '150');
    const text = page.frame({ name: 'text' });
    await text.waitForFunction(() => window.zoomlevel == 150);
    const zoomed = await shifts(text);
    unzoomed.forEach((d, i) => assert.ok(Math.abs(zoomed[i] - 1.5 * d) < 1,
                                         `shift ${d.toFixed(1)}, at 150 % ${zoomed[i].toFixed(1)}`));
  } finally {
    if (browser) await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});
