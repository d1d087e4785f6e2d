// Files and pictures the browser tests share: a PDF written from its
// objects, a table of a font program, a conversion with the engine under
// test, pdftoppm's picture of a page, and the grey difference of two
// screenshots.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';

// A PDF of `objects` (bodies as strings or Buffers, numbered from 1; the
// first is the catalog), with its cross-reference table and the `trailer`
// entries given (each followed by a blank, e.g. '/Info 4 0 R ').
export function pdfFile(objects, trailer = '') {
  const chunks = [Buffer.from('%PDF-1.4\n', 'latin1')];
  let size = chunks[0].length;
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(size);
    const b = Buffer.concat([Buffer.from(`${i + 1} 0 obj\n`, 'latin1'),
                             Buffer.isBuffer(body) ? body : Buffer.from(body, 'latin1'),
                             Buffer.from('\nendobj\n', 'latin1')]);
    chunks.push(b);
    size += b.length;
  });
  let xref = `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) xref += `${String(o).padStart(10, '0')} 00000 n \n`;
  xref += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R ${trailer}>>\nstartxref\n${size}\n%%EOF\n`;
  chunks.push(Buffer.from(xref, 'latin1'));
  return Buffer.concat(chunks);
}

// Table `tag` of an sfnt font program (a Buffer).
export function sfntTable(font, tag) {
  const n = font.readUInt16BE(4);
  for (let i = 0; i < n; ++i) {
    const rec = 12 + 16 * i;
    if (font.toString('latin1', rec, rec + 4) === tag)
      return font.subarray(font.readUInt32BE(rec + 8), font.readUInt32BE(rec + 8) + font.readUInt32BE(rec + 12));
  }
  throw new Error(`no ${tag} table`);
}

// Converts `pdf` into folder `out` with HALVANE_BIN and the options `extra`.
export function convert(pdf, out, extra = []) {
  const run = spawnSync(process.env.HALVANE_BIN, [`--src=${pdf}`, `--dest=${out}`, ...extra],
                        { encoding: 'latin1', timeout: 60000 });
  assert.equal(run.status, 0, `halvane failed: ${run.stdout}${run.stderr}`);
}

// A PNG as a data URL, for pictures handed to the browser's canvas.
export const pngUrl = (bytes) => 'data:image/png;base64,' + Buffer.from(bytes).toString('base64');

// pdftoppm's picture of the PDF's first page at the pages' 100 dpi, written
// to `stem`.png; returns its bytes.
export function printedPage(pdf, stem) {
  const run = spawnSync('pdftoppm', ['-r', '100', '-png', '-singlefile', pdf, stem]);
  assert.equal(run.status, 0, String(run.stderr));
  return fs.readFileSync(`${stem}.png`);
}

// The mean and the largest absolute grey difference (0-255) of two pictures
// (URLs) over `area` (pixels), and the dark pixels (grey under 128) of each
// there (`dark`: [a's, b's]), computed in the browser's own canvas.
export async function greyDifference(page, a, b, area) {
  return page.evaluate(async ({ a, b, area }) => {
    const grey = async (src) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const d = g.getImageData(area.x, area.y, area.w, area.h).data;
      const out = new Float64Array(area.w * area.h);
      for (let i = 0; i < out.length; ++i) out[i] = 0.299 * d[4 * i] + 0.587 * d[4 * i + 1] + 0.114 * d[4 * i + 2];
      return out;
    };
    const [x, y] = [await grey(a), await grey(b)];
    let sum = 0, most = 0;
    const dark = [0, 0];
    for (let i = 0; i < x.length; ++i) {
      const d = Math.abs(x[i] - y[i]);
      sum += d;
      most = Math.max(most, d);
      dark[0] += x[i] < 128;
      dark[1] += y[i] < 128;
    }
    return { mean: sum / x.length, most, dark };
  }, { a, b, area });
}
