// Texts of the effect, fill and text getters: colours, gradient stops, names
// stored as UTF-16 and contour preset names. Every text is GBK.
#include "psdeffects.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>

namespace {

std::string convert(const char *from, const char *in, size_t inSize)
{
    iconv_t cd = iconv_open("GBK", from);
    if (cd == iconv_t(-1))
        return std::string();
    std::string out;
    char buffer[256];
    char *src = const_cast<char *>(in);
    size_t srcLeft = inSize;
    while (srcLeft > 0) {
        char *dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, sizeof buffer - dstLeft);
        if (r != size_t(-1))
            break;
        if (errno == E2BIG)
            continue;
        // A character GBK lacks, or a broken sequence: '?' for its unit.
        out += '?';
        const size_t skip = std::min<size_t>(srcLeft, 2);
        src += skip;
        srcLeft -= skip;
    }
    iconv_close(cd);
    return out;
}

int percentOf4096(int32_t v)
{
    return int(v * 100.0 / 4096.0 + 0.5);
}

} // namespace

std::string PSDGbk(const char *utf8)
{
    return convert("UTF-8", utf8, std::strlen(utf8));
}

std::string FormatRGBText(uint32_t color)
{
    char text[48];
    std::snprintf(text, sizeof text, "R:%d,G:%d,B:%d", int((color >> 16) & 0xFF), int((color >> 8) & 0xFF),
                  int(color & 0xFF));
    return text;
}

std::string FormatGradientStopsText(const PSDGradient &gradient)
{
    char text[256];
    std::snprintf(text, sizeof text, "【平滑度：%d】", percentOf4096(gradient.smoothness));
    std::string out = text;
    const int colorStops = std::min<int>(gradient.colorStopCount, int(gradient.colorStops.size()));
    for (int i = 0; i < colorStops; ++i) {
        const PSDColorStop &s = gradient.colorStops[size_t(i)];
        std::snprintf(text, sizeof text, "【颜色信息%d：位置:%d 中点:%d 颜色:%s 颜色类型:%d】", i + 1,
                      percentOf4096(s.location), int(s.midpoint), FormatRGBText(s.color).c_str(), int(s.colorType));
        out += text;
    }
    const int opacityStops = std::min<int>(gradient.opacityStopCount, int(gradient.opacityStops.size()));
    for (int i = 0; i < opacityStops; ++i) {
        const PSDOpacityStop &s = gradient.opacityStops[size_t(i)];
        std::snprintf(text, sizeof text, "【透明度信息%d：位置:%d 中点:%d 不透明度:%d】", i + 1,
                      percentOf4096(s.location), int(s.midpoint), int(s.opacity));
        out += text;
    }
    return PSDGbk(out.c_str());
}

std::string UnicodeToOEMText(int32_t count, const uint16_t *units)
{
    if (count <= 0 || !units)
        return std::string();
    // The units are stored big-endian; the text ends at its zero unit or at
    // the count, whichever comes first.
    const auto *bytes = reinterpret_cast<const unsigned char *>(units);
    size_t n = 0;
    while (n < size_t(count) && (bytes[2 * n] != 0 || bytes[2 * n + 1] != 0))
        ++n;
    return convert("UTF-16BE", reinterpret_cast<const char *>(units), n * 2);
}

std::string ContourPresetName(int sum)
{
    static const struct {
        int sum;
        const char *name;
    } presets[] = {
        {16188, "锯齿1"},
        {26808, "锥形－反转"},
        {31079, "起伏斜面－下降"},
        {31199, "环形－双环"},
        {31653, "环形"},
        {32640, "线性"},
        {34360, "圆形台阶"},
        {34879, "内凹－深"},
        {36259, "高斯分布"},
        {38479, "锥形"},
        {45885, "半圆"},
        {54544, "内凹－浅"},
    };
    for (const auto &p : presets) {
        if (p.sum == sum)
            return PSDGbk(p.name);
    }
    return PSDGbk("非默认名称");
}
