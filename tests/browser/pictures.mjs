// Helpers of the browser tests that build PDFs and compare pictures.

// A PDF file of `objects` (strings or Buffers, numbered from 1; object 1
// the catalog) with its cross-reference table.
export function pdfFile(objects) {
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
  xref += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${size}\n%%EOF\n`;
  chunks.push(Buffer.from(xref, 'latin1'));
  return Buffer.concat(chunks);
}

// Mean absolute grey difference (0-255) of two pictures (URLs) over `area`
// ({x, y, w, h}, pixels), computed in the browser's own canvas of `page`.
export async function meanGreyDifference(page, a, b, area) {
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
    let sum = 0;
    for (let i = 0; i < x.length; ++i) sum += Math.abs(x[i] - y[i]);
    return sum / x.length;
  }, { a, b, area });
}
