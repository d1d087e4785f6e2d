// Right-to-left and shaped scripts in Chromium: pages pango-view sets
// (Arabic with joined letters, numbers inside the right-to-left run and a
// vowelled line with its transliteration,
// Hebrew with punctuation, Devanagari with conjuncts and vowel signs, Thai
// with stacked marks, Tamil with words ending in a visible virama), each converted and shown in Debian's chromium. The
// screenshot must look as pdftoppm draws the page (glyphs joined and where
// printed, not reversed), and the page's text, in the order the file holds
// it and as Chromium copies it, must be the logical text pango was given:
// each line whole, first letter first.
//
// Environment: HALVANE_BIN (the engine), CHROMIUM (default /usr/bin/chromium).
// Needs pango-view (pango1.0-tools) and the Noto fonts (fonts-noto-core).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { convert, greyDifference, pngUrl, printedPage } from './page_files.mjs';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const IN_CI = ['true', '1'].includes(process.env.CI);
const SHOTS = process.env.HALVANE_SHOTS || '';

// `look`: the largest mean grey difference (0-255) from pdftoppm's picture
// over the page. A second renderer's picture of the right-to-left pages
// (MuPDF) differs by 2.6 and 4.3; their letters reversed and unjoined come
// to 11 and more. MuPDF's Devanagari page differs by 1.3 and its Thai page
// by 3.2; their glyphs written as text, which the browser shapes again in a
// face without the font's shaping rules (conjuncts squeezed, vowel signs
// and clusters drawn vowel sign first through /ActualText in the browser's
// own font, marks a fraction of a pixel off), came to 16 and 9. MuPDF's
// Tamil page differs by 4.3; with the spaces after a visible virama lost
// and the glyphs shaped again, 12.7.
const PAGES = [
  { name: 'arabic', font: 'Noto Naskh Arabic 16', rtl: true, look: 5, lines: [
    'يعرض هذا التقرير نتائج السنة المالية 2024 بالتفصيل.',
    'ارتفعت المبيعات بنسبة 15 في المائة مقارنة بالعام الماضي.',
    'وتتوقع الإدارة نموا مستمرا في الأسواق الجديدة.',
    'كِتَابٌ جَمِيلٌ (kitābun jamīlun)'] },
  { name: 'hebrew', font: 'Noto Sans Hebrew 16', rtl: true, look: 5, lines: [
    'שלום, עולם! זהו דוח קצר על השנה שעברה.',
    'האם המכירות עלו? כן: הן עלו ב־15 אחוזים.',
    'ההנהלה מצפה לצמיחה נוספת (בעיקר בשווקים חדשים).'] },
  { name: 'devanagari', font: 'Noto Sans Devanagari 16', rtl: false, look: 3, lines: [
    'समिति की बैठक में पांडुलिपियों के संरक्षण पर चर्चा हुई।',
    'क्षेत्रीय विद्यार्थियों ने स्वतंत्रता संग्राम के इतिहास का अध्ययन किया।',
    'श्रीमती शर्मा ने प्रत्येक प्रश्न का उत्तर दिया।'] },
  { name: 'thai', font: 'Noto Sans Thai 16', rtl: false, look: 4, lines: [
    'ภาษาไทยเป็นภาษาราชการของประเทศไทย',
    'ผู้ใหญ่บ้านน้ำใจดีมาก และเด็กๆ ชอบเล่นกีฬา',
    'พระราชวังที่สวยงามตั้งอยู่ริมแม่น้ำเจ้าพระยา'] },
  // Words ending in a visible virama (pulli) before a space.
  { name: 'tamil', font: 'Noto Sans Tamil 16', rtl: false, look: 5, lines: [
    'தமிழ் மொழி மிகவும் பழமையான மொழிகளில் ஒன்று.',
    'கல்வி கற்றல் அனைவருக்கும் முக்கியம்.'] },
];

function missing() {
  if (!process.env.HALVANE_BIN) return 'HALVANE_BIN not set';
  if (!fs.existsSync(CHROMIUM)) return `no browser at ${CHROMIUM}`;
  for (const tool of ['pango-view', 'pdftoppm'])
    if (spawnSync(tool, ['--version']).error) return `no ${tool}`;
  if (!fs.existsSync('/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf')) return 'no Noto fonts';
  return '';
}

// Text as a reader gets it: NFKC (presentation forms become letters),
// without bidi controls, white space as single blanks.
const plain = (s) => s.normalize('NFKC').replace(/[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, '')
  .replace(/\s+/g, ' ').trim();

// The page's text in the order the file holds it: tags removed, a line
// break at every div's end, entities decoded by the browser's own parser.
function sourceText(page, html) {
  return page.evaluate((source) => {
    const body = source.slice(source.indexOf('<body'))
      .replace(/<script[\s\S]*?<\/script>/gi, ' ').replace(/<\/div>/gi, '\n').replace(/<[^>]+>/g, '');
    const t = document.createElement('textarea');
    t.innerHTML = body;
    return t.value;
  }, html);
}

for (const p of PAGES) {
  test(`${p.name}: looks as printed and reads in logical order`, async (t) => {
    const reason = missing();
    if (reason) {
      assert.ok(!IN_CI, reason);
      return t.skip(reason);
    }
    const work = fs.mkdtempSync(path.join(os.tmpdir(), `halvane-${p.name}-`));
    let browser;
    try {
      const txt = path.join(work, 'text.txt');
      fs.writeFileSync(txt, p.lines.join('\n') + '\n');
      const pdf = path.join(work, 'page.pdf');
      const set = spawnSync('pango-view', ['--no-display', `--output=${pdf}`, `--font=${p.font}`,
                                           '--margin=40', ...(p.rtl ? ['--rtl'] : []), txt]);
      assert.equal(set.status, 0, String(set.stderr));
      const printed = pngUrl(printedPage(pdf, path.join(work, 'print')));
      const out = path.join(work, 'out');
      convert(pdf, out);

      browser = await chromium.launch({ executablePath: CHROMIUM, headless: true,
                                        args: ['--no-sandbox', '--disable-gpu'] });
      const page = await browser.newPage();
      const file = path.join(out, 'page_001.html');
      await page.goto(pathToFileURL(file).href);
      await page.evaluate(() => document.fonts.ready);
      const size = await page.evaluate(() => ({ w: document.images[0].width, h: document.images[0].height }));
      await page.setViewportSize({ width: size.w, height: size.h });
      const shot = await page.screenshot();
      if (SHOTS) {
        fs.mkdirSync(SHOTS, { recursive: true });
        fs.writeFileSync(path.join(SHOTS, `${p.name}-chromium.png`), shot);
        fs.copyFileSync(path.join(work, 'print.png'), path.join(SHOTS, `${p.name}-pdftoppm.png`));
      }
      const copied = await page.evaluate(() => {
        document.execCommand('selectAll');
        return window.getSelection().toString();
      });
      const inner = await page.evaluate(() => document.body.innerText);
      const source = await sourceText(page, fs.readFileSync(file, 'utf8'));
      await page.goto('about:blank');
      const { mean } = await greyDifference(page, 'data:image/png;base64,' + shot.toString('base64'), printed,
                                            { x: 0, y: 0, w: size.w, h: size.h });
      t.diagnostic(`mean grey difference from pdftoppm ${mean.toFixed(2)}; copied: ${plain(copied)}`);
      if (p.look) assert.ok(mean < p.look, `the page differs from the print by ${mean.toFixed(2)}`);

      // What a copy gives is the text and nothing more: glyphs shown as
      // printed (under private code points) are no second copy of a word.
      assert.equal(plain(copied), plain(p.lines.join(' ')), 'copied text');
      // Nothing but the page's own characters: brackets printed mirrored are
      // kept from mirroring by markup, not by invisible isolate controls.
      assert.doesNotMatch(copied, /[\u2066-\u2069]/, 'bidi controls in the copied text');
      // Every line whole, in logical order, in the file, in what a copy
      // gives and in what a script reads, the lines one after the other;
      // none of them holds a private code point.
      for (const [what, text] of [['page source', source], ['copied text', copied],
                                  ['innerText', inner]]) {
        assert.ok(!/[\uE000-\uF8FF]/.test(text), `${what} holds private code points: ${text}`);
        const got = plain(text);
        let from = 0;
        for (const line of p.lines) {
          const at = got.indexOf(plain(line), from);
          assert.ok(at >= 0, `${what} lacks "${line}" after position ${from}: ${got}`);
          from = at + line.length;
        }
      }
    } finally {
      if (browser) await browser.close();
      fs.rmSync(work, { recursive: true, force: true });
    }
  });
}
