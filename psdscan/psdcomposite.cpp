// Layer compositing: the entry, the four blend routines, the colour
// conversions and the rectangle helpers. 8-bit integer arithmetic: products
// return to 0..255 by a shift of 8, weights run 0..256.
#include "psdcomposite.h"
#include "psdtasks.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

void SetPixelRect(PixelRect *r, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    r->left = left;
    r->top = top;
    r->right = right;
    r->bottom = bottom;
}

void CopyPixelRect(PixelRect *dst, const PixelRect &src)
{
    *dst = src;
}

bool IsPixelRectEmpty(const PixelRect &r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

bool IntersectPixelRect(const PixelRect &a, const PixelRect &b, PixelRect *out)
{
    const PixelRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom)};
    *out = r;
    return !IsPixelRectEmpty(r);
}

bool EqualPixelRect(const PixelRect &a, const PixelRect &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool UnionAdjacentPixelRect(const PixelRect &a, const PixelRect &b, PixelRect *out)
{
    if (a.top == b.top && a.bottom == b.bottom && (a.right == b.left || b.right == a.left)) {
        SetPixelRect(out, std::min(a.left, b.left), a.top, std::max(a.right, b.right), a.bottom);
        return true;
    }
    if (a.left == b.left && a.right == b.right && (a.bottom == b.top || b.bottom == a.top)) {
        SetPixelRect(out, a.left, std::min(a.top, b.top), a.right, std::max(a.bottom, b.bottom));
        return true;
    }
    return false;
}

void OffsetPixelRect(PixelRect *r, int32_t dx, int32_t dy)
{
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}

void InflatePixelRect(PixelRect *r, int32_t dx, int32_t dy)
{
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
}

bool PixelRectContains(const PixelRect &r, int32_t x, int32_t y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

void RGBToHSL(int r, int g, int b, int *h, int *s, int *l)
{
    const int mx = std::max(r, std::max(g, b));
    const int mn = std::min(r, std::min(g, b));
    *l = (mx + mn + 1) >> 1;
    if (mx == mn) {
        *h = 0;
        *s = 0;
        return;
    }
    const int diff = mx - mn;
    *s = *l < 128 ? diff * 255 / (mx + mn) : diff * 255 / (511 - mx - mn);
    int hue;
    if (r == mx)
        hue = (g - b) * 60 / diff;
    else if (g == mx)
        hue = (b - r) * 60 / diff + 120;
    else
        hue = (r - g) * 60 / diff + 240;
    *h = (hue + 360) % 360;
}

namespace {

int hueChannel(int m1, int m2, int h)
{
    if (h < 60)
        return m1 + (m2 - m1) * h / 60;
    if (h < 180)
        return m2;
    if (h < 240)
        return m1 + (m2 - m1) * (240 - h) / 60;
    return m1;
}

inline int clampByte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}  // namespace

void HSLToRGB(int h, int s, int l, int *r, int *g, int *b)
{
    if (s == 0) {
        *r = *g = *b = l;
        return;
    }
    const int m2 = l < 128 ? l + ((l * s) >> 8) : l + s - ((l * s) >> 8);
    const int m1 = 2 * l - m2;
    // A hue outside 0..359 comes only from a caller's mistake; fold it in.
    h = ((h % 360) + 360) % 360;
    *r = hueChannel(m1, m2, (h + 480) % 360);
    *g = hueChannel(m1, m2, (h + 360) % 360);
    *b = hueChannel(m1, m2, (h + 240) % 360);
}

int RGBLightness(int r, int g, int b)
{
    return (std::max(r, std::max(g, b)) + std::min(r, std::min(g, b)) + 1) >> 1;
}

void RGBToCMYK(int r, int g, int b, int *c, int *m, int *y, int *k)
{
    const int c1 = 255 - r, m1 = 255 - g, y1 = 255 - b;
    *k = std::min(c1, std::min(m1, y1));
    if (*k == 255) {
        *c = *m = *y = 0;
        return;
    }
    *c = (c1 - *k) * 255 / (255 - *k);
    *m = (m1 - *k) * 255 / (255 - *k);
    *y = (y1 - *k) * 255 / (255 - *k);
}

void CMYKToRGB(int c, int m, int y, int k, int *r, int *g, int *b)
{
    *r = (65535 - c * (255 - k) - k * 256) >> 8;
    *g = (65535 - m * (255 - k) - k * 256) >> 8;
    *b = (65535 - y * (255 - k) - k * 256) >> 8;
}

namespace {

template <int M>
inline int targetOf(int s, int d)
{
    switch (M) {
    case 2:
        return s <= d ? s : d;
    case 3:
        return (s * d) >> 8;
    case 4: {
        if (s == 0)
            return 0;
        const int t = ((255 - d) << 8) / s;
        return t > 255 ? 0 : 255 - t;
    }
    case 5:
        return s < 255 - d ? 0 : s - (255 - d);
    case 6:
        return s >= d ? s : d;
    case 7:
        return 255 - (((255 - d) * (255 - s)) >> 8);
    case 8:
        return s == 255 ? 255 : std::min(255, (d << 8) / (255 - s));
    case 9:
        return std::min(255, d + s);
    case 10:
        return d < 128 ? (d * s) >> 7 : 255 - (((255 - d) * (255 - s)) >> 7);
    case 11: {
        const int m = (d * s) >> 8;
        const int w = 255 - (((255 - d) * (255 - s)) >> 8);
        return (((255 - d) * m) >> 8) + ((d * w) >> 8);
    }
    case 12:
        return s < 128 ? (d * s) >> 7 : 255 - (((255 - s) * (255 - d)) >> 7);
    case 13:
        // Vivid light: colour burn by 2s below the middle, colour dodge by
        // 2(s - 128) above it; each division has its zero case.
        if (s < 128) {
            if (s == 0)
                return d == 255 ? 255 : 0;
            const int t = ((255 - d) << 7) / s;
            return t > 255 ? 0 : 255 - t;
        }
        if (s == 255)
            return d == 0 ? 0 : 255;
        return std::min(255, (d << 7) / (255 - s));
    case 14:
        // Linear light: linear burn below the middle, linear dodge above.
        return clampByte(d + 2 * s - 255);
    case 15:
        return s >= 128 ? std::max(d, 2 * s - 256) : std::min(d, 2 * s);
    case 16:
        return d + s > 255 ? 255 : 0;
    case 17:
        return std::abs(d - s);
    case 18:
        return d + s - ((d * s) >> 7);
    default:
        return s;
    }
}

}  // namespace

int BlendModeTarget(int mode, int s, int d)
{
    switch (mode) {
#define PSD_TARGET_CASE(m) \
    case m:                \
        return targetOf<m>(s, d);
        PSD_TARGET_CASE(2) PSD_TARGET_CASE(3) PSD_TARGET_CASE(4) PSD_TARGET_CASE(5) PSD_TARGET_CASE(6)
        PSD_TARGET_CASE(7) PSD_TARGET_CASE(8) PSD_TARGET_CASE(9) PSD_TARGET_CASE(10) PSD_TARGET_CASE(11)
        PSD_TARGET_CASE(12) PSD_TARGET_CASE(13) PSD_TARGET_CASE(14) PSD_TARGET_CASE(15) PSD_TARGET_CASE(16)
        PSD_TARGET_CASE(17) PSD_TARGET_CASE(18)
#undef PSD_TARGET_CASE
    default:
        return s;
    }
}

namespace {

// What every routine needs of a layer: effective opacity, mode, mask.
struct BlendSetup {
    int opacity = 0;  // 0..255
    int mode = 0;
    const uint8_t *mask = nullptr;  // null: no mask plane in use
    int32_t maskTop = 0, maskLeft = 0, maskBottom = 0, maskRight = 0, maskStride = 0;
    int outside = 255;  // value for pixels without a mask byte
};

bool isGroupRecord(const PSDLayerRecord *layer)
{
    return layer && (layer->sectionType == 1 || layer->sectionType == 2);
}

BlendSetup setupBlend(const PSDLayerRecord *layer)
{
    BlendSetup b;
    const PSDLayerRecord *next = layer->next;
    b.opacity = int(layer->opacity) * int(layer->fillOpacity) / 255;
    // The group record above the top layer of a group carries the group's
    // opacity; an ordinary layer above does not weaken this one.
    if (isGroupRecord(next))
        b.opacity = b.opacity * int(next->opacity) / 255;
    b.mode = (next && next->sectionBlendMode != kBlendPassThrough) ? next->sectionBlendMode : layer->blendMode;
    b.outside = layer->maskDisabled ? 255 : layer->maskDefaultColor;
    if (!layer->maskDisabled && !layer->maskPixels.empty() && layer->maskWidth > 0) {
        // Only whole rows that the plane really holds are read.
        const int64_t rows = int64_t(layer->maskPixels.size()) / layer->maskWidth;
        b.mask = layer->maskPixels.data();
        b.maskTop = layer->maskTop;
        b.maskLeft = layer->maskLeft;
        b.maskStride = layer->maskWidth;
        b.maskRight = int32_t(std::min<int64_t>(layer->maskRight, int64_t(layer->maskLeft) + layer->maskWidth));
        b.maskBottom = int32_t(std::min<int64_t>(layer->maskBottom, int64_t(layer->maskTop) + rows));
    }
    return b;
}

// True when the layer raster holds width x height pixels and the clip lies
// inside the layer and the document.
bool rasterUsable(const PSDDocument *doc, const PSDLayerRecord *layer, const PixelRect &clip)
{
    if (layer->width <= 0 || layer->height <= 0 || IsPixelRectEmpty(clip))
        return false;
    if (int64_t(layer->pixels.size()) < int64_t(layer->width) * layer->height)
        return false;
    if (clip.left < layer->left || clip.top < layer->top || clip.right > layer->left + layer->width
        || clip.bottom > layer->top + layer->height)
        return false;
    if (clip.left < 0 || clip.top < 0 || clip.right > doc->width || clip.bottom > doc->height)
        return false;
    return int64_t(doc->compositePixels.size()) >= int64_t(doc->width) * doc->height;
}

// No whole-chunk step: every pixel goes through the per-pixel step.
struct NoChunk {
    bool operator()(const uint32_t *, uint32_t *) const { return false; }
};

// Four pixels at once where they are the common case: the layer pixel and
// the backdrop both opaque (or the layer pixels all clear). The arithmetic
// is the per-pixel steps' own, in 16-bit lanes: every product and sum of
// the steps below stays under 65536.
constexpr int kChunkPixels = 4;
constexpr int kPrefetchPixels = 1024;  // the layer row is read this far ahead

#if defined(__SSE2__)
inline __m128i alphaMask()
{
    return _mm_set1_epi32(int(0xFF000000u));
}

inline bool allClear(__m128i s)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaMask()), _mm_setzero_si128())) == 0xFFFF;
}

inline bool allOpaque(__m128i p)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(p, alphaMask()), alphaMask())) == 0xFFFF;
}

// mix(d, f, k) = (d * 256 + (f - d) * k) >> 8 = (d * (256 - k) + f * k) >> 8.
inline __m128i mix16(__m128i d, __m128i f, __m128i k, __m128i rest)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, rest), _mm_mullo_epi16(f, k)), 8);
}

template <int M>
inline __m128i target16(__m128i s, __m128i d)
{
    const __m128i c255 = _mm_set1_epi16(255);
    switch (M) {
    case 2:
        return _mm_min_epi16(s, d);
    case 3:
        return _mm_srli_epi16(_mm_mullo_epi16(s, d), 8);
    case 6:
        return _mm_max_epi16(s, d);
    case 7:
        return _mm_sub_epi16(
            c255, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(c255, d), _mm_sub_epi16(c255, s)), 8));
    case 9:
        return _mm_min_epi16(_mm_add_epi16(d, s), c255);
    case 10: {
        const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(d, s), 7);
        const __m128i high = _mm_sub_epi16(
            c255, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(c255, d), _mm_sub_epi16(c255, s)), 7));
        const __m128i dark = _mm_cmplt_epi16(d, _mm_set1_epi16(128));
        return _mm_or_si128(_mm_and_si128(dark, low), _mm_andnot_si128(dark, high));
    }
    case 17:
        return _mm_sub_epi16(_mm_max_epi16(s, d), _mm_min_epi16(s, d));
    default:
        return s;
    }
}

constexpr bool chunkedMode(int m)
{
    return m == 2 || m == 3 || m == 6 || m == 7 || m == 9 || m == 10 || m == 17;
}

// Normal: an opaque layer pixel at full opacity replaces the backdrop; below
// full opacity it is mixed into an opaque backdrop with weight k.
struct NormalChunk {
    int opacity;
    __m128i k, rest;

    explicit NormalChunk(int o)
        : opacity(o), k(_mm_set1_epi16(short((255 * o) >> 8))), rest(_mm_set1_epi16(short(256 - ((255 * o) >> 8))))
    {
    }

    bool operator()(const uint32_t *src, uint32_t *dst) const
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        if (allClear(s))
            return true;
        if (!allOpaque(s))
            return false;
        if (opacity == 255) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), s);
            return true;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst));
        if (!allOpaque(d))
            return false;
        const __m128i z = _mm_setzero_si128();
        const __m128i lo = mix16(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), k, rest);
        const __m128i hi = mix16(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), k, rest);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_or_si128(_mm_packus_epi16(lo, hi), alphaMask()));
        return true;
    }
};

// A separable mode over an opaque backdrop: the target mixed in with the
// layer's weight (an opaque pixel weighs (255 * opacity) >> 8).
template <int M>
struct ModeChunk {
    __m128i k, rest;

    explicit ModeChunk(int o)
        : k(_mm_set1_epi16(short((255 * o) >> 8))), rest(_mm_set1_epi16(short(256 - ((255 * o) >> 8))))
    {
    }

    bool operator()(const uint32_t *src, uint32_t *dst) const
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        if (allClear(s))
            return true;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst));
        if (!allOpaque(_mm_and_si128(s, d)))
            return false;
        const __m128i z = _mm_setzero_si128();
        const __m128i dl = _mm_unpacklo_epi8(d, z), dh = _mm_unpackhi_epi8(d, z);
        const __m128i lo = mix16(dl, target16<M>(_mm_unpacklo_epi8(s, z), dl), k, rest);
        const __m128i hi = mix16(dh, target16<M>(_mm_unpackhi_epi8(s, z), dh), k, rest);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_or_si128(_mm_packus_epi16(lo, hi), alphaMask()));
        return true;
    }
};
#else
constexpr bool chunkedMode(int)
{
    return false;
}

struct NormalChunk : NoChunk {
    explicit NormalChunk(int) {}
};

template <int M>
struct ModeChunk : NoChunk {
    explicit ModeChunk(int) {}
};
#endif

// Walks the clip row by row and calls op(x, y, source, attenuated alpha,
// destination) for every pixel that the mask and the alpha leave. On rows
// without a mask, chunk(source, destination) may first do kChunkPixels
// pixels at once; where it returns false they go pixel by pixel.
template <typename Op, typename Chunk = NoChunk>
void walkLayer(PSDDocument *doc, const PSDLayerRecord *layer, const PixelRect &clip, const BlendSetup &b, Op op,
               Chunk chunk = {})
{
    const uint32_t *src0 = layer->pixels.data();
    uint32_t *dst0 = doc->compositePixels.data();
    for (int32_t y = clip.top; y < clip.bottom; ++y) {
        const uint32_t *src = src0 + int64_t(y - layer->top) * layer->width + (clip.left - layer->left);
        uint32_t *dst = dst0 + int64_t(y) * doc->width + clip.left;
        const uint8_t *maskRow = nullptr;
        if (b.mask && y >= b.maskTop && y < b.maskBottom)
            maskRow = b.mask + int64_t(y - b.maskTop) * b.maskStride - b.maskLeft;
        if (!maskRow && b.outside == 255) {
            // No mask on this row: the plain loop.
            int32_t x = clip.left;
            if (!std::is_same<Chunk, NoChunk>::value) {
                for (; clip.right - x >= kChunkPixels; x += kChunkPixels, src += kChunkPixels, dst += kChunkPixels) {
#if defined(__SSE2__)
                    if (((x - clip.left) & 15) == 0)
                        _mm_prefetch(reinterpret_cast<const char *>(src + kPrefetchPixels), _MM_HINT_T0);
#endif
                    if (chunk(src, dst))
                        continue;
                    for (int j = 0; j < kChunkPixels; ++j) {
                        const uint32_t s = src[j];
                        if (s >> 24)
                            op(x + j, y, s, int(s >> 24), dst + j);
                    }
                }
            }
            for (; x < clip.right; ++x, ++src, ++dst) {
                const uint32_t s = *src;
                if (s >> 24)
                    op(x, y, s, int(s >> 24), dst);
            }
            continue;
        }
        for (int32_t x = clip.left; x < clip.right; ++x, ++src, ++dst) {
            const uint32_t s = *src;
            int a = int(s >> 24);
            if (a == 0)
                continue;
            if (maskRow && x >= b.maskLeft && x < b.maskRight) {
                const int t = maskRow[x];
                if (t == 0)
                    continue;
                if (t != 255)
                    a = (a * t) >> 8;
            } else if (b.outside != 255) {
                if (b.outside == 0)
                    continue;
                a = (a * b.outside) >> 8;
            }
            if (a == 0)
                continue;
            op(x, y, s, a, dst);
        }
    }
}

inline int channel(uint32_t p, int shift)
{
    return int((p >> shift) & 0xFF);
}

// d and f in 0..255 and k in 0..256 keep the result in 0..255.
inline int mix(int d, int f, int k)
{
    return (d * 256 + (f - d) * k) >> 8;
}

// a > 0: the divisor is then at least a.
inline int mixedWeight(int a, int da)
{
    return (a << 8) / (a + (((256 - a) * da) >> 8));
}

// Over a partly transparent backdrop the mode's result counts only as far
// as the backdrop is there; the rest of the weight goes to the layer colour.
// (Without this a backdrop of alpha 1 gave the full mode result, alpha 0 the
// plain layer colour.)
inline void weighByBackdrop(uint32_t s, int da, int f[3])
{
    if (da >= 255)
        return;
    f[0] += ((channel(s, 16) - f[0]) * (255 - da)) / 255;
    f[1] += ((channel(s, 8) - f[1]) * (255 - da)) / 255;
    f[2] += ((channel(s, 0) - f[2]) * (255 - da)) / 255;
}

// The target colour of a mode for a whole pixel (non-separable modes too).
template <int M>
inline void modeTargets(uint32_t s, uint32_t d, int f[3])
{
    if (M >= 19 && M <= 22) {
        int hs, ss, ls, hd, sd, ld;
        RGBToHSL(channel(s, 16), channel(s, 8), channel(s, 0), &hs, &ss, &ls);
        RGBToHSL(channel(d, 16), channel(d, 8), channel(d, 0), &hd, &sd, &ld);
        if (M == 19)
            hd = hs;
        else if (M == 20)
            sd = ss;
        else if (M == 21) {
            hd = hs;
            sd = ss;
        } else
            ld = ls;
        HSLToRGB(hd, sd, ld, &f[0], &f[1], &f[2]);
        for (int i = 0; i < 3; ++i)
            f[i] = clampByte(f[i]);
        return;
    }
    f[0] = targetOf<M>(channel(s, 16), channel(d, 16));
    f[1] = targetOf<M>(channel(s, 8), channel(d, 8));
    f[2] = targetOf<M>(channel(s, 0), channel(d, 0));
}

void hslTargets(int mode, uint32_t s, uint32_t d, int f[3])
{
    switch (mode) {
    case 19:
        modeTargets<19>(s, d, f);
        break;
    case 20:
        modeTargets<20>(s, d, f);
        break;
    case 21:
        modeTargets<21>(s, d, f);
        break;
    default:
        modeTargets<22>(s, d, f);
        break;
    }
}

struct RangeTests {
    bool restricted[3] = {};
    bool nothing = false;
    int graySrcBlack = 0, graySrcWhite = 255, grayDstBlack = 0, grayDstWhite = 255;
    int srcBlack[3] = {0, 0, 0}, srcWhite[3] = {255, 255, 255};
    int dstBlack[3] = {0, 0, 0}, dstWhite[3] = {255, 255, 255};

    bool pass(uint32_t s, uint32_t d) const
    {
        const int dr = channel(d, 16), dg = channel(d, 8), db = channel(d, 0);
        const int sr = channel(s, 16), sg = channel(s, 8), sb = channel(s, 0);
        if (grayDstWhite - grayDstBlack != 255) {
            const int avg = (dr + dg + db) / 3;
            if (avg < grayDstBlack || avg > grayDstWhite)
                return false;
        }
        if (graySrcWhite - graySrcBlack != 255) {
            const int avg = (sr + sg + sb) / 3;
            if (avg < graySrcBlack || avg > graySrcWhite)
                return false;
        }
        const int dc[3] = {dr, dg, db}, sc[3] = {sr, sg, sb};
        for (int i = 0; i < 3; ++i) {
            if (dc[i] < dstBlack[i] || dc[i] > dstWhite[i] || sc[i] < srcBlack[i] || sc[i] > srcWhite[i])
                return false;
        }
        return true;
    }
};

// True when the layer carries blending ranges (an empty block, as some
// writers store it, leaves them all zero and means "none").
bool hasRanges(const PSDLayerRecord *layer)
{
    if (layer->blendRangeCount > 0)
        return true;
    for (uint16_t v : layer->compositeGrayRange) {
        if (v)
            return true;
    }
    return false;
}

RangeTests setupRanges(const PSDLayerRecord *layer)
{
    RangeTests t;
    for (const PSDChannelInfo &c : layer->channels) {
        if (c.restricted == 1 && c.id >= 0 && c.id <= 2)
            t.restricted[c.id] = true;
    }
    if (t.restricted[0] && t.restricted[1] && t.restricted[2])
        t.nothing = true;
    if (!hasRanges(layer))
        return t;
    if (layer->compositeGrayRange[0] == layer->compositeGrayRange[1])
        t.nothing = true;
    t.graySrcBlack = layer->compositeGrayRange[0] >> 8;
    t.graySrcWhite = layer->compositeGrayRange[1] >> 8;
    t.grayDstBlack = layer->compositeGrayRange[2] >> 8;
    t.grayDstWhite = layer->compositeGrayRange[3] >> 8;
    const size_t n = std::min<size_t>(
        size_t(std::max(layer->blendRangeCount, 0)),
        std::min(std::min(layer->blendSourceBlack.size(), layer->blendSourceWhite.size()),
                 std::min(layer->blendDestBlack.size(), layer->blendDestWhite.size())));
    for (size_t i = 0; i < 3 && i < n; ++i) {
        t.srcBlack[i] = layer->blendSourceBlack[i] >> 8;
        t.srcWhite[i] = layer->blendSourceWhite[i] >> 8;
        t.dstBlack[i] = layer->blendDestBlack[i] >> 8;
        t.dstWhite[i] = layer->blendDestWhite[i] >> 8;
    }
    return t;
}

}  // namespace

bool NeedsAdvancedBlending(const PSDDocument *doc, const PSDLayerRecord *layer)
{
    if (!doc || !layer || doc->colorMode != 3)
        return false;
    if (layer->knockout)
        return true;
    for (const PSDChannelInfo &c : layer->channels) {
        if (c.restricted == 1)
            return true;
    }
    if (!hasRanges(layer))
        return false;
    const uint16_t *g = layer->compositeGrayRange;
    if (g[0] != 0 || g[1] != 0xFFFF || g[2] != 0 || g[3] != 0xFFFF)
        return true;
    const size_t n = size_t(std::max(layer->blendRangeCount, 0));
    for (size_t i = 0; i < n; ++i) {
        if (i >= layer->blendSourceBlack.size() || i >= layer->blendSourceWhite.size()
            || i >= layer->blendDestBlack.size() || i >= layer->blendDestWhite.size())
            break;
        if (layer->blendSourceBlack[i] != 0 || layer->blendSourceWhite[i] != 0xFFFF || layer->blendDestBlack[i] != 0
            || layer->blendDestWhite[i] != 0xFFFF)
            return true;
    }
    return false;
}

void BlendLayerNormal(PSDDocument *doc, const PSDLayerRecord *layer, const PixelRect &clip)
{
    if (!rasterUsable(doc, layer, clip))
        return;
    const BlendSetup b = setupBlend(layer);
    const int o = b.opacity;
    walkLayer(
        doc, layer, clip, b,
        [o](int32_t, int32_t, uint32_t s, int a, uint32_t *dst) {
        const int a1 = o == 255 ? a : (a * o) >> 8;
        if (a1 == 0)
            return;
        const uint32_t d = *dst;
        const int da = int(d >> 24);
        if (a1 == 255) {
            *dst = s | 0xFF000000u;
        } else if (da == 0) {
            *dst = uint32_t(a1) << 24 | (s & 0xFFFFFF);
        } else if (da == 255) {
            *dst = PackARGB(255, mix(channel(d, 16), channel(s, 16), a1), mix(channel(d, 8), channel(s, 8), a1),
                            mix(channel(d, 0), channel(s, 0), a1));
        } else {
            const int k = mixedWeight(a1, da);
            const int alpha = da + (((256 - da) * a1) >> 8);
            *dst = PackARGB(std::min(alpha, 255), mix(channel(d, 16), channel(s, 16), k),
                            mix(channel(d, 8), channel(s, 8), k), mix(channel(d, 0), channel(s, 0), k));
        }
        },
        NormalChunk(o));
}

namespace {

// The modes routine for one mode, chosen once per layer.
template <int M>
void modesRun(PSDDocument *doc, const PSDLayerRecord *layer, const PixelRect &clip, const BlendSetup &b)
{
    const int o = b.opacity;
    const uint8_t *noise = M == 1 ? DissolveNoise(doc) : nullptr;
    const int32_t docWidth = doc->width;
    const auto op = [=](int32_t x, int32_t y, uint32_t s, int a, uint32_t *dst) {
        const int a1 = (a * o) >> 8;
        if (a1 == 0)
            return;
        const uint32_t d = *dst;
        const int da = int(d >> 24);
        if (M == 1) {
            const int k = mixedWeight(a1, da);
            const int n = noise ? noise[int64_t(y) * docWidth + x] : 0;
            if (n <= k)
                *dst = s | 0xFF000000u;
            return;
        }
        if (da == 0) {
            *dst = uint32_t(a1) << 24 | (s & 0xFFFFFF);
            return;
        }
        const int k = da == 255 ? a1 : mixedWeight(a1, da);
        const int alpha = std::min(255, da + (((256 - da) * a1) >> 8));
        if (M == kBlendPassThrough) {
            *dst = uint32_t(alpha) << 24 | (d & 0xFFFFFF);
            return;
        }
        int f[3];
        modeTargets<M>(s, d, f);
        weighByBackdrop(s, da, f);
        *dst = PackARGB(alpha, mix(channel(d, 16), f[0], k), mix(channel(d, 8), f[1], k), mix(channel(d, 0), f[2], k));
    };
    if constexpr (chunkedMode(M))
        walkLayer(doc, layer, clip, b, op, ModeChunk<M>(o));
    else
        walkLayer(doc, layer, clip, b, op);
}

using ModesRun = void (*)(PSDDocument *, const PSDLayerRecord *, const PixelRect &, const BlendSetup &);

template <size_t... I>
constexpr std::array<ModesRun, sizeof...(I)> modesTable(std::index_sequence<I...>)
{
    return {{&modesRun<int(I)>...}};
}

constexpr std::array<ModesRun, 24> kModesRuns = modesTable(std::make_index_sequence<24>());

}  // namespace

void BlendLayerModes(PSDDocument *doc, const PSDLayerRecord *layer, const PixelRect &clip)
{
    if (!rasterUsable(doc, layer, clip))
        return;
    const BlendSetup b = setupBlend(layer);
    // An unknown mode number only updates alpha, as pass through does.
    const int mode = b.mode >= 0 && b.mode <= 23 ? b.mode : kBlendPassThrough;
    kModesRuns[size_t(mode)](doc, layer, clip, b);
}

void BlendLayerNormalAdvanced(PSDDocument *doc, const PSDLayerRecord *layer, const PixelRect &clip)
{
    if (!rasterUsable(doc, layer, clip))
        return;
    const RangeTests t = setupRanges(layer);
    if (t.nothing)
        return;
    const BlendSetup b = setupBlend(layer);
    const int o = b.opacity;
    walkLayer(doc, layer, clip, b, [&t, o](int32_t, int32_t, uint32_t s, int a, uint32_t *dst) {
        const int a1 = (a * o) >> 8;
        if (a1 == 0)
            return;  // as in the plain routines (the mixed weight would divide by 0)
        const uint32_t d = *dst;
        if (!t.pass(s, d))
            return;
        const int da = int(d >> 24);
        int c[3] = {channel(d, 16), channel(d, 8), channel(d, 0)};
        const int sc[3] = {channel(s, 16), channel(s, 8), channel(s, 0)};
        int alpha = 255;
        if (da == 255) {
            for (int i = 0; i < 3; ++i) {
                if (!t.restricted[i])
                    c[i] = mix(c[i], sc[i], a1);
            }
        } else {
            const int k = mixedWeight(a1, da);
            alpha = std::min(255, da + (((256 - da) * a1) >> 8));
            for (int i = 0; i < 3; ++i) {
                if (!t.restricted[i])
                    c[i] = clampByte((c[i] * (256 - k) + sc[i] * k) >> 8);
            }
        }
        *dst = PackARGB(alpha, c[0], c[1], c[2]);
    });
}

void BlendLayerModesAdvanced(PSDDocument *doc, const PSDLayerRecord *layer, const PixelRect &clip)
{
    if (!rasterUsable(doc, layer, clip))
        return;
    const RangeTests t = setupRanges(layer);
    if (t.nothing)
        return;
    const BlendSetup b = setupBlend(layer);
    const int o = b.opacity;
    const int mode = b.mode;
    const uint8_t *noise = mode == 1 ? DissolveNoise(doc) : nullptr;
    const int32_t docWidth = doc->width;
    walkLayer(doc, layer, clip, b, [&, o, mode](int32_t x, int32_t y, uint32_t s, int a, uint32_t *dst) {
        const int a1 = (a * o) >> 8;
        if (a1 == 0)
            return;  // as in the plain routines
        const uint32_t d = *dst;
        const int da = int(d >> 24);
        if (da == 0) {
            *dst = uint32_t(a1) << 24 | (s & 0xFFFFFF);
            return;
        }
        const int k = da == 255 ? a1 : mixedWeight(a1, da);
        const int alpha = std::min(255, da + (((256 - da) * a1) >> 8));
        if (!t.pass(s, d))
            return;
        if (mode == 1) {
            if (k == 0)
                return;
            const int n = noise ? noise[int64_t(y) * docWidth + x] : 0;
            if (k == 255 || n <= k)
                *dst = s | 0xFF000000u;
            return;
        }
        int c[3] = {channel(d, 16), channel(d, 8), channel(d, 0)};
        if (mode != kBlendPassThrough && mode >= 0 && mode <= 22) {
            int f[3];
            if (mode >= 19)
                hslTargets(mode, s, d, f);
            else
                for (int i = 0; i < 3; ++i)
                    f[i] = BlendModeTarget(mode, channel(s, 16 - 8 * i), channel(d, 16 - 8 * i));
            weighByBackdrop(s, da, f);
            for (int i = 0; i < 3; ++i) {
                if (!t.restricted[i])
                    c[i] = mix(c[i], f[i], k);
            }
        }
        *dst = PackARGB(alpha, c[0], c[1], c[2]);
    });
}

void BlendLayerOver(PSDDocument *doc, const PSDLayerRecord *layer, const PixelRect &clip)
{
    const PSDLayerRecord *next = layer->next;
    const bool modes = layer->blendMode != 0 || (next && next->sectionBlendMode != kBlendPassThrough);
    const bool advanced = NeedsAdvancedBlending(doc, layer);
    if (modes)
        advanced ? BlendLayerModesAdvanced(doc, layer, clip) : BlendLayerModes(doc, layer, clip);
    else
        advanced ? BlendLayerNormalAdvanced(doc, layer, clip) : BlendLayerNormal(doc, layer, clip);
}

int CreateDissolveNoise(PSDDocument *doc)
{
    const size_t n = size_t(int64_t(std::max(doc->width, 0)) * std::max(doc->height, 0));
    if (!ResizeCharged(doc, &doc->dissolveNoise, n))
        return -4;
    // A small generator of our own seeded the same way for every document:
    // the C library's rand() is process-wide and not the same on every system.
    uint32_t state = 0;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        doc->dissolveNoise[i] = uint8_t((state >> 16) & 0xFF);
    }
    return 0;
}

const uint8_t *DissolveNoise(PSDDocument *doc)
{
    const size_t n = size_t(int64_t(std::max(doc->width, 0)) * std::max(doc->height, 0));
    if (n == 0)
        return nullptr;
    if (doc->dissolveNoise.size() != n && CreateDissolveNoise(doc) != 0)
        throw std::bad_alloc();
    return doc->dissolveNoise.data();
}

void ClearCompositeRect(PSDDocument *doc, const PixelRect &rect)
{
    PixelRect r;
    if (!IntersectPixelRect(rect, PixelRect{0, 0, doc->width, doc->height}, &r))
        return;
    if (int64_t(doc->compositePixels.size()) < int64_t(doc->width) * doc->height)
        return;
    for (int32_t y = r.top; y < r.bottom; ++y)
        FillPSDWords(doc->compositePixels.data() + int64_t(y) * doc->width + r.left, kClearPixel, r.right - r.left);
}

namespace {

// True when the composite draws nothing of the layer but its own pixels:
// no adjustment and no effects, whose state is built on first use.
bool plainLayer(const PSDLayerRecord &layer)
{
    return (layer.layerKind <= 5 || layer.layerKind > 17) && !layer.item(PSD_ITEM_EFFECTS)
        && !layer.item(PSD_ITEM_OLD_EFFECTS);
}

// The mode may come from the group record above the layer.
bool usesDissolve(const PSDLayerRecord &layer)
{
    return layer.blendMode == 1 || layer.sectionBlendMode == 1 || (layer.next && layer.next->sectionBlendMode == 1);
}

// Marks the records that lie inside a hidden (or fully transparent) group,
// nested groups too. Records run from the bottom: a group's record (type 1
// or 2) sits above its layers, its divider (type 3) below them.
std::vector<bool> recordsInHiddenGroups(const PSDDocument *doc, int count)
{
    std::vector<bool> hidden(size_t(std::max(count, 0)), false);
    std::vector<bool> open;  // per open group, from the outermost: hidden with its contents
    for (int i = count - 1; i >= 0; --i) {
        const PSDLayerRecord &record = doc->layers[size_t(i)];
        const bool outerHidden = !open.empty() && open.back();
        if (record.sectionType == 3) {
            if (!open.empty())
                open.pop_back();
            hidden[size_t(i)] = !open.empty() && open.back();
            continue;
        }
        hidden[size_t(i)] = outerHidden;
        if (isGroupRecord(&record))
            open.push_back(outerHidden || !record.visible || record.opacity == 0);
    }
    return hidden;
}

// Lends an adjustment layer the band raster: while it lives the layer's
// pixels and rectangle are those of `band`, afterwards its own again.
class BandLoan {
public:
    BandLoan(PSDLayerRecord *layer, uint32_t *rows, const PixelRect &band) : m_layer(layer)
    {
        if (!layer)
            return;
        m_pixels = layer->pixels;
        m_rect = PixelRect{layer->left, layer->top, layer->right, layer->bottom};
        m_width = layer->width;
        m_height = layer->height;
        layer->left = band.left;
        layer->top = band.top;
        layer->right = band.right;
        layer->bottom = band.bottom;
        layer->width = PixelRectWidth(band);
        layer->height = PixelRectHeight(band);
        layer->pixels = PSDSpan<uint32_t>(rows, size_t(int64_t(layer->width) * layer->height));
    }
    ~BandLoan()
    {
        if (!m_layer)
            return;
        m_layer->pixels = m_pixels;
        m_layer->left = m_rect.left;
        m_layer->top = m_rect.top;
        m_layer->right = m_rect.right;
        m_layer->bottom = m_rect.bottom;
        m_layer->width = m_width;
        m_layer->height = m_height;
    }
    BandLoan(const BandLoan &) = delete;
    BandLoan &operator=(const BandLoan &) = delete;

private:
    PSDLayerRecord *m_layer;
    PSDSpan<uint32_t> m_pixels;
    PixelRect m_rect;
    int32_t m_width = 0, m_height = 0;
};

}  // namespace

int CompositeDocumentRect(PSDDocument *doc, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!doc)
        return -1;
    PixelRect r;
    const PixelRect asked{x, y, int32_t(std::min<int64_t>(int64_t(x) + std::max(width, 0), INT32_MAX)),
                          int32_t(std::min<int64_t>(int64_t(y) + std::max(height, 0), INT32_MAX))};
    if (!IntersectPixelRect(asked, PixelRect{0, 0, doc->width, doc->height}, &r))
        return -100;
    const int count = std::min<int>(doc->layerCount, int(doc->layers.size()));
    std::vector<bool> inHiddenGroup;
    // Where an adjustment layer's pixels come from, found once per layer.
    enum Source : uint8_t { OwnPixels, KeptRaster, LentRows };
    std::vector<Source> source;
    try {
        inHiddenGroup = recordsInHiddenGroups(doc, count);
        source.assign(size_t(std::max(count, 0)), OwnPixels);
    } catch (const std::bad_alloc &) {
        return -4;
    }
    auto skipped = [&](int i) {
        const PSDLayerRecord *layer = &doc->layers[size_t(i)];
        return !layer->visible || layer->opacity == 0 || inHiddenGroup[size_t(i)];
    };
    // Plain layers only touch the band they are drawn on, so bands can go to
    // several threads; adjustments and effects build shared state as they go
    // and keep to one.
    constexpr int32_t kBandRows = 32;
    const int64_t pixels = int64_t(doc->width) * doc->height;
    bool parallel = true, dissolve = false, lends = false;
    int64_t kept = 0;  // rasters of document size that adjustment layers still need
    for (int i = 0; i < count; ++i) {
        const PSDLayerRecord &layer = doc->layers[size_t(i)];
        parallel = parallel && plainLayer(layer);
        if (skipped(i))
            continue;
        dissolve = dissolve || usesDissolve(layer);
        if (AdjustmentKeepsRaster(&layer)) {
            source[size_t(i)] = KeptRaster;
            kept += AdjustmentRasterBytes(doc, &layer);
        } else if (IsAdjustmentLayer(&layer)) {
            source[size_t(i)] = LentRows;
            lends = true;
        }
    }
    // What the pass holds at once is asked of the budget before anything is
    // allocated; effects charge their slots as they are rendered.
    const bool newRaster = int64_t(doc->compositePixels.size()) != pixels;
    const bool newNoise = dissolve && int64_t(doc->dissolveNoise.size()) != pixels;
    const int64_t bandPixels = lends ? int64_t(PixelRectWidth(r)) * std::min(kBandRows, PixelRectHeight(r)) : 0;
    const int64_t held = newRaster ? int64_t(doc->compositePixels.size()) * 4 : 0;
    if ((newRaster ? pixels * 4 - held : 0) + (newNoise ? pixels : 0) + kept + bandPixels * 4 > doc->memoryBudget)
        return -4;
    bool fresh = false;  // a new raster: every row is cleared by its band
    if (newRaster) {
        const std::optional<uint32_t> fill = parallel ? std::nullopt : std::optional<uint32_t>(kClearPixel);
        if (!ResizeCharged(doc, &doc->compositePixels, size_t(pixels), fill))
            return -4;
        fresh = parallel;
    }
    if (newNoise && CreateDissolveNoise(doc) != 0)
        return -4;
    for (int i = 0; i < count && kept > 0; ++i) {
        if (source[size_t(i)] == KeptRaster && MakeAdjustmentRaster(doc, &doc->layers[size_t(i)]) != 0)
            return -4;
    }
    PassRaster lentRows(doc);
    try {
        if (bandPixels > 0)
            lentRows.allocate(PixelRectWidth(r), std::min(kBandRows, PixelRectHeight(r)));
    } catch (const std::bad_alloc &) {
        return -4;
    }
    uint32_t *const bandRaster = lentRows.get()->pixels;
    // Every step works pixel by pixel inside its rectangle, so R is done in
    // bands of rows with all layers per band: the band of the composite
    // stays in the cache while the layers pass over it. What a layer draws
    // is decided once, against the whole of R, in the first band.
    enum Plan : uint8_t { Undecided, Skipped, EffectsOnly, Blended, MaskedOut };
    std::vector<Plan> plan;
    std::vector<PixelRect> clips;
    try {
        plan.assign(size_t(std::max(count, 0)), Undecided);
        clips.resize(plan.size());
    } catch (const std::bad_alloc &) {
        return -4;
    }
    auto decide = [&](int i) {
        PSDLayerRecord *layer = &doc->layers[size_t(i)];
        plan[size_t(i)] = EffectsOnly;
        PixelRect c;
        // The rows an adjustment layer is lent stand for the whole document.
        const bool lent = source[size_t(i)] == LentRows;
        const PixelRect bounds = lent ? PixelRect{0, 0, doc->width, doc->height}
                                      : PixelRect{layer->left, layer->top, layer->left + layer->width,
                                                  layer->top + layer->height};
        if (!layer->pixels.empty() && layer->fillOpacity > 0 && layer->width > 0 && layer->height > 0
            && IntersectPixelRect(bounds, r, &c)) {
            plan[size_t(i)] = Blended;
            if (!layer->maskDisabled && !layer->maskPixels.empty() && layer->maskDefaultColor == 0) {
                const PixelRect maskRect{layer->maskLeft, layer->maskTop, layer->maskRight, layer->maskBottom};
                if (!IntersectPixelRect(c, maskRect, &c))
                    plan[size_t(i)] = MaskedOut;
            }
            clips[size_t(i)] = c;
        }
    };
    if (parallel) {
        for (int i = 0; i < count; ++i) {
            if (skipped(i))
                plan[size_t(i)] = Skipped;
            else
                decide(i);
        }
        // A fresh raster is cleared whole, band by band with the rest.
        const int32_t top = fresh ? 0 : r.top, bottom = fresh ? doc->height : r.bottom;
        // The work: the raster cleared, then every drawn layer's part of it.
        int64_t bytes = int64_t(bottom - top) * (fresh ? doc->width : r.right - r.left) * 4;
        for (int i = 0; i < count; ++i) {
            if (plan[size_t(i)] == Blended)
                bytes += int64_t(PixelRectWidth(clips[size_t(i)])) * PixelRectHeight(clips[size_t(i)]) * 4;
        }
        RunPSDTasks((int64_t(bottom) - top + kBandRows - 1) / kBandRows, bytes, [&](int64_t index, int) {
            const int32_t bandTop = top + int32_t(index) * kBandRows;
            const int32_t bandBottom = std::min(bottom, bandTop + kBandRows);
            ClearCompositeRect(doc, fresh ? PixelRect{0, bandTop, doc->width, bandBottom}
                                          : PixelRect{r.left, bandTop, r.right, bandBottom});
            PixelRect band;
            if (!IntersectPixelRect(PixelRect{r.left, bandTop, r.right, bandBottom}, r, &band))
                return;
            for (int i = 0; i < count; ++i) {
                PixelRect c;
                if (plan[size_t(i)] == Blended && IntersectPixelRect(clips[size_t(i)], band, &c))
                    BlendLayerOver(doc, &doc->layers[size_t(i)], c);
            }
        });
        return 0;
    }
    ClearCompositeRect(doc, r);
    try {
        for (int32_t bandTop = r.top; bandTop < r.bottom; bandTop += kBandRows) {
            const PixelRect band{r.left, bandTop, r.right, std::min(r.bottom, bandTop + kBandRows)};
            for (int i = 0; i < count; ++i) {
                PSDLayerRecord *layer = &doc->layers[size_t(i)];
                if (plan[size_t(i)] == Skipped)
                    continue;
                if (plan[size_t(i)] == Undecided && skipped(i)) {
                    plan[size_t(i)] = Skipped;
                    continue;
                }
                const bool lent = source[size_t(i)] == LentRows;
                const BandLoan loan(lent ? layer : nullptr, bandRaster, band);
                // Rows an adjustment did not map hold no pixels.
                if (!ApplyLayerAdjustment(doc, layer, band) && lent)
                    FillPSDWords(bandRaster, kClearPixel, int64_t(layer->width) * layer->height);
                RenderEffectsBehindLayer(doc, layer, band);
                if (plan[size_t(i)] == Undecided)
                    decide(i);
                if (plan[size_t(i)] == MaskedOut)
                    continue;  // neither its pixels nor the effects drawn after it
                PixelRect c;
                if (plan[size_t(i)] == Blended && IntersectPixelRect(clips[size_t(i)], band, &c))
                    BlendLayerOver(doc, layer, c);
                RenderEffectsAboveLayer(doc, layer, band);
            }
        }
    } catch (const std::bad_alloc &) {
        // No part-made picture is left in R.
        ClearCompositeRect(doc, r);
        return -4;
    }
    return 0;
}
