// Load times of ag-psd and @webtoon/psd with layer pixels decoded.
// Usage: node peers.mjs RUNS FILE...   Prints "peer file median-ms" lines.
import fs from 'fs';
import agPsd from 'ag-psd';
import Psd from '@webtoon/psd';

// Without a DOM, ag-psd decodes into plain image data objects.
agPsd.initializeCanvas(() => { throw new Error('no canvas in this benchmark'); },
    (width, height) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) }));

const runs = Number(process.argv[2]);
const files = process.argv.slice(3);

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

for (const file of files) {
    const agPsdMs = await time(async () => {
        const bytes = fs.readFileSync(file);
        const psd = agPsd.readPsd(bytes, { useImageData: true, skipCompositeImageData: true, skipThumbnail: true });
        if (!psd.children.every(l => l.imageData))
            throw new Error('ag-psd left a layer undecoded');
    });
    console.log(`ag-psd ${file} ${agPsdMs.toFixed(1)}`);
    const webtoonMs = await time(async () => {
        const bytes = fs.readFileSync(file);
        const psd = Psd.parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
        for (const layer of psd.layers)
            await layer.composite(false, false);
    });
    console.log(`webtoon ${file} ${webtoonMs.toFixed(1)}`);
}
