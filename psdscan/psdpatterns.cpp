// Patterns of the global Patt and Pat2 blocks: one PSDPattern each, with its
// image decoded from the pattern's channel list into packed ARGB pixels.
// A pattern is read inside its own block; a pattern counts only once it has
// been read whole.
#include "psddocument.h"

#include <algorithm>
#include <cstring>

namespace {

// Planes a pattern of this colour mode can use: its colour channels plus one for alpha.
int planeCapacity(int mode)
{
    switch (mode) {
    case 1:
    case 8:
        return 2;
    case 3:
    case 7:
    case 9:
        return 4;
    case 4:
        return 5;
    default:
        return 1;
    }
}

// Decodes one written channel of `n` bytes into `plane`.
int decodePatternPlane(PSDDocument *doc, const PSDPattern &pattern, int compression, int64_t n,
                       std::vector<uint8_t> *plane)
{
    PSDVector<uint8_t> &raw = doc->rawBuffer;
    if (int64_t(raw.size()) < n)
        raw.resize(size_t(n));
    if (ReadPSDBytes(doc, raw.data(), n) != n)
        return PSD_ERR_EMPTY;
    const int64_t planeSize = int64_t(plane->size());
    switch (compression) {
    case 0:
        std::memcpy(plane->data(), raw.data(), size_t(std::min(n, planeSize)));
        return PSD_OK;
    case 1: {
        if (doc->depth != 8 && doc->depth != 16)
            return PSD_ERR_PATTERN;
        const int64_t produced = DecodePSDRunLength(raw.data(), n, pattern.patternHeight, plane->data(), planeSize);
        return produced == planeSize ? PSD_OK : PSD_ERR_PATTERN;
    }
    case 2:
    case 3:
        InflatePSDPlane(raw.data(), n, plane->data(), planeSize);
        if (compression == 3)
            PredictPSDPlane(plane->data(), planeSize, pattern.patternWidth, doc->depth);
        return PSD_OK;
    default:
        return PSD_ERR_COMPRESSION;
    }
}

int readPattern(PSDDocument *doc, PSDPattern *p, int64_t *planeBytesCharged)
{
    if (ReadPSDUInt32(doc) != 1)
        return PSD_ERR_PATTERN;
    p->imageMode = int32_t(ReadPSDUInt32(doc));
    if (p->imageMode < 0 || p->imageMode == 5 || p->imageMode == 6 || p->imageMode > 9)
        return PSD_ERR_MODE;
    p->patternHeight = int16_t(ReadPSDUInt16(doc));
    p->patternWidth = int16_t(ReadPSDUInt16(doc));
    if (p->patternHeight < 0 || p->patternWidth < 0)
        return PSD_ERR_PATTERN;
    const uint32_t nameLength = ReadPSDUInt32(doc);
    if (int64_t(nameLength) * 2 > PSDRemaining(doc))
        return PSD_ERR_PATTERN;
    p->nameLength = int32_t(nameLength);
    p->patternName.resize(nameLength);
    ReadPSDBytes(doc, p->patternName.data(), int64_t(nameLength) * 2);
    const uint8_t idLength = ReadPSDUInt8(doc);
    ReadPSDBytes(doc, p->patternId, idLength);

    std::vector<uint32_t> palette;
    if (p->imageMode == 2) {
        uint8_t rgb[256 * 3] = {};
        ReadPSDBytes(doc, rgb, sizeof rgb);
        palette.resize(256);
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = PackOpaqueRGB(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    }

    p->imageVersion = int32_t(ReadPSDUInt32(doc));
    ReadPSDUInt32(doc);  // length of the channel list, not needed
    p->imageTop = int16_t(ReadPSDUInt32(doc));
    p->imageLeft = int16_t(ReadPSDUInt32(doc));
    p->imageBottom = int16_t(ReadPSDUInt32(doc));
    p->imageRight = int16_t(ReadPSDUInt32(doc));
    const uint32_t channelCount = ReadPSDUInt32(doc);

    const int64_t planeSize = PSDPlaneBytes(doc->depth, p->patternWidth, p->patternHeight);
    const int capacity = planeCapacity(p->imageMode);
    std::vector<std::vector<uint8_t>> planes;
    int64_t pixelDepth = -1;
    for (uint32_t c = 0; c < channelCount && PSDRemaining(doc) >= 13; ++c) {
        const uint32_t written = ReadPSDUInt32(doc) & 0xFF;
        const int64_t n = int64_t(ReadPSDUInt32(doc)) - 23;
        if (n < 0)
            continue;
        const uint32_t channelDepth = ReadPSDUInt32(doc);
        if (written) {
            if (pixelDepth < 0)
                pixelDepth = channelDepth;
            else if (pixelDepth != int64_t(channelDepth))
                return PSD_ERR_PATTERN;
        }
        DiscardPSDBytes(doc, 18);
        const int compression = ReadPSDUInt8(doc);
        // Channels beyond what the mode can use are passed over.
        if (!written || int(planes.size()) >= capacity) {
            DiscardPSDBytes(doc, n);
            continue;
        }
        if (n > PSDRemaining(doc))
            return PSD_ERR_EMPTY;
        if (!ChargePSDMemory(doc, planeSize))
            return PSD_ERR_MEMORY;
        *planeBytesCharged += planeSize;
        planes.emplace_back(size_t(planeSize));
        const int r = decodePatternPlane(doc, *p, compression, n, &planes.back());
        if (r != PSD_OK)
            return r;
        p->planeCount = int32_t(planes.size());
    }

    const int64_t count = int64_t(p->patternWidth) * p->patternHeight;
    if (!ChargePSDMemory(doc, count * 4))
        return PSD_ERR_MEMORY;
    p->pixels.resize(size_t(count));
    const uint8_t *planePointers[5] = {};
    for (size_t i = 0; i < planes.size(); ++i)
        planePointers[i] = planes[i].data();
    // Bitmap patterns are rows of bits whatever the document's depth.
    const int depth = p->imageMode == 0 ? (pixelDepth == 1 ? 1 : 0) : doc->depth;
    ConvertPSDPlanes(p->imageMode, depth, planePointers, p->planeCount, p->patternWidth, p->patternHeight, palette,
                     p->pixels.data());
    return PSD_OK;
}

} // namespace

int ReadPSDPattern(PSDDocument *doc)
{
    const uint32_t length = ReadPSDUInt32(doc);
    const int64_t rounded = (int64_t(length) + 3) & ~int64_t(3);
    PSDBlock block(doc, rounded);
    if (!block.ok())
        return PSD_ERR_PATTERN;
    PSDPattern pattern;
    int64_t planeBytes = 0;
    const int r = readPattern(doc, &pattern, &planeBytes);
    ReleasePSDMemory(doc, planeBytes);  // the planes are gone with this call
    if (r != PSD_OK)
        return r;
    doc->patterns.push_back(std::move(pattern));
    return PSD_OK;
}
