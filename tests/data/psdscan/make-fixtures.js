// Writes the ag-psd fixtures of the psdscan tests and expected.json, which
// holds what ag-psd's own reader (readPsd) says of every fixture, layers in
// the order of the layer records in the file.
// Run through make-fixtures.sh (it installs ag-psd and makes the JPEG and
// ImageMagick files first).
'use strict';
const fs = require('fs');
const path = require('path');
const { writePsdBuffer, readPsd } = require('ag-psd');
const reader = require('ag-psd/dist/psdReader');
const { resourceHandlersMap } = require('ag-psd/dist/imageResources');

const here = __dirname;

function image(width, height, paint) {
    const data = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
            const i = (y * width + x) * 4;
            const [r, g, b, a] = paint(x, y);
            data[i] = r; data[i + 1] = g; data[i + 2] = b; data[i + 3] = a;
        }
    }
    return { width, height, data };
}

function layer(name, left, top, width, height, extra, paint) {
    return Object.assign({
        name, left, top, right: left + width, bottom: top + height,
        imageData: image(width, height, paint || ((x, y) => [x * 7 & 255, y * 11 & 255, (x + y) * 5 & 255, 255])),
    }, extra || {});
}

function write(name, psd) {
    fs.writeFileSync(path.join(here, name), Buffer.from(writePsdBuffer(psd, { compress: false })));
}

const thumb = fs.readFileSync(path.join(here, 'thumb.jpg'));

write('agpsd-layers.psd', {
    width: 64, height: 48,
    imageResources: { thumbnailRaw: { width: 32, height: 24, data: thumb } },
    children: [
        layer('Background', 0, 0, 64, 48),
        layer('dissolve half', 5, 5, 20, 10, { blendMode: 'dissolve', opacity: 128 / 255, fillOpacity: 51 / 255 }),
        layer('hidden multiply', 10, 20, 8, 8, { blendMode: 'multiply', hidden: true }),
        {
            name: 'group', opened: true,
            children: [
                layer('inside screen', 0, 0, 16, 16, {
                    blendMode: 'screen', blendInteriorElements: true, knockout: true,
                    blendClippendElements: false, transparencyShapesLayer: false,
                }, (x, y) => [200, 100, 50, (x * 16) & 255]),
                layer('masked', 30, 10, 12, 9, {
                    mask: {
                        top: 10, left: 30, bottom: 19, right: 42, defaultColor: 0,
                        imageData: image(12, 9, (x) => [x * 20, x * 20, x * 20, 255]),
                    },
                }),
            ],
        },
        layer('with effects', 2, 30, 10, 10, {
            blendMode: 'overlay',
            effects: {
                dropShadow: [{ enabled: true, color: { r: 0, g: 0, b: 0 }, opacity: 0.75, angle: 120,
                    distance: { units: 'Pixels', value: 5 }, size: { units: 'Pixels', value: 5 } }],
                stroke: [{ enabled: true, size: { units: 'Pixels', value: 2 }, color: { r: 255, g: 0, b: 0 } }],
            },
        }),
        layer('darker colour', 40, 30, 6, 6, { blendMode: 'darker color', opacity: 1 / 255 }),
        layer('brightness', 0, 0, 0, 0, {
            imageData: undefined,
            adjustment: { type: 'brightness/contrast', brightness: 20, contrast: 10 },
        }),
    ],
});

const modes = ['normal', 'dissolve', 'darken', 'multiply', 'color burn', 'linear burn', 'lighten', 'screen',
    'color dodge', 'linear dodge', 'overlay', 'soft light', 'hard light', 'vivid light', 'linear light',
    'pin light', 'hard mix', 'difference', 'exclusion', 'hue', 'saturation', 'color', 'luminosity',
    'subtract', 'divide', 'lighter color'];
write('agpsd-blendmodes.psd', {
    width: 8, height: 8,
    children: modes.map((mode, i) => layer('mode ' + i, i % 8, 0, 1 + i % 3, 2,
        { blendMode: mode, opacity: (i * 10) / 255, fillOpacity: (255 - i * 9) / 255 })),
});

// What ag-psd reads back, as a flat list in file record order.
function flatten(children, out) {
    for (const c of children || []) {
        if (c.children) {
            out.push({ divider: true });
            flatten(c.children, out);
            out.push(describe(c, true));
        } else {
            out.push(describe(c, false));
        }
    }
    return out;
}

function describe(l, group) {
    return {
        group,
        name: l.name,
        width: (l.right || 0) - (l.left || 0),
        height: (l.bottom || 0) - (l.top || 0),
        blendMode: l.blendMode,
        opacity: l.opacity,
        hidden: !!l.hidden,
        fillOpacity: l.fillOpacity,
        blendInteriorElements: l.blendInteriorElements,
        blendClippendElements: l.blendClippendElements,
        transparencyShapesLayer: l.transparencyShapesLayer,
        knockout: l.knockout,
    };
}

// readPsd hands the layer group resource (1026) out spread over the layers it
// keeps; its entry count is read here with ag-psd's own resource reader.
function layerGroupCount(bytes) {
    const r = reader.createReader(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    reader.skipBytes(r, 26);
    reader.readSection(r, 1, left => reader.skipBytes(r, left()));
    const target = {};
    reader.readSection(r, 1, left => {
        while (left() >= 12) {
            reader.readSignature(r);
            const id = reader.readUint16(r);
            const nameLength = reader.readUint8(r);
            reader.skipBytes(r, nameLength + (nameLength + 1) % 2);
            reader.readSection(r, 2, rest => {
                if (id === 1026)
                    resourceHandlersMap[1026].read(r, target, rest);
                reader.skipBytes(r, rest());
            });
        }
    });
    return target.layersGroup ? target.layersGroup.length : 0;
}

const expected = {};
for (const file of fs.readdirSync(here).filter(f => f.endsWith('.psd')).sort()) {
    const bytes = fs.readFileSync(path.join(here, file));
    const psd = readPsd(bytes,
        { skipLayerImageData: true, skipCompositeImageData: true, skipThumbnail: true, useRawThumbnail: true });
    expected[file] = {
        width: psd.width,
        height: psd.height,
        bitsPerChannel: psd.bitsPerChannel,
        layerGroupCount: layerGroupCount(bytes),
        layers: flatten(psd.children, []),
    };
}
fs.writeFileSync(path.join(here, 'expected.json'), JSON.stringify(expected, null, 1) + '\n');
