// The page picture in Chromium: generated pages whose look needs a real
// renderer (a 50 % transparent fill over text and a picture, a soft-masked
// image, a knockout group, a shading clipped to the outlines of text, a
// Type 3 font) are converted, shown in Debian's chromium and compared by
// pixels with pdftoppm's picture of the page: on average within one grey
// level. Their words must stay text.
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
import { LIBERATION, PAGE, PAGES } from './picture_pages.mjs';
import { shownWords } from './page_words.mjs';
import { greyDifference, pngUrl, printedPage } from './page_files.mjs';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const WIDTH = Math.round(PAGE.width * 100 / 72), HEIGHT = Math.round(PAGE.height * 100 / 72);
const WORDS = {
  'transparent-fill': ['Under', 'a', 'veil'],
  'soft-mask': ['A', 'masked', 'picture'],
  'knockout': ['Knockout', 'and', 'plain'],
  'text-clip': ['Clip', 'Letters', 'filled', 'with', 'a', 'shading'],
  'type3': ['abc', 'cab', 'Shapes', 'set', 'as', 'text'],
};

function skipReason() {
  if (!process.env.HALVANE_BIN) return 'HALVANE_BIN not set';
  if (!fs.existsSync(CHROMIUM)) return `no browser at ${CHROMIUM}`;
  if (spawnSync('pdftoppm', ['-v']).error) return 'no pdftoppm';
  if (!fs.existsSync(LIBERATION)) return `${LIBERATION} missing`;
  return '';
}


test('pages drawn with transparency, masks, groups, text clips and Type 3 glyphs look as printed', async (t) => {
  const reason = skipReason();
  if (reason) return t.skip(reason);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'halvane-picture-'));
  // Kept for looking at by hand when HALVANE_SHOTS names a folder.
  const shots = process.env.HALVANE_SHOTS;
  let browser;
  try {
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true,
                                      args: ['--no-sandbox', '--disable-gpu'] });
    const page = await browser.newPage({ viewport: { width: WIDTH, height: HEIGHT } });
    for (const [name, make] of Object.entries(PAGES)) {
      const pdf = path.join(work, `${name}.pdf`);
      fs.writeFileSync(pdf, make());
      const printed = printedPage(pdf, path.join(work, `${name}-print`));
      const out = path.join(work, name);
      const run = spawnSync(process.env.HALVANE_BIN, [`--src=${pdf}`, `--dest=${out}`],
                            { encoding: 'latin1', timeout: 60000 });
      assert.equal(run.status, 0, `${name}: halvane failed: ${run.stdout}${run.stderr}`);
      await page.goto(pathToFileURL(path.join(out, 'page_001.html')).href);
      await page.evaluate(() => document.fonts.ready);
      const words = (await shownWords(page)).map((w) => w.text);
      const shot = await page.screenshot();
      if (shots) {
        fs.mkdirSync(shots, { recursive: true });
        fs.writeFileSync(path.join(shots, `${name}-chromium.png`), shot);
        fs.writeFileSync(path.join(shots, `${name}-pdftoppm.png`), printed);
      }
      await page.goto('about:blank');
      const diff = (await greyDifference(page, pngUrl(shot), pngUrl(printed),
                                         { x: 0, y: 0, w: WIDTH, h: HEIGHT })).mean;
      t.diagnostic(`${name}: mean grey difference ${diff.toFixed(3)}`);
      assert.ok(diff <= 1, `${name}: the page differs from the print by ${diff.toFixed(3)} grey levels`);
      assert.deepEqual(words, WORDS[name], `${name}: the words of the page`);
    }
  } finally {
    if (browser) await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});
