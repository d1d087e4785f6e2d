// Browses a converted document in Chromium the way a user does: opened from
// disk (file://, where every file is its own origin) and from a web server on
// 127.0.0.1. Drives the navigation bar's buttons, the zoom list and the page
// list, and checks the bar, the window title and the page's zoomed geometry.
//
// Environment: HALVANE_BIN (the engine), HALVANE_CORPUS (folder of sample
// PDFs), CHROMIUM (default /usr/bin/chromium). HALVANE_SET=<folder> browses an
// already converted folder instead of converting.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { serve, until } from './browse_support.mjs';

const SOURCE = 'pdflatex-4-pages.pdf';
const ONE_PAGE = 'minimal-document.pdf';
const PAGES = 4;
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

let setDir = process.env.HALVANE_SET || '';
let skipReason = '';
let work, server, serverUrl, context;

// A missing browser skips on a developer's partial machine but fails in CI
// (CI=true), where the install script has put chromium in place.
const IN_CI = ['true', '1'].includes(process.env.CI);

function convert(source, dest) {
  const src = path.join(process.env.HALVANE_CORPUS || '', source);
  if (!fs.existsSync(src)) return `no sample document ${src}`;
  if (!fs.existsSync(CHROMIUM)) {
    assert.ok(!IN_CI, `no browser at ${CHROMIUM} (chromium missing)`);
    return `no browser at ${CHROMIUM}`;
  }
  const run = spawnSync(process.env.HALVANE_BIN, [`--src=${src}`, `--dest=${dest}`],
                        { encoding: 'latin1', timeout: 120000 });
  assert.equal(run.status, 0, `halvane failed: ${run.stdout}${run.stderr}`);
  return '';
}

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'halvane-browser-'));
  if (!setDir) {
    setDir = path.join(work, 'set');
    skipReason = convert(SOURCE, setDir);
  }
  if (skipReason) return;
  server = await serve(setDir);
  serverUrl = `http://127.0.0.1:${server.address().port}/`;
  context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 1200, height: 900 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  if (context) await context.close();
  if (server) server.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

const pad = (n) => String(n).padStart(3, '0');

// The bar's state as its script and its pictures show it.
async function navState(page) {
  return page.frame({ name: 'nav' }).evaluate(() => {
    const pic = (n) => document.images[n].src.replace(/.*\//, '');
    return { curpage: curpage, curzoom: Number(curzoom), rf: pic('rf'), pp: pic('pp'),
             np: pic('np'), rl: pic('rl'), zo: pic('zo'), zi: pic('zi'),
             list: document.zoomfield.zoomlevel.value };
  });
}

// Waits until the text frame shows page n, loaded, and the bar and the
// window title have followed it.
async function expectPage(page, n) {
  const file = `page_${pad(n)}.html`;
  await until(`text frame on ${file}`, async () => {
    const text = page.frame({ name: 'text' });
    return text.url().endsWith('/' + file) &&
           (await text.evaluate(() => document.readyState === 'complete'));
  });
  await until(`bar on page ${n}`, async () => (await navState(page)).curpage === n);
  const title = await page.frame({ name: 'text' }).evaluate(() => pagetitle);
  assert.match(title, new RegExp(` - page ${n} of ${PAGES}$`));
  await until(`title of page ${n}`, async () => (await page.title()) === title);
  const s = await navState(page);
  assert.equal(s.rf, n === 1 ? 'dfirst.gif' : 'efirst.gif');
  assert.equal(s.pp, n === 1 ? 'dprev.gif' : 'eprev.gif');
  assert.equal(s.np, n === PAGES ? 'dnext.gif' : 'enext.gif');
  assert.equal(s.rl, n === PAGES ? 'dlast.gif' : 'elast.gif');
}

// Compares every zoomed element of the text frame with its unzoomed geometry
// kept in its id or name; returns how many elements were checked.
async function zoomMismatches(page, zoom) {
  return page.frame({ name: 'text' }).evaluate((z) => {
    const bad = [];
    const near = (a, b, tol) => Math.abs(a - b) <= tol;
    const img = document.images[0];
    const [h, w] = img.name.substring(1).split(':').map((v) => parseInt(v));
    const r = img.getBoundingClientRect();
    if (!near(r.width, w * z / 100, 1) || !near(r.height, h * z / 100, 1))
      bad.push(`picture ${r.width}x${r.height} for ${w}x${h}`);
    let rows = 0, spans = 0;
    for (const d of document.querySelectorAll('div[id]')) {
      const [left, top] = d.id.substring(1).split(':').map((v) => parseInt(v));
      const b = d.getBoundingClientRect();
      if (!near(b.left + scrollX, left * z / 100, 0.6) || !near(b.top + scrollY, top * z / 100, 0.6))
        bad.push(`div ${d.id} at ${b.left},${b.top}`);
      rows++;
    }
    for (const s of document.querySelectorAll('span[id]')) {
      if (!s.style.fontSize) continue;
      const want = Math.trunc(parseInt(s.id.substring(1)) * z / 100);
      if (parseFloat(getComputedStyle(s).fontSize) !== want)
        bad.push(`span ${s.id} size ${getComputedStyle(s).fontSize}`);
      spans++;
    }
    const body = Math.trunc(parseInt(document.body.id) * z / 100);
    if (parseFloat(getComputedStyle(document.body).fontSize) !== body) bad.push('body size');
    return { bad, rows, spans };
  }, zoom);
}

async function expectZoom(page, zoom) {
  await until(`bar at ${zoom}%`, async () => (await navState(page)).curzoom === zoom);
  let last;
  await until(`page drawn at ${zoom}%`, async () => {
    last = await zoomMismatches(page, zoom);
    return last.bad.length === 0;
  });
  assert.ok(last.rows > 1 && last.spans > 0, `too little text to judge: ${JSON.stringify(last)}`);
  const s = await navState(page);
  assert.equal(s.list, String(zoom));
  assert.equal(s.zo, zoom === 50 ? 'dminus.gif' : 'eminus.gif');
  assert.equal(s.zi, zoom === 200 ? 'dplus.gif' : 'eplus.gif');
}

const click = (page, frame, selector) => page.frame({ name: frame }).click(selector);
const pickZoom = (page, zoom) =>
  page.frame({ name: 'nav' }).selectOption('select[name=zoomlevel]', String(zoom));

async function browse(t, base) {
  if (skipReason) return t.skip(skipReason);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(base + 'index.html');
  await expectPage(page, 1);

  await click(page, 'nav', 'img[name=np]');
  await expectPage(page, 2);
  await click(page, 'nav', 'img[name=rl]');
  await expectPage(page, PAGES);
  await click(page, 'nav', 'img[name=np]');  // greyed: stays
  await click(page, 'nav', 'img[name=pp]');
  await expectPage(page, PAGES - 1);
  await click(page, 'nav', 'img[name=rf]');
  await expectPage(page, 1);
  await click(page, 'nav', 'img[name=pp]');  // greyed: stays
  await expectPage(page, 1);

  await pickZoom(page, 150);
  await expectZoom(page, 150);
  if (process.env.HALVANE_SHOTS) await page.screenshot({ path: path.join(process.env.HALVANE_SHOTS, `zoom150-${base.slice(0, 4)}.png`) });
  await click(page, 'nav', 'img[name=zi]');
  await expectZoom(page, 160);
  await click(page, 'nav', 'img[name=zo]');
  await click(page, 'nav', 'img[name=zo]');
  await expectZoom(page, 140);

  // A page opened later takes the zoom on loading.
  await click(page, 'menu', `a[href="page_${pad(3)}.html"]`);
  await expectPage(page, 3);
  await expectZoom(page, 140);

  await pickZoom(page, 200);
  await expectZoom(page, 200);
  await click(page, 'nav', 'img[name=zi]');  // greyed: stays
  await pickZoom(page, 50);
  await expectZoom(page, 50);
  await click(page, 'nav', 'img[name=zo]');  // greyed: stays
  await expectZoom(page, 50);
  await pickZoom(page, 100);
  await expectZoom(page, 100);

  // Only cross-origin denials that the scripts catch may show up; anything
  // thrown to the page is a fault.
  assert.deepEqual(errors, []);
  await page.close();
}

test('browse the set opened from disk', async (t) => browse(t, pathToFileURL(setDir).href + '/'));
test('browse the set from a local web server', async (t) => browse(t, serverUrl));

test('a one-page document greys every page button', async (t) => {
  if (skipReason || process.env.HALVANE_SET) return t.skip(skipReason || 'set given');
  const dir = path.join(work, 'one');
  const why = convert(ONE_PAGE, dir);
  if (why) return t.skip(why);
  const page = await context.newPage();
  await page.goto(pathToFileURL(dir).href + '/index.html');
  await until('all page buttons grey', async () => {
    const s = await navState(page);
    return s.rf === 'dfirst.gif' && s.pp === 'dprev.gif' && s.np === 'dnext.gif' && s.rl === 'dlast.gif';
  });
  await until('title', async () => / - page 1 of 1$/.test(await page.title()));
  await page.close();
});
