// What the browser tests share besides page_files.mjs: a local web server
// for a converted folder, and waiting for the browser to get there.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

// Serves the files below `root` only, on 127.0.0.1; anything else is 404.
// `delay(name)` may hold a file back that many milliseconds (a slow server).
export function serve(root, delay = () => 0) {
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
    setTimeout(() => {
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      fs.createReadStream(file).pipe(res);
    }, delay(name));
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
