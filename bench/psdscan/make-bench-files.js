// Writes the two benchmark documents with ag-psd (RLE, as Photoshop writes):
// 4000 x 4000 with 5 full-size layers, and 2000 x 2000 with 100 small layers.
// Usage: node make-bench-files.js OUTDIR
'use strict';
const fs = require('fs');
const path = require('path');
const { writePsdBuffer } = require('ag-psd');

const out = process.argv[2];
let seed = 12345;
function random() {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return seed / 0x7fffffff;
}

// Kinds of content: smooth gradients, flat shapes on transparency, photo-like noise.
function paint(width, height, kind) {
    const data = new Uint8ClampedArray(width * height * 4);
    const cx = width * random(), cy = height * random(), r = Math.min(width, height) * (0.2 + 0.3 * random());
    for (let y = 0, i = 0; y < height; y++) {
        for (let x = 0; x < width; x++, i += 4) {
            if (kind === 0) {
                data[i] = (x * 255 / width) | 0; data[i + 1] = (y * 255 / height) | 0;
                data[i + 2] = ((x + y) >> 4) & 255; data[i + 3] = 255;
            } else if (kind === 1) {
                const inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
                data[i] = 200; data[i + 1] = 60; data[i + 2] = 30; data[i + 3] = inside ? 255 : 0;
            } else {
                const n = (random() * 48) | 0;
                data[i] = 100 + n; data[i + 1] = 80 + ((x >> 3) & 63) + n; data[i + 2] = 60 + ((y >> 3) & 63);
                data[i + 3] = 255;
            }
        }
    }
    return { width, height, data };
}

function write(name, psd) {
    const file = path.join(out, name);
    if (fs.existsSync(file))
        return;
    fs.writeFileSync(file, Buffer.from(writePsdBuffer(psd)));
    console.log('wrote', file, fs.statSync(file).size, 'bytes');
}

write('bench-4000x4000-5layers.psd', {
    width: 4000, height: 4000,
    children: [0, 1, 2, 1, 1].map((kind, i) => ({
        name: 'layer ' + i, left: 0, top: 0, right: 4000, bottom: 4000, imageData: paint(4000, 4000, kind),
    })),
});

const small = [];
for (let i = 0; i < 100; i++) {
    const w = 60 + ((random() * 240) | 0), h = 60 + ((random() * 240) | 0);
    const left = (random() * (2000 - w)) | 0, top = (random() * (2000 - h)) | 0;
    small.push({ name: 'small ' + i, left, top, right: left + w, bottom: top + h, imageData: paint(w, h, i % 3) });
}
write('bench-2000x2000-100layers.psd', { width: 2000, height: 2000, children: small });
