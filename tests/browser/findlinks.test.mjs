// The document set as a reader finds their way through it, in Chromium from
// disk (file://, every file its own origin) and from a local web server:
// the search field of the navigation bar across the pages, links of a
// contents page to places in the document (frameset and --single), the
// outline in the page list, and what the pages say about the document.
//
// The fixture is generated here: four pages of Helvetica, a contents page
// with GoTo links (an explicit and a named destination), an outline with a
// nested entry, a broken destination and a cycle, an Info title and /Lang.
//
// The search runs in Chromium and in Firefox (Debian's firefox-esr, which
// playwright-core drives through WebDriver BiDi: no browser is downloaded).
//
// Environment: HALVANE_BIN (the engine), CHROMIUM (default /usr/bin/chromium),
// FIREFOX (default /usr/bin/firefox-esr), HALVANE_SHOTS (a folder for
// screenshots to look at).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium, firefox as pwFirefox } from 'playwright-core';
import { serve, until } from './browse_support.mjs';
import { pdfFile } from './page_files.mjs';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';
const IN_CI = ['true', '1'].includes(process.env.CI);
const SHOTS = process.env.HALVANE_SHOTS || '';
const PX = 100 / 72;

// Text lines per page: [x, y, text] in points from the bottom left.
const PAGES = [
  [[72, 740, 'Contents'], [72, 700, 'Go to page three'], [72, 670, 'Named chapter two'],
   [72, 600, 'The first paragraph ends with alpha beta'],
   [72, 585, 'gamma delta begins the next line of it.']],
  [[72, 740, 'Chapter two'], [72, 600, 'A needle in the hay and'],
   [72, 400, 'another needle further down.']],
  [[72, 740, 'Chapter three'], [72, 650, 'Where the link lands.'],
   [72, 300, 'A needle once, and the zebraword here only.']],
  [[72, 740, 'Chapter four'], [72, 700, 'needle, needle: two more.'],
   [72, 500, 'Cr\xe8me br\xfbl\xe9e for dessert.']],
];
// Where the links lead: page 3 at 650 points, page 2 at 600 points.
const LINK_TOP = Math.floor((792 - 650) * PX);   // 197
const NAMED_TOP = Math.floor((792 - 600) * PX);  // 266

// Object numbers: 1 catalog, 2 pages, 3 font, 4 info, 5.. pages (page, content)
// pairs, then annotations and outline entries.
function makePdf({ outline = true } = {}) {
  const objects = [];
  const pageObj = (i) => 5 + 2 * i;
  const add = (body) => objects.push(body) + 0;
  const n0 = 5 + 2 * PAGES.length;  // first number after the pages
  const linkA = n0, linkB = n0 + 1, out = n0 + 2;
  const dest = (page, top) => `[${pageObj(page)} 0 R /XYZ 0 ${top} null]`;
  let catalog = `<< /Type /Catalog /Pages 2 0 R /Lang (de-CH) ` +
    `/Names << /Dests << /Names [(chap2) ${dest(1, 600)}] >> >>`;
  if (outline) catalog += ` /Outlines ${out} 0 R /PageMode /UseOutlines`;
  add(catalog + ' >>');
  add(`<< /Type /Pages /Kids [${PAGES.map((_, i) => `${pageObj(i)} 0 R`).join(' ')}] ` +
      `/Count ${PAGES.length} >>`);
  add('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>');
  add('<< /Title (Search fixture \xe9t\xe9) /Producer (halvane tests) >>');
  PAGES.forEach((lines, i) => {
    const annots = i === 0 ? ` /Annots [${linkA} 0 R ${linkB} 0 R]` : '';
    add(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ${pageObj(i) + 1} 0 R ` +
        `/Resources << /Font << /F1 3 0 R >> >>${annots} >>`);
    const content = lines.map(([x, y, t]) => `BT /F1 12 Tf 1 0 0 1 ${x} ${y} Tm (${t}) Tj ET\n`)
      .join('');
    add(`<< /Length ${content.length} >>\nstream\n${content}endstream`);
  });
  add(`<< /Type /Annot /Subtype /Link /Rect [70 695 200 712] /Border [0 0 0] ` +
      `/A << /S /GoTo /D ${dest(2, 650)} >> >>`);
  add(`<< /Type /Annot /Subtype /Link /Rect [70 665 200 682] /Border [0 0 0] /Dest (chap2) >>`);
  // Outline: 1 (kid 1.1, named) / broken / cyclic (its kid points back at it).
  const o = { root: out, one: out + 1, oneOne: out + 2, broken: out + 3, cyc: out + 4,
              loop: out + 5 };
  add(`<< /Type /Outlines /First ${o.one} 0 R /Last ${o.cyc} 0 R /Count 3 >>`);
  add(`<< /Title (1 Contents & <more>) /Parent ${o.root} 0 R /Next ${o.broken} 0 R ` +
      `/First ${o.oneOne} 0 R /Last ${o.oneOne} 0 R /Count 1 /Dest ${dest(0, 792)} >>`);
  add(`<< /Title (1.1 \xdcber Kapitel zwei) /Parent ${o.one} 0 R /Dest (chap2) >>`);
  add(`<< /Title (Broken entry) /Parent ${o.root} 0 R /Prev ${o.one} 0 R /Next ${o.cyc} 0 R ` +
      `/Dest (nosuchname) >>`);
  add(`<< /Title (Cyclic) /Parent ${o.root} 0 R /Prev ${o.broken} 0 R /First ${o.loop} 0 R ` +
      `/Last ${o.loop} 0 R /Count 1 /A << /S /GoTo /D [${pageObj(3)} 0 R /Fit] >> >>`);
  add(`<< /Title (Loop) /Parent ${o.cyc} 0 R /Next ${o.loop} 0 R /First ${o.cyc} 0 R ` +
      `/Last ${o.cyc} 0 R /Count 1 /Dest ${dest(2, 650)} >>`);
  return pdfFile(objects, '/Info 4 0 R ').toString('latin1');
}

let work, browser, server, serverUrl, slowServer, slowUrl, skipReason = '';
let firefox;  // Debian's firefox-esr through WebDriver BiDi, started by the first test that needs it
const sets = {};

function convert(name, pdfOptions, args = []) {
  const dir = path.join(work, name);
  const pdf = path.join(work, 'folder-nobody-should-see', `${name}.pdf`);
  fs.mkdirSync(path.dirname(pdf), { recursive: true });
  fs.writeFileSync(pdf, makePdf(pdfOptions), 'latin1');
  const run = spawnSync(process.env.HALVANE_BIN, [`--src=${pdf}`, `--dest=${dir}`, ...args],
                        { encoding: 'latin1', timeout: 120000 });
  assert.equal(run.status, 0, `halvane failed: ${run.stdout}${run.stderr}`);
  return dir;
}

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'halvane-find-'));
  if (!fs.existsSync(CHROMIUM)) {
    assert.ok(!IN_CI, `no browser at ${CHROMIUM} (chromium missing)`);
    skipReason = `no browser at ${CHROMIUM}`;
    return;
  }
  sets.frames = convert('frames', {});
  sets.single = convert('single', {}, ['--single']);
  sets.plain = convert('plain', { outline: false });
  server = await serve(work);
  serverUrl = `http://127.0.0.1:${server.address().port}/`;
  // Pages held back 0 to 390 ms, a different time each request, so the
  // loads of pages asked for one after the other overtake each other.
  let requests = 0;
  slowServer = await serve(work, (name) => /page_\d+\.html$/.test(name) ? (++requests * 170) % 400 : 0);
  slowUrl = `http://127.0.0.1:${slowServer.address().port}/`;
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (firefox) await firefox.close();
  if (server) server.close();
  if (slowServer) slowServer.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// A frame of the frameset by its role, found by the file it shows (Firefox
// driven through BiDi does not report every frame's name). The search opens
// a page with the number of its request: page_003.html?find=2.
const FRAME_FILES = { nav: /\/nav\.html$/, menu: /\/bookmark\.html$/,
                      text: /\/page_\d+\.html(\?find=\d+)?(#.*)?$/ };
function frame(page, role) {
  return page.frames().find((f) => FRAME_FILES[role].test(f.url()));
}

async function openSet(url, inBrowser = browser) {
  const page = await inBrowser.newPage({ viewport: { width: 1000, height: 600 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  await until('page 1 in the bar', async () =>
    frame(page, 'nav').evaluate(() => curpage === 1 && document.readyState === 'complete'));
  return { page, errors };
}

// The text frame's file, its marks and which of them is the current hit.
async function shown(page) {
  const text = frame(page, 'text');
  const state = await text.evaluate(() => {
    const marks = [...document.querySelectorAll('mark')];
    const cur = marks.find((m) => m.style.background.includes('255, 150, 50'));
    let visible = false;
    if (cur) {
      const r = cur.getBoundingClientRect();
      visible = r.top >= 0 && r.bottom <= innerHeight;
    }
    return { marks: marks.map((m) => m.textContent), current: cur ? cur.textContent : null,
             visible };
  });
  state.file = text.url().replace(/.*\//, '').replace(/\?.*/, '');
  state.status = await frame(page, 'nav').evaluate(
    () => document.getElementById('findstatus').textContent);
  return state;
}

async function find(page, query, { back = false } = {}) {
  const nav = frame(page, 'nav');
  if ((await nav.inputValue('#find')) !== query) await nav.fill('#find', query);
  await nav.press('#find', back ? 'Shift+Enter' : 'Enter');
}

async function expectHit(page, file, status, current) {
  await until(`${status} on ${file}`, async () => {
    const s = await shown(page);
    return s.file === file && s.status === status && s.current === current && s.visible;
  });
}

// The browser a search test runs in: Chromium, or Firefox (started once).
async function searchBrowser(name) {
  if (name === 'Chromium') return browser;
  // The "moz-" channel drives a stock Firefox through WebDriver BiDi.
  if (!firefox) firefox = await pwFirefox.launch({ channel: 'moz-firefox', executablePath: FIREFOX });
  return firefox;
}

for (const [name, executable] of [['Chromium', CHROMIUM], ['Firefox', FIREFOX]])
for (const [kind, base] of [['from disk', () => pathToFileURL(sets.frames).href + '/'],
                            ['over HTTP', () => `${serverUrl}frames/`]]) {
  test(`search across the pages in ${name} ${kind}`, async (t) => {
    if (skipReason) return t.skip(skipReason);
    if (!fs.existsSync(executable)) {
      assert.ok(!IN_CI, `no browser at ${executable}`);
      return t.skip(`no browser at ${executable}`);
    }
    const { page, errors } = await openSet(base() + 'index.html', await searchBrowser(name));

    // A word only on page 3, found from page 1.
    await find(page, 'ZebraWord');
    await expectHit(page, 'page_003.html', '1 of 1', 'zebraword');

    // Five hits on three pages: next and previous wrap at either end.
    await find(page, 'needle');
    await expectHit(page, 'page_003.html', '3 of 5', 'needle');  // at or after the page shown
    await find(page, 'needle');
    await expectHit(page, 'page_004.html', '4 of 5', 'needle');
    await find(page, 'needle');
    await expectHit(page, 'page_004.html', '5 of 5', 'needle');
    await find(page, 'needle');
    await expectHit(page, 'page_002.html', '1 of 5', 'needle');
    await find(page, 'needle', { back: true });
    await expectHit(page, 'page_004.html', '5 of 5', 'needle');
    // One press at a time: each waits for the page its hit is on.
    await find(page, 'needle', { back: true });
    await expectHit(page, 'page_004.html', '4 of 5', 'needle');
    await find(page, 'needle', { back: true });
    await expectHit(page, 'page_003.html', '3 of 5', 'needle');
    await find(page, 'needle', { back: true });
    await expectHit(page, 'page_002.html', '2 of 5', 'needle');
    assert.deepEqual((await shown(page)).marks, ['needle', 'needle']);  // both of the page
    if (SHOTS && kind === 'from disk')
      await page.screenshot({ path: path.join(SHOTS, `nav-hit-${name}.png`) });

    // A phrase over a line break, whatever the blanks and case typed.
    await find(page, '  Alpha   BETA gamma ');
    await expectHit(page, 'page_001.html', '1 of 1', 'alpha beta');
    assert.deepEqual((await shown(page)).marks, ['alpha beta', 'gamma']);

    // Accents and case folded on both sides.
    await find(page, 'CREME brulee');
    await expectHit(page, 'page_004.html', '1 of 1', 'Cr\xe8me br\xfbl\xe9e');

    await find(page, 'nothing like this');
    await until('not found', async () => (await shown(page)).status === 'not found');

    // The buttons step like Enter.
    await frame(page, 'nav').fill('#find', 'needle');
    await frame(page, 'nav').click('img[alt="Next Hit"]');
    await expectHit(page, 'page_004.html', '4 of 5', 'needle');
    await frame(page, 'nav').click('img[alt="Previous Hit"]');
    await expectHit(page, 'page_003.html', '3 of 5', 'needle');
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// Presses in quick succession, each before the page the one before asked for
// has loaded: the bar counts every press, and the hit of the last one is the
// one marked, on its page, whatever order the pages load in.
for (const [kind, base] of [['from disk', () => pathToFileURL(sets.frames).href + '/'],
                            ['from a slow server', () => `${slowUrl}frames/`]]) {
  test(`rapid presses in Chromium ${kind}: the last one wins`, async (t) => {
    if (skipReason) return t.skip(skipReason);
    const { page, errors } = await openSet(base() + 'index.html');
    await find(page, 'needle');
    await expectHit(page, 'page_002.html', '1 of 5', 'needle');
    const press = async (key, times) => {
      for (let i = 0; i < times; ++i) await frame(page, 'nav').press('#find', key);
    };
    // Hits 1-5 stand on pages 2, 2, 3, 4, 4.
    for (const [key, times, file, status] of [
      ['Enter', 3, 'page_004.html', '4 of 5'],      // pages 2, 3, 4
      ['Shift+Enter', 3, 'page_002.html', '1 of 5'],  // 3, 2, 2
      ['Shift+Enter', 2, 'page_004.html', '4 of 5'],  // wraps: 4, 4
      ['Enter', 4, 'page_003.html', '3 of 5'],       // 4, 2, 2, 3
      ['Shift+Enter', 1, 'page_002.html', '2 of 5'],
    ]) {
      await press(key, times);
      await expectHit(page, file, status, 'needle');
      // One current hit, and every hit of the page marked.
      const s = await shown(page);
      assert.equal(s.marks.length, file === 'page_003.html' ? 1 : 2, `${status}: ${s.marks}`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// The place a link or an outline entry led to: the frame's file and anchor,
// and where the anchor stands in the window.
async function landed(frame) {
  return frame.evaluate(() => {
    const id = decodeURIComponent(location.hash.substring(1));
    const a = id ? document.getElementById(id) : null;
    return { file: location.pathname.replace(/.*\//, ''), hash: location.hash,
             top: a ? Math.round(a.getBoundingClientRect().top) : null, scrollY: Math.round(scrollY) };
  });
}

test('contents links open their places in the frameset', async (t) => {
  if (skipReason) return t.skip(skipReason);
  const { page, errors } = await openSet(pathToFileURL(sets.frames).href + '/index.html');
  const text = frame(page, 'text');
  for (const [label, file, anchor, top] of [
    ['Go to page three', 'page_003.html', `p3y${LINK_TOP}`, LINK_TOP],
    ['Named chapter two', 'page_002.html', `p2y${NAMED_TOP}`, NAMED_TOP]]) {
    if (!(await text.url()).endsWith('page_001.html')) {
      await frame(page, 'nav').click('img[name=rf]');
      await until('page 1', async () => frame(page, 'text').url().endsWith('page_001.html'));
    }
    await frame(page, 'text').click(`a:has-text("${label}")`);
    await until(`${label} lands`, async () => {
      const l = await landed(frame(page, 'text'));
      return l.file === file && l.hash === '#' + anchor && l.top === 0 && l.scrollY === top;
    });
    // The bar follows the page the link opened.
    await until('bar follows', async () => frame(page, 'nav').evaluate(
      (n) => curpage === n, Number(file.substring(5, 8))));
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('contents links are in-page anchors with --single', async (t) => {
  if (skipReason) return t.skip(skipReason);
  const page = await browser.newPage({ viewport: { width: 1000, height: 600 } });
  await page.goto(pathToFileURL(sets.single).href + '/index.html');
  assert.equal(await page.$('#find'), null);
  assert.ok(!fs.existsSync(path.join(sets.single, 'search.js')));
  for (const [label, anchor, top] of [['Go to page three', `p3y${LINK_TOP}`, 2 * 1100 + LINK_TOP],
                                      ['Named chapter two', `p2y${NAMED_TOP}`, 1100 + NAMED_TOP]]) {
    await page.evaluate(() => scrollTo(0, 0));
    await page.click(`a:has-text("${label}")`);
    await until(`${label} lands`, async () => {
      const l = await landed(page.mainFrame());
      return l.hash === '#' + anchor && l.scrollY === top;
    });
  }
  await page.close();
});

test('the outline heads the page list; a broken entry keeps its title', async (t) => {
  if (skipReason) return t.skip(skipReason);
  const { page, errors } = await openSet(pathToFileURL(sets.frames).href + '/index.html');
  const menu = frame(page, 'menu');
  const entries = await menu.evaluate(() => [...document.querySelectorAll('nav li')].map((li) => {
    const a = li.querySelector(':scope > a');
    return [li.firstChild.textContent.trim(), a ? a.getAttribute('href') : null,
            li.parentElement.closest('li') ? 'kid' : 'top'];
  }));
  assert.deepEqual(entries, [
    ['1 Contents & <more>', 'page_001.html#p1y0', 'top'],
    ['1.1 \xdcber Kapitel zwei', `page_002.html#p2y${NAMED_TOP}`, 'kid'],
    ['Broken entry', null, 'top'],
    ['Cyclic', 'page_004.html', 'top'],
    ['Loop', `page_003.html#p3y${LINK_TOP}`, 'kid'],
  ]);
  // The page links follow as before.
  assert.equal(await menu.locator('a:has-text("Page\xa0004")').count(), 1);
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, 'outline.png') });
  await menu.click('a:has-text("1.1")');
  await until('outline entry lands', async () => {
    const l = await landed(frame(page, 'text'));
    return l.file === 'page_002.html' && l.top === 0 && l.scrollY === NAMED_TOP;
  });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a document without outline keeps the page list as it was', async (t) => {
  if (skipReason) return t.skip(skipReason);
  const list = fs.readFileSync(path.join(sets.plain, 'bookmark.html'), 'latin1');
  assert.ok(!list.includes('<nav'), list.substring(0, 800));
  assert.ok(!list.includes('outline'));
});

test('pages name the document by its title, never a folder', async (t) => {
  if (skipReason) return t.skip(skipReason);
  const { page } = await openSet(pathToFileURL(sets.frames).href + '/index.html');
  await until('window title', async () => (await page.title()) === 'Search fixture \xe9t\xe9 - page 1 of 4');
  const text = frame(page, 'text');
  assert.equal(await text.evaluate(() => document.documentElement.lang), 'de-CH');
  assert.equal(await text.evaluate(() => document.images[0].alt), '');
  // Without a title the file name stands, without its folder.
  const untitled = path.join(work, 'folder-nobody-should-see', 'untitled.pdf');
  const titled = '/Title (Search fixture \xe9t\xe9)';
  fs.writeFileSync(untitled, makePdf({}).replace(titled, '/Title ()'.padEnd(titled.length)),
                   'latin1');
  const dir = path.join(work, 'untitled');
  const run = spawnSync(process.env.HALVANE_BIN, [`--src=${untitled}`, `--dest=${dir}`]);
  assert.equal(run.status, 0);
  const html = fs.readFileSync(path.join(dir, 'page_002.html'), 'utf8');
  assert.match(html, /<title>untitled\.pdf - page 2 of 4<\/title>/);
  assert.ok(!html.includes('folder-nobody-should-see'));
  await page.close();
});
