// Step 3 of a load: the layer and mask information section. Layer records
// with their masks, blending ranges, names and additional-information blocks,
// then every layer's channel data, the global layer mask and the global
// blocks (16-bit layer records, patterns).
//
// Every length is checked against the block around it before it is used;
// layer and mask rectangles are capped at kMaxLayerDimension.
#include "psddocument.h"
#include "psdtasks.h"
#include "psdeffects.h"
#include "psditems.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The smallest layer record: rectangle, channel count, blend signature and
// key, four flag bytes, extra data length.
constexpr int64_t kMinLayerRecordBytes = 34;
// Per channel: id and length.
constexpr int64_t kChannelInfoBytes = 6;

bool dimensionOk(int64_t size)
{
    return size >= 0 && size <= kMaxLayerDimension;
}

int32_t truncatedCoordinate(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= double(INT32_MAX))
        return INT32_MAX;
    if (v <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(v);
}

void releaseScratch(PSDDocument *doc)
{
    ReleasePSDMemory(doc, int64_t(doc->planeBuffer.size()));
    PSDVector<uint8_t>().swap(doc->planeBuffer);
    PSDVector<uint8_t>().swap(doc->rawBuffer);
}

int readMaskData(PSDDocument *doc, PSDLayerRecord *layer)
{
    const uint32_t length = ReadPSDUInt32(doc);
    if (length == 0)
        return PSD_OK;
    // 20 and 36 are the classic layouts; current writers add the mask
    // parameters (density and feather) and come to 28, 40, 48 or 56 bytes.
    const bool classic = length == 20 || length == 36;
    if (!classic && length != 28 && length != 40 && length != 48 && length != 56)
        return PSD_ERR_GENERIC;
    if (int64_t(length) > PSDRemaining(doc))
        return PSD_ERR_GENERIC;
    PSDBlock block(doc, length);
    if (!block.ok())
        return PSD_ERR_GENERIC;
    auto readRect = [doc, layer]() {
        layer->maskTop = int32_t(ReadPSDUInt32(doc));
        layer->maskLeft = int32_t(ReadPSDUInt32(doc));
        layer->maskBottom = int32_t(ReadPSDUInt32(doc));
        layer->maskRight = int32_t(ReadPSDUInt32(doc));
        const int64_t width = int64_t(layer->maskRight) - layer->maskLeft;
        const int64_t height = int64_t(layer->maskBottom) - layer->maskTop;
        if (!dimensionOk(width) || !dimensionOk(height))
            return false;
        layer->maskWidth = int32_t(width);
        layer->maskHeight = int32_t(height);
        return true;
    };
    if (!readRect())
        return PSD_ERR_GENERIC;
    const uint8_t color = ReadPSDUInt8(doc);
    if (color != 0 && color != 255)
        return PSD_ERR_GENERIC;
    layer->maskDefaultColor = color;
    const uint8_t flags = ReadPSDUInt8(doc);
    layer->maskRelative = flags & 1;
    layer->maskDisabled = (flags >> 1) & 1;
    layer->maskInvert = (flags >> 2) & 1;
    if (length == 20)
        return PSD_OK;  // 2 padding bytes
    if (length == 36) {
        // The real user mask (flags, colour, rectangle) belongs to the -3
        // channel, which is not decoded: the -2 plane keeps the user mask's
        // own rectangle, colour and flags, the ones it was stored with.
        ReadPSDUInt8(doc);
        const uint8_t realColor = ReadPSDUInt8(doc);
        if (realColor != 0 && realColor != 255)
            return PSD_ERR_GENERIC;
        int32_t real[4];
        for (int32_t &v : real)
            v = int32_t(ReadPSDUInt32(doc));
        return dimensionOk(int64_t(real[3]) - real[1]) && dimensionOk(int64_t(real[2]) - real[0]) ? PSD_OK
                                                                                                   : PSD_ERR_GENERIC;
    }
    // The mask parameters (density, feather) and the real mask values of the
    // -3 channel, which is not decoded, follow in an order writers do not
    // agree on; no answer needs them, so the block passes them over and the
    // user mask keeps its rectangle.
    return PSD_OK;
}

int readBlendingRanges(PSDDocument *doc, PSDLayerRecord *layer)
{
    const uint32_t length = ReadPSDUInt32(doc);
    // Writers such as GIMP and ImageMagick write an empty block: no ranges.
    if (length == 0)
        return PSD_OK;
    if (int64_t(length) > PSDRemaining(doc))
        return PSD_ERR_GENERIC;
    PSDBlock block(doc, length);
    for (uint16_t &v : layer->compositeGrayRange)
        v = ReadPSDUInt16(doc);
    const int64_t count = (int64_t(length) - 8) / 8;
    if (count <= 0)
        return PSD_ERR_BLEND_RANGES;
    layer->blendRangeCount = int32_t(count);
    layer->blendSourceBlack.resize(size_t(count));
    layer->blendSourceWhite.resize(size_t(count));
    layer->blendDestBlack.resize(size_t(count));
    layer->blendDestWhite.resize(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        layer->blendSourceBlack[size_t(i)] = ReadPSDUInt16(doc);
        layer->blendSourceWhite[size_t(i)] = ReadPSDUInt16(doc);
        layer->blendDestBlack[size_t(i)] = ReadPSDUInt16(doc);
        layer->blendDestWhite[size_t(i)] = ReadPSDUInt16(doc);
    }
    return PSD_OK;
}

// Reads one additional-information block of a layer (the block is open).
int readLayerInfo(PSDDocument *doc, PSDLayerRecord *layer, uint32_t key, int64_t length)
{
    switch (key) {
    case PSDKey("luni"): {
        const uint32_t count = ReadPSDUInt32(doc);
        const int64_t kept = std::min<int64_t>(count, PSDRemaining(doc) / 2);
        layer->unicodeName.resize(size_t(kept));
        ReadPSDBytes(doc, layer->unicodeName.data(), kept * 2);
        layer->unicodeNameLength = int32_t(kept);
        return PSD_OK;
    }
    case PSDKey("lnsr"):
        layer->nameSourceId = int32_t(ReadPSDUInt32(doc));
        return PSD_OK;
    case PSDKey("lyid"):
        layer->layerId = int32_t(ReadPSDUInt32(doc));
        return PSD_OK;
    case PSDKey("lyvr"):
        layer->layerVersion = int32_t(ReadPSDUInt32(doc));
        return PSD_OK;
    case PSDKey("clbl"):
        layer->blendClipped = ReadPSDBool(doc);
        return PSD_OK;
    case PSDKey("infx"):
        layer->blendInterior = ReadPSDBool(doc);
        return PSD_OK;
    case PSDKey("knko"):
        layer->knockout = ReadPSDUInt8(doc);
        return PSD_OK;
    case PSDKey("tsly"):
        layer->transparencyShapes = ReadPSDBool(doc);
        return PSD_OK;
    case PSDKey("lmgm"):
        layer->layerMaskAsGlobal = ReadPSDBool(doc);
        return PSD_OK;
    case PSDKey("vmgm"):
        layer->vectorMaskAsGlobal = ReadPSDBool(doc);
        return PSD_OK;
    case PSDKey("iOpa"):
        layer->fillOpacity = ReadPSDUInt8(doc);
        return PSD_OK;
    case PSDKey("lspf"): {
        const uint32_t flags = ReadPSDUInt32(doc);
        layer->protectTransparency = flags & 1;
        layer->protectComposite = (flags >> 1) & 1;
        layer->protectPosition = (flags >> 2) & 1;
        return PSD_OK;
    }
    case PSDKey("lclr"): {
        uint16_t components[4];
        for (uint16_t &c : components)
            c = ReadPSDUInt8(doc);
        ConvertPSDColor(&layer->sheetColor, 0, components);
        return PSD_OK;
    }
    case PSDKey("fxrp"):
        layer->referencePointX = truncatedCoordinate(ReadPSDDouble(doc));
        layer->referencePointY = truncatedCoordinate(ReadPSDDouble(doc));
        return PSD_OK;
    case PSDKey("lsct"):
        layer->sectionType = int32_t(ReadPSDUInt32(doc));
        if (layer->sectionType == 1 || layer->sectionType == 2)
            layer->layerKind = 2;
        else if (layer->sectionType == 3)
            layer->layerKind = 1;
        if (length == 12) {
            if (ReadPSDUInt32(doc) != PSDKey("8BIM"))
                return PSD_ERR_DIVIDER_SIGNATURE;
            layer->sectionBlendMode = ReadPSDBlendKey(doc);
        }
        return PSD_OK;
    case PSDKey("brst"):
        for (int64_t i = 0; i < length / 4; ++i) {
            const int32_t id = int32_t(ReadPSDUInt32(doc));
            for (PSDChannelInfo &channel : layer->channels) {
                if (channel.id == id) {
                    channel.restricted = 1;
                    break;
                }
            }
        }
        return PSD_OK;
    case PSDKey("lrFX"):
        return ReadLegacyLayerEffects(doc, layer);
    case PSDKey("lfx2"):
        return ReadLayerEffectsDescriptor(doc, layer, length);
    case PSDKey("SoCo"):
        return ReadSolidColorFill(doc, layer);
    case PSDKey("GdFl"):
        return ReadGradientFill(doc, layer);
    case PSDKey("PtFl"):
        return ReadPatternFill(doc, layer);
    case PSDKey("TySh"):
        return ReadTypeToolLayer(doc, layer, length);
    case PSDKey("tySh"):
        return ReadLegacyTypeToolLayer(doc, layer);
    default:
        return ReadAdjustmentBlock(doc, layer, key, length);
    }
}

int readLayerRecord(PSDDocument *doc, PSDLayerRecord *layer)
{
    layer->top = int32_t(ReadPSDUInt32(doc));
    layer->left = int32_t(ReadPSDUInt32(doc));
    layer->bottom = int32_t(ReadPSDUInt32(doc));
    layer->right = int32_t(ReadPSDUInt32(doc));
    // A rectangle whose bottom lies above its top (fill layers written as
    // 0,0,-1,0) holds no pixels and answers its stored numbers.
    const int64_t width = int64_t(layer->right) - layer->left;
    const int64_t height = int64_t(layer->bottom) - layer->top;
    if (!dimensionOk(std::abs(width)) || !dimensionOk(std::abs(height)))
        return PSD_ERR_GENERIC;
    layer->width = int32_t(width);
    layer->height = int32_t(height);

    layer->channelCount = int16_t(ReadPSDUInt16(doc));
    if (layer->channelCount <= 0 || layer->channelCount * kChannelInfoBytes > PSDRemaining(doc))
        return PSD_ERR_GENERIC;
    layer->channels.resize(size_t(layer->channelCount));
    for (PSDChannelInfo &channel : layer->channels) {
        channel.id = int16_t(ReadPSDUInt16(doc));
        channel.length = ReadPSDUInt32(doc);
    }

    if (ReadPSDUInt32(doc) != PSDKey("8BIM"))
        return PSD_ERR_BLEND_SIGNATURE;
    layer->blendMode = ReadPSDBlendKey(doc);
    layer->opacity = ReadPSDUInt8(doc);
    layer->clipping = ReadPSDBool(doc);
    const uint8_t flags = ReadPSDUInt8(doc);
    layer->transparencyProtected = flags & 1;
    layer->visible = (flags & 2) ? 0 : 1;
    layer->obsoleteFlag = (flags >> 2) & 1;
    if (flags & 8)
        layer->pixelDataIrrelevant = (flags >> 4) & 1;
    if (ReadPSDUInt8(doc) != 0)
        return PSD_ERR_GENERIC;

    const uint32_t extraLength = ReadPSDUInt32(doc);
    if (extraLength == 0 || int64_t(extraLength) > PSDRemaining(doc))
        return PSD_ERR_GENERIC;
    PSDBlock extra(doc, extraLength);
    if (!extra.ok())
        return PSD_ERR_GENERIC;
    int r = readMaskData(doc, layer);
    if (r != PSD_OK)
        return r;
    r = readBlendingRanges(doc, layer);
    if (r != PSD_OK)
        return r;

    // The name is padded to four bytes counted with its length byte.
    const uint8_t nameLength = ReadPSDUInt8(doc);
    ReadPSDBytes(doc, layer->name, nameLength);
    DiscardPSDBytes(doc, ((nameLength + 4) & ~3) - 1 - nameLength);

    while (extra.remaining() > 0) {
        if (ReadPSDUInt32(doc) != PSDKey("8BIM"))
            return PSD_ERR_INFO_SIGNATURE;
        const uint32_t key = ReadPSDUInt32(doc);
        const uint32_t length = ReadPSDUInt32(doc);
        if (int64_t(length) > extra.remaining())
            return PSD_ERR_GENERIC;
        const int64_t padded = int64_t(length) + (length & 1);
        PSDBlock block(doc, padded);
        if (!block.ok())
            return PSD_ERR_GENERIC;
        r = readLayerInfo(doc, layer, key, padded);
        if (r != PSD_OK)
            return r;
        if (layer->itemCount >= kMaxLayerItems)
            return PSD_ERR_GENERIC;
    }
    return PSD_OK;
}

int64_t pixelCount(const PSDLayerRecord &layer)
{
    if (layer.width <= 0 || layer.height <= 0)
        return 0;
    return int64_t(layer.width) * layer.height;
}

bool hasChannel(const PSDLayerRecord &layer, int id)
{
    for (const PSDChannelInfo &channel : layer.channels) {
        if (channel.id == id)
            return true;
    }
    return false;
}

// Gives every layer its pixels (and its mask, when it has a mask channel) in
// one block for the whole layer info: a document of many small layers then
// costs one allocation, not one per layer.
int placeLayerPixels(PSDDocument *doc)
{
    auto maskBytes = [doc](const PSDLayerRecord &layer) -> int64_t {
        if ((doc->depth != 8 && doc->depth != 16) || !hasChannel(layer, -2))
            return 0;
        return (int64_t(layer.maskWidth) * layer.maskHeight + 3) & ~int64_t(3);
    };
    int64_t total = 0;
    int64_t scratch = 0;  // the decoded planes of the largest layer
    for (const PSDLayerRecord &layer : doc->layers) {
        total += pixelCount(layer) * 4 + maskBytes(layer);
        scratch = std::max(scratch, PSDPlaneBytes(doc->depth, layer.width, layer.height) * 4
                                        + PSDPlaneBytes(doc->depth, layer.maskWidth, layer.maskHeight));
    }
    if (!ChargePSDMemory(doc, total))
        return PSD_ERR_MEMORY;
    if (!GrowPlaneBuffer(doc, uint64_t(scratch)))
        return PSD_ERR_MEMORY;
    PSDVector<uint8_t>().swap(doc->pixelArena);
    doc->pixelArena.resize(size_t(total));
    TouchPSDPages(doc->pixelArena.data(), total);
    uint8_t *cursor = doc->pixelArena.data();
    for (PSDLayerRecord &layer : doc->layers) {
        const int64_t count = pixelCount(layer);
        layer.pixels = PSDSpan<uint32_t>(reinterpret_cast<uint32_t *>(cursor), size_t(count));
        cursor += count * 4;
        const int64_t mask = maskBytes(layer);
        if (mask > 0)
            layer.maskPixels = PSDSpan<uint8_t>(cursor, size_t(int64_t(layer.maskWidth) * layer.maskHeight));
        cursor += mask;
    }
    return PSD_OK;
}

} // namespace

int ReadPSDLayerRecords(PSDDocument *doc)
{
    const uint32_t length = ReadPSDUInt32(doc);
    if (length == 0)
        return PSD_OK;
    if (int64_t(length) > PSDRemaining(doc))
        return PSD_ERR_GENERIC;
    PSDBlock info(doc, int64_t(length) + (length & 1));
    if (!info.ok())
        return PSD_ERR_GENERIC;
    // A negative count (the first alpha channel holds the merged transparency) reads the same records.
    const int32_t count = std::abs(int32_t(int16_t(ReadPSDUInt16(doc))));
    if (count == 0 || count * kMinLayerRecordBytes > info.remaining())
        return PSD_ERR_GENERIC;
    if (!ChargePSDMemory(doc, int64_t(count) * int64_t(sizeof(PSDLayerRecord))))
        return PSD_ERR_MEMORY;
    // A second layer info (Lr16) replaces the first; the first is released now.
    doc->layers.clear();
    doc->layers.shrink_to_fit();
    doc->layers.resize(size_t(count));
    doc->layerCount = int16_t(std::min<int32_t>(count, INT16_MAX));
    for (PSDLayerRecord &layer : doc->layers) {
        const int r = readLayerRecord(doc, &layer);
        if (r != PSD_OK)
            return r;
    }
    int r = placeLayerPixels(doc);
    if (r != PSD_OK)
        return r;
    for (PSDLayerRecord &layer : doc->layers) {
        r = ReadPSDLayerChannels(doc, &layer);
        if (r != PSD_OK)
            return r;
    }
    for (size_t i = 0; i + 1 < doc->layers.size(); ++i)
        doc->layers[i].next = &doc->layers[i + 1];
    return PSD_OK;
}

int ReadPSDLayerAndMaskInfo(PSDDocument *doc)
{
    uint32_t length = 0;
    int r = ReadPSDSectionLength(doc, &length);
    if (r != PSD_OK || length == 0)
        return r;
    PSDBlock section(doc, length);
    if (!section.ok())
        return PSD_ERR_GENERIC;
    if (doc->loadMode >= 3 && doc->loadMode <= 5)
        return PSD_OK;

    r = ReadPSDLayerRecords(doc);
    releaseScratch(doc);
    if (r != PSD_OK)
        return r;

    const uint32_t maskLength = ReadPSDUInt32(doc);
    if (maskLength != 0) {
        PSDBlock mask(doc, maskLength);
        doc->globalMaskColor = ReadPSDColor(doc);
        doc->globalMaskOpacity = ReadPSDUInt16(doc);
        doc->globalMaskKind = ReadPSDUInt8(doc);
    }

    while (section.remaining() > 12) {
        if (ReadPSDUInt32(doc) != PSDKey("8BIM"))
            break;
        const uint32_t key = ReadPSDUInt32(doc);
        if (key == PSDKey("Lr16")) {
            r = ReadPSDLayerRecords(doc);
            releaseScratch(doc);
            if (r != PSD_OK)
                return r;
            continue;
        }
        const uint32_t blockLength = ReadPSDUInt32(doc);
        PSDBlock block(doc, blockLength);
        if (!block.ok())
            return PSD_ERR_GENERIC;
        if (key == PSDKey("Patt") || key == PSDKey("Pat2")) {
            while (block.remaining() >= 4) {
                r = ReadPSDPattern(doc);
                if (r != PSD_OK)
                    return r;
            }
        }
    }
    return PSD_OK;
}
