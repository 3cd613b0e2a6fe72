// Step 2 of a load: the image resources section. Each resource block is read
// inside its own bounded block; counts that size an allocation are checked
// against the bytes the block holds before anything is allocated.
#include "psddocument.h"

#include <algorithm>
#include <cstring>

namespace {

bool idIn(int id, std::initializer_list<int> ids)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

float fixed16(uint32_t v)
{
    return float(int32_t(v)) / 65536.0f;
}

float fixed24(uint32_t v)
{
    return float(int32_t(v)) / 16777216.0f;
}

// `count` UTF-16 characters as stored; false when they cannot be in the block.
bool readUnicode(PSDDocument *doc, uint32_t count, std::vector<uint16_t> *out)
{
    if (int64_t(count) * 2 > PSDRemaining(doc))
        return false;
    out->resize(count);
    ReadPSDBytes(doc, out->data(), int64_t(count) * 2);
    return true;
}

// A count, then that many characters, passed over.
void skipUnicode(PSDDocument *doc)
{
    DiscardPSDBytes(doc, int64_t(ReadPSDUInt32(doc)) * 2);
}

// Whichever alpha channel resource comes first fixes the channel count.
bool fixAlphaCount(PSDDocument *doc, int64_t count)
{
    if (doc->hasAlphaInfo)
        return true;
    if (count > INT16_MAX)
        return false;
    doc->alphaCount = int16_t(count);
    doc->colorChannelCount = int16_t(doc->channelCount - count);
    doc->alphaChannels.assign(size_t(count), PSDAlphaChannel());
    doc->hasAlphaInfo = 1;
    return true;
}

std::vector<uint8_t> readRest(PSDDocument *doc)
{
    std::vector<uint8_t> bytes(size_t(PSDRemaining(doc)));
    ReadPSDBytes(doc, bytes.data(), int64_t(bytes.size()));
    return bytes;
}

int readAlphaNames(PSDDocument *doc)
{
    const std::vector<uint8_t> d = readRest(doc);
    const size_t size = d.size();
    int64_t count = 0;
    for (size_t p = 0; p + 1 < size; p += size_t(d[p]) + 1)
        ++count;
    if (!fixAlphaCount(doc, count))
        return PSD_ERR_RESOURCES;
    size_t p = 0;
    for (int i = 0; i < doc->alphaCount && p + 1 < size; ++i, p += size_t(d[p]) + 1) {
        const size_t n = std::min<size_t>(d[p], size - p - 1);
        std::memcpy(doc->alphaChannels[size_t(i)].name, &d[p + 1], n);
    }
    return PSD_OK;
}

int readAlphaUnicodeNames(PSDDocument *doc)
{
    const std::vector<uint8_t> d = readRest(doc);
    const int64_t size = int64_t(d.size());
    auto countAt = [&d](int64_t p) {
        return uint32_t(d[size_t(p)]) << 24 | uint32_t(d[size_t(p + 1)]) << 16 | uint32_t(d[size_t(p + 2)]) << 8
            | uint32_t(d[size_t(p + 3)]);
    };
    int64_t count = 0;
    for (int64_t p = 0; p + 4 <= size; p += 4 + 2 * int64_t(countAt(p))) {
        if (countAt(p) == 0)
            return PSD_ERR_RESOURCES;
        ++count;
    }
    if (!fixAlphaCount(doc, count))
        return PSD_ERR_RESOURCES;
    int64_t p = 0;
    for (int i = 0; i < doc->alphaCount && p + 4 <= size; ++i) {
        const uint32_t n = countAt(p);
        const int64_t available = std::min<int64_t>(n, (size - p - 4) / 2);
        PSDAlphaChannel &alpha = doc->alphaChannels[size_t(i)];
        alpha.unicodeLength = int32_t(available);
        alpha.unicodeName.resize(size_t(available));
        if (available > 0)
            std::memcpy(alpha.unicodeName.data(), &d[size_t(p + 4)], size_t(available) * 2);
        p += 4 + 2 * int64_t(n);
    }
    return PSD_OK;
}

int readAlphaIdentifiers(PSDDocument *doc, int64_t size)
{
    const int64_t count = size / 4;
    if (!fixAlphaCount(doc, count))
        return PSD_ERR_RESOURCES;
    for (int64_t i = 0; i < count && i < doc->alphaCount; ++i)
        doc->alphaChannels[size_t(i)].identifier = int32_t(ReadPSDUInt32(doc));
    return PSD_OK;
}

int readThumbnail(PSDDocument *doc)
{
    doc->thumbnailFormat = int32_t(ReadPSDUInt32(doc));
    if (doc->thumbnailFormat != 0 && doc->thumbnailFormat != 1)
        return PSD_ERR_RESOURCES;
    doc->thumbnailWidth = int32_t(ReadPSDUInt32(doc));
    doc->thumbnailHeight = int32_t(ReadPSDUInt32(doc));
    doc->thumbnailRowBytes = int32_t(ReadPSDUInt32(doc));
    doc->thumbnailTotalSize = int32_t(ReadPSDUInt32(doc));
    doc->thumbnailDataSize = int32_t(ReadPSDUInt32(doc));
    doc->thumbnailBitsPerPixel = int16_t(ReadPSDUInt16(doc));
    if (doc->thumbnailBitsPerPixel != 24)
        return PSD_ERR_RESOURCES;
    doc->thumbnailPlanes = int16_t(ReadPSDUInt16(doc));
    if (doc->thumbnailPlanes != 1)
        return PSD_ERR_RESOURCES;
    const int64_t dataSize = int64_t(uint32_t(doc->thumbnailDataSize));
    if (doc->thumbnailFormat == 0) {
        DiscardPSDBytes(doc, dataSize);
    } else {
        PSDVector<uint32_t> pixels;
        int32_t width = 0;
        int32_t height = 0;
        const int r = ReadPSDJpegThumbnail(&pixels, &width, &height, dataSize, doc);
        if (r != PSD_OK)
            return r;
        doc->thumbnailPixels.swap(pixels);
        doc->thumbnailPixelWidth = width;
        doc->thumbnailPixelHeight = height;
    }
    doc->hasThumbnail = 1;
    return PSD_OK;
}

int readSlices(PSDDocument *doc)
{
    const uint32_t version = ReadPSDUInt32(doc);
    // Versions 7 and 8 hold a descriptor; no answer needs the slices, so the
    // block is passed over.
    if (version == 7 || version == 8)
        return PSD_OK;
    if (version != 6)
        return PSD_ERR_RESOURCES;
    doc->sliceTop = int32_t(ReadPSDUInt32(doc));
    doc->sliceLeft = int32_t(ReadPSDUInt32(doc));
    doc->sliceBottom = int32_t(ReadPSDUInt32(doc));
    doc->sliceRight = int32_t(ReadPSDUInt32(doc));
    skipUnicode(doc);  // group name
    const uint32_t count = ReadPSDUInt32(doc);
    // A slice takes at least 64 bytes; more slices than that cannot be here.
    if (count == 0 || int32_t(count) < 0 || int64_t(count) * 64 > PSDRemaining(doc))
        return PSD_ERR_RESOURCES;
    doc->sliceCount = int32_t(count);
    doc->slices.assign(count, PSDSlice());
    for (PSDSlice &s : doc->slices) {
        s.sliceId = int32_t(ReadPSDUInt32(doc));
        s.groupId = int32_t(ReadPSDUInt32(doc));
        s.origin = int32_t(ReadPSDUInt32(doc));
        if (s.origin == 1)
            s.layerId = int32_t(ReadPSDUInt32(doc));
        skipUnicode(doc);  // name
        s.sliceType = int32_t(ReadPSDUInt32(doc));
        s.left = int32_t(ReadPSDUInt32(doc));
        s.top = int32_t(ReadPSDUInt32(doc));
        s.right = int32_t(ReadPSDUInt32(doc));
        s.bottom = int32_t(ReadPSDUInt32(doc));
        for (int i = 0; i < 4; ++i)
            skipUnicode(doc);  // URL, target, message, alt tag
        s.cellTextIsHtml = ReadPSDBool(doc);
        skipUnicode(doc);  // cell text
        s.horizontalAlignment = int32_t(ReadPSDUInt32(doc));
        s.verticalAlignment = int32_t(ReadPSDUInt32(doc));
        const uint32_t a = ReadPSDUInt8(doc);
        const uint32_t r = ReadPSDUInt8(doc);
        const uint32_t g = ReadPSDUInt8(doc);
        const uint32_t b = ReadPSDUInt8(doc);
        s.color = PackARGB(a, r, g, b);
    }
    doc->hasSlices = 1;
    return PSD_OK;
}

int readUrls(PSDDocument *doc)
{
    const uint32_t count = ReadPSDUInt32(doc);
    if (int32_t(count) < 0 || int64_t(count) * 12 > PSDRemaining(doc))
        return PSD_ERR_RESOURCES;
    doc->urlCount = int32_t(count);
    doc->urls.assign(count, PSDUrl());
    for (PSDUrl &url : doc->urls) {
        url.first = int32_t(ReadPSDUInt32(doc));
        url.id = int32_t(ReadPSDUInt32(doc));
        const uint32_t n = ReadPSDUInt32(doc);
        if (n == 0 || !readUnicode(doc, n, &url.characters))
            return PSD_ERR_RESOURCES;
        url.length = int32_t(n);
    }
    doc->hasUrlList = 1;
    return PSD_OK;
}

int readVersionInfo(PSDDocument *doc)
{
    doc->versionInfoVersion = int32_t(ReadPSDUInt32(doc));
    doc->hasRealMergedData = ReadPSDBool(doc);
    const uint32_t writer = ReadPSDUInt32(doc);
    if (writer == 0 || !readUnicode(doc, writer, &doc->writerName))
        return PSD_ERR_RESOURCES;
    doc->writerNameLength = int32_t(writer);
    const uint32_t reader = ReadPSDUInt32(doc);
    if (reader == 0 || !readUnicode(doc, reader, &doc->readerName))
        return PSD_ERR_RESOURCES;
    doc->readerNameLength = int32_t(reader);
    doc->fileVersion = int32_t(ReadPSDUInt32(doc));
    doc->hasVersionInfo = 1;
    return PSD_OK;
}

int readPath(PSDDocument *doc, int64_t size)
{
    const int64_t records = size / 26;
    PSDPath path;
    PSDSubpath *current = nullptr;
    for (int64_t r = 0; r < records; ++r) {
        const uint16_t selector = ReadPSDUInt16(doc);
        switch (selector) {
        case 0:
        case 3: {
            path.subpaths.emplace_back();
            current = &path.subpaths.back();
            current->closed = selector == 0 ? 1 : 0;
            current->knotCount = ReadPSDUInt16(doc);
            // Knots can only come from the records still to be read.
            current->knots.reserve(size_t(std::min<int64_t>(current->knotCount, records - r - 1)));
            DiscardPSDBytes(doc, 22);
            break;
        }
        case 1:
        case 2:
        case 4:
        case 5:
            if (current && int32_t(current->knots.size()) < current->knotCount) {
                PSDKnot k;
                k.linked = (selector == 1 || selector == 4) ? 1 : 0;
                k.beforeY = fixed24(ReadPSDUInt32(doc));
                k.beforeX = fixed24(ReadPSDUInt32(doc));
                k.anchorY = fixed24(ReadPSDUInt32(doc));
                k.anchorX = fixed24(ReadPSDUInt32(doc));
                k.afterY = fixed24(ReadPSDUInt32(doc));
                k.afterX = fixed24(ReadPSDUInt32(doc));
                current->knots.push_back(k);
            } else {
                DiscardPSDBytes(doc, 24);
            }
            break;
        case 7:
            path.clipTop = fixed24(ReadPSDUInt32(doc));
            path.clipLeft = fixed24(ReadPSDUInt32(doc));
            path.clipBottom = fixed24(ReadPSDUInt32(doc));
            path.clipRight = fixed24(ReadPSDUInt32(doc));
            path.clipResolution = fixed24(ReadPSDUInt32(doc));
            DiscardPSDBytes(doc, 4);
            break;
        case 8:
            path.fillRule = int16_t(ReadPSDUInt16(doc));
            DiscardPSDBytes(doc, 22);
            break;
        default:
            DiscardPSDBytes(doc, 24);
            break;
        }
    }
    doc->paths.push_back(std::move(path));
    return PSD_OK;
}

int readResource(PSDDocument *doc, int id, int64_t size)
{
    switch (id) {
    case 1005:
        doc->horizontalResolution = fixed16(ReadPSDUInt32(doc));
        doc->horizontalResolutionUnit = ReadPSDUInt16(doc);
        doc->widthUnit = ReadPSDUInt16(doc);
        doc->verticalResolution = fixed16(ReadPSDUInt32(doc));
        doc->verticalResolutionUnit = ReadPSDUInt16(doc);
        doc->heightUnit = ReadPSDUInt16(doc);
        doc->hasResolution = 1;
        return PSD_OK;
    case 1006:
        return readAlphaNames(doc);
    case 1007: {
        doc->displayColor = ReadPSDColor(doc);
        doc->displayOpacity = int16_t(ReadPSDUInt16(doc));
        if (doc->displayOpacity < 0 || doc->displayOpacity > 100)
            return PSD_ERR_RESOURCES;
        doc->displayKind = ReadPSDUInt8(doc);
        ReadPSDUInt8(doc);
        doc->hasDisplayInfo = 1;
        return PSD_OK;
    }
    case 1008: {
        const uint8_t n = ReadPSDUInt8(doc);
        std::memset(doc->caption, 0, sizeof doc->caption);
        ReadPSDBytes(doc, doc->caption, n);
        return PSD_OK;
    }
    case 1009: {
        doc->borderWidth = fixed16(ReadPSDUInt32(doc));
        doc->borderUnit = int16_t(ReadPSDUInt16(doc));
        if (doc->borderUnit < 1 || doc->borderUnit > 5)
            return PSD_ERR_RESOURCES;
        doc->hasBorderInfo = 1;
        return PSD_OK;
    }
    case 1011:
        for (uint8_t &flag : doc->printFlags)
            flag = ReadPSDBool(doc);
        doc->hasPrintFlags = 1;
        return PSD_OK;
    case 1024:
        doc->targetLayer = int16_t(ReadPSDUInt16(doc));
        return PSD_OK;
    case 1026: {
        const int64_t count = size / 2;
        doc->layerGroupIds.resize(size_t(count));
        for (int16_t &groupId : doc->layerGroupIds)
            groupId = int16_t(ReadPSDUInt16(doc));
        doc->layerGroupCount = int32_t(count);
        doc->hasLayerGroups = 1;
        return PSD_OK;
    }
    case 1032: {
        if (ReadPSDUInt32(doc) != 1)
            return PSD_ERR_RESOURCES;
        doc->gridHorizontal = int32_t(ReadPSDUInt32(doc));
        doc->gridVertical = int32_t(ReadPSDUInt32(doc));
        const uint32_t count = ReadPSDUInt32(doc);
        if (int32_t(count) < 0 || int64_t(count) * 5 > PSDRemaining(doc))
            return PSD_ERR_RESOURCES;
        doc->guideCount = int32_t(count);
        doc->guideLocations.resize(count);
        doc->guideDirections.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            doc->guideLocations[i] = int32_t(ReadPSDUInt32(doc));
            doc->guideDirections[i] = ReadPSDUInt8(doc);
        }
        doc->hasGuides = 1;
        return PSD_OK;
    }
    case 1033:
    case 1036:
        if (doc->loadMode == 2)
            return PSD_OK;
        return readThumbnail(doc);
    case 1034:
    case 1042: {
        ReadPSDUInt8(doc);
        const uint8_t kept = ReadPSDUInt8(doc);
        if (kept > 1)
            return PSD_ERR_RESOURCES;
        (id == 1034 ? doc->rightsFlag : doc->effectsVisible) = kept;
        return PSD_OK;
    }
    case 1037:
        doc->globalAngle = int32_t(ReadPSDUInt32(doc));
        return PSD_OK;
    case 1038: {
        if (ReadPSDUInt32(doc) != 1)
            return PSD_ERR_RESOURCES;
        const uint32_t count = ReadPSDUInt32(doc);
        if (int32_t(count) < 0 || int64_t(count) * 10 > PSDRemaining(doc))
            return PSD_ERR_RESOURCES;
        doc->samplerCount = int32_t(count);
        doc->samplers.resize(count);
        for (PSDColorSampler &s : doc->samplers) {
            s.vertical = int32_t(ReadPSDUInt32(doc));
            s.horizontal = int32_t(ReadPSDUInt32(doc));
            s.colorSpace = int16_t(ReadPSDUInt16(doc));
        }
        doc->hasColorSamplers = 1;
        return PSD_OK;
    }
    case 1045:
        return readAlphaUnicodeNames(doc);
    case 1046:
        doc->indexedColorCount = int16_t(ReadPSDUInt16(doc));
        return PSD_OK;
    case 1047:
        doc->transparentIndex = int16_t(ReadPSDUInt16(doc));
        return PSD_OK;
    case 1049:
        doc->globalAltitude = int32_t(ReadPSDUInt32(doc));
        return PSD_OK;
    case 1050:
        return readSlices(doc);
    case 1053:
        return readAlphaIdentifiers(doc, size);
    case 1054:
        return readUrls(doc);
    case 1057:
        return readVersionInfo(doc);
    case 1062:
        doc->printScaleStyle = int16_t(ReadPSDUInt16(doc));
        if (doc->printScaleStyle < 0 || doc->printScaleStyle > 2)
            return PSD_ERR_RESOURCES;
        doc->printScaleX = ReadPSDFloat(doc);
        doc->printScaleY = ReadPSDFloat(doc);
        doc->printScale = ReadPSDFloat(doc);
        doc->hasPrintScale = 1;
        return PSD_OK;
    case 1064: {
        // Version 2 (current writers) has the layout of version 1.
        const uint32_t version = ReadPSDUInt32(doc);
        if (version != 1 && version != 2)
            return PSD_ERR_RESOURCES;
        doc->pixelAspectRatio = ReadPSDDouble(doc);
        return PSD_OK;
    }
    case 10000: {
        if (int16_t(ReadPSDUInt16(doc)) != 1)
            return PSD_ERR_RESOURCES;
        doc->centerCropMarks = ReadPSDBool(doc);
        if (ReadPSDUInt8(doc) != 0)
            return PSD_ERR_RESOURCES;
        doc->bleedWidth = int32_t(ReadPSDUInt32(doc));
        doc->bleedScale = ReadPSDUInt16(doc);
        doc->hasPrintFlagsInfo = 1;
        return PSD_OK;
    }
    default:
        if (id >= 2000 && id <= 2998)
            return readPath(doc, size);
        return PSD_OK;  // passed over by the caller's block
    }
}

} // namespace

int ReadPSDImageResources(PSDDocument *doc)
{
    uint32_t length = 0;
    const int opened = ReadPSDSectionLength(doc, &length);
    if (opened != PSD_OK || length == 0)
        return opened;
    PSDBlock section(doc, length);
    if (!section.ok())
        return PSD_ERR_RESOURCES;
    doc->globalAngle = 30;
    doc->globalAltitude = 30;
    while (section.remaining() > 0) {
        if (ReadPSDUInt32(doc) != PSDKey("8BIM"))
            return PSD_ERR_RESOURCE_SIGNATURE;
        const int id = ReadPSDUInt16(doc);
        const uint8_t nameLength = ReadPSDUInt8(doc);
        DiscardPSDBytes(doc, (nameLength & 1) ? nameLength : nameLength + 1);
        const uint32_t dataSize = ReadPSDUInt32(doc);
        // A block may not run past its section (its padding byte may).
        if (int64_t(dataSize) > section.remaining())
            return PSD_ERR_RESOURCES;
        const int64_t size = int64_t(dataSize) + (dataSize & 1);
        if ((doc->loadMode == 3 && !idIn(id, {1006, 1045, 1053}))
            || (doc->loadMode == 4 && !idIn(id, {1033, 1036}))) {
            DiscardPSDBytes(doc, size);
            continue;
        }
        if (size == 0)
            continue;
        PSDBlock block(doc, size);
        if (!block.ok())
            return PSD_ERR_RESOURCES;
        const int r = readResource(doc, id, size);
        if (r != PSD_OK)
            return r;
    }
    return PSD_OK;
}
