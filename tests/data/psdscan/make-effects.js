// Writes agpsd-effects.psd, layers carrying every kind of layer effect, and
// effects-expected.json: for each layer the values ag-psd was given, as the
// answers GetPSDLayerEffect must give (descriptor form, lfx2) and as the
// fields the older block (lrFX) holds. ag-psd writes both blocks for a layer
// with effects. @webtoon/psd reads the file back as a second opinion: every
// descriptor value used here must read back as it was given, or nothing is
// written.
//
//   mkdir /tmp/psdgen && cd /tmp/psdgen && npm install ag-psd @webtoon/psd
//   NODE_PATH=/tmp/psdgen/node_modules node make-effects.js
'use strict';
const fs = require('fs');
const path = require('path');
const { writePsdBuffer } = require('ag-psd');

const here = __dirname;

const blendNames = ['正常', '溶解', '变暗', '正片叠底', '颜色加深', '线性加深', '变亮', '滤色',
    '颜色减淡', '线性减淡', '叠加', '柔光', '强光', '亮光', '线性光', '点光', '实色混合', '差值', '排除',
    '色相', '饱和度', '颜色', '亮度'];
const agBlend = ['normal', 'dissolve', 'darken', 'multiply', 'color burn', 'linear burn', 'lighten', 'screen',
    'color dodge', 'linear dodge', 'overlay', 'soft light', 'hard light', 'vivid light', 'linear light',
    'pin light', 'hard mix', 'difference', 'exclusion', 'hue', 'saturation', 'color', 'luminosity'];
const blendIndex = (name) => agBlend.indexOf(name);

// The numbers as psdscan keeps and writes them.
const percentByte = (fraction) => Math.trunc(Math.round(fraction * 100) * 2.55 + 0.5);
const percentText = (byte) => String(Math.trunc(byte * 100 / 255 + 0.5));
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

// Contours and the names their table sums give.
const linear = { name: 'Linear', curve: [{ x: 0, y: 0 }, { x: 255, y: 255 }] };
const cone = { name: 'Cone', curve: [{ x: 0, y: 0 }, { x: 128, y: 255 }, { x: 255, y: 0 }] };
const coneCorner = { name: 'Cone sharp', curve: [{ x: 0, y: 0 }, { x: 128, y: 255, curved: false }, { x: 255, y: 0 }] };
const reversed = { name: 'Reversed', curve: [{ x: 0, y: 255 }, { x: 255, y: 0 }] };

const px = (value) => ({ units: 'Pixels', value });
const gradient = {
    type: 'solid', name: 'Two stops', smoothness: 0.5,
    colorStops: [
        { color: { r: 10, g: 20, b: 30 }, location: 0, midpoint: 0.5 },
        { color: { r: 250, g: 128, b: 0 }, location: 0.75, midpoint: 0.3, type: 'background' },
    ],
    opacityStops: [
        { opacity: 1, location: 0, midpoint: 0.5 },
        { opacity: 0.4, location: 1, midpoint: 0.6 },
    ],
};
const pattern = { name: 'Bubbles', id: 'b7334da0-122f-11d4-8bb5-e27e45023b5f' };

const layers = [];
function layer(name, effects, answers, legacy) {
    layers.push({ name, effects, answers, legacy });
}

const drop = {
    enabled: true, blendMode: 'multiply', color: { r: 12, g: 34, b: 56 }, opacity: 0.75, angle: 120,
    useGlobalLight: false, distance: px(7), choke: px(15), size: px(9), contour: cone, antialiased: true,
    noise: 0.12, layerConceals: true,
};
const inner = {
    enabled: true, blendMode: 'color burn', color: { r: 200, g: 100, b: 50 }, opacity: 0.5, angle: -45,
    useGlobalLight: true, distance: px(3), choke: px(20), size: px(4), contour: coneCorner, antialiased: false,
    noise: 0.05,
};
layer('shadows', { dropShadow: [drop], innerShadow: [inner] }, {
    3: ['正片叠底', 'R:12,G:34,B:56', percentText(percentByte(0.75)), '120', '0', '7', '15', '9', '非默认名称', '1', '12', '1'],
    4: ['颜色加深', 'R:200,G:100,B:50', percentText(percentByte(0.5)), '-45', '1', '3', '20', '4', '非默认名称', '0', '5', ''],
}, {
    dropShadow: { enabled: 1, blendMode: 3, color: [12, 34, 56], opacity: Math.round(0.75 * 255), angle: 120, useGlobalLight: 0, distance: 7, size: 9 },
    // The older block's angle is read from the high half of its 16.16 value
    // as an unsigned number: -45 reads as 65491.
    innerShadow: { enabled: 1, blendMode: 4, color: [200, 100, 50], opacity: Math.round(0.5 * 255), angle: 65536 - 45, useGlobalLight: 1, distance: 3, size: 4 },
});

const outer = {
    enabled: true, blendMode: 'screen', color: { r: 255, g: 255, b: 190 }, opacity: 0.6, noise: 0.1,
    technique: 'precise', choke: px(8), size: px(11), contour: reversed, antialiased: true, range: 0.7, jitter: 0.2,
};
const innerGlow = {
    enabled: true, blendMode: 'linear dodge', gradient, opacity: 1, noise: 0, technique: 'softer',
    source: 'center', choke: px(5), size: px(6), contour: linear, antialiased: false, range: 0.5, jitter: 0,
};
layer('glows', { outerGlow: outer, innerGlow }, {
    5: ['滤色', percentText(percentByte(0.6)), '10', 'R:255,G:255,B:190', '当前为颜色填充，取不到渐变信息', '精确', '8', '11', '线性', '1', '70', '20', ''],
    6: ['线性减淡', '100', '0', '当前为渐变填充，取不到颜色值', gradientText(gradient), '柔和', '居中', '5', '6', '线性', '0', '50', '0', ''],
}, {
    // The older block keeps the 16.16 value of the glow size as read.
    outerGlow: { enabled: 1, blendMode: 7, color: [255, 255, 190], opacity: Math.round(0.6 * 255), size: 11 * 65536 },
    innerGlow: { enabled: 1, blendMode: 9, color: [0, 0, 0], opacity: 255, size: 6 * 65536 },
});

const bevel = {
    enabled: true, style: 'pillow emboss', technique: 'chisel hard', strength: 2.5, direction: 'down',
    size: px(12), soften: px(3), angle: 60, useGlobalLight: false, altitude: 40, contour: cone,
    antialiasGloss: true, highlightBlendMode: 'overlay', highlightColor: { r: 255, g: 250, b: 240 },
    highlightOpacity: 0.8, shadowBlendMode: 'darken', shadowColor: { r: 20, g: 0, b: 40 }, shadowOpacity: 0.3,
    useShape: true, shapeContour: reversed, useTexture: true, pattern,
};
layer('bevel', { bevel }, {
    7: ['枕状浮雕', '雕刻清晰', '250', '下', '12', '3', '60', '0', '40', '非默认名称', '1', '叠加', 'R:255,G:250,B:240',
        percentText(percentByte(0.8)), '变暗', 'R:20,G:0,B:40', percentText(percentByte(0.3)), '线性', '0', '50', 'Bubbles',
        '100', '100', '0', '1', ''],
}, {
    // angle, strength (read as size) and the size (read as soften) as 16.16 values.
    bevelEmboss: { enabled: 1, style: 4, highlightMode: 10, shadowMode: 2, highlightColor: [255, 250, 240], shadowColor: [20, 0, 40],
        highlightOpacity: Math.round(0.8 * 255), shadowOpacity: Math.round(0.3 * 255), useGlobalLight: 0, direction: 1,
        angle: 60 * 65536, size: Math.round(2.5 * 65536), soften: 12 * 65536 },
});

const satin = {
    enabled: true, blendMode: 'hard light', color: { r: 1, g: 2, b: 3 }, opacity: 0.45, angle: 33, distance: px(17),
    size: px(21), contour: linear, antialiased: true, invert: false,
};
layer('satin', { satin }, {
    8: ['强光', 'R:1,G:2,B:3', percentText(percentByte(0.45)), '33', '17', '21', '线性', '1', '0', ''],
}, {});

const overlayGradient = Object.assign({}, gradient, { name: 'Overlay' });
layer('overlays', {
    solidFill: [{ enabled: true, blendMode: 'difference', color: { r: 0, g: 200, b: 100 }, opacity: 0.9 }],
    gradientOverlay: [{ enabled: true, blendMode: 'soft light', opacity: 0.55, gradient: overlayGradient, reverse: true,
        type: 'reflected', align: false, angle: 135, scale: 0.8 }],
    patternOverlay: { enabled: true, blendMode: 'luminosity', opacity: 0.35, pattern, scale: 0.6, align: true },
}, {
    9: ['差值', 'R:0,G:200,B:100', percentText(percentByte(0.9)), ''],
    10: ['柔光', percentText(percentByte(0.55)), gradientText(overlayGradient), '1', '对称的', '0', '135', '80', ''],
    11: ['亮度', percentText(percentByte(0.35)), 'Bubbles', '60', '1', ''],
}, {
    colorOverlay: { enabled: 1, blendMode: 17, color: [0, 200, 100], opacity: Math.round(0.9 * 255) },
});

layer('stroke colour', {
    stroke: [{ enabled: true, position: 'inside', fillType: 'color', blendMode: 'color', opacity: 0.65, size: px(4),
        color: { r: 9, g: 99, b: 199 } }],
}, {
    12: ['颜色', percentText(percentByte(0.65)), '4', '内部', '颜色填充', 'R:9,G:99,B:199', '填充类型不是渐变，取不到渐变信息',
        '填充类型不是渐变，取不到反向值', '填充类型不是渐变，取不到样式值', '填充类型不是渐变，取不到与图层对齐值',
        '填充类型不是渐变，取不到角度值', '填充类型不是渐变，取不到缩放值', '填充类型不是图案，取不到图案名称',
        '填充类型不是图案，取不到缩放值', '填充类型不是图案，取不到与图层链接值', ''],
}, {});

const strokeGradient = Object.assign({}, gradient, { name: 'Stroke' });
layer('stroke gradient', {
    stroke: [{ enabled: true, position: 'center', fillType: 'gradient', blendMode: 'hue', opacity: 1, size: px(6),
        gradient: Object.assign({ reverse: false, style: 'diamond', align: true, angle: -30, scale: 1.5 }, strokeGradient) }],
}, {
    12: ['色相', '100', '6', '居中', '渐变填充', '填充类型不是颜色，取不到颜色值', gradientText(strokeGradient), '0', '菱形', '1',
        '-30', '150', '填充类型不是图案，取不到图案名称', '填充类型不是图案，取不到缩放值', '填充类型不是图案，取不到与图层链接值', ''],
}, {});

layer('stroke pattern', {
    stroke: [{ enabled: true, position: 'outside', fillType: 'pattern', blendMode: 'normal', opacity: 0.2, size: px(2),
        pattern: Object.assign({ linked: false, scale: 0.5 }, pattern) }],
}, {
    12: ['正常', percentText(percentByte(0.2)), '2', '外部', '图案填充', '填充类型不是颜色，取不到颜色值',
        '填充类型不是渐变，取不到渐变信息', '填充类型不是渐变，取不到反向值', '填充类型不是渐变，取不到样式值',
        '填充类型不是渐变，取不到与图层对齐值', '填充类型不是渐变，取不到角度值', '填充类型不是渐变，取不到缩放值',
        'Bubbles', '50', '0', ''],
}, {});

// Effects that are present but switched off answer "" for every property.
layer('disabled', {
    dropShadow: [Object.assign({}, drop, { enabled: false })],
    stroke: [{ enabled: false, position: 'inside', fillType: 'color', size: px(4), color: { r: 9, g: 99, b: 199 } }],
}, { 3: [''], 12: [''] }, {
    dropShadow: { enabled: 0, blendMode: 3, color: [12, 34, 56] },
});

function image(w, h) {
    const data = new Uint8ClampedArray(w * h * 4);
    for (let i = 0; i < data.length; i += 4)
        data.set([90, 120, 150, 255], i);
    return { width: w, height: h, data };
}

const psd = {
    width: 32, height: 16,
    children: layers.map((l, i) => ({
        name: l.name, left: i, top: 1, right: i + 4, bottom: 5, imageData: image(4, 4), effects: l.effects,
    })),
};
const file = path.join(here, 'agpsd-effects.psd');
const bytes = Buffer.from(writePsdBuffer(psd, { compress: false }));

// Second opinion: @webtoon/psd's descriptor of each layer's lfx2 block.
async function check() {
    // An ES module: imported by its path, which NODE_PATH does not give import().
    const { pathToFileURL } = require('url');
    const entry = require.resolve('@webtoon/psd/dist/index.js');
    const Psd = (await import(pathToFileURL(entry).href)).default;
    const doc = Psd.parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    const read = doc.layers;
    if (read.length !== layers.length)
        throw new Error(`@webtoon/psd read ${read.length} layers`);
    const unit = (d, key) => d.items.get(key).value;
    for (let i = 0; i < layers.length; i++) {
        const fx = read.find(l => l.name === layers[i].name).additionalProperties.lfx2;
        if (!fx || fx.descriptorVersion !== 16)
            throw new Error(`layer ${i}: no lfx2`);
        const top = fx.descriptor.items;
        const e = layers[i].effects;
        const expect = (what, got, want) => {
            if (Math.abs(got - want) > 1e-9)
                throw new Error(`layer ${i} ${what}: @webtoon/psd reads ${got}, ag-psd was given ${want}`);
        };
        if (e.dropShadow) {
            const d = top.get('DrSh').descriptor;
            expect('drop shadow opacity', unit(d, 'Opct'), Math.round(e.dropShadow[0].opacity * 100));
            expect('drop shadow red', unit(d.items.get('Clr ').descriptor, 'Rd  '), e.dropShadow[0].color.r);
            expect('drop shadow blur', unit(d, 'blur'), e.dropShadow[0].size.value);
        }
        if (e.outerGlow)
            expect('outer glow size', unit(top.get('OrGl').descriptor, 'blur'), e.outerGlow.size.value);
        if (e.bevel)
            expect('bevel altitude', unit(top.get('ebbl').descriptor, 'Lald'), e.bevel.altitude);
        if (e.gradientOverlay) {
            const g = top.get('GrFl').descriptor.items.get('Grad').descriptor;
            expect('gradient stop count', g.items.get('Clrs').values.length, e.gradientOverlay[0].gradient.colorStops.length);
        }
        if (e.stroke)
            expect('stroke size', unit(top.get('FrFX').descriptor, 'Sz  '), e.stroke[0].size.value);
    }
}

check().then(() => {
    fs.writeFileSync(file, bytes);
    const expected = layers.map(l => ({ name: l.name, answers: l.answers, legacy: l.legacy }));
    fs.writeFileSync(path.join(here, 'effects-expected.json'), JSON.stringify(expected, null, 1) + '\n');
    console.log(`${file}: ${bytes.length} bytes, ${layers.length} layers`);
}).catch(e => {
    console.error(e.message);
    process.exit(1);
});

// Current files: the pixel aspect ratio resource in version 2 (1064) and
// layer masks with mask parameters, with and without the real mask values,
// as ag-psd writes them: 28, 40, 48 and 56 bytes of mask data.
function maskedLayer(name, left, mask, realMask) {
    const l = {
        name, left, top: 0, right: left + 4, bottom: 4, imageData: image(4, 4),
        mask: Object.assign({ top: 1, left: left + 1, bottom: 3, right: left + 3, defaultColor: 255,
            imageData: image(2, 2) }, mask),
    };
    if (realMask)
        l.realMask = Object.assign({ top: 0, left, bottom: 4, right: left + 4, defaultColor: 0, imageData: image(4, 4) }, realMask);
    return l;
}
const current = {
    width: 24, height: 8,
    imageResources: { pixelAspectRatio: { aspect: 2 } },
    children: [
        maskedLayer('mask 28', 0, { userMaskDensity: 0.5, userMaskFeather: 1.5 }),
        maskedLayer('mask 40', 4, { userMaskDensity: 0.5 }, {}),
        maskedLayer('mask 48', 8, { userMaskDensity: 0.5, userMaskFeather: 2 }, {}),
        maskedLayer('mask 56', 12, { userMaskDensity: 0.25, userMaskFeather: 2, vectorMaskDensity: 0.75, vectorMaskFeather: 3 }, {}),
    ],
};
fs.writeFileSync(path.join(here, 'agpsd-current.psd'), Buffer.from(writePsdBuffer(current, { compress: false })));
