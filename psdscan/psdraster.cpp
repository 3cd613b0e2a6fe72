// Raster primitives of the effect renderers. Every operation checks its
// rasters and sizes before it touches a pixel, and writes only inside them.
#include "psdcomposite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

inline bool valid(const ARGBRaster *r)
{
    return r && r->pixels && r->width > 0 && r->height > 0;
}

inline int64_t count(const ARGBRaster *r)
{
    return int64_t(r->width) * r->height;
}

inline bool sameSize(const ARGBRaster *a, const ARGBRaster *b)
{
    return a->width == b->width && a->height == b->height;
}

inline uint32_t withAlpha(uint32_t p, uint32_t a)
{
    return (p & 0xFFFFFF) | (a << 24);
}

}  // namespace

int CreateRaster(ARGBRaster *r, int32_t width, int32_t height)
{
    if (!r || width < 1 || height < 1)
        return PSD_RASTER_MISSING;
    const uint64_t n = uint64_t(width) * uint64_t(height);
    void *block = n <= (SIZE_MAX / 4) ? std::malloc(size_t(n) * 4) : nullptr;
    if (!block) {
        r->pixels = nullptr;
        r->width = r->height = 0;
        return PSD_RASTER_NO_MEMORY;
    }
    r->pixels = static_cast<uint32_t *>(block);
    r->width = width;
    r->height = height;
    return PSD_RASTER_OK;
}

int FreeRaster(ARGBRaster *r)
{
    if (!r)
        return PSD_RASTER_MISSING;
    std::free(r->pixels);
    r->pixels = nullptr;
    r->width = r->height = 0;
    return PSD_RASTER_OK;
}

int BindScratchRaster(ARGBRaster *r, int32_t width, int32_t height, PSDDocument *doc)
{
    if (!r || !doc || width < 1 || height < 1)
        return PSD_RASTER_MISSING;
    const uint64_t need = uint64_t(width) * uint64_t(height) * 4;
    if (need > doc->planeBuffer.size()
        && !GrowPlaneBuffer(doc, std::max<uint64_t>(std::max<uint64_t>(doc->planeBuffer.size() * 2, need), 12288))) {
        r->pixels = nullptr;
        r->width = r->height = 0;
        return PSD_RASTER_NO_MEMORY;
    }
    r->pixels = reinterpret_cast<uint32_t *>(doc->planeBuffer.data());
    r->width = width;
    r->height = height;
    return PSD_RASTER_OK;
}

PassRaster::PassRaster(PSDDocument *doc, const ARGBRaster &source) : m_doc(doc)
{
    if (!valid(&source))
        return;
    allocate(source.width, source.height);
    CopyRaster(&m_raster, &source);
}

ARGBRaster *PassRaster::allocate(int32_t width, int32_t height)
{
    release();
    if (width < 1 || height < 1)
        return &m_raster;
    if (!ResizeCharged(m_doc, &m_pixels, size_t(int64_t(width) * height)))
        throw std::bad_alloc();
    m_raster = ARGBRaster{m_pixels.data(), width, height};
    return &m_raster;
}

void PassRaster::release()
{
    ReleasePSDMemory(m_doc, int64_t(m_pixels.size()) * 4);
    PSDVector<uint32_t>().swap(m_pixels);
    m_raster = ARGBRaster{};
}

int CopyRaster(ARGBRaster *dst, const ARGBRaster *src)
{
    if (!valid(dst) || !valid(src))
        return PSD_RASTER_MISSING;
    if (!sameSize(dst, src))
        return PSD_RASTER_SIZE;
    std::memmove(dst->pixels, src->pixels, size_t(count(src)) * 4);
    return PSD_RASTER_OK;
}

int PadRasterCopy(ARGBRaster *dst, const ARGBRaster *src, int32_t dx, int32_t dy)
{
    if (!valid(dst) || !valid(src))
        return PSD_RASTER_MISSING;
    if (dx < 0 || dy < 0 || int64_t(dst->width) != int64_t(src->width) + 2 * int64_t(dx)
        || int64_t(dst->height) != int64_t(src->height) + 2 * int64_t(dy))
        return PSD_RASTER_SIZE;
    FillPSDWords(dst->pixels, kClearPixel, count(dst));
    for (int32_t y = 0; y < src->height; ++y)
        std::memcpy(dst->pixels + int64_t(y + dy) * dst->width + dx, src->pixels + int64_t(y) * src->width,
                    size_t(src->width) * 4);
    return PSD_RASTER_OK;
}

int ShiftRaster(ARGBRaster *r, int32_t dx, int32_t dy, uint32_t fill)
{
    if (!valid(r))
        return PSD_RASTER_MISSING;
    const int32_t w = r->width, h = r->height;
    if (dx != 0) {
        if (std::abs(int64_t(dx)) >= w) {
            FillPSDWords(r->pixels, fill, count(r));
            return PSD_RASTER_OK;
        }
        const int32_t n = std::abs(dx);
        for (int32_t y = 0; y < h; ++y) {
            uint32_t *row = r->pixels + int64_t(y) * w;
            if (dx > 0) {
                std::memmove(row + n, row, size_t(w - n) * 4);
                FillPSDWords(row, fill, n);
            } else {
                std::memmove(row, row + n, size_t(w - n) * 4);
                FillPSDWords(row + (w - n), fill, n);
            }
        }
    }
    if (dy != 0) {
        if (std::abs(int64_t(dy)) >= h) {
            FillPSDWords(r->pixels, fill, count(r));
            return PSD_RASTER_OK;
        }
        const int32_t n = std::abs(dy);
        if (dy > 0) {
            std::memmove(r->pixels + int64_t(n) * w, r->pixels, size_t(int64_t(h - n) * w) * 4);
            FillPSDWords(r->pixels, fill, int64_t(n) * w);
        } else {
            std::memmove(r->pixels, r->pixels + int64_t(n) * w, size_t(int64_t(h - n) * w) * 4);
            FillPSDWords(r->pixels + int64_t(h - n) * w, fill, int64_t(n) * w);
        }
    }
    return PSD_RASTER_OK;
}

namespace {

bool clipBlitRects(const ARGBRaster *dst, const ARGBRaster *src, const PixelRect *dstRect, const PixelRect *srcRect,
                   PixelRect *d, PixelRect *s)
{
    const PixelRect db{0, 0, dst->width, dst->height}, sb{0, 0, src->width, src->height};
    PixelRect tmp;
    if (dstRect) {
        if (!IntersectPixelRect(*dstRect, db, &tmp))
            return false;
        *d = *dstRect;
    } else {
        *d = db;
    }
    if (srcRect) {
        if (!IntersectPixelRect(*srcRect, sb, &tmp))
            return false;
        *s = *srcRect;
    } else {
        *s = sb;
    }
    auto clip = [](PixelRect *a, PixelRect *b, const PixelRect &bounds) {
        if (a->left < bounds.left) {
            b->left += bounds.left - a->left;
            a->left = bounds.left;
        }
        if (a->top < bounds.top) {
            b->top += bounds.top - a->top;
            a->top = bounds.top;
        }
        if (a->right > bounds.right) {
            b->right -= a->right - bounds.right;
            a->right = bounds.right;
        }
        if (a->bottom > bounds.bottom) {
            b->bottom -= a->bottom - bounds.bottom;
            a->bottom = bounds.bottom;
        }
    };
    clip(d, s, db);
    clip(s, d, sb);
    return !IsPixelRectEmpty(*d) && !IsPixelRectEmpty(*s);
}

}  // namespace

int BlitRasterRect(ARGBRaster *dst, const ARGBRaster *src, const PixelRect *dstRect, const PixelRect *srcRect)
{
    if (!valid(dst) || !valid(src))
        return PSD_RASTER_MISSING;
    PixelRect d, s;
    if (!clipBlitRects(dst, src, dstRect, srcRect, &d, &s))
        return PSD_RASTER_OK;
    // The copy takes the smaller of both sizes so that it stays inside both.
    const int32_t w = std::min(PixelRectWidth(d), PixelRectWidth(s));
    const int32_t h = std::min(PixelRectHeight(d), PixelRectHeight(s));
    for (int32_t y = 0; y < h; ++y)
        std::memmove(dst->pixels + int64_t(d.top + y) * dst->width + d.left,
                     src->pixels + int64_t(s.top + y) * src->width + s.left, size_t(w) * 4);
    return PSD_RASTER_OK;
}

uint32_t GetRasterPixel(const ARGBRaster *r, int32_t x, int32_t y)
{
    if (!valid(r) || x < 0 || y < 0 || x >= r->width || y >= r->height)
        return kClearPixel;
    return r->pixels[int64_t(y) * r->width + x];
}

uint32_t SampleRasterBilinear(const ARGBRaster *r, int32_t x, int32_t y)
{
    if (!valid(r))
        return kClearPixel;
    const int64_t maxX = int64_t(r->width - 1) * 65536, maxY = int64_t(r->height - 1) * 65536;
    int64_t px = std::min<int64_t>(std::max(x, 0), maxX);
    int64_t py = std::min<int64_t>(std::max(y, 0), maxY);
    const int32_t ix = int32_t(px >> 16), iy = int32_t(py >> 16);
    const uint32_t fx = uint32_t(px >> 10) & 63, fy = uint32_t(py >> 10) & 63;
    const uint32_t P = GetRasterPixel(r, ix, iy);
    // Neighbours beyond the last column or row read as the pixel itself.
    const int32_t nx = std::min(ix + 1, r->width - 1), ny = std::min(iy + 1, r->height - 1);
    if (fx == 0 && fy == 0)
        return P;
    if (fx == 0 || fy == 0) {
        const uint32_t f = fx ? fx : fy;
        const uint32_t Q = fx ? GetRasterPixel(r, nx, iy) : GetRasterPixel(r, ix, ny);
        return (((((P & 0xFF00FF00u) >> 8) * (64 - f) + ((Q & 0xFF00FF00u) >> 8) * f) << 2) & 0xFF00FF00u)
            | ((((P & 0x00FF00FFu) * (64 - f) + (Q & 0x00FF00FFu) * f) >> 6) & 0x00FF00FFu);
    }
    const uint32_t c[4] = {P, GetRasterPixel(r, nx, iy), GetRasterPixel(r, nx, ny), GetRasterPixel(r, ix, ny)};
    const uint32_t w[4] = {(64 - fx) + (64 - fy), fx + (64 - fy), fx + fy, (64 - fx) + fy};
    uint32_t hi = 0, lo = 0;
    for (int i = 0; i < 4; ++i) {
        hi += ((c[i] & 0xFF00FF00u) >> 8) * w[i];
        lo += (c[i] & 0x00FF00FFu) * w[i];
    }
    return (hi & 0xFF00FF00u) | ((lo >> 8) & 0x00FF00FFu);
}

int ScaleRaster(ARGBRaster *dst, const ARGBRaster *src)
{
    if (!valid(dst) || !valid(src))
        return PSD_RASTER_MISSING;
    if (sameSize(dst, src))
        return CopyRaster(dst, src);
    const int64_t stepX = (int64_t(src->width) * 65536) / dst->width;
    const int64_t stepY = (int64_t(src->height) * 65536) / dst->height;
    for (int32_t i = 0; i < dst->height; ++i) {
        for (int32_t j = 0; j < dst->width; ++j)
            dst->pixels[int64_t(i) * dst->width + j] = SampleRasterBilinear(
                src, int32_t(std::min<int64_t>(j * stepX, INT32_MAX)), int32_t(std::min<int64_t>(i * stepY, INT32_MAX)));
    }
    return PSD_RASTER_OK;
}

int FillRaster(ARGBRaster *r, uint32_t value)
{
    if (!valid(r))
        return PSD_RASTER_MISSING;
    FillPSDWords(r->pixels, value, count(r));
    return PSD_RASTER_OK;
}

int SetRasterColor(ARGBRaster *r, uint32_t rgb)
{
    if (!valid(r))
        return PSD_RASTER_MISSING;
    for (int64_t i = 0, n = count(r); i < n; ++i)
        r->pixels[i] = (r->pixels[i] & 0xFF000000u) | (rgb & 0xFFFFFF);
    return PSD_RASTER_OK;
}

int SetRasterAlpha(ARGBRaster *r, uint8_t alpha)
{
    if (!valid(r))
        return PSD_RASTER_MISSING;
    for (int64_t i = 0, n = count(r); i < n; ++i)
        r->pixels[i] = withAlpha(r->pixels[i], alpha);
    return PSD_RASTER_OK;
}

namespace {

template <typename Op>
int perPixelPair(ARGBRaster *dst, const ARGBRaster *src, Op op)
{
    if (!valid(dst) || !valid(src))
        return PSD_RASTER_MISSING;
    if (!sameSize(dst, src))
        return PSD_RASTER_SIZE;
    for (int64_t i = 0, n = count(dst); i < n; ++i)
        dst->pixels[i] = op(dst->pixels[i], src->pixels[i]);
    return PSD_RASTER_OK;
}

template <typename Op>
int perPixel(ARGBRaster *r, Op op)
{
    if (!valid(r))
        return PSD_RASTER_MISSING;
    for (int64_t i = 0, n = count(r); i < n; ++i)
        r->pixels[i] = op(r->pixels[i]);
    return PSD_RASTER_OK;
}

}  // namespace

int CopyRasterAlpha(ARGBRaster *dst, const ARGBRaster *src)
{
    return perPixelPair(dst, src, [](uint32_t d, uint32_t s) { return (d & 0xFFFFFF) | (s & 0xFF000000u); });
}

int CopyRasterColor(ARGBRaster *dst, const ARGBRaster *src)
{
    return perPixelPair(dst, src, [](uint32_t d, uint32_t s) { return (d & 0xFF000000u) | (s & 0xFFFFFF); });
}

int MultiplyRasterAlpha(ARGBRaster *dst, const ARGBRaster *src)
{
    return perPixelPair(dst, src, [](uint32_t d, uint32_t s) { return withAlpha(d, ((d >> 24) * (s >> 24)) >> 8); });
}

int KnockOutRasterAlpha(ARGBRaster *dst, const ARGBRaster *src)
{
    return perPixelPair(dst, src,
                        [](uint32_t d, uint32_t s) { return withAlpha(d, ((d >> 24) * (255 - (s >> 24))) >> 8); });
}

int InvertRasterAlpha(ARGBRaster *r)
{
    return perPixel(r, [](uint32_t p) { return withAlpha(p, 255 - (p >> 24)); });
}

int InvertCoveredAlpha(ARGBRaster *r)
{
    return perPixel(r, [](uint32_t p) { return (p >> 24) ? withAlpha(p, 255 - (p >> 24)) : p; });
}

int CompositeRasterOver(ARGBRaster *dst, const ARGBRaster *src)
{
    return perPixelPair(dst, src, [](uint32_t d, uint32_t s) -> uint32_t {
        const int sa = int(s >> 24), da = int(d >> 24);
        if (sa == 0)
            return d;
        if (sa == 255 || da == 0)
            return s;
        uint32_t out = 0;
        if (da == 255) {
            for (int sh = 0; sh < 24; sh += 8) {
                const int dc = int((d >> sh) & 0xFF), sc = int((s >> sh) & 0xFF);
                out |= uint32_t(((dc * 256 + (sc - dc) * sa) >> 8) & 0xFF) << sh;
            }
            return out | 0xFF000000u;
        }
        const int o = (sa * 256) / (sa + (((256 - sa) * da) >> 8));
        for (int sh = 0; sh < 24; sh += 8) {
            const int dc = int((d >> sh) & 0xFF), sc = int((s >> sh) & 0xFF);
            out |= uint32_t(std::min(255, (dc * (256 - o) + sc * o) >> 8)) << sh;
        }
        return out | uint32_t(std::min(255, da + (((255 - da) * sa) >> 8))) << 24;
    });
}

int ApplyAlphaContour(ARGBRaster *r, const uint8_t *table, uint8_t direct, uint8_t modulate)
{
    if (!valid(r))
        return PSD_RASTER_MISSING;
    if (!table)
        return PSD_RASTER_OK;
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) {
        int s;
        if (direct) {
            s = table[i];
        } else {
            const int k = int(i / 2.55);
            s = table[std::min(255, int(k * 2.55 + 0.5))];
        }
        if (modulate == 1) {
            const int base = i <= 20 ? 11 * i : (i == 21 ? 242 : (i == 22 ? 253 : 255));
            map[i] = uint8_t((base * s) >> 8);
        } else {
            map[i] = uint8_t(s);
        }
    }
    return perPixel(r, [&map](uint32_t p) { return withAlpha(p, map[p >> 24]); });
}

int HardenRasterAlpha(ARGBRaster *r, uint8_t soft)
{
    if (soft == 1)
        return perPixel(r, [](uint32_t p) { return withAlpha(p, (p >> 24) < 24 ? (p >> 24) * 10 : 255); });
    return perPixel(r, [](uint32_t p) { return p | 0xFF000000u; });
}

int SpreadRasterAlpha(ARGBRaster *r, int32_t percent)
{
    if (!valid(r))
        return PSD_RASTER_MISSING;
    if (percent < 1 || percent > 100)
        return PSD_RASTER_PERCENT;
    if (percent == 100)
        return PSD_RASTER_OK;
    return perPixel(r, [percent](uint32_t p) { return withAlpha(p, std::min<uint32_t>(255, (p >> 24) * 100 / percent)); });
}

int ApplyMaskToRaster(ARGBRaster *r, const PSDRasterMask *mask)
{
    if (!valid(r))
        return PSD_RASTER_MISSING;
    if (!mask)
        return PSD_RASTER_NO_MASK;
    const int32_t w = r->width, h = r->height;
    const int d = mask->defaultValue;
    auto scale = [r, d](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                uint32_t &p = r->pixels[int64_t(y) * r->width + x];
                p = withAlpha(p, d == 0 ? 0 : ((p >> 24) * uint32_t(d)) >> 8);
            }
        }
    };
    if (d != 255) {
        if (mask->left > 0)
            scale(0, std::min(mask->left, w), 0, h);
        if (mask->right < w)
            scale(std::max(mask->right, 0), w, 0, h);
        if (mask->top > 0)
            scale(0, w, 0, std::min(mask->top, h));
        if (mask->bottom < h)
            scale(0, w, std::max(mask->bottom, 0), h);
    }
    if (!mask->bytes || mask->rowLength <= 0)
        return PSD_RASTER_OK;
    // Only the part of the rectangle that the mask bytes really cover.
    const int32_t right = int32_t(std::min<int64_t>(mask->right, int64_t(mask->left) + mask->rowLength));
    const int32_t bottom = int32_t(std::min<int64_t>(mask->bottom, int64_t(mask->top) + mask->rows));
    for (int32_t y = std::max(mask->top, 0); y < std::min(bottom, h); ++y) {
        for (int32_t x = std::max(mask->left, 0); x < std::min(right, w); ++x) {
            const int m = mask->bytes[int64_t(y - mask->top) * mask->rowLength + (x - mask->left)];
            uint32_t &p = r->pixels[int64_t(y) * w + x];
            if (m == 0)
                p &= 0xFFFFFF;
            else if (m != 255)
                p = withAlpha(p, ((p >> 24) * uint32_t(m)) >> 8);
        }
    }
    return PSD_RASTER_OK;
}

std::vector<int32_t> BuildGaussianKernel(double sigma, int32_t *radius)
{
    const double b = 2 * sigma * sigma;
    int32_t r = b > 0 ? int32_t(std::ceil(std::sqrt(-b * std::log(1.0 / 255)))) : 0;
    r = std::min(r, 4096);
    *radius = r;
    std::vector<int32_t> k(size_t(2 * r + 1), 0);
    k[size_t(r)] = 255;
    for (int32_t i = 1; i <= r; ++i) {
        const int32_t v = int32_t(std::exp(-double(i) * i / b) * 255);
        k[size_t(r + i)] = v;
        k[size_t(r - i)] = v;
    }
    return k;
}

void GaussianBlurAlpha(ARGBRaster *r, double size)
{
    if (!valid(r) || !(size > 0))
        return;
    const double f = std::fabs(size) * 1.4;
    const double sigma = std::sqrt(-f * f / (2 * std::log(1.0 / 255)));
    int32_t radius = 0;
    const std::vector<int32_t> kernel = BuildGaussianKernel(sigma, &radius);
    const int32_t *K = kernel.data() + radius;
    int64_t sum = 0;
    for (int32_t j = -radius; j < radius; ++j)
        sum += K[j];
    if (sum <= 0)
        return;
    const int32_t longest = std::max(r->width, r->height);
    std::vector<int32_t> line(static_cast<size_t>(longest)), runEnd(static_cast<size_t>(longest)),
        prefix(static_cast<size_t>(2 * radius + 2));
    prefix[0] = 0;
    for (int32_t j = -radius; j <= radius; ++j)
        prefix[size_t(j + radius + 1)] = prefix[size_t(j + radius)] + K[j];
    // u(k): pixel 1 for k <= 0, the pixel for 1..n-2, 0 from n-1 on.
    auto blurLine = [&](uint32_t *first, int64_t step, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            line[size_t(i)] = int32_t(first[i * step] >> 24);
        // runEnd[k]: the first index after k whose value differs (at most n - 1).
        if (n >= 2) {
            runEnd[size_t(n - 2)] = n - 1;
            for (int32_t k = n - 3; k >= 0; --k)
                runEnd[size_t(k)] = line[size_t(k)] == line[size_t(k + 1)] ? runEnd[size_t(k + 1)] : k + 1;
        }
        auto u = [&](int64_t k) -> int32_t {
            if (n < 2 || k >= n - 1)
                return 0;
            return k <= 0 ? line[1] : line[size_t(k)];
        };
        std::vector<int32_t> out(static_cast<size_t>(n));
        for (int32_t d = 0; d < n; ++d) {
            int64_t acc = 0;
            // Runs of equal values inside the window cost one product each.
            int64_t j = -radius;
            while (j < radius) {
                const int64_t k = d + j;
                const int32_t v = u(k);
                int64_t end;
                if (k <= 0)
                    end = std::min<int64_t>(radius, -d + 1);
                else if (k >= n - 1)
                    end = radius;
                else
                    end = std::min<int64_t>(radius, runEnd[size_t(k)] - d);
                if (end <= j)
                    end = j + 1;
                if (v)
                    acc += int64_t(v) * (prefix[size_t(end + radius)] - prefix[size_t(j + radius)]);
                j = end;
            }
            out[size_t(d)] = int32_t((acc + sum / 2) / sum);
        }
        for (int32_t i = 0; i < n; ++i)
            first[i * step] = withAlpha(first[i * step], uint32_t(std::min(255, out[size_t(i)])));
    };
    for (int32_t x = 0; x < r->width; ++x)
        blurLine(r->pixels + x, r->width, r->height);
    for (int32_t y = 0; y < r->height; ++y)
        blurLine(r->pixels + int64_t(y) * r->width, 1, r->width);
}

float FastSqrt(float x)
{
    int32_t i;
    std::memcpy(&i, &x, 4);
    const int32_t si = (i >> 1) + 0x1FBCF800;
    const int32_t qi = 0x5F3759DF - (i >> 1);
    float s, q;
    std::memcpy(&s, &si, 4);
    std::memcpy(&q, &qi, 4);
    return (x * q + s) * 0.5f;
}
