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

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const TOLERANCE = 3;

// A one-page PDF of the standard Times, Helvetica and Courier fonts; `lines`
// are [font, size, x, y, word spacing, text] in points from the bottom left;
// a text given as an array is shown with TJ (numbers move the next string
// left by thousandths of an em, so negative ones widen a gap).
function makePdf(lines) {
  const fonts = { F1: 'Times-Roman', F2: 'Helvetica', F3: 'Courier' };
  let content = '';
  for (const [font, size, x, y, tw, text] of lines) {
    const shown = Array.isArray(text)
      ? `[${text.map((p) => (typeof p === 'number' ? p : `(${p})`)).join(' ')}] TJ`
      : `(${text}) Tj`;
    content += `BT /${font} ${size} Tf ${tw} Tw 1 0 0 1 ${x} ${y} Tm ${shown} ET\n`;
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
  let pdf = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(pdf.length);
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) pdf += `${String(o).padStart(10, '0')} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return pdf;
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

test('words land within 3 pixels of their printed place', async (t) => {
  const reason = skipReason();
  if (reason) return t.skip(reason);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'halvane-placement-'));
  let browser;
  try {
    const pdf = path.join(work, 'page.pdf');
    fs.writeFileSync(pdf, makePdf(pageLines()), 'latin1');
    const out = path.join(work, 'out');
    const run = spawnSync(process.env.HALVANE_BIN, [`--src=${pdf}`, `--dest=${out}`],
                          { encoding: 'latin1', timeout: 60000 });
    assert.equal(run.status, 0, `halvane failed: ${run.stdout}${run.stderr}`);

    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true,
                                      args: ['--no-sandbox', '--disable-gpu'] });
    const page = await browser.newPage({ viewport: { width: 850, height: 1100 } });
    await page.goto(pathToFileURL(path.join(out, 'page_001.html')).href);
    await page.evaluate(() => document.fonts.ready);
    const shown = await shownWords(page);

    const expected = printedWords(pdf);
    assert.ok(expected.length > 50, `pdftotext found ${expected.length} words`);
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
      if (Math.abs(dx) > TOLERANCE || Math.abs(dy) > TOLERANCE)
        misses.push(`${w.text}: left ${dx.toFixed(1)}, bottom ${dy.toFixed(1)}`);
    }
    assert.deepEqual(misses, [], `words off their place (HTML - PDF, page pixels):\n${misses.join('\n')}`);
  } finally {
    if (browser) await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});
