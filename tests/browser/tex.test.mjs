// Pages set by TeX in Chromium: the committed pdflatex pages of
// tests/fixtures/tex (display mathematics with big delimiters from the
// extension font, whose code 32 is a big parenthesis; a lecture-script
// page; running text with ligatures and kerned words) are converted with
// their web fonts and shown in Debian's chromium. Every printed gap between
// two words of a line stays open (a kerned word as wide as printed, the
// LaTeX-logo-like pieces printed into each other taking no room of their
// own), every web font loads, the text holds no control character, and
// the page, the displays above all, looks as pdftoppm draws it: each big
// delimiter once, where printed, none hanging at a space.
//
// Environment: HALVANE_BIN (the engine), HALVANE_FIXTURES (tests/fixtures),
// CHROMIUM (default /usr/bin/chromium); TEX_SHOTS, a folder: the screenshot
// and pdftoppm's picture of each page are kept there to look at.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { convert, greyDifference, pngUrl, printedPage } from './page_files.mjs';
import { printedWords, shownWords } from './page_words.mjs';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const TEX = path.join(process.env.HALVANE_FIXTURES || '', 'tex');
// An A4 page at 100 dpi (pdftoppm's picture is 827 by 1170).
const PAGE = { x: 0, y: 0, w: 826, h: 1169 };

function skipReason() {
  if (!process.env.HALVANE_BIN) return 'HALVANE_BIN not set';
  if (!fs.existsSync(CHROMIUM)) return `no browser at ${CHROMIUM}`;
  if (spawnSync('pdftoppm', ['-v']).error) return 'no pdftoppm';
  return '';
}

// Each printed word paired with the nearest shown word of the same text
// (within 3 page pixels of its left and 4 of its bottom, each shown word
// once); then every printed gap of at least 1.5 pixels between neighbours
// of one line whose shown gap is under 40 % of it: the words read as one.
function closedGaps(printed, shown) {
  const used = new Set();
  const pair = printed.map((p) => {
    let best = -1;
    shown.forEach((h, k) => {
      if (used.has(k) || h.text !== p.text) return;
      if (Math.abs(h.left - p.left) > 3 || Math.abs(h.bottom - p.bottom) > 4) return;
      if (best < 0 || Math.abs(h.left - p.left) < Math.abs(shown[best].left - p.left)) best = k;
    });
    if (best >= 0) used.add(best);
    return best >= 0 ? shown[best] : null;
  });
  let gaps = 0;
  const closed = [];
  for (let k = 0; k + 1 < printed.length; ++k) {
    const [a, b] = [printed[k], printed[k + 1]];
    const [ha, hb] = [pair[k], pair[k + 1]];
    const gap = b.left - a.right;
    if (!ha || !hb || Math.abs(a.bottom - b.bottom) > 1 || gap < 1.5) continue;
    ++gaps;
    if (hb.left - ha.right < 0.4 * gap)
      closed.push(`${a.text} ${b.text}: shown ${(hb.left - ha.right).toFixed(1)}, printed ${gap.toFixed(1)}`);
  }
  return { gaps, closed, paired: pair.filter(Boolean).length };
}

// Converts fixture `name` and shows it in Chromium; `body({ page, pdf,
// printed })` looks at it, `printed` being pdftoppm's picture as a URL.
async function inChromium(name, body) {
  const pdf = path.join(TEX, name);
  assert.ok(fs.existsSync(pdf), `${pdf} missing`);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'halvane-tex-'));
  let browser;
  try {
    const out = path.join(work, 'web');
    convert(pdf, out, []);
    const printed = pngUrl(printedPage(pdf, path.join(work, 'print')));
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true,
                                      args: ['--no-sandbox', '--disable-gpu'] });
    const page = await browser.newPage({ viewport: { width: 827, height: 1170 } });
    await page.goto(pathToFileURL(path.join(out, 'page_001.html')).href);
    await page.evaluate(() => document.fonts.ready);
    await body({ page, pdf, printed });
  } finally {
    if (browser) await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// What every TeX page must show: its fonts loaded, no control in its text,
// every printed gap open; returns the screenshot as a URL (`printed`:
// pdftoppm's).
async function checkPage(t, page, pdf, printed) {
  const fonts = await page.evaluate(() => [...document.fonts].map((f) => `${f.family}:${f.status}`));
  assert.ok(fonts.length >= 5, JSON.stringify(fonts));
  for (const f of fonts) assert.match(f, /:loaded$/);
  const text = await page.evaluate(() => document.body.innerText);
  assert.equal(text.match(/[\u0000-\u0008\u000b-\u001f\u007f-\u009f]/g), null);
  const { gaps, closed, paired } = closedGaps(printedWords(pdf), await shownWords(page));
  t.diagnostic(`${paired} words paired, ${gaps} printed gaps, ${closed.length} closed`);
  assert.ok(gaps >= 60, `only ${gaps} gaps measured`);
  assert.deepEqual(closed, [], `printed gaps the browser closes (page pixels):\n${closed.join('\n')}`);
  const png = await page.screenshot();
  if (process.env.TEX_SHOTS) {
    const name = path.basename(pdf, '.pdf');
    fs.mkdirSync(process.env.TEX_SHOTS, { recursive: true });
    fs.writeFileSync(path.join(process.env.TEX_SHOTS, `${name}-chromium.png`), png);
    fs.writeFileSync(path.join(process.env.TEX_SHOTS, `${name}-pdftoppm.png`),
                     Buffer.from(printed.split(',')[1], 'base64'));
  }
  await page.goto('about:blank');
  return 'data:image/png;base64,' + png.toString('base64');
}

test('display mathematics: big delimiters once where printed, every gap open', async (t) => {
  const reason = skipReason();
  if (reason) return t.skip(reason);
  await inChromium('display_math.pdf', async ({ page, pdf, printed }) => {
    const shot = await checkPage(t, page, pdf, printed);
    // The three displays and the text around them: big parentheses, braces
    // and brackets, a union, sums, integrals and fractions. Glyphs a
    // fraction of a pixel off change the dark pixels by a few dozen (of
    // some 6,700) and come to a mean grey difference of 4.2; one big
    // parenthesis more or less, a hundred or more.
    const displays = { x: 150, y: 210, w: 560, h: 360 };
    const whole = (await greyDifference(page, shot, printed, PAGE)).mean;
    const { mean: shown, dark: ink } = await greyDifference(page, shot, printed, displays);
    t.diagnostic(`grey difference: page ${whole.toFixed(2)}, displays ${shown.toFixed(2)}; ` +
                 `ink in the displays ${ink[0]} shown, ${ink[1]} printed`);
    assert.ok(whole < 1.5, `the page differs from the print by ${whole.toFixed(2)}`);
    assert.ok(shown < 5, `the displays differ from the print by ${shown.toFixed(2)}`);
    assert.ok(Math.abs(ink[0] - ink[1]) < 0.015 * ink[1], `ink ${ink[0]} shown, ${ink[1]} printed`);
  });
});

test('a lecture-script page: every gap open, the page as printed', async (t) => {
  const reason = skipReason();
  if (reason) return t.skip(reason);
  await inChromium('lecture_script.pdf', async ({ page, pdf, printed }) => {
    const shot = await checkPage(t, page, pdf, printed);
    const whole = (await greyDifference(page, shot, printed, PAGE)).mean;
    t.diagnostic(`grey difference: page ${whole.toFixed(2)}`);
    assert.ok(whole < 1.5, `the page differs from the print by ${whole.toFixed(2)}`);
  });
});
