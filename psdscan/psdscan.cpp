// The exports of libpsdscan.so and the library's state: the current
// document, the blend-mode name table and the text of the last answer.
// Nothing here is locked: callers serialise their calls, and a returned text
// lives until the next call. No exception leaves an export.
#include "psdscan.h"
#include "psddocument.h"
#include "psdeffects.h"
#include "psditems.h"

#include <array>
#include <cmath>
#include <charconv>
#include <cstring>
#include <iconv.h>
#include <algorithm>
#include <new>
#include <string>

namespace {

// UTF-8 here, GBK (code page 936) in the answers.
std::string toGbk(const char *utf8)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == iconv_t(-1))
        return std::string();
    std::string in(utf8);
    std::string out(in.size() * 2 + 4, '\0');
    char *src = &in[0];
    size_t srcLeft = in.size();
    char *dst = &out[0];
    size_t dstLeft = out.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == size_t(-1))
        return std::string();
    out.resize(out.size() - dstLeft);
    return out;
}

struct PSDLibrary {
    std::array<std::string, kBlendModeNames> blendNames;
    std::string yes, no;
    std::string knockoutNone, knockoutShallow, knockoutDeep;
    PSDDocumentPtr current;  // null until the first successful load
    std::string answer;      // the text handed out last

    PSDLibrary() { InitPSDNameTables(); }

    void InitPSDNameTables()
    {
        static const char *const names[kBlendModeNames] = {
            "正常", "溶解", "变暗", "正片叠底", "颜色加深", "线性加深", "变亮", "滤色",
            "颜色减淡", "线性减淡", "叠加", "柔光", "强光", "亮光", "线性光", "点光",
            "实色混合", "差值", "排除", "色相", "饱和度", "颜色", "亮度",
        };
        for (int i = 0; i < kBlendModeNames; ++i)
            blendNames[size_t(i)] = toGbk(names[i]);
        yes = toGbk("是");
        no = toGbk("否");
        knockoutNone = toGbk("无");
        knockoutShallow = toGbk("浅");
        knockoutDeep = toGbk("深");
    }
};

// Built when the library is loaded, released when it is unloaded.
PSDLibrary g_library;

const char *answer(const std::string &text)
{
    g_library.answer = text;
    return g_library.answer.c_str();
}

const char *answerNumber(int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return answer(std::string(digits, result.ptr));
}

const char *answerPercent(uint8_t value)
{
    return answerNumber(int64_t(value * 100.0 / 255.0 + 0.5));
}

const char *answerFlag(bool set)
{
    return answer(set ? g_library.yes : g_library.no);
}

// The layer `layer` steps along the list from the first (0 or less: the
// first); null when the list ends first, or the layer is hidden.
PSDLayerRecord *selectLayer(int layer)
{
    if (!g_library.current)
        return nullptr;
    PSDLayerRecord *record = g_library.current->firstLayer();
    for (int i = 0; record && i < layer; ++i)
        record = record->next;
    if (!record || !record->visible)
        return nullptr;
    return record;
}

int load(PSDDocumentPtr *doc, int r)
{
    if (r != PSD_OK)
        return r;
    g_library.current = std::move(*doc);
    return g_library.current->layerGroupCount;
}

template <typename R, typename F>
R guarded(R failValue, F &&body)
{
    try {
        return body();
    } catch (...) {
        return failValue;
    }
}


const std::string &blendText(int32_t mode)
{
    static const std::string none;
    if (mode < 0 || mode >= kBlendModeNames)
        return none;
    return g_library.blendNames[size_t(mode)];
}

std::string percentText(uint8_t value)
{
    return std::to_string(int(value * 100.0 / 255.0 + 0.5));
}

std::string contourText(const PSDContour table)
{
    int sum = 0;
    for (int i = 0; i < kContourPoints; ++i)
        sum += table[i];
    return ContourPresetName(sum);
}

std::string patternText(const PSDPatternRef &pattern)
{
    return UnicodeToOEMText(std::min<int64_t>(pattern.nameLength, int64_t(pattern.name.size())), pattern.name.data());
}

// One of `texts` by index (UTF-8), "" outside them.
std::string pick(int32_t index, std::initializer_list<const char *> texts)
{
    if (index < 0 || index >= int32_t(texts.size()))
        return std::string();
    return PSDGbk(texts.begin()[index]);
}

std::string num(int64_t v)
{
    return std::to_string(v);
}

std::string shadowAnswer(const PSDDropShadow &e, int property, bool drop)
{
    switch (property) {
    case 1: return blendText(e.blendMode);
    case 2: return FormatRGBText(e.color);
    case 3: return percentText(e.opacity);
    case 4: return num(e.angle);
    case 5: return num(e.useGlobalLight);
    case 6: return num(e.distance);
    case 7: return num(e.spread);
    case 8: return num(e.size);
    case 9: return contourText(e.contour);
    case 10: return num(e.antiAlias);
    case 11: return num(e.noise);
    case 12: return drop ? num(e.layerKnocksOut) : std::string();
    default: return std::string();
    }
}

std::string glowAnswer(const PSDOuterGlow &e, int property, bool inner)
{
    switch (property) {
    case 1: return blendText(e.blendMode);
    case 2: return percentText(e.opacity);
    case 3: return num(e.noise);
    case 4: return e.fillKind == 0 ? FormatRGBText(e.color) : PSDGbk("当前为渐变填充，取不到颜色值");
    case 5: return e.fillKind == 1 ? FormatGradientStopsText(e.gradient) : PSDGbk("当前为颜色填充，取不到渐变信息");
    case 6: return PSDGbk(e.technique == 0 ? "柔和" : "精确");
    default: break;
    }
    if (!inner) {
        switch (property) {
        case 7: return num(e.spread);
        case 8: return num(e.size);
        case 9: return contourText(e.contour);
        case 10: return num(e.antiAlias);
        case 11: return num(e.range);
        case 12: return num(e.jitter);
        default: return std::string();
        }
    }
    switch (property) {
    case 7: return PSDGbk(e.source == 0 ? "居中" : "边缘");
    case 8: return num(e.spread);
    case 9: return num(e.size);
    case 10: return contourText(e.contour);
    case 11: return num(e.antiAlias);
    case 12: return num(e.range);
    case 13: return num(e.jitter);
    default: return std::string();
    }
}

std::string bevelAnswer(const PSDBevelEmboss &e, int property)
{
    const bool contour = e.useContour != 0;
    const bool texture = e.useTexture != 0;
    switch (property) {
    case 1: return pick(e.style, {"外斜面", "内斜面", "浮雕效果", "枕状浮雕", "描边浮雕"});
    case 2: return pick(e.technique, {"平滑", "雕刻清晰", "雕刻柔和"});
    case 3: return num(e.depth);
    case 4: return PSDGbk(e.direction == 0 ? "上" : "下");
    case 5: return num(e.size);
    case 6: return num(e.soften);
    case 7: return num(e.angle);
    case 8: return num(e.useGlobalLight);
    case 9: return num(e.altitude);
    case 10: return contourText(e.glossContour);
    case 11: return num(e.glossAntiAlias);
    case 12: return blendText(e.highlightMode);
    case 13: return FormatRGBText(e.highlightNativeColor);
    case 14: return percentText(e.highlightOpacity);
    case 15: return blendText(e.shadowMode);
    case 16: return FormatRGBText(e.shadowNativeColor);
    case 17: return percentText(e.shadowOpacity);
    case 18: return contour ? contourText(e.contour) : PSDGbk("等高线没有选择，取不到等高线值");
    case 19: return contour ? num(e.contourAntiAlias) : PSDGbk("等高线没有选择，取不到消除锯齿值");
    case 20: return contour ? num(e.contourRange) : PSDGbk("等高线没有选择，取不到范围值");
    case 21: return texture ? patternText(e.texturePattern) : PSDGbk("纹理没有选择，取不到图案名称");
    case 22: return texture ? num(e.textureScale) : PSDGbk("纹理没有选择，取不到纹理缩放值");
    case 23: return texture ? num(e.textureDepth) : PSDGbk("纹理没有选择，取不到纹理深度值");
    case 24: return texture ? num(e.textureInvert) : PSDGbk("纹理没有选择，取不到纹理反相值");
    case 25: return texture ? num(e.textureLinkWithLayer) : PSDGbk("纹理没有选择，取不到与图层链接值");
    default: return std::string();
    }
}

std::string gradientStyleText(int32_t style)
{
    return pick(style, {"线性", "径向", "角度", "对称的", "菱形"});
}

std::string strokeAnswer(const PSDStroke &e, int property)
{
    const bool gradient = e.paintType == 1;
    const bool pattern = e.paintType == 2;
    switch (property) {
    case 1: return blendText(e.blendMode);
    case 2: return percentText(e.opacity);
    case 3: return num(e.size);
    case 4: return pick(e.position, {"外部", "内部", "居中"});
    case 5: return pick(e.paintType, {"颜色填充", "渐变填充", "图案填充"});
    case 6: return e.paintType == 0 ? FormatRGBText(e.color) : PSDGbk("填充类型不是颜色，取不到颜色值");
    case 7: return gradient ? FormatGradientStopsText(e.gradient) : PSDGbk("填充类型不是渐变，取不到渐变信息");
    case 8: return gradient ? num(e.reverse) : PSDGbk("填充类型不是渐变，取不到反向值");
    case 9: return gradient ? gradientStyleText(e.style) : PSDGbk("填充类型不是渐变，取不到样式值");
    case 10: return gradient ? num(e.alignWithLayer) : PSDGbk("填充类型不是渐变，取不到与图层对齐值");
    case 11: return gradient ? num(e.angle) : PSDGbk("填充类型不是渐变，取不到角度值");
    case 12: return gradient ? num(e.gradientScale) : PSDGbk("填充类型不是渐变，取不到缩放值");
    case 13: return pattern ? patternText(e.pattern) : PSDGbk("填充类型不是图案，取不到图案名称");
    case 14: return pattern ? num(e.patternScale) : PSDGbk("填充类型不是图案，取不到缩放值");
    case 15: return pattern ? num(e.linkWithLayer) : PSDGbk("填充类型不是图案，取不到与图层链接值");
    default: return std::string();
    }
}

// The answer of GetPSDLayerEffect for one effects record: "" for an effect
// outside 3..12, an effect that is not enabled, or a property outside its table.
std::string EffectAnswer(const PSDLayerEffects &fx, int effect, int property)
{
    switch (effect) {
    case 3:
        return fx.dropShadow.enabled ? shadowAnswer(fx.dropShadow, property, true) : std::string();
    case 4:
        return fx.innerShadow.enabled ? shadowAnswer(fx.innerShadow, property, false) : std::string();
    case 5:
        return fx.outerGlow.enabled ? glowAnswer(fx.outerGlow, property, false) : std::string();
    case 6:
        return fx.innerGlow.enabled ? glowAnswer(fx.innerGlow, property, true) : std::string();
    case 7:
        return fx.bevelEmboss.enabled ? bevelAnswer(fx.bevelEmboss, property) : std::string();
    case 8: {
        const PSDSatin &e = fx.satin;
        if (!e.enabled)
            return std::string();
        switch (property) {
        case 1: return blendText(e.blendMode);
        case 2: return FormatRGBText(e.color);
        case 3: return percentText(e.opacity);
        case 4: return num(e.angle);
        case 5: return num(e.distance);
        case 6: return num(e.size);
        case 7: return contourText(e.contour);
        case 8: return num(e.antiAlias);
        case 9: return num(e.invert);
        default: return std::string();
        }
    }
    case 9: {
        const PSDColorOverlay &e = fx.colorOverlay;
        if (!e.enabled)
            return std::string();
        switch (property) {
        case 1: return blendText(e.blendMode);
        case 2: return FormatRGBText(e.color);
        case 3: return percentText(e.opacity);
        default: return std::string();
        }
    }
    case 10: {
        const PSDGradientOverlay &e = fx.gradientOverlay;
        if (!e.enabled)
            return std::string();
        switch (property) {
        case 1: return blendText(e.blendMode);
        case 2: return percentText(e.opacity);
        case 3: return FormatGradientStopsText(e.gradient);
        case 4: return num(e.reverse);
        case 5: return gradientStyleText(e.style);
        case 6: return num(e.alignWithLayer);
        case 7: return num(e.angle);
        case 8: return num(e.scale);
        default: return std::string();
        }
    }
    case 11: {
        const PSDPatternOverlay &e = fx.patternOverlay;
        if (!e.enabled)
            return std::string();
        switch (property) {
        case 1: return blendText(e.blendMode);
        case 2: return percentText(e.opacity);
        case 3: return patternText(e.pattern);
        case 4: return num(e.scale);
        case 5: return num(e.linkWithLayer);
        default: return std::string();
        }
    }
    case 12:
        return fx.stroke.enabled ? strokeAnswer(fx.stroke, property) : std::string();
    default:
        return std::string();
    }
}


std::string fixed(double v)
{
    return FormatPSDFixed(v);
}

// Rounded as the answers round: add 0.5, then truncate toward zero.
std::string roundedFixed(double v)
{
    return FormatPSDFixed(std::trunc(v + 0.5));
}

std::string TypeToolAnswer(const TypeToolItem &t, int what)
{
    switch (what) {
    case 1: return UnicodeToOEMText(std::min<int64_t>(t.textCount, int64_t(t.text.size())), t.text.data());
    case 2: return UnicodeToOEMText(std::min<int64_t>(t.fontNameCount, int64_t(t.fontName.size())), t.fontName.data());
    case 3: return roundedFixed(t.fontSize);
    case 4: return FormatRGBText(t.fillColor);
    case 5: return PSDGbk(t.fauxBold ? "是" : "否");
    case 6: return PSDGbk(t.fauxItalic ? "是" : "否");
    case 7: return PSDGbk(t.underline ? "是" : "否");
    case 8: return PSDGbk(t.strikethrough ? "是" : "否");
    case 9: return fixed(t.horizontalScale);
    case 10: return fixed(t.verticalScale);
    case 11: return FourCCToText(t.orientation);
    case 12: return FourCCToText(t.antiAliasing);
    case 13: {
        if (!t.warp)
            return std::string();
        const TypeToolWarp &w = *t.warp;
        return PSDGbk(("【样式:" + w.style + "】【方向:" + FourCCToText(w.rotation) + "】【弯曲:" + fixed(w.bend)
                       + "】【横向扭曲:" + fixed(w.horizontalDistortion) + "】【纵向扭曲:"
                       + fixed(w.verticalDistortion) + "】").c_str());
    }
    case 14: return PSDGbk(t.justification == '0' ? "左对齐" : t.justification == '1' ? "右对齐" : "居中");
    case 15: return fixed(t.baselineShift);
    case 16: return fixed(t.tracking);
    case 17: return fixed(t.tsume);
    case 18: return t.autoLeading ? PSDGbk("自动") : fixed(t.leading);
    case 19: return fixed(t.startIndent);
    case 20: return fixed(t.endIndent);
    case 21: return fixed(t.firstLineIndent);
    case 22: return fixed(t.spaceBefore);
    case 23: return fixed(t.spaceAfter);
    default: return std::string();
    }
}

std::string GradientFillAnswer(const GradientFillItem &g, int what)
{
    switch (what) {
    case 1: return FormatGradientStopsText(g.gradient);
    case 2: return pick(g.style, {"线性", "径向", "角度", "对称的", "菱形", "迸发状"});
    case 3: return roundedFixed(g.angle);
    case 4: return num(g.scale);
    case 5: return PSDGbk(g.reverse ? "是" : "否");
    case 6: return PSDGbk(g.dither ? "是" : "否");
    case 7: return PSDGbk(g.alignWithLayer ? "是" : "否");
    default: return std::string();
    }
}

std::string AdjustmentAnswer(const PSDItem *item, int type, int what)
{
    const int k = what - 1;
    switch (type) {
    case 17: {
        if (what < 1 || what > 145)
            return std::string();
        const LevelsRecord &r = static_cast<const LevelsItem *>(item)->records[k / 5];
        switch (k % 5) {
        case 0: return num(r.inputFloor);
        case 1: return num(r.inputCeiling);
        case 2: return fixed(r.gamma);
        case 3: return num(r.outputFloor);
        default: return num(r.outputCeiling);
        }
    }
    case 19: {
        if (what < 1 || what > 12)
            return std::string();
        const auto *c = static_cast<const ColorBalanceItem *>(item);
        const int16_t *arrays[3] = {c->cyanRed, c->magentaGreen, c->yellowBlue};
        if (k / 3 == 3)
            return PSDGbk(c->preserveLuminosity ? "保持" : "不保持");
        return num(arrays[k / 3][k % 3]);
    }
    case 20: {
        const auto *b = static_cast<const BrightnessContrastItem *>(item);
        if (what == 1)
            return num(b->brightness);
        return what == 2 ? num(b->contrast) : std::string();
    }
    default:
        // Curves are not reported: a curves layer answers "".
        return std::string();
    }
}

} // namespace

extern "C" {

int LoadPSDFile(const char *path)
{
    return guarded(int(PSD_ERR_MEMORY), [&] {
        PSDDocumentPtr doc;
        return load(&doc, OpenPSDFromFile(&doc, path, 0));
    });
}

int LoadPSDStream(const void *data, int length)
{
    return guarded(int(PSD_ERR_MEMORY), [&] {
        PSDDocumentPtr doc;
        return load(&doc, OpenPSDFromMemory(&doc, data, length, 0));
    });
}

const char *GetPSDImageInfo(int what)
{
    return guarded<const char *>(nullptr, [&]() -> const char * {
        const PSDDocument *doc = g_library.current.get();
        if (!doc)
            return nullptr;
        switch (what) {
        case 1:
            return answerNumber(doc->width);
        case 2:
            return answerNumber(doc->height);
        default:
            return answer(std::string());
        }
    });
}

const char *GetPSDLayerInfo(int layer, int what)
{
    return guarded<const char *>(nullptr, [&]() -> const char * {
        const PSDLayerRecord *record = selectLayer(layer);
        if (!record)
            return nullptr;
        switch (what) {
        case 1:
            return answerNumber(record->width);
        case 2:
            return answerNumber(record->height);
        case 3:
            return answer(std::string(record->name, strnlen(record->name, sizeof record->name)));
        case 4:
            // "pass" (index 23) has no text in the table.
            if (record->blendMode < 0 || record->blendMode >= kBlendModeNames)
                return answer(std::string());
            return answer(g_library.blendNames[size_t(record->blendMode)]);
        case 5:
            return answerPercent(record->opacity);
        case 6:
            return answerPercent(record->fillOpacity);
        case 7:
            return answerFlag(record->blendInterior);
        case 8:
            return answerFlag(record->blendClipped);
        case 9:
            return answerFlag(record->transparencyShapes);
        case 10:
            return answer(record->knockout == 0   ? g_library.knockoutNone
                              : record->knockout == 1 ? g_library.knockoutShallow
                                                      : g_library.knockoutDeep);
        default:
            return answer(std::string());
        }
    });
}

const char *GetPSDLayerEffect(int layer, int effect, int property)
{
    return guarded<const char *>(nullptr, [&]() -> const char * {
        const PSDLayerRecord *record = selectLayer(layer);
        if (!record)
            return nullptr;
        const auto *fx = static_cast<const PSDLayerEffects *>(record->item(PSD_ITEM_EFFECTS));
        if (!fx)
            return nullptr;
        return answer(EffectAnswer(*fx, effect, property));
    });
}

const char *GetPSDLayerTypeTool(int layer, int what)
{
    return guarded<const char *>(nullptr, [&]() -> const char * {
        const PSDLayerRecord *record = selectLayer(layer);
        if (!record)
            return nullptr;
        const auto *item = static_cast<const TypeToolItem *>(record->item(PSD_ITEM_TEXT));
        if (!item || item->missingKey != 0)
            return nullptr;
        return answer(TypeToolAnswer(*item, what));
    });
}

const char *GetPSDLayerFilling(int layer, int type, int what)
{
    return guarded<const char *>(nullptr, [&]() -> const char * {
        const PSDLayerRecord *record = selectLayer(layer);
        if (!record)
            return nullptr;
        switch (type) {
        case 14: {
            const auto *item = static_cast<const SolidColorFillItem *>(record->item(PSD_ITEM_SOLID_FILL));
            if (!item)
                return nullptr;
            return answer(what == 1 ? FormatRGBText(item->color) : std::string());
        }
        case 15: {
            const auto *item = static_cast<const GradientFillItem *>(record->item(PSD_ITEM_GRADIENT_FILL));
            if (!item)
                return nullptr;
            return answer(GradientFillAnswer(*item, what));
        }
        case 16: {
            const auto *item = static_cast<const PatternFillItem *>(record->item(PSD_ITEM_PATTERN_FILL));
            if (!item)
                return nullptr;
            if (what == 1)
                return answer(patternText(item->pattern));
            return answer(what == 2 ? num(item->scale) : std::string());
        }
        default:
            return answer(std::string());
        }
    });
}

const char *GetPSDLayerAdjustment(int layer, int type, int what)
{
    return guarded<const char *>(nullptr, [&]() -> const char * {
        const PSDLayerRecord *record = selectLayer(layer);
        if (!record)
            return nullptr;
        static const PSDItemKind kinds[] = {PSD_ITEM_LEVELS, PSD_ITEM_CURVES, PSD_ITEM_COLOR_BALANCE,
                                            PSD_ITEM_BRIGHTNESS};
        if (type < 17 || type > 20)
            return answer(std::string());
        const PSDItem *item = record->item(kinds[type - 17]);
        if (!item)
            return nullptr;
        return answer(AdjustmentAnswer(item, type, what));
    });
}

} // extern "C"
