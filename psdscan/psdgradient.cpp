// Gradient ramps and the five gradient styles of the effect renderers. A ramp
// turns every pixel's colour into one table read; distances go through
// FastSqrt and angles through a 45-times-ratio approximation.
//
// Stop locations are clamped to 0..4096, midpoints to 0..100 and opacities to
// 0..100, every ramp index to the ramp, and a segment whose range is empty
// writes nothing.
#include "psdcomposite.h"
#include "psdeffects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

int32_t clampLocation(int32_t l)
{
    return std::max(0, std::min(l, 4096));
}

int32_t clampPercent(int32_t p)
{
    return std::max(0, std::min(p, 100));
}

int64_t stopPos(int32_t location, int64_t n)
{
    return (n * clampLocation(location) + 2048) / 4096;
}

void fillRange(uint32_t *ramp, int64_t n, int64_t from, int64_t to, uint32_t value)
{
    from = std::max<int64_t>(from, 0);
    to = std::min(to, n);
    if (from < to)
        FillPSDWords(ramp + from, value, to - from);
}

// Channels of `from` run to `to` over [j, last), one step short of `to`.
void colourRun(uint32_t *ramp, int64_t n, int64_t j, int64_t last, uint32_t from, uint32_t to)
{
    if (last <= j)
        return;
    int64_t acc[3], step[3];
    for (int c = 0; c < 3; ++c) {
        const int64_t a = (from >> (16 - 8 * c)) & 0xFF, b = (to >> (16 - 8 * c)) & 0xFF;
        acc[c] = a * 65536;
        step[c] = ((b - a) * 65536) / (last - j);
    }
    for (int64_t i = j; i < last; ++i) {
        if (i >= 0 && i < n) {
            uint32_t v = 0xFF000000u;
            for (int c = 0; c < 3; ++c)
                v |= uint32_t(std::max<int64_t>(0, std::min<int64_t>(255, (acc[c] + 0x7FFF) >> 16))) << (16 - 8 * c);
            ramp[i] = v;
        }
        for (int c = 0; c < 3; ++c)
            acc[c] += step[c];
    }
}

void alphaRun(uint32_t *ramp, int64_t n, int64_t j, int64_t last, int a, int b)
{
    if (last <= j)
        return;
    int64_t acc = int64_t(a) * 65536;
    const int64_t step = (int64_t(b - a) * 65536) / (last - j);
    for (int64_t i = j; i < last; ++i, acc += step) {
        if (i >= 0 && i < n)
            ramp[i] = (ramp[i] & 0xFFFFFF)
                | uint32_t(std::max<int64_t>(0, std::min<int64_t>(255, (acc + 0x7FFF) >> 16))) << 24;
    }
}

void setAlpha(uint32_t *ramp, int64_t n, int64_t from, int64_t to, int a)
{
    from = std::max<int64_t>(from, 0);
    to = std::min(to, n);
    for (int64_t i = from; i < to; ++i)
        ramp[i] = (ramp[i] & 0xFFFFFF) | uint32_t(a) << 24;
}

uint32_t mean(uint32_t a, uint32_t b)
{
    uint32_t v = 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8)
        v |= ((((a >> sh) & 0xFF) + ((b >> sh) & 0xFF)) / 2) << sh;
    return v;
}

// A ramp block of n entries; false for a length no ramp takes. Throws
// std::bad_alloc when memory runs out.
bool makeRamp(std::vector<uint32_t> *ramp, int64_t n)
{
    if (n < 1 || n > (int64_t(1) << 26))
        return false;
    ramp->assign(size_t(n), 0xFF000000u);
    return true;
}

inline uint32_t rampAt(const std::vector<uint32_t> &ramp, int64_t k)
{
    if (ramp.empty())
        return kClearPixel;
    return ramp[size_t(std::max<int64_t>(0, std::min<int64_t>(k, int64_t(ramp.size()) - 1)))];
}

bool usable(const ARGBRaster *r, const PSDGradient *g)
{
    return r && r->pixels && r->width > 0 && r->height > 0 && g && !g->colorStops.empty();
}

inline void put(ARGBRaster *r, int64_t x, int64_t y, uint32_t v)
{
    if (x >= 0 && y >= 0 && x < r->width && y < r->height)
        r->pixels[y * r->width + x] = v;
}

}  // namespace

void BuildGradientRamp(const PSDGradient *g, uint32_t *ramp, int32_t n, uint8_t reverse)
{
    if (!g || !ramp || n < 1)
        return;
    const auto &cs = g->colorStops;
    const auto &os = g->opacityStops;
    if (!cs.empty()) {
        const int64_t first = stopPos(cs.front().location, n);
        if (cs.front().location > 0)
            fillRange(ramp, n, 0, first, cs.front().color | 0xFF000000u);
        for (size_t i = 0; i + 1 < cs.size(); ++i) {
            const PSDColorStop &A = cs[i], &B = cs[i + 1];
            const int64_t j = stopPos(A.location, n), last = stopPos(B.location, n);
            if (last <= j)
                continue;
            const uint32_t a = A.color | 0xFF000000u, b = B.color | 0xFF000000u;
            const int mid = clampPercent(B.midpoint);
            if (a == b) {
                fillRange(ramp, n, j, last, a);
            } else if (mid == 50) {
                colourRun(ramp, n, j, last, a, b);
            } else {
                const uint32_t m = mean(a, b);
                const int64_t c = j + (mid * (last - j) + 50) / 100;
                colourRun(ramp, n, j, c, a, m);
                colourRun(ramp, n, c, last, m, b);
            }
        }
        if (cs.back().location < 4096)
            fillRange(ramp, n, stopPos(cs.back().location, n), n, cs.back().color | 0xFF000000u);
        if (cs.size() == 1 && cs.front().location >= 4096)
            fillRange(ramp, n, 0, n, cs.front().color | 0xFF000000u);
    }
    if (!os.empty()) {
        auto alphaOf = [](const PSDOpacityStop &s) { return (clampPercent(s.opacity) * 255 + 50) / 100; };
        if (os.front().location > 0 && clampPercent(os.front().opacity) != 100)
            setAlpha(ramp, n, 0, stopPos(os.front().location, n), alphaOf(os.front()));
        for (size_t i = 0; i + 1 < os.size(); ++i) {
            const PSDOpacityStop &A = os[i], &B = os[i + 1];
            if (clampPercent(A.opacity) == 100 && clampPercent(B.opacity) == 100)
                continue;
            const int64_t j = stopPos(A.location, n), last = stopPos(B.location, n);
            if (last <= j)
                continue;
            const int a = alphaOf(A), b = alphaOf(B);
            const int mid = clampPercent(B.midpoint);
            if (a == b) {
                setAlpha(ramp, n, j, last, a);
            } else if (mid == 50) {
                alphaRun(ramp, n, j, last, a, b);
            } else {
                const int m = (a + b) / 2;
                const int64_t u = j + (mid * (last - j) + 50) / 100;
                alphaRun(ramp, n, j, u, a, m);
                alphaRun(ramp, n, u, last, m, b);
            }
        }
        const PSDOpacityStop &z = os.back();
        if (z.location < 4096 && clampPercent(z.opacity) != 100)
            setAlpha(ramp, n, stopPos(z.location, n), n, alphaOf(z));
        if (os.size() == 1 && z.location >= 4096 && clampPercent(z.opacity) != 100)
            setAlpha(ramp, n, 0, n, alphaOf(z));
    }
    if (reverse == 1)
        std::reverse(ramp, ramp + n);
}

namespace {

// Linear and reflected gradients share everything but the ramp.
int renderAlongLine(ARGBRaster *r, const PSDGradient *g, uint8_t reverse, int32_t x0, int32_t y0, int32_t x1,
                    int32_t y1, bool reflected)
{
    if (!usable(r, g))
        return 0;
    std::vector<uint32_t> ramp;
    auto build = [&](int64_t n, bool rev) -> bool {
        if (!makeRamp(&ramp, n))
            return false;
        if (!reflected) {
            BuildGradientRamp(g, ramp.data(), int32_t(n), rev ? 1 : 0);
        } else {
            const int64_t half = n / 2;
            if (half > 0)
                BuildGradientRamp(g, ramp.data(), int32_t(half), rev ? 0 : 1);
            BuildGradientRamp(g, ramp.data() + half, int32_t(n - half), rev ? 1 : 0);
        }
        return true;
    };
    const bool rev = reverse == 1;
    if (x0 == x1 && y0 == y1) {
        // No direction: the gradient's start colour everywhere.
        if (!build(1, rev))
            return -4;
        FillRaster(r, ramp[0]);
        return 0;
    }
    if (x0 == x1 || y0 == y1) {
        const bool vertical = x0 == x1;
        int64_t a = vertical ? y0 : x0, b = vertical ? y1 : x1;
        bool flip = rev;
        if (a > b) {
            std::swap(a, b);
            if (!reflected)
                flip = !flip;
        }
        const int64_t n = b - a;
        if (!build(n, flip))
            return -4;
        const int64_t len = vertical ? r->height : r->width;
        for (int64_t i = 0; i < len; ++i) {
            const uint32_t v = i < a ? ramp[0] : (i < b ? ramp[size_t(i - a)] : ramp[size_t(n - 1)]);
            if (vertical)
                FillPSDWords(r->pixels + i * r->width, v, r->width);
            else
                r->pixels[i] = v;
        }
        if (!vertical) {
            for (int64_t y = 1; y < r->height; ++y)
                std::copy(r->pixels, r->pixels + r->width, r->pixels + y * r->width);
        }
        return 0;
    }
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    const int64_t L = std::max<int64_t>(1, int64_t(FastSqrt(float(dx * dx + dy * dy) + 0.5f)));
    const int64_t N = 4 * L;
    if (!build(N, rev))
        return -4;
    const int64_t ux = (dx * 65536) / L, uy = (dy * 65536) / L;
    for (int64_t y = 0; y < r->height; ++y) {
        int64_t t = 4 * (ux * (0 - x0) + uy * (y - y0));
        uint32_t *row = r->pixels + y * r->width;
        for (int64_t x = 0; x < r->width; ++x, t += 4 * ux) {
            const int64_t k = (t + 0x7FFF) >> 16;
            row[x] = k <= 0 ? ramp[0] : (k >= N - 1 ? ramp[size_t(N - 1)] : ramp[size_t(k)]);
        }
    }
    return 0;
}

}  // namespace

int RenderLinearGradient(ARGBRaster *r, const PSDGradient *g, uint8_t reverse, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1)
{
    return renderAlongLine(r, g, reverse, x0, y0, x1, y1, false);
}

int RenderReflectedGradient(ARGBRaster *r, const PSDGradient *g, uint8_t reverse, int32_t x0, int32_t y0, int32_t x1,
                            int32_t y1)
{
    return renderAlongLine(r, g, reverse, x0, y0, x1, y1, true);
}

int RenderRadialGradient(ARGBRaster *r, const PSDGradient *g, uint8_t reverse, int32_t cx, int32_t cy, int32_t radius)
{
    if (!usable(r, g))
        return 0;
    const int64_t R = std::max<int32_t>(radius, 1);
    std::vector<uint32_t> ramp;
    if (!makeRamp(&ramp, 4 * R))
        return -4;
    BuildGradientRamp(g, ramp.data(), int32_t(4 * R), reverse);
    const uint32_t E = ramp.back();
    // Every pixel by its distance; the quadrant mirroring of the box gives the
    // same values, and pixels beyond the radius get the outer colour.
    for (int64_t y = 0; y < r->height; ++y) {
        uint32_t *row = r->pixels + y * r->width;
        const int64_t ddy = cy - y;
        for (int64_t x = 0; x < r->width; ++x) {
            const int64_t ddx = cx - x;
            int64_t k;
            if (ddx == 0)
                k = 4 * std::abs(ddy);
            else if (ddy == 0)
                k = 4 * std::abs(ddx);
            else
                k = int64_t(FastSqrt(float(ddy * ddy + ddx * ddx)) * 4 + 0.5f);
            row[x] = k < 4 * R ? ramp[size_t(k)] : E;
        }
    }
    return 0;
}

int RenderAngleGradient(ARGBRaster *r, const PSDGradient *g, uint8_t reverse, int32_t cx, int32_t cy, int32_t angle)
{
    if (!usable(r, g))
        return 0;
    std::vector<uint32_t> ramp;
    if (!makeRamp(&ramp, 360))
        return -4;
    BuildGradientRamp(g, ramp.data(), 360, reverse == 1 ? 0 : 1);
    auto at = [&ramp](int64_t i) { return ramp[size_t(((i % 360) + 360) % 360)]; };
    const int64_t a = angle;
    for (int64_t y = 0; y < r->height; ++y) {
        for (int64_t x = 0; x < r->width; ++x) {
            const int64_t dx = int64_t(cx) - x, dy = int64_t(cy) - y;
            uint32_t v;
            if (dx == 0 && dy == 0)
                v = at(0);
            else if (dx == 0)
                v = dy > 0 ? at(90 - a) : at(270 - a);
            else if (dy == 0)
                v = dx > 0 ? at(180 - a) : at(0 - a);
            else {
                const int64_t ax = std::abs(dx), ay = std::abs(dy);
                int64_t e = ax >= ay ? (ay * 45 + ax / 2) / ax : 90 - (ax * 45 + ay / 2) / ay;
                e = std::max<int64_t>(1, std::min<int64_t>(89, e));
                const int64_t f = 180 - e - a;
                if (dx > 0 && dy > 0)
                    v = at(f);
                else if (dx > 0)
                    v = at(f + 2 * e);
                else if (dy < 0)
                    v = at(f + 180);
                else
                    v = at(f + 180 + 2 * e);
            }
            r->pixels[y * r->width + x] = v;
        }
    }
    return 0;
}

int RenderDiamondGradient(ARGBRaster *r, const PSDGradient *g, uint8_t reverse, int32_t cx, int32_t cy, int32_t size,
                          int32_t angle)
{
    if (!usable(r, g))
        return 0;
    const int64_t S = std::max<int32_t>(size, 1);
    const int q = ((angle % 360) + 360) % 90;
    std::vector<uint32_t> ramp;
    if (q == 0) {
        if (!makeRamp(&ramp, S))
            return -4;
        BuildGradientRamp(g, ramp.data(), int32_t(S), reverse);
        for (int64_t y = 0; y < r->height; ++y) {
            for (int64_t x = 0; x < r->width; ++x)
                r->pixels[y * r->width + x] = rampAt(ramp, std::abs(x - cx) + std::abs(y - cy));
        }
        return 0;
    }
    if (!makeRamp(&ramp, 4 * S))
        return -4;
    BuildGradientRamp(g, ramp.data(), int32_t(4 * S), reverse);
    const float c = q <= 45 ? 1.0f : (90 - q) / 45.0f;
    const float s = q <= 45 ? q / 45.0f : 1.0f;
    const float l = FastSqrt(c * c + s * s);
    const int64_t m = int64_t(c / l * 65536 + 0.5f), o = int64_t(s / l * 65536 + 0.5f);
    for (int64_t y = 0; y < r->height; ++y) {
        for (int64_t x = 0; x < r->width; ++x) {
            const int64_t u = (x - cx) * o + (y - cy) * m;
            const int64_t v = -(x - cx) * m + (y - cy) * o;
            const int64_t k = ((std::abs(u) + std::abs(v)) * 4 + 0x7FFF) >> 16;
            r->pixels[y * r->width + x] = rampAt(ramp, k);
        }
    }
    return 0;
}

void MapAlphaThroughRamp(ARGBRaster *r, const uint32_t *ramp, uint8_t soft, int32_t jitter, int32_t ox, int32_t oy,
                         PSDDocument *doc)
{
    if (!r || !r->pixels || !ramp)
        return;
    const uint8_t *noise = jitter >= 1 && doc ? DissolveNoise(doc) : nullptr;
    const int64_t j = (int64_t(std::min(jitter, 100)) * 256) / 100;
    for (int64_t y = 0; y < r->height; ++y) {
        for (int64_t x = 0; x < r->width; ++x) {
            uint32_t &p = r->pixels[y * r->width + x];
            const int a = int(p >> 24);
            uint32_t e;
            if (jitter < 1) {
                e = ramp[255 - a];
            } else {
                const int64_t dx = x + ox, dy = y + oy;
                if (!noise || dx < 0 || dy < 0 || dx >= doc->width || dy >= doc->height)
                    continue;
                const int n = noise[size_t(dy * doc->width + dx)];
                e = ramp[((255 - a) + ((j * n) >> 8)) & 255];
            }
            if (soft == 1 && a < 24 && (e >> 24) == 255)
                p = (e & 0xFFFFFF) | uint32_t((a * 10 * 255) >> 8) << 24;
            else
                p = e;
        }
    }
}

void TilePattern(ARGBRaster *r, const PSDPattern *pattern, int32_t scale, int32_t px, int32_t py, PSDDocument *doc)
{
    if (!r || !r->pixels || !pattern || pattern->patternWidth < 1 || pattern->patternHeight < 1
        || int64_t(pattern->pixels.size()) < int64_t(pattern->patternWidth) * pattern->patternHeight)
        return;
    ARGBRaster tile{const_cast<uint32_t *>(pattern->pixels.data()), pattern->patternWidth, pattern->patternHeight};
    PassRaster scaled(doc);
    if (scale != 100) {
        const int64_t w = (int64_t(pattern->patternWidth) * scale + 50) / 100, h = (int64_t(pattern->patternHeight) * scale + 50) / 100;
        if (w < 1 || h < 1 || w > 30000 || h > 30000)
            return;
        ScaleRaster(scaled.allocate(int32_t(w), int32_t(h)), &tile);
        tile = *scaled.get();
    }
    const int32_t w = tile.width, h = tile.height;
    int32_t x0 = px % w, y0 = py % h;
    if (x0 > 0)
        x0 -= w;
    if (y0 > 0)
        y0 -= h;
    for (int64_t y = y0; y < r->height; y += h) {
        for (int64_t x = x0; x < r->width; x += w) {
            const PixelRect d{int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)};
            BlitRasterRect(r, &tile, &d, nullptr);
        }
    }
}
