// Composite time of @webtoon/psd (parse, then its composite image decoded).
// Usage: node peers-composite.mjs RUNS FILE   Prints "webtoon file median-ms".
import fs from 'fs';
import Psd from '@webtoon/psd';

const runs = Number(process.argv[2]);
const file = process.argv[3];
const times = [];
for (let i = 0; i <= runs; i++) {
    const start = process.hrtime.bigint();
    const bytes = fs.readFileSync(file);
    const psd = Psd.parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    const pixels = await psd.composite();
    if (pixels.length !== psd.width * psd.height * 4)
        throw new Error('@webtoon/psd gave no composite');
    if (i > 0)
        times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
times.sort((a, b) => a - b);
console.log(`webtoon ${file} ${times[Math.floor(times.length / 2)].toFixed(1)}`);
