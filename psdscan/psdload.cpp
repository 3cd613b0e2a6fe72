// Opening a source, the load steps, the file header and the colour mode data.
// A load either returns a complete document or frees everything it built.
#include "psddocument.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace {

enum LoadStep { StepHeader = 0, StepColorModeData = 1, StepResources = 2, StepLayers = 3, StepComposite = 4, StepDone = 5 };

void startSource(PSDDocument *doc, int64_t size, int loadMode)
{
    doc->size = size;
    doc->limits[0] = size;
    doc->blockDepth = 0;
    doc->position = 0;
    doc->step = StepHeader;
    doc->loadMode = loadMode;
    const int64_t perByte = size > 0 ? size : 0;
    doc->memoryBudget = kPixelBudgetBase
        + (perByte > INT64_MAX / 2 / kPixelBudgetPerSourceByte ? INT64_MAX / 2 : perByte * kPixelBudgetPerSourceByte);
}

int finishOpen(PSDDocumentPtr *out, PSDDocumentPtr doc)
{
    int r;
    try {
        r = RunPSDLoadSteps(doc.get());
    } catch (const std::bad_alloc &) {
        r = PSD_ERR_MEMORY;
    } catch (const std::length_error &) {
        r = PSD_ERR_MEMORY;
    }
    if (r != PSD_OK) {
        out->reset();
        return r;  // `doc` frees the partial document
    }
    ClosePSDSource(doc.get());
    *out = std::move(doc);
    return PSD_OK;
}

} // namespace

PSDDocument::~PSDDocument()
{
    ClosePSDSource(this);
}

PSDItem *PSDLayerRecord::item(PSDItemKind kind) const
{
    for (int i = 0; i < kMaxLayerItems; ++i) {
        if (itemKinds[i] == kind)
            return itemData[i].get();
    }
    return nullptr;
}

void ClosePSDSource(PSDDocument *doc)
{
    PSDVector<uint8_t>().swap(doc->buffer);
    doc->bufferFill = 0;
    doc->bufferPos = 0;
    if (doc->file) {
        std::fclose(doc->file);
        doc->file = nullptr;
    }
    doc->path = nullptr;
}

int OpenPSDFromFile(PSDDocumentPtr *out, const char *path, int loadMode)
{
    if (!out)
        return PSD_ERR_NO_DOCUMENT;
    out->reset();
    if (!path)
        return PSD_ERR_OPEN;
    PSDDocumentPtr doc(new (std::nothrow) PSDDocument);
    if (!doc)
        return PSD_ERR_MEMORY;
    doc->path = path;
    doc->file = std::fopen(path, "rb");
    if (!doc->file)
        return PSD_ERR_OPEN;
    int64_t size = 0;
    if (fseeko(doc->file, 0, SEEK_END) == 0) {
        size = int64_t(ftello(doc->file));
        if (fseeko(doc->file, 0, SEEK_SET) != 0)
            size = 0;
    }
    startSource(doc.get(), size < 0 ? 0 : size, loadMode);
    return finishOpen(out, std::move(doc));
}

int OpenPSDFromMemory(PSDDocumentPtr *out, const void *data, int64_t length, int loadMode)
{
    if (!out)
        return PSD_ERR_NO_DOCUMENT;
    out->reset();
    PSDDocumentPtr doc(new (std::nothrow) PSDDocument);
    if (!doc)
        return PSD_ERR_MEMORY;
    if (length > 0) {
        if (!data)
            return PSD_ERR_EMPTY;
        try {
            doc->buffer.resize(size_t(length));
        } catch (const std::bad_alloc &) {
            return PSD_ERR_MEMORY;
        }
        std::memcpy(doc->buffer.data(), data, size_t(length));
    }
    startSource(doc.get(), length > 0 ? length : 0, loadMode);
    return finishOpen(out, std::move(doc));
}

int RunPSDLoadSteps(PSDDocument *doc)
{
    int r = PSD_OK;
    while (r == PSD_OK) {
        if (doc->size <= 0)
            return PSD_ERR_EMPTY;
        switch (doc->step) {
        case StepHeader:
            r = ReadPSDHeader(doc);
            if (r == PSD_OK)
                doc->step = doc->loadMode == 1 ? StepDone : StepColorModeData;
            else if (r == PSD_ERR_GENERIC)
                r = PSD_ERR_HEADER;
            break;
        case StepColorModeData:
            r = ReadPSDColorModeData(doc);
            if (r == PSD_OK && doc->colorMode == 3)
                doc->step = StepResources;
            else
                r = PSD_ERR_COLOR_MODE_DATA;
            break;
        case StepResources:
            r = ReadPSDImageResources(doc);
            if (r == PSD_OK)
                doc->step = StepLayers;
            else if (r == PSD_ERR_GENERIC)
                r = PSD_ERR_RESOURCES;
            break;
        case StepLayers:
            r = ReadPSDLayerAndMaskInfo(doc);
            if (r == PSD_OK)
                doc->step = StepDone;
            else if (r == PSD_ERR_GENERIC)
                r = PSD_ERR_LAYERS;
            break;
        case StepComposite:
            // No step leads here: loads never read the composite image.
            return PSD_ERR_COMPOSITE;
        case StepDone:
            return PSD_OK;
        default:
            return PSD_ERR_GENERIC;
        }
    }
    return r;
}

int ReadPSDHeader(PSDDocument *doc)
{
    uint8_t h[26];
    if (ReadPSDBytes(doc, h, sizeof h) < int64_t(sizeof h))
        return PSD_ERR_EMPTY;
    auto u16 = [&h](int at) { return uint32_t(h[at] << 8 | h[at + 1]); };
    auto u32 = [&h](int at) {
        return uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | uint32_t(h[at + 2]) << 8 | uint32_t(h[at + 3]);
    };
    if (std::memcmp(h, "8BPS", 4) != 0)
        return PSD_ERR_SIGNATURE;
    if (u16(4) != 1)
        return PSD_ERR_VERSION;
    const uint32_t rows = u32(14);
    const uint32_t columns = u32(18);
    const uint32_t channels = u16(12);
    if (rows < 1 || rows > uint32_t(kMaxImageDimension))
        return PSD_ERR_GENERIC;
    if (columns < 1 || columns > uint32_t(kMaxImageDimension))
        return PSD_ERR_GENERIC;
    if (channels < 1 || channels > uint32_t(kMaxHeaderChannels))
        return PSD_ERR_GENERIC;
    const uint32_t depth = u16(22);
    if (depth != 1 && depth != 8 && depth != 16)
        return PSD_ERR_DEPTH;
    const uint32_t mode = u16(24);
    if (mode == 5 || mode == 6 || mode > 9)
        return PSD_ERR_MODE;
    doc->height = int32_t(rows);
    doc->width = int32_t(columns);
    doc->channelCount = uint16_t(channels);
    doc->colorChannelCount = int16_t(channels);
    doc->depth = uint16_t(depth);
    doc->colorMode = int32_t(mode);
    return PSD_OK;
}

int ReadPSDColorModeData(PSDDocument *doc)
{
    const uint32_t length = ReadPSDUInt32(doc);
    if (length == 0)
        return PSD_OK;
    if (int64_t(length) > PSDRemaining(doc))
        return PSD_ERR_GENERIC;
    PSDBlock block(doc, length);  // the bytes after the last whole entry are passed over too
    const int32_t count = int32_t(length / 3);
    std::vector<uint8_t> bytes(size_t(count) * 3);
    doc->palette.assign(size_t(count), PackOpaqueRGB(254, 254, 254));
    doc->paletteCount = count;
    ReadPSDBytes(doc, bytes.data(), int64_t(bytes.size()));
    for (int32_t i = 0; i < count; ++i)
        doc->palette[size_t(i)] = PackOpaqueRGB(bytes[size_t(i)], bytes[size_t(count + i)], bytes[size_t(2 * count + i)]);
    return PSD_OK;
}
