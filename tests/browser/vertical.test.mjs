// Vertical Japanese in Chromium: the columns look exactly as printed (their
// glyphs are the page picture's), while their text is in the page, in
// reading order (right to left), where find, selection and the document
// search reach it, over the printed glyphs.
//
// Environment: HALVANE_BIN (the engine), CHROMIUM (default /usr/bin/chromium).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { convert, greyDifference, pngUrl, printedPage } from './page_files.mjs';
import { COLUMNS, COLUMN_TOP, HEADING, PAGE, PAGES, SIZE, columnX } from './vertical_pages.mjs';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const PX = 100 / 72;  // page pixels per point

function skipReason() {
  if (!process.env.HALVANE_BIN) return 'HALVANE_BIN not set';
  if (!fs.existsSync(CHROMIUM)) return `no browser at ${CHROMIUM}`;
  return '';
}

// The columns' area on the page, page pixels.
const COLUMNS_AREA = {
  x: Math.round((columnX(COLUMNS.length - 1) - SIZE) * PX), y: Math.round((PAGE.height - COLUMN_TOP - 4) * PX),
  w: Math.round((60 * (COLUMNS.length - 1) + 2 * SIZE) * PX), h: Math.round((7 * SIZE + 8) * PX),
};

for (const [name, make] of Object.entries(PAGES)) {
  test(`vertical columns (${name}) read right to left and are found where printed`, async (t) => {
    const reason = skipReason();
    if (reason) return t.skip(reason);
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'halvane-vertical-'));
    let browser;
    try {
      const pdf = path.join(work, 'page.pdf');
      fs.writeFileSync(pdf, make());
      const printed = pngUrl(printedPage(pdf, path.join(work, 'print')));
      const out = path.join(work, 'out');
      convert(pdf, out);

      browser = await chromium.launch({ executablePath: CHROMIUM, headless: true,
                                        args: ['--no-sandbox', '--disable-gpu'] });
      const page = await browser.newPage({ viewport: { width: Math.ceil(PAGE.width * PX), height: Math.ceil(PAGE.height * PX) } });
      await page.goto(pathToFileURL(path.join(out, 'page_001.html')).href);
      await page.evaluate(() => document.fonts.ready);

      // The text reads as pdftotext reads it: the heading, then the columns
      // from the right, each whole.
      const lines = (await page.evaluate(() => document.body.innerText)).split('\n').map((l) => l.trim()).filter(Boolean);
      assert.deepEqual(lines, [HEADING, ...COLUMNS]);

      // The text is never painted: the columns look as pdftoppm draws them.
      const shot = 'data:image/png;base64,' + (await page.screenshot()).toString('base64');
      const diff = await greyDifference(page, shot, printed, COLUMNS_AREA);
      t.diagnostic(`columns' grey difference from pdftoppm: mean ${diff.mean.toFixed(2)}, largest ${diff.most.toFixed(0)}`);
      assert.ok(diff.mean < 0.5 && diff.most < 32, `the columns differ from the printed ones: ${JSON.stringify(diff)}`);

      // Find selects a word of the middle column where it is printed: on
      // the column's centre line, from its first glyph's top, an em a glyph.
      const word = COLUMNS[1].slice(0, 5);
      const found = await page.evaluate((w) => {
        if (!window.find(w)) return null;
        const r = getSelection().getRangeAt(0).getBoundingClientRect();
        return { text: getSelection().toString(), centre: r.left + r.width / 2, top: r.top, height: r.height };
      }, word);
      assert.ok(found, `window.find("${word}") found nothing`);
      assert.equal(found.text, word);
      assert.ok(Math.abs(found.centre - columnX(1) * PX) < 2, `centre ${found.centre}, printed ${columnX(1) * PX}`);
      assert.ok(Math.abs(found.top - (PAGE.height - COLUMN_TOP) * PX) < 1, `top ${found.top}`);
      assert.ok(Math.abs(found.height - word.length * SIZE * PX) < 2, `height ${found.height}`);

      // The document search marks the hit without hiding the printed
      // glyphs under it: as many dark pixels show there as pdftoppm draws.
      const marked = await page.evaluate((w) => {
        getSelection().removeAllRanges();
        findmark(findquery(w), 0);
        const r = document.querySelector('mark').getBoundingClientRect();
        return { x: Math.floor(r.left), y: Math.floor(r.top), w: Math.ceil(r.width), h: Math.ceil(r.height) };
      }, word);
      const markShot = 'data:image/png;base64,' + (await page.screenshot()).toString('base64');
      const { dark } = await greyDifference(page, markShot, printed, marked);
      assert.ok(dark[0] > 0.8 * dark[1], `dark pixels under the mark: ${dark[0]}, printed ${dark[1]}`);
    } finally {
      if (browser) await browser.close();
      fs.rmSync(work, { recursive: true, force: true });
    }
  });
}
