// Writes agpsd-items.psd, fill, text and adjustment layers with known
// values, and items-expected.json: for each layer the answers of
// GetPSDLayerTypeTool, GetPSDLayerFilling and GetPSDLayerAdjustment, and for
// the adjustments no getter reports, the values their blocks hold. ag-psd
// writes the levels block with its extension (632 bytes), the photo filter
// in version 2 and, with an interpolation method, the gradient map in
// version 3. @webtoon/psd reads the file back as a second opinion: the
// values it reads must be the ones given, or nothing is written.
//
//   mkdir /tmp/psdgen && cd /tmp/psdgen && npm install ag-psd @webtoon/psd
//   NODE_PATH=/tmp/psdgen/node_modules node make-items.js
'use strict';
const fs = require('fs');
const path = require('path');
const { writePsdBuffer, readPsd } = require('ag-psd');

const here = __dirname;
const fixed = (v) => v.toFixed(6);
// The answers round as the library does: add 0.5, then truncate toward zero.
const rounded = (v) => fixed(Math.trunc(v + 0.5));
const rgb = (c) => `R:${c.r},G:${c.g},B:${c.b}`;
const loc = (v) => Math.trunc(Math.round(v * 4096) * 100 / 4096 + 0.5);
function gradientText(g) {
    let t = `【平滑度：${loc(g.smoothness)}】`;
    g.colorStops.forEach((s, i) => {
        const type = { foreground: 0, background: 1 }[s.type] ?? 2;
        t += `【颜色信息${i + 1}：位置:${loc(s.location)} 中点:${Math.round(s.midpoint * 100)} 颜色:${rgb(s.color)} 颜色类型:${type}】`;
    });
    g.opacityStops.forEach((s, i) => {
        t += `【透明度信息${i + 1}：位置:${loc(s.location)} 中点:${Math.round(s.midpoint * 100)} 不透明度:${Math.trunc(s.opacity * 100)}】`;
    });
    return t;
}

function image(w, h) {
    const data = new Uint8ClampedArray(w * h * 4);
    for (let i = 0; i < data.length; i += 4)
        data.set([90, 120, 150, 255], i);
    return { width: w, height: h, data };
}

const layers = [];
function add(name, props, answers, record) {
    layers.push({ name, props, answers, record });
}

// Text: every key of the style written, two runs of different fonts and sizes.
const style = {
    font: { name: 'ArialMT' }, fontSize: 35.5, fauxBold: true, fauxItalic: false, autoLeading: false, leading: 40,
    horizontalScale: 1.2, verticalScale: 0.9, tracking: 50, baselineShift: 2, underline: true, strikethrough: false,
    tsume: 0.25, fillColor: { r: 255, g: 128, b: 0 },
};
const paragraph = { justification: 'right', firstLineIndent: 3, startIndent: 4, endIndent: 5, spaceBefore: 6, spaceAfter: 7 };
const warp = { style: 'arc', value: 50, perspective: 10, perspectiveOther: -20, rotate: 'vertical' };
add('text runs', {
    text: { text: 'Hello 你好', transform: [1, 0, 0, 1, 2, 8], antiAlias: 'crisp', orientation: 'horizontal', style,
        styleRuns: [{ length: 6, style }, { length: 3, style: Object.assign({}, style, { font: { name: 'SimSun' }, fontSize: 20 }) }],
        paragraphStyle: paragraph, warp },
}, {
    text: ['Hello 你好', 'ArialMT', rounded(35.5), 'R:255,G:128,B:0', '是', '否', '是', '否', fixed(1.2), fixed(0.9), 'Hrzn',
        'AnCr', `【样式:warpArc】【方向:Vrtc】【弯曲:${fixed(50)}】【横向扭曲:${fixed(10)}】【纵向扭曲:${fixed(-20)}】`, '右对齐',
        fixed(2), fixed(50), fixed(0.25), fixed(40), fixed(4), fixed(5), fixed(3), fixed(6), fixed(7), ''],
});
const style2 = Object.assign({}, style, { font: { name: 'Georgia-Italic' }, fontSize: 12, fauxBold: false, fauxItalic: true,
    autoLeading: true, underline: false, strikethrough: true, fillColor: { r: 0, g: 51, b: 204 }, horizontalScale: 1, verticalScale: 1,
    tracking: -20, baselineShift: -1.5, tsume: 0 });
add('text auto leading', {
    text: { text: 'Centred\ntwo lines', transform: [1, 0, 0, 1, 0, 20], antiAlias: 'sharp', orientation: 'vertical', style: style2,
        paragraphStyle: Object.assign({}, paragraph, { justification: 'center', firstLineIndent: -2.5 }),
        warp: { style: 'flag', value: -35, perspective: 0, perspectiveOther: 0, rotate: 'horizontal' } },
}, {
    text: ['Centred\rtwo lines', 'Georgia-Italic', rounded(12), 'R:0,G:51,B:204', '否', '是', '否', '是', fixed(1), fixed(1), 'Vrtc',
        'AnSh', `【样式:warpFlag】【方向:Hrzn】【弯曲:${fixed(-35)}】【横向扭曲:${fixed(0)}】【纵向扭曲:${fixed(0)}】`, '居中',
        fixed(-1.5), fixed(-20), fixed(0), '自动', fixed(4), fixed(5), fixed(-2.5), fixed(6), fixed(7)],
});

// Fills.
add('fill solid', { vectorFill: { type: 'color', color: { r: 255, g: 128, b: 0 } } }, { 14: ['R:255,G:128,B:0', ''] });
const gradient = {
    name: 'Two stops', smoothness: 0.5,
    colorStops: [
        { color: { r: 10, g: 20, b: 30 }, location: 0, midpoint: 0.5 },
        { color: { r: 250, g: 128, b: 0 }, location: 0.75, midpoint: 0.3, type: 'background' },
    ],
    opacityStops: [{ opacity: 1, location: 0, midpoint: 0.5 }, { opacity: 0.4, location: 1, midpoint: 0.6 }],
};
// An angle of -45 answers -44.000000: the answer adds 0.5 and truncates.
add('fill gradient', {
    vectorFill: Object.assign({ type: 'solid', style: 'reflected', angle: -45, scale: 1.5, reverse: true, dither: true, align: false }, gradient),
}, { 15: [gradientText(gradient), '对称的', '-44.000000', '150', '是', '是', '否', ''] });
add('fill gradient radial', {
    vectorFill: Object.assign({ type: 'solid', style: 'radial', angle: 44.6, scale: 0.5 }, gradient),
}, { 15: [gradientText(gradient), '径向', '45.000000', '50', '否', '否', '是', ''] });
add('fill pattern', {
    vectorFill: { type: 'pattern', name: 'Bubbles', id: 'b7334da0-122f-11d4-8bb5-e27e45023b5f', scale: 0.999 },
}, { 16: ['Bubbles', '99', ''] });

// Adjustments that the getter reports.
const levelChannel = (a, b, c, d, g) => ({ shadowInput: a, highlightInput: b, shadowOutput: c, highlightOutput: d, midtoneInput: g });
const levels = [levelChannel(10, 240, 5, 250, 1.2), levelChannel(20, 230, 0, 255, 0.8), levelChannel(0, 255, 30, 200, 1),
    levelChannel(3, 253, 4, 252, 2.5)];
const levelAnswers = [];
for (const c of levels)
    levelAnswers.push(String(c.shadowInput), String(c.highlightInput), fixed(Math.fround(Math.round(c.midtoneInput * 100) / 100)),
        String(c.shadowOutput), String(c.highlightOutput));
add('levels', { adjustment: { type: 'levels', channels: levels } }, { 17: levelAnswers, 18: null });
add('curves', {
    adjustment: { type: 'curves', channels: [[{ input: 0, output: 0 }, { input: 128, output: 160 }, { input: 255, output: 255 }], [],
        [{ input: 0, output: 20 }, { input: 255, output: 230 }]] },
}, { 18: ['', ''], 17: null, 19: null });
add('colour balance', {
    adjustment: { type: 'color balance', shadows: { cyanRed: -10, magentaGreen: 20, yellowBlue: -30 },
        midtones: { cyanRed: 40, magentaGreen: -50, yellowBlue: 60 }, highlights: { cyanRed: -70, magentaGreen: 80, yellowBlue: -100 },
        preserveLuminosity: true },
}, { 19: ['-10', '40', '-70', '20', '-50', '80', '-30', '60', '-100', '保持', '保持', '保持', ''] });
add('brightness', { adjustment: { type: 'brightness/contrast', brightness: -20, contrast: 35, meanValue: 127 } },
    { 20: ['-20', '35', ''] });

// Adjustments that no getter reports: the record values.
const hueChannel = (k) => ({ a: k, b: k + 10, c: k + 20, d: k + 30, hue: -k, saturation: k / 2, lightness: -k / 2 });
add('hue saturation', {
    adjustment: { type: 'hue/saturation', colorize: true, colorization: { hue: 200, saturation: 25, lightness: -10 },
        master: { hue: 15, saturation: -20, lightness: 5 }, reds: hueChannel(10), yellows: hueChannel(20), greens: hueChannel(30),
        cyans: hueChannel(40), blues: hueChannel(50), magentas: hueChannel(60) },
}, {}, { kind: 5, colorize: 1, colorization: [-160, 25, -10], master: [15, -20, 5],
    ranges: [10, 20, 30, 40, 50, 60].map(k => [k, k + 10, k + 20, k + 30, -k, k / 2, -k / 2]) });
const cmyk = (c, m, y, k) => ({ c, m, y, k });
add('selective colour', {
    adjustment: { type: 'selective color', mode: 'absolute', reds: cmyk(1, 2, 3, 4), yellows: cmyk(-5, 6, -7, 8),
        greens: cmyk(9, 10, 11, 12), cyans: cmyk(13, 14, 15, 16), blues: cmyk(17, 18, 19, 20), magentas: cmyk(21, 22, 23, 24),
        whites: cmyk(25, 26, 27, 28), neutrals: cmyk(29, 30, 31, 32), blacks: cmyk(-100, 100, 0, -1) },
}, {}, { kind: 6, method: 1, plates: [[0, 0, 0, 0], [1, 2, 3, 4], [-5, 6, -7, 8], [9, 10, 11, 12], [13, 14, 15, 16], [17, 18, 19, 20],
    [21, 22, 23, 24], [25, 26, 27, 28], [29, 30, 31, 32], [-100, 100, 0, -1]] });
add('threshold', { adjustment: { type: 'threshold', level: 200 } }, {}, { kind: 7, level: 200 });
add('invert', { adjustment: { type: 'invert' } }, {}, { kind: 8 });
add('posterize', { adjustment: { type: 'posterize', levels: 6 } }, {}, { kind: 9, levels: 6 });
const mix = (red, green, blue, constant) => ({ red, green, blue, constant });
add('channel mixer', {
    adjustment: { type: 'channel mixer', monochrome: false, red: mix(100, 0, 0, 0), green: mix(10, 80, 10, -5),
        blue: mix(-20, 30, 90, 4), gray: mix(40, 40, 20, 0) },
}, {}, { kind: 10, monochrome: 0, channels: [[100, 0, 0, 0, 0], [10, 80, 10, 0, -5], [-20, 30, 90, 0, 4], [40, 40, 20, 0, 0]] });
const mapStops = {
    colorStops: [{ color: { r: 0, g: 0, b: 0 }, location: 0, midpoint: 0.5 }, { color: { r: 255, g: 200, b: 100 }, location: 1, midpoint: 0.5 }],
    opacityStops: [{ opacity: 1, location: 0, midpoint: 0.5 }, { opacity: 1, location: 1, midpoint: 0.5 }],
};
add('gradient map', {
    adjustment: Object.assign({ type: 'gradient map', name: 'Map', gradientType: 'solid', reverse: true, dither: false, smoothness: 1,
        randomSeed: 1234 }, mapStops),
}, {}, { kind: 11, version: 1, reverse: 1, dither: 0, name: 'Map', stops: [[0, 50, 'R:0,G:0,B:0'], [4096, 50, 'R:255,G:200,B:100']],
    opacity: [255, 255], interpolation: 4096, seed: 1234 });
add('gradient map v3', {
    adjustment: Object.assign({ type: 'gradient map', name: 'Perceptual', gradientType: 'solid', method: 'perceptual', reverse: false,
        dither: true, smoothness: 0.5, randomSeed: 99 }, mapStops),
}, {}, { kind: 11, version: 3, reverse: 0, dither: 1, name: 'Perceptual', stops: [[0, 50, 'R:0,G:0,B:0'], [4096, 50, 'R:255,G:200,B:100']],
    opacity: [255, 255], interpolation: 2048, seed: 99 });
// Lab 80, 10, -20 as ag-psd writes version 2; the record keeps its XYZ (1.0 = 128).
add('photo filter', {
    adjustment: { type: 'photo filter', color: { l: 0.8, a: 10 / 128, b: -20 / 128 }, density: 0.35, preserveLuminosity: true },
}, {}, { kind: 12, density: 35, preserveLuminosity: 1, lab: [80, 10, -20] });

// Curves drawn with the pencil: 256-value maps instead of points.
add('curves drawn', {
    adjustment: { type: 'curves', values: [Array.from({ length: 256 }, (_, i) => 255 - i)] },
}, { 18: ['', ''], 17: null }, { kind: 2, curves: 0 });

const psd = {
    width: 24, height: 24,
    children: layers.map((l, i) => Object.assign({ name: l.name, left: 0, top: 0, right: 4, bottom: 4, imageData: image(4, 4) }, l.props)),
};
const bytes = Buffer.from(writePsdBuffer(psd, { compress: false, invalidateTextLayers: false }));

// Second opinions: @webtoon/psd reads the text, fill and adjustment values;
// ag-psd's own reader reads the blocks back.
async function check() {
    const { pathToFileURL } = require('url');
    const entry = require.resolve('@webtoon/psd/dist/index.js');
    const Psd = (await import(pathToFileURL(entry).href)).default;
    const doc = Psd.parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    const back = readPsd(bytes, { skipLayerImageData: true, skipCompositeImageData: true, skipThumbnail: true });
    const fail = (what, got, want) => { throw new Error(`${what}: read ${JSON.stringify(got)}, given ${JSON.stringify(want)}`); };
    const near = (what, got, want) => { if (Math.abs(got - want) > 1e-6) fail(what, got, want); };
    for (const l of layers) {
        const w = doc.layers.find(x => x.name === l.name);
        const a = back.children.find(x => x.name === l.name);
        if (!w || !a)
            throw new Error(`${l.name}: not read back`);
        if (l.props.text) {
            if (w.text !== l.props.text.text.replace(/\n/g, '\r'))
                fail(`${l.name} text`, w.text, l.props.text.text);
            const ts = a.text.style;
            near(`${l.name} font size`, ts.fontSize, l.props.text.style.fontSize);
            if (a.text.warp.style !== l.props.text.warp.style)
                fail(`${l.name} warp`, a.text.warp.style, l.props.text.warp.style);
            if (a.text.paragraphStyle.justification !== l.props.text.paragraphStyle.justification)
                fail(`${l.name} justification`, a.text.paragraphStyle.justification, l.props.text.paragraphStyle.justification);
        }
        if (l.props.vectorFill && l.props.vectorFill.angle !== undefined) {
            const d = w.additionalProperties.GdFl.data.descriptor.items;
            near(`${l.name} angle`, d.get('Angl').value, l.props.vectorFill.angle);
        }
        if (l.props.adjustment) {
            const got = a.adjustment;
            if (!got || got.type !== l.props.adjustment.type)
                fail(`${l.name} adjustment`, got && got.type, l.props.adjustment.type);
            if (got.type === 'levels')
                near('levels gamma', got.channels[3].midtoneInput, levels[3].midtoneInput);
            if (got.type === 'color balance')
                near('balance highlights', got.highlights.yellowBlue, -100);
            if (got.type === 'curves' && l.props.adjustment.values)
                near('curves map', got.values[0][10], 245);
            if (got.type === 'threshold')
                near('threshold', got.level, 200);
        }
    }
}

check().then(() => {
    fs.writeFileSync(path.join(here, 'agpsd-items.psd'), bytes);
    const expected = layers.map(l => ({ name: l.name, answers: l.answers, record: l.record }));
    fs.writeFileSync(path.join(here, 'items-expected.json'), JSON.stringify(expected, null, 1) + '\n');
    console.log(`agpsd-items.psd: ${bytes.length} bytes, ${layers.length} layers`);
}).catch(e => {
    console.error(e.stack || e.message);
    process.exit(1);
});
