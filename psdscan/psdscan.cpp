// The exports of libpsdscan.so and the library's state: the current
// document, the blend-mode name table and the text of the last answer.
// Nothing here is locked: callers serialise their calls, and a returned text
// lives until the next call. No exception leaves an export.
#include "psdscan.h"
#include "psddocument.h"

#include <array>
#include <charconv>
#include <cstring>
#include <iconv.h>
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

// The effect, text, fill and adjustment getters answer from a layer's items.
// The loader keeps none of these items yet, so every layer answers null, as a
// layer without the item does.

const char *GetPSDLayerEffect(int, int, int)
{
    return nullptr;
}

const char *GetPSDLayerTypeTool(int, int)
{
    return nullptr;
}

const char *GetPSDLayerFilling(int, int, int)
{
    return nullptr;
}

const char *GetPSDLayerAdjustment(int, int, int)
{
    return nullptr;
}

} // extern "C"
