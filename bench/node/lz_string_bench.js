// Times the reference LZ-String package on the documents in the given folder (doc_*.json):
// prints "name median_ms" per document for compressToUTF16 and decompressFromUTF16.
'use strict';
const fs = require('fs');
const path = require('path');
const LZString = require('lz-string');

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
function time(fn, runs) {
  for (let i = 0; i < 2; i++) fn();  // warm up the JIT
  const samples = [];
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint();
    fn();
    samples.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return median(samples);
}

const dir = process.argv[2];
for (const file of fs.readdirSync(dir).filter((f) => /^doc_\d+\.json$/.test(f)).sort()) {
  const text = fs.readFileSync(path.join(dir, file), 'utf8');
  const size = file.match(/\d+/)[0];
  const runs = process.env.BENCH_SMOKE === '1' ? 1 : text.length > 500000 ? 9 : 31;
  let packed = '';
  const c = time(() => { packed = LZString.compressToUTF16(text); }, runs);
  const d = time(() => { LZString.decompressFromUTF16(packed); }, runs);
  console.log(`compress/${size} ${c.toFixed(3)}`);
  console.log(`decompress/${size} ${d.toFixed(3)}`);
}
