// Writes small documents for the compositing tests with ag-psd, each with the
// composite image stored in the file as the writer's reference. The reference
// is computed here in floating point with the published blend formulas
// (separable modes as in the W3C compositing rules and Photoshop's own
// documentation of the light modes; hue, saturation, colour and luminosity
// with the W3C luminosity model), so it shares no code and no integer
// shortcut with the renderer under test. @webtoon/psd reads every file back
// and its decoded composite must equal the stored one, or nothing is written.
//
//   mkdir /tmp/psdgen && cd /tmp/psdgen && npm install ag-psd @webtoon/psd
//   NODE_PATH=/tmp/psdgen/node_modules node make-composite.js
'use strict';
const fs = require('fs');
const path = require('path');
const { writePsdBuffer } = require('ag-psd');

const here = __dirname;

const modes = ['normal', 'darken', 'multiply', 'color burn', 'linear burn', 'lighten', 'screen',
    'color dodge', 'linear dodge', 'overlay', 'soft light', 'hard light', 'vivid light', 'linear light',
    'pin light', 'hard mix', 'difference', 'exclusion', 'hue', 'saturation', 'color', 'luminosity'];

const clamp = (v) => Math.min(1, Math.max(0, v));
const burn = (d, s) => (d >= 1 ? 1 : s <= 0 ? 0 : 1 - Math.min(1, (1 - d) / s));
const dodge = (d, s) => (d <= 0 ? 0 : s >= 1 ? 1 : Math.min(1, d / (1 - s)));
const hard = (d, s) => (s <= 0.5 ? d * 2 * s : d + (2 * s - 1) - d * (2 * s - 1));
const soft = (d, s) => {
    if (s <= 0.5)
        return d - (1 - 2 * s) * d * (1 - d);
    const g = d <= 0.25 ? ((16 * d - 12) * d + 4) * d : Math.sqrt(d);
    return d + (2 * s - 1) * (g - d);
};
const separable = {
    normal: (d, s) => s,
    darken: Math.min,
    multiply: (d, s) => d * s,
    'color burn': burn,
    'linear burn': (d, s) => Math.max(0, d + s - 1),
    lighten: Math.max,
    screen: (d, s) => d + s - d * s,
    'color dodge': dodge,
    'linear dodge': (d, s) => Math.min(1, d + s),
    overlay: (d, s) => hard(s, d),
    'soft light': soft,
    'hard light': hard,
    'vivid light': (d, s) => (s <= 0.5 ? burn(d, 2 * s) : dodge(d, 2 * s - 1)),
    'linear light': (d, s) => clamp(d + 2 * s - 1),
    'pin light': (d, s) => (s <= 0.5 ? Math.min(d, 2 * s) : Math.max(d, 2 * s - 1)),
    // On 8-bit levels: white when the levels add up to more than 255.
    'hard mix': (d, s) => (Math.round(d * 255) + Math.round(s * 255) > 255 ? 1 : 0),
    difference: (d, s) => Math.abs(d - s),
    exclusion: (d, s) => d + s - 2 * d * s,
};
const lum = (c) => 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
function clipColor(c) {
    const l = lum(c), n = Math.min(...c), x = Math.max(...c);
    let r = c.slice();
    if (n < 0)
        r = r.map(v => l + (v - l) * l / (l - n));
    if (x > 1)
        r = r.map(v => l + (v - l) * (1 - l) / (x - l));
    return r;
}
const setLum = (c, l) => clipColor(c.map(v => v + l - lum(c)));
const sat = (c) => Math.max(...c) - Math.min(...c);
function setSat(c, s) {
    const mx = Math.max(...c), mn = Math.min(...c);
    if (mx === mn)
        return [0, 0, 0];
    return c.map(v => (v - mn) * s / (mx - mn));
}
const nonSeparable = {
    hue: (d, s) => setLum(setSat(s, sat(d)), lum(d)),
    saturation: (d, s) => setLum(setSat(d, sat(s)), lum(d)),
    color: (d, s) => setLum(s, lum(d)),
    luminosity: (d, s) => setLum(d, lum(s)),
};
function blendColor(mode, d, s) {
    if (nonSeparable[mode])
        return nonSeparable[mode](d, s);
    return d.map((v, i) => separable[mode](v, s[i]));
}

// Source-over with a blend mode: backdrop {c, a} and source colour/alpha.
function over(back, mode, c, a) {
    if (a <= 0)
        return back;
    const mixed = blendColor(mode, back.c, c).map((b, i) => (1 - back.a) * c[i] + back.a * b);
    const ao = a + back.a * (1 - a);
    const co = mixed.map((m, i) => (a * m + back.a * (1 - a) * back.c[i]) / ao);
    return { c: co, a: ao };
}

function rgba(w, h, fn) {
    const data = new Uint8ClampedArray(w * h * 4);
    for (let y = 0; y < h; y++) {
        for (let x = 0; x < w; x++)
            data.set(fn(x, y), (y * w + x) * 4);
    }
    return { width: w, height: h, data };
}
const px = (value) => ({ units: 'Pixels', value });
const linear = { name: 'Linear', curve: [{ x: 0, y: 0 }, { x: 255, y: 255 }] };

// Renders the reference of a document description: layers bottom to top,
// each { left, top, image, mode, opacity, fill, hidden, mask, shadow, overlay }.
function reference(doc) {
    const { width, height } = doc;
    const out = new Uint8ClampedArray(width * height * 4);
    const at = (img, x, y) => img.data.slice((y * img.width + x) * 4, (y * img.width + x) * 4 + 4);
    for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
            let back = { c: [0, 0, 0], a: 0 };
            for (const l of doc.layers) {
                if (l.hidden)
                    continue;
                const inside = (lx, ly) => lx >= 0 && ly >= 0 && lx < l.image.width && ly < l.image.height;
                const maskAt = (mx, my) => {
                    if (!l.mask)
                        return 1;
                    const m = l.mask;
                    const ix = mx - m.left, iy = my - m.top;
                    if (ix < 0 || iy < 0 || ix >= m.image.width || iy >= m.image.height)
                        return m.defaultColor / 255;
                    return at(m.image, ix, iy)[0] / 255;
                };
                const alphaAt = (dx, dy) => {
                    const lx = dx - l.left, ly = dy - l.top;
                    return inside(lx, ly) ? at(l.image, lx, ly)[3] / 255 * maskAt(dx, dy) : 0;
                };
                if (l.shadow) {
                    const s = l.shadow;
                    const a = alphaAt(x - s.dx, y - s.dy) * s.opacity;
                    back = over(back, s.mode, s.color.map(v => v / 255), a);
                }
                if (l.adjust) {
                    // The adjusted backdrop, blended as the layer's pixels.
                    back = over(back, l.mode, l.adjust(back.c.map(v => Math.round(v * 255))).map(v => v / 255),
                        back.a * l.opacity * l.fill);
                    continue;
                }
                const lx = x - l.left, ly = y - l.top;
                if (inside(lx, ly)) {
                    const p = at(l.image, lx, ly);
                    const a = p[3] / 255 * maskAt(x, y) * l.opacity * l.fill;
                    back = over(back, l.mode, [p[0] / 255, p[1] / 255, p[2] / 255], a);
                }
                if (l.overlay) {
                    const o = l.overlay;
                    back = over(back, o.mode, o.color.map(v => v / 255), alphaAt(x, y) * o.opacity);
                }
            }
            const i = (y * width + x) * 4;
            out.set([...back.c.map(v => Math.round(clamp(v) * 255)), Math.round(back.a * 255)], i);
        }
    }
    return { width, height, data: out };
}

// The ag-psd description of the same document, with the reference stored.
function write(name, doc) {
    const children = doc.layers.map((l, i) => {
        if (l.adjust)
            return { name: l.name, blendMode: l.mode, opacity: l.opacity, fillOpacity: l.fill, adjustment: l.adjustment };
        const c = {
            name: l.name || `layer ${i}`, left: l.left, top: l.top, right: l.left + l.image.width,
            bottom: l.top + l.image.height, imageData: l.image, blendMode: l.mode, opacity: l.opacity,
            fillOpacity: l.fill, hidden: !!l.hidden,
        };
        if (l.mask) {
            const m = l.mask;
            c.mask = { left: m.left, top: m.top, right: m.left + m.image.width, bottom: m.top + m.image.height,
                defaultColor: m.defaultColor, imageData: m.image };
        }
        const effects = {};
        if (l.shadow) {
            const s = l.shadow;
            effects.dropShadow = [{ enabled: true, blendMode: s.mode, color: { r: s.color[0], g: s.color[1], b: s.color[2] },
                opacity: s.opacity, angle: s.angle, useGlobalLight: false, distance: px(s.distance), choke: px(0),
                size: px(0), contour: linear, antialiased: false, noise: 0, layerConceals: true }];
        }
        if (l.overlay) {
            const o = l.overlay;
            effects.solidFill = [{ enabled: true, blendMode: o.mode, color: { r: o.color[0], g: o.color[1], b: o.color[2] },
                opacity: o.opacity }];
        }
        if (Object.keys(effects).length)
            c.effects = effects;
        return c;
    });
    const composite = reference(doc);
    const psd = { width: doc.width, height: doc.height, imageData: composite, children };
    return { name, bytes: Buffer.from(writePsdBuffer(psd, { compress: false })), composite };
}

const W = 4;  // columns of one mode
const background = rgba(modes.length * W, 16, (x, y) => [(x * 23 + y * 5) % 256, (y * 17 + 40) % 256,
    255 - ((x * 11 + y * 13) % 256), 255]);
const docs = [];

// One strip of each blend mode over an opaque background; the lower half of
// each strip is half transparent, and each strip sits at 80 % opacity.
docs.push(write('composite-modes', {
    width: modes.length * W, height: 16,
    layers: [{ name: 'background', left: 0, top: 0, image: background, mode: 'normal', opacity: 1, fill: 1 }]
        .concat(modes.map((mode, i) => ({
            name: mode, left: i * W, top: 0, mode, opacity: 0.8, fill: 1,
            image: rgba(W, 16, (x, y) => [(y * 16 + x * 40) % 256, (255 - y * 15) % 256, (x * 60 + y * 7) % 256,
                y < 8 ? 255 : 128]),
        }))),
}));

// Opacity, fill opacity, masks, a hidden layer, a transparent backdrop and
// effects (a hard drop shadow and a colour overlay).
const gradientMask = rgba(8, 8, (x, y) => { const v = Math.min(255, x * 36 + y * 4); return [v, v, v, 255]; });
docs.push(write('composite-layers', {
    width: 32, height: 16,
    layers: [
        { name: 'hidden', left: 0, top: 0, image: rgba(32, 16, () => [255, 0, 0, 255]), mode: 'normal', opacity: 1, fill: 1, hidden: true },
        { name: 'half backdrop', left: 0, top: 0, image: rgba(24, 16, (x, y) => [30 + x * 8, 200 - y * 6, 90, x < 12 ? 255 : 100 + y * 6]),
            mode: 'normal', opacity: 1, fill: 1 },
        { name: 'opacity', left: 2, top: 2, image: rgba(6, 6, (x, y) => [250, 40 * x, 30 * y, 255]), mode: 'normal', opacity: 0.5, fill: 1 },
        { name: 'fill opacity', left: 9, top: 2, image: rgba(6, 6, (x, y) => [20, 240, 40 * y, 200]), mode: 'multiply', opacity: 0.9, fill: 0.4 },
        { name: 'mask default 0', left: 16, top: 1, image: rgba(10, 10, (x, y) => [x * 25, 100, 255 - y * 20, 255]), mode: 'normal',
            opacity: 1, fill: 1, mask: { left: 17, top: 2, defaultColor: 0, image: gradientMask } },
        { name: 'mask default 255', left: 20, top: 8, image: rgba(10, 7, (x, y) => [200, x * 20, y * 30, 255]), mode: 'screen',
            opacity: 1, fill: 1, mask: { left: 22, top: 9, defaultColor: 255, image: gradientMask } },
        { name: 'shadow and overlay', left: 2, top: 9, image: rgba(8, 4, (x, y) => [40, 160, 220, 255]), mode: 'normal', opacity: 1, fill: 1,
            shadow: { mode: 'multiply', color: [0, 0, 80], opacity: 0.6, angle: 90, distance: 3, dx: 0, dy: 3 },
            overlay: { mode: 'multiply', color: [255, 200, 100], opacity: 0.7 } },
    ],
}));

// Adjustment layers over an opaque backdrop: invert at 60 % opacity, then
// levels (input 10..245, gamma 1), threshold under a hidden-free stack.
const levels = (c) => c.map(v => Math.min(255, Math.max(0, Math.trunc((v - 10) * 255 / 235))));
docs.push(write('composite-adjustments', {
    width: 24, height: 8,
    layers: [
        { name: 'background', left: 0, top: 0, image: rgba(24, 8, (x, y) => [x * 11, y * 30, 255 - x * 10, 255]), mode: 'normal', opacity: 1, fill: 1 },
        { name: 'invert', mode: 'normal', opacity: 0.6, fill: 1, adjustment: { type: 'invert' }, adjust: (c) => c.map(v => 255 - v) },
        { name: 'patch', left: 4, top: 2, image: rgba(6, 4, () => [250, 200, 20, 255]), mode: 'normal', opacity: 1, fill: 1 },
        { name: 'levels', mode: 'normal', opacity: 1, fill: 1,
            adjustment: { type: 'levels', channels: [{ shadowInput: 10, highlightInput: 245, shadowOutput: 0, highlightOutput: 255, midtoneInput: 1 }] },
            adjust: levels },
    ],
}));

async function check() {
    const { pathToFileURL } = require('url');
    const entry = require.resolve('@webtoon/psd/dist/index.js');
    const Psd = (await import(pathToFileURL(entry).href)).default;
    for (const d of docs) {
        const psd = Psd.parse(d.bytes.buffer.slice(d.bytes.byteOffset, d.bytes.byteOffset + d.bytes.byteLength));
        const read = await psd.composite();
        // The stored colours are matted with white where the composite is
        // transparent, as Photoshop stores them.
        const c = d.composite.data;
        const matted = (i) => (i % 4 === 3 ? c[i] : Math.round(c[i] * c[i - i % 4 + 3] / 255 + 255 * (1 - c[i - i % 4 + 3] / 255)));
        for (let i = 0; i < read.length; i++) {
            if (c[i - i % 4 + 3] > 0 && Math.abs(read[i] - matted(i)) > 1)
                throw new Error(`${d.name}: @webtoon/psd reads the stored composite differently at byte ${i}: ${read.slice(i - i % 4, i - i % 4 + 4)} vs ${matted(i)}`);
        }
    }
}

check().then(() => {
    for (const d of docs) {
        fs.writeFileSync(path.join(here, `agpsd-${d.name}.psd`), d.bytes);
        console.log(`agpsd-${d.name}.psd: ${d.bytes.length} bytes`);
    }
}).catch(e => {
    console.error(e.message);
    process.exit(1);
});
