// What the browser tests share: a PDF file of given objects, a local web
// server for a converted folder, and waiting for the browser to get there.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

// A PDF of `objects` (bodies of objects 1, 2, ...; object 1 the catalog)
// with a correct cross-reference table and `trailer` entries; a latin1
// string, to be written byte for byte.
export function pdfOfObjects(objects, trailer = '') {
  let pdf = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(pdf.length);
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) pdf += `${String(o).padStart(10, '0')} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R ${trailer}>>\nstartxref\n${xref}\n%%EOF\n`;
  return pdf;
}

// Serves the files below `root` only, on 127.0.0.1; anything else is 404.
export function serve(root) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.gif': 'image/gif',
                  '.jpg': 'image/jpeg' };
  const srv = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
    const file = path.join(root, name);
    if (name.includes('..') || !file.startsWith(root + path.sep) || !fs.existsSync(file) ||
        !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => srv.listen(0, '127.0.0.1', () => resolve(srv)));
}

// Polls `probe` until it returns true; fails naming `what` and the last
// answer after `timeout` ms. A probe that throws (a frame in the middle of a
// navigation) is asked again.
export async function until(what, probe, timeout = 10000) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await probe();
      if (last === true) return;
    } catch (e) {
      last = e.message;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}
