// Words of a printed page and of its converted page in the browser, both in
// page pixels (100 dpi) from the page's top left, for tests that compare
// where words land.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';

const PX = 100 / 72;  // page pixels per point

// pdftotext -bbox's words of `pdf`, in reading order.
export function printedWords(pdf) {
  const run = spawnSync('pdftotext', ['-bbox', pdf, '-'], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  const words = [];
  for (const m of run.stdout.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g))
    words.push({ text: m[5].replace(/&amp;/g, '&'), left: m[1] * PX, right: m[3] * PX, bottom: m[4] * PX });
  return words;
}

// Every word of the text `page` shows, in document order, its box measured
// from the corner of the page picture (the page's first img).
export async function shownWords(page) {
  return page.evaluate(() => {
    const origin = document.images[0].getBoundingClientRect();
    const words = [];
    const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walk.nextNode(); node; node = walk.nextNode()) {
      for (const m of node.data.matchAll(/\S+/g)) {
        const range = document.createRange();
        range.setStart(node, m.index);
        range.setEnd(node, m.index + m[0].length);
        const r = range.getBoundingClientRect();
        words.push({ text: m[0], left: r.left - origin.left, right: r.right - origin.left,
                     bottom: r.bottom - origin.top });
      }
    }
    return words;
  });
}
