// Load times of ag-psd and @webtoon/psd with layer pixels decoded.
// Usage: node peers.mjs [--pass NAME] RUNS FILE...   Prints "peer file median-ms"
// lines, or with --pass "peer NAME median-ms" for a pass that loads every FILE once.
import fs from 'fs';
import agPsd from 'ag-psd';
import Psd from '@webtoon/psd';

// Without a DOM, ag-psd decodes into plain image data objects.
agPsd.initializeCanvas(() => { throw new Error('no canvas in this benchmark'); },
    (width, height) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) }));

const args = process.argv.slice(2);
const passName = args[0] === '--pass' ? args[1] : null;
if (passName)
    args.splice(0, 2);
const runs = Number(args[0]);
const files = args.slice(1);

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

async function time(load) {
    await load();  // warm-up
    const times = [];
    for (let i = 0; i < runs; i++) {
        const start = process.hrtime.bigint();
        await load();
        times.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    return median(times);
}

const peers = {
    'ag-psd': async file => {
        const bytes = fs.readFileSync(file);
        const psd = agPsd.readPsd(bytes, { useImageData: true, skipCompositeImageData: true, skipThumbnail: true });
        if (!psd.children.every(l => l.imageData))
            throw new Error('ag-psd left a layer undecoded');
    },
    webtoon: async file => {
        const bytes = fs.readFileSync(file);
        const psd = Psd.parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
        for (const layer of psd.layers)
            await layer.composite(false, false);
    },
};

for (const [peer, load] of Object.entries(peers)) {
    if (passName) {
        const ms = await time(async () => { for (const file of files) await load(file); });
        console.log(`${peer} ${passName} ${ms.toFixed(2)}`);
        continue;
    }
    for (const file of files)
        console.log(`${peer} ${file} ${(await time(() => load(file))).toFixed(1)}`);
}
