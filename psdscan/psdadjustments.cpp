// Adjustment layers: one reader per block key. Each sets the layer kind,
// registers its record, reads and checks the block and marks the layer's
// tables to be built.
//
// Current Photoshop versions write some blocks in newer forms: levels with
// the extension and padding after it, the photo filter in version 2 (a
// colour instead of XYZ values) and the gradient map in version 3 (with an
// interpolation method); they are read by their published layout. Curves
// drawn as maps keep no curve records.
#include "psditems.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int kLevelsRecords = 29;
constexpr int kLevelsRecordBytes = 10;
constexpr int kMaxCurvePoints = 19;

template <typename T>
T *start(PSDLayerRecord *layer, PSDItemKind kind, int32_t layerKind)
{
    layer->layerKind = layerKind;
    T *item = new (std::nothrow) T();
    if (!item || !AddPSDItem(layer, kind, item))
        return nullptr;
    return item;
}

int finish(PSDLayerRecord *layer)
{
    layer->adjustmentPending = 1;
    return PSD_OK;
}

int16_t s16(PSDDocument *doc)
{
    return int16_t(ReadPSDUInt16(doc));
}

void readLevelsRecord(PSDDocument *doc, LevelsRecord *r)
{
    r->inputFloor = ReadPSDUInt16(doc);
    r->inputCeiling = ReadPSDUInt16(doc);
    r->outputFloor = ReadPSDUInt16(doc);
    r->outputCeiling = ReadPSDUInt16(doc);
    r->gamma = float(s16(doc)) / 100.0f;
}

bool levelsRecordOk(const LevelsRecord &r)
{
    return r.inputFloor <= 255 && r.inputCeiling >= 2 && r.inputCeiling <= 255 && r.outputFloor <= 255
        && r.outputCeiling <= 255 && r.gamma >= 0.1f && r.gamma <= 9.99f;
}

int readLevels(PSDDocument *doc, PSDLayerRecord *layer, int64_t length)
{
    const int64_t begin = doc->position;
    auto *item = start<LevelsItem>(layer, PSD_ITEM_LEVELS, 6);
    if (!item)
        return PSD_ERR_MEMORY;
    if (s16(doc) != 2)
        return PSD_ERR_LEVELS_VERSION;
    for (int i = 0; i < kLevelsRecords; ++i) {
        readLevelsRecord(doc, &item->records[i]);
        if (i < 27 && !levelsRecordOk(item->records[i]))
            return PSD_ERR_LEVELS_RECORD;
    }
    auto consumed = [doc, begin] { return doc->position - begin; };
    if (consumed() < length - 4) {
        if (ReadPSDUInt32(doc) != PSDKey("Lvls"))
            return PSD_ERR_LEVELS_SIGNATURE;
        if (s16(doc) != 3)
            return PSD_ERR_LEVELS_EXTENSION;
        const int16_t total = s16(doc);
        if (total < kLevelsRecords)
            return PSD_ERR_LEVELS_RECORD;
        const int64_t extra = total - kLevelsRecords;
        if (extra * kLevelsRecordBytes > PSDRemaining(doc))
            return PSD_ERR_LEVELS_RECORD;
        item->extensionCount = uint16_t(extra);
        item->extension.assign(size_t(extra), LevelsRecord());
        for (LevelsRecord &r : item->extension)
            readLevelsRecord(doc, &r);
        // Current writers pad the extension to a multiple of four bytes.
        const int64_t rest = length - consumed();
        if (rest > 0 && rest < 4)
            DiscardPSDBytes(doc, rest);
    }
    if (consumed() != length)
        return PSD_ERR_LEVELS_RECORD;
    return finish(layer);
}

int readCurves(PSDDocument *doc, PSDLayerRecord *layer, int64_t length)
{
    const int64_t begin = doc->position;
    auto *item = start<CurvesItem>(layer, PSD_ITEM_CURVES, 7);
    if (!item)
        return PSD_ERR_MEMORY;
    const uint8_t drawn = ReadPSDUInt8(doc);
    const int16_t version = s16(doc);
    if (version != 1 && version != 4)
        return PSD_ERR_CURVES_VERSION;
    // Curves drawn with the pencil are stored as 256-value maps, not points:
    // the layer is a curves layer without curve records, its maps passed over.
    if (drawn != 0)
        return PSD_OK;
    const uint32_t mask = ReadPSDUInt32(doc);
    int count = 0;
    for (int bit = 0; bit < 32; ++bit)
        count += (mask >> bit) & 1;
    item->curveCount = uint16_t(count);
    item->curves.assign(size_t(count), CurveRecord());
    int bit = 0;
    for (CurveRecord &curve : item->curves) {
        while (!((mask >> bit) & 1))
            ++bit;
        curve.channel = uint16_t(bit++);
        curve.pointCount = ReadPSDUInt16(doc);
        if (curve.pointCount < 2 || curve.pointCount > kMaxCurvePoints)
            return PSD_ERR_GENERIC;
        for (int p = 0; p < curve.pointCount; ++p) {
            curve.output[p] = ReadPSDUInt16(doc);
            curve.input[p] = ReadPSDUInt16(doc);
            if (curve.output[p] > 255 || curve.input[p] > 255)
                return PSD_ERR_GENERIC;
        }
    }
    if (doc->position - begin < length - 4) {
        if (ReadPSDUInt32(doc) != PSDKey("Crv "))
            return PSD_ERR_CURVES_SIGNATURE;
        if (s16(doc) != 4)
            return PSD_ERR_CURVES_EXTENSION;
        // Curves that differ from the ones above leave the tables unbuilt.
        if (ReadPSDUInt32(doc) != uint32_t(count))
            return PSD_OK;
        for (CurveRecord &curve : item->curves) {
            curve.channel = ReadPSDUInt16(doc);
            if (s16(doc) != int16_t(curve.pointCount))
                return PSD_OK;
            for (int p = 0; p < curve.pointCount; ++p) {
                if (s16(doc) != int16_t(curve.output[p]) || s16(doc) != int16_t(curve.input[p]))
                    return PSD_OK;
            }
        }
    }
    return finish(layer);
}

int readBrightness(PSDDocument *doc, PSDLayerRecord *layer)
{
    auto *item = start<BrightnessContrastItem>(layer, PSD_ITEM_BRIGHTNESS, 8);
    if (!item)
        return PSD_ERR_MEMORY;
    item->brightness = s16(doc);
    item->contrast = s16(doc);
    item->meanValue = s16(doc);
    item->labOnly = ReadPSDUInt8(doc);
    return finish(layer);
}

int readColorBalance(PSDDocument *doc, PSDLayerRecord *layer)
{
    auto *item = start<ColorBalanceItem>(layer, PSD_ITEM_COLOR_BALANCE, 9);
    if (!item)
        return PSD_ERR_MEMORY;
    for (int range = 0; range < 3; ++range) {
        int16_t *values[3] = {&item->cyanRed[range], &item->magentaGreen[range], &item->yellowBlue[range]};
        for (int16_t *v : values) {
            *v = s16(doc);
            if (*v < -100 || *v > 100)
                return PSD_ERR_GENERIC;
        }
    }
    item->preserveLuminosity = ReadPSDUInt16(doc) != 0;
    return finish(layer);
}

int readHueSaturation(PSDDocument *doc, PSDLayerRecord *layer)
{
    auto *item = start<HueSaturationItem>(layer, PSD_ITEM_HUE_SATURATION, 10);
    if (!item)
        return PSD_ERR_MEMORY;
    if (s16(doc) != 2)
        return PSD_ERR_HUE_VERSION;
    item->colorize = ReadPSDUInt8(doc);
    ReadPSDUInt8(doc);
    item->colorizeHue = s16(doc);
    item->colorizeSaturation = s16(doc);
    item->colorizeLightness = s16(doc);
    item->masterHue = s16(doc);
    item->masterSaturation = s16(doc);
    item->masterLightness = s16(doc);
    for (int r = 0; r < 6; ++r) {
        for (int16_t &v : item->ranges[r])
            v = s16(doc);
        for (int16_t &v : item->settings[r])
            v = s16(doc);
    }
    return finish(layer);
}

int readSelectiveColor(PSDDocument *doc, PSDLayerRecord *layer)
{
    auto *item = start<SelectiveColorItem>(layer, PSD_ITEM_SELECTIVE_COLOR, 11);
    if (!item)
        return PSD_ERR_MEMORY;
    if (s16(doc) != 1)
        return PSD_ERR_SELECTIVE_COLOR;
    item->method = ReadPSDUInt16(doc);
    for (int plate = 0; plate < 10; ++plate) {
        int16_t *values[4] = {&item->cyan[plate], &item->magenta[plate], &item->yellow[plate], &item->black[plate]};
        for (int16_t *v : values) {
            *v = s16(doc);
            if (*v < -100 || *v > 100)
                return PSD_ERR_SELECTIVE_COLOR;
        }
    }
    return finish(layer);
}

int readThreshold(PSDDocument *doc, PSDLayerRecord *layer)
{
    auto *item = start<ThresholdItem>(layer, PSD_ITEM_THRESHOLD, 12);
    if (!item)
        return PSD_ERR_MEMORY;
    item->level = ReadPSDUInt16(doc);
    if (item->level < 1 || item->level > 255)
        return PSD_ERR_GENERIC;
    ReadPSDUInt16(doc);
    return finish(layer);
}

int readInvert(PSDLayerRecord *layer)
{
    layer->layerKind = 13;
    if (!AddPSDItem(layer, PSD_ITEM_INVERT, nullptr))
        return PSD_ERR_MEMORY;
    return finish(layer);
}

int readPosterize(PSDDocument *doc, PSDLayerRecord *layer)
{
    auto *item = start<PosterizeItem>(layer, PSD_ITEM_POSTERIZE, 14);
    if (!item)
        return PSD_ERR_MEMORY;
    item->levels = ReadPSDUInt16(doc);
    if (item->levels < 2 || item->levels > 255)
        return PSD_ERR_GENERIC;
    ReadPSDUInt16(doc);
    return finish(layer);
}

int readChannelMixer(PSDDocument *doc, PSDLayerRecord *layer)
{
    auto *item = start<ChannelMixerItem>(layer, PSD_ITEM_CHANNEL_MIXER, 15);
    if (!item)
        return PSD_ERR_MEMORY;
    if (s16(doc) != 1)
        return PSD_ERR_MIXER_VERSION;
    item->monochrome = uint8_t(ReadPSDUInt16(doc) & 0xFF);
    for (int channel = 0; channel < 4; ++channel) {
        for (int i = 0; i < 5; ++i)
            item->values[i][channel] = s16(doc);
    }
    return finish(layer);
}

// Four components reduced to their high bytes (sign kept), converted under `model`.
uint32_t readModelColor(PSDDocument *doc, int model)
{
    uint16_t c[4];
    for (uint16_t &v : c)
        v = uint16_t(s16(doc) >> 8);
    uint32_t out = 0;
    ConvertPSDColor(&out, model, c);
    return out;
}

int readGradientMap(PSDDocument *doc, PSDLayerRecord *layer)
{
    auto *item = start<GradientMapItem>(layer, PSD_ITEM_GRADIENT_MAP, 16);
    if (!item)
        return PSD_ERR_MEMORY;
    const int16_t version = s16(doc);
    if (version != 1 && version != 3)
        return PSD_ERR_GRADIENT_MAP_VERSION;
    item->reverse = ReadPSDBool(doc);
    item->dither = ReadPSDBool(doc);
    // Version 3 names the interpolation method before the gradient's name.
    if (version == 3)
        item->method = ReadPSDUInt32(doc);
    const uint32_t nameCount = ReadPSDUInt32(doc);
    if (int64_t(nameCount) > PSDRemaining(doc) / 2)
        return PSD_ERR_MEMORY;
    item->nameCount = int32_t(nameCount);
    item->name.assign(nameCount, 0);
    ReadPSDBytes(doc, item->name.data(), int64_t(nameCount) * 2);

    item->colorStopCount = s16(doc);
    if (item->colorStopCount < 0 || item->colorStopCount > PSDRemaining(doc) / 20)
        return PSD_ERR_MEMORY;
    item->colorStops.assign(size_t(item->colorStopCount), GradientMapColorStop());
    for (GradientMapColorStop &stop : item->colorStops) {
        stop.location = int32_t(ReadPSDUInt32(doc));
        stop.midpoint = int32_t(ReadPSDUInt32(doc));
        stop.color = ReadPSDColor(doc);
        ReadPSDUInt16(doc);
        stop.stopType = 2;
    }
    item->opacityStopCount = s16(doc);
    if (item->opacityStopCount < 0 || item->opacityStopCount > PSDRemaining(doc) / 10)
        return PSD_ERR_MEMORY;
    item->opacityStops.assign(size_t(item->opacityStopCount), GradientMapOpacityStop());
    for (GradientMapOpacityStop &stop : item->opacityStops) {
        stop.location = int32_t(ReadPSDUInt32(doc));
        stop.midpoint = int32_t(ReadPSDUInt32(doc));
        stop.opacity = ReadPSDUInt16(doc);
    }
    item->expansionCount = s16(doc);
    if (item->expansionCount > 0) {
        item->interpolation = ReadPSDUInt16(doc);
        item->expansionLength = ReadPSDUInt16(doc);
        if (item->expansionLength >= 32) {
            item->mode = ReadPSDUInt16(doc);
            item->randomSeed = ReadPSDUInt32(doc);
            item->showingTransparency = ReadPSDUInt16(doc);
            item->usingVectorColor = ReadPSDUInt16(doc);
            item->roughness = ReadPSDUInt32(doc);
            const int model = s16(doc);
            item->minimumColor = readModelColor(doc, model);
            item->maximumColor = readModelColor(doc, model);
        }
    }
    ReadPSDUInt16(doc);
    return finish(layer);
}

// A colour of version 2 as the XYZ values (D50, 1.0 = 128) version 3 stores.
void colorToXyz(int space, const uint16_t c[4], int32_t xyz[3])
{
    double x = 0, y = 0, z = 0;
    if (space == 7) {
        const double l = c[0] / 100.0, a = int16_t(c[1]) / 100.0, b = int16_t(c[2]) / 100.0;
        const double fy = (l + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
        auto inverse = [](double t) { return t > 6.0 / 29.0 ? t * t * t : 3.0 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0); };
        x = 0.9642 * inverse(fx);
        y = inverse(fy);
        z = 0.8249 * inverse(fz);
    } else {
        uint32_t packed = 0;
        ConvertPSDColor(&packed, space, c);
        auto linear = [](uint32_t v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        const double r = linear((packed >> 16) & 0xFF), g = linear((packed >> 8) & 0xFF), b = linear(packed & 0xFF);
        x = 0.4360747 * r + 0.3850649 * g + 0.1430804 * b;
        y = 0.2225045 * r + 0.7168786 * g + 0.0606169 * b;
        z = 0.0139322 * r + 0.0971045 * g + 0.7141733 * b;
    }
    const double values[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        xyz[i] = int32_t(std::lround(std::clamp(values[i], 0.0, 2.0) * 128.0));
}

int readPhotoFilter(PSDDocument *doc, PSDLayerRecord *layer)
{
    auto *item = start<PhotoFilterItem>(layer, PSD_ITEM_PHOTO_FILTER, 17);
    if (!item)
        return PSD_ERR_MEMORY;
    const int16_t version = s16(doc);
    if (version == 3) {
        item->x = int32_t(ReadPSDUInt32(doc)) >> 8;
        item->y = int32_t(ReadPSDUInt32(doc)) >> 8;
        item->z = int32_t(ReadPSDUInt32(doc)) >> 8;
    } else if (version == 2) {
        const int space = s16(doc);
        uint16_t c[4];
        for (uint16_t &v : c)
            v = ReadPSDUInt16(doc);
        int32_t xyz[3];
        colorToXyz(space, c, xyz);
        item->x = xyz[0];
        item->y = xyz[1];
        item->z = xyz[2];
    } else {
        return PSD_ERR_PHOTO_FILTER_VERSION;
    }
    item->density = ReadPSDUInt32(doc);
    item->preserveLuminosity = ReadPSDBool(doc);
    ReadPSDUInt8(doc);
    return finish(layer);
}

} // namespace

int ReadAdjustmentBlock(PSDDocument *doc, PSDLayerRecord *layer, uint32_t key, int64_t length)
{
    switch (key) {
    case PSDKey("levl"): return readLevels(doc, layer, length);
    case PSDKey("curv"): return readCurves(doc, layer, length);
    case PSDKey("brit"): return readBrightness(doc, layer);
    case PSDKey("blnc"): return readColorBalance(doc, layer);
    case PSDKey("hue2"): return readHueSaturation(doc, layer);
    case PSDKey("selc"): return readSelectiveColor(doc, layer);
    case PSDKey("thrs"): return readThreshold(doc, layer);
    case PSDKey("nvrt"): return readInvert(layer);
    case PSDKey("post"): return readPosterize(doc, layer);
    case PSDKey("mixr"): return readChannelMixer(doc, layer);
    case PSDKey("grdm"): return readGradientMap(doc, layer);
    case PSDKey("phfl"): return readPhotoFilter(doc, layer);
    default: return PSD_OK;
    }
}
