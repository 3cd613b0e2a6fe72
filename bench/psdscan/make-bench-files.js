// Writes the benchmark documents with ag-psd (RLE, as Photoshop writes):
// 4000 x 4000 with 5 full-size layers, 2000 x 2000 with 100 small layers, and
// a corpus of many small and mid-sized documents in OUTDIR/small-docs.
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

// The compositing bench: 4000 x 4000, 5 full-size layers in normal, multiply,
// screen, overlay and normal at 70 % opacity, with the composite stored (source
// over with the separable formulas, as the peers' readers expect it).
function blend(mode, d, s) {
    switch (mode) {
    case 'multiply': return d * s / 255;
    case 'screen': return d + s - d * s / 255;
    case 'overlay': return d < 128 ? 2 * d * s / 255 : 255 - 2 * (255 - d) * (255 - s) / 255;
    default: return s;
    }
}
(function compositeBench() {
    const file = path.join(out, 'bench-4000x4000-5layers-modes.psd');
    if (fs.existsSync(file))
        return;
    const size = 4000;
    const kinds = [0, 2, 1, 0, 1];
    const modes = ['normal', 'multiply', 'screen', 'overlay', 'normal'];
    const opacity = [1, 1, 1, 1, 0.7];
    const layers = kinds.map(k => paint(size, size, k));
    const c = new Float32Array(size * size * 4);
    layers.forEach((l, n) => {
        const d = l.data;
        for (let i = 0; i < d.length; i += 4) {
            const a = d[i + 3] / 255 * opacity[n];
            if (a === 0)
                continue;
            const ab = c[i + 3];
            const ao = a + ab * (1 - a);
            for (let ch = 0; ch < 3; ch++) {
                const mixed = (1 - ab) * d[i + ch] + ab * blend(modes[n], c[i + ch], d[i + ch]);
                c[i + ch] = (a * mixed + ab * (1 - a) * c[i + ch]) / ao;
            }
            c[i + 3] = ao;
        }
    });
    const composite = new Uint8ClampedArray(c.length);
    for (let i = 0; i < c.length; i += 4) {
        composite[i] = c[i]; composite[i + 1] = c[i + 1]; composite[i + 2] = c[i + 2];
        composite[i + 3] = Math.round(c[i + 3] * 255);
    }
    fs.writeFileSync(file, Buffer.from(writePsdBuffer({
        width: size, height: size, imageData: { width: size, height: size, data: composite },
        children: layers.map((imageData, i) => ({ name: 'layer ' + i, left: 0, top: 0, right: size, bottom: size,
            blendMode: modes[i], opacity: opacity[i], imageData })),
    })));
    console.log('wrote', file, fs.statSync(file).size, 'bytes');
})();

// The small corpus: 160 documents of 20 to 2000 pixels a side (most of them
// small, as answer files are), 1 to 40 layers each, some layers masked, some
// with effects (drop shadow, colour overlay, stroke).
(function smallCorpus() {
    const dir = path.join(out, 'small-docs');
    const count = 160;
    if (fs.existsSync(path.join(dir, `doc-${count - 1}.psd`)))
        return;
    fs.mkdirSync(dir, { recursive: true });
    seed = 4242;
    const px = value => ({ units: 'Pixels', value });
    for (let n = 0; n < count; n++) {
        const width = Math.round(20 * Math.pow(100, random() * random()));
        const height = Math.round(20 * Math.pow(100, random() * random()));
        const layers = 1 + ((random() * random() * 40) | 0);
        const children = [];
        for (let i = 0; i < layers; i++) {
            const w = Math.max(1, (width * (0.1 + 0.9 * random())) | 0);
            const h = Math.max(1, (height * (0.1 + 0.9 * random())) | 0);
            const left = (random() * (width - w)) | 0, top = (random() * (height - h)) | 0;
            const layer = { name: 'layer ' + i, left, top, right: left + w, bottom: top + h, imageData: paint(w, h, i % 3) };
            if (random() < 0.3) {
                const mask = paint(w, h, 0);
                layer.mask = { left, top, right: left + w, bottom: top + h, defaultColor: 255, imageData: mask };
            }
            const pick = random();
            if (pick < 0.15)
                layer.effects = { dropShadow: [{ enabled: true, size: px(5), distance: px(3), angle: 120,
                    color: { r: 0, g: 0, b: 0 }, opacity: 0.6, blendMode: 'multiply' }] };
            else if (pick < 0.25)
                layer.effects = { solidFill: [{ enabled: true, blendMode: 'normal', color: { r: 20, g: 120, b: 200 }, opacity: 0.5 }] };
            else if (pick < 0.35)
                layer.effects = { stroke: [{ enabled: true, position: 'outside', fillType: 'color', blendMode: 'normal',
                    opacity: 1, size: px(2), color: { r: 250, g: 40, b: 40 } }] };
            children.push(layer);
        }
        fs.writeFileSync(path.join(dir, `doc-${n}.psd`), Buffer.from(writePsdBuffer({ width, height, children })));
    }
    console.log('wrote', count, 'documents in', dir);
})();
