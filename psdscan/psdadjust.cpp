// The adjustment step of the compositing facility: an adjustment layer turns
// the composite built so far (everything beneath it) into pixels of its own,
// which are then blended like any layer. The composite works in bands of
// rows and lends every adjustment layer the same band raster; only a layer
// whose effects are drawn from its pixels keeps a raster of document size.
// Tables are built once per pending flag and kept with the layer.
#include "psdcomposite.h"
#include "psditems.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

struct PSDAdjustmentState {
    std::vector<uint32_t> raster;  // document width x height, for a layer that keeps one
    bool built = false;            // tables made at least once
    uint8_t red[256] = {}, green[256] = {}, blue[256] = {};
    uint8_t table[256] = {};
    uint8_t hueWeights[6][360] = {};
    uint32_t gradient[256] = {};
};

namespace {

template <typename T>
T *itemOf(const PSDLayerRecord *layer, PSDItemKind kind)
{
    return dynamic_cast<T *>(layer->item(kind));
}

inline int clamp255(int64_t v)
{
    return int(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void identity(uint8_t *t)
{
    for (int i = 0; i < 256; ++i)
        t[i] = uint8_t(i);
}

// Walks R, reading the composite and writing the layer's pixels (which
// cover R); the alpha of the composite pixel is kept.
template <typename Op>
void mapComposite(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &r, Op op)
{
    uint32_t *out = layer->pixels.data();
    const int64_t w = layer->width;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint32_t *in = doc->compositePixels.data() + int64_t(y) * doc->width;
        uint32_t *row = out + int64_t(y - layer->top) * w - layer->left;
        for (int32_t x = r.left; x < r.right; ++x) {
            const uint32_t p = in[x];
            int c[3] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
            op(c);
            row[x] = (p & 0xFF000000u) | uint32_t(clamp255(c[0])) << 16 | uint32_t(clamp255(c[1])) << 8
                | uint32_t(clamp255(c[2]));
        }
    }
}

void mapChannelTables(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &r, const uint8_t *rt,
                      const uint8_t *gt, const uint8_t *bt, bool preserve)
{
    mapComposite(doc, layer, r, [=](int c[3]) {
        const int l0 = preserve ? RGBLightness(c[0], c[1], c[2]) : 0;
        c[0] = rt[c[0]];
        c[1] = gt[c[1]];
        c[2] = bt[c[2]];
        if (preserve) {
            const int l1 = RGBLightness(c[0], c[1], c[2]);
            // A mapped black has no lightness to scale: it takes the
            // original lightness as grey.
            for (int i = 0; i < 3; ++i)
                c[i] = l1 == 0 ? l0 : clamp255(int64_t(c[i]) * l0 / l1);
        }
    });
}

bool pending(const PSDLayerRecord *layer, const PSDAdjustmentState &s)
{
    return layer->adjustmentPending == 1 || !s.built;
}

// Levels.
void levelsStep(const LevelsRecord &rec, uint8_t *t, bool all, uint8_t *r, uint8_t *g, uint8_t *b)
{
    uint8_t in[256], out[256];
    const int f = rec.inputFloor, ceil = rec.inputCeiling;
    const float gamma = rec.gamma;
    if (f == 0 && ceil == 255 && gamma == 1.0f) {
        identity(in);
    } else {
        const double w = double(ceil) - f;
        for (int i = 0; i < 256; ++i) {
            double v;
            if (gamma == 1.0f)
                v = w != 0 ? std::trunc((i - f) * 255.0 / w) : NAN;
            else
                v = std::trunc(std::pow((i - f) / w, double(1.0f / gamma)) * 255 + 0.5);
            in[i] = std::isfinite(v) ? uint8_t(clamp255(int64_t(std::max(-1.0, std::min(v, 256.0))))) : 0;
        }
    }
    if (rec.outputFloor == 0 && rec.outputCeiling == 255)
        identity(out);
    else {
        for (int i = 0; i < 256; ++i)
            out[i] = uint8_t(rec.outputFloor + (i * (int(rec.outputCeiling) - int(rec.outputFloor)) + 128) / 255);
    }
    if (all) {
        for (int i = 0; i < 256; ++i)
            r[i] = g[i] = b[i] = out[in[i]];
    } else {
        for (int i = 0; i < 256; ++i)
            t[i] = out[in[t[i]]];
    }
}

bool isDefaultLevels(const LevelsRecord &r)
{
    return r.inputFloor == 0 && r.inputCeiling == 255 && r.outputFloor == 0 && r.outputCeiling == 255
        && r.gamma == 1.0f;
}

bool applyLevels(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &r, PSDAdjustmentState &s)
{
    auto *item = itemOf<LevelsItem>(layer, PSD_ITEM_LEVELS);
    if (!item || doc->colorMode != 3)
        return false;
    if (pending(layer, s)) {
        identity(s.red);
        identity(s.green);
        identity(s.blue);
        uint8_t *tables[4] = {nullptr, s.red, s.green, s.blue};
        for (int k = 0; k < 4; ++k) {
            if (!isDefaultLevels(item->records[k]))
                levelsStep(item->records[k], tables[k], k == 0, s.red, s.green, s.blue);
        }
    }
    mapChannelTables(doc, layer, r, s.red, s.green, s.blue, false);
    return true;
}

// Curves.
void plotCurveSegment(uint8_t *table, const double p[4][2])
{
    double G[4][4] = {}, M[4][4] = {{-0.5, 1.5, -1.5, 0.5}, {1, -2.5, 2, -0.5}, {-0.5, 0, 0.5, 0}, {0, 1, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        G[i][0] = p[i][0];
        G[i][1] = p[i][1];
    }
    const double d = 1.0 / 512;
    const double E[4][4] = {{0, 0, 0, 1}, {d * d * d, d * d, d, 0}, {6 * d * d * d, 2 * d * d, 0, 0},
                            {6 * d * d * d, 0, 0, 0}};
    double MG[4][4], D[4][4];
    MultiplyMatrix4(M, G, MG);
    MultiplyMatrix4(E, MG, D);
    double x = D[0][0], dx = D[1][0], d2x = D[2][0], d3x = D[3][0];
    double y = D[0][1], dy = D[1][1], d2y = D[2][1], d3y = D[3][1];
    auto cl = [](double v) { return int(std::trunc(std::max(0.0, std::min(v, 255.0)))); };
    int px = cl(x), py = cl(y);
    table[px] = uint8_t(py);
    for (int i = 0; i < 512; ++i) {
        x += dx;
        dx += d2x;
        d2x += d3x;
        y += dy;
        dy += d2y;
        d2y += d3y;
        const int nx = cl(std::trunc(x + 0.5)), ny = cl(std::trunc(y + 0.5));
        if (nx != px || ny != py) {
            table[nx] = uint8_t(ny);
            px = nx;
            py = ny;
        }
    }
}

void buildCurveTable(const CurveRecord &c, uint8_t *table)
{
    const int n = std::min<int>(c.pointCount, 19);
    if (n < 2)
        return;
    auto X = [&c](int k) { return std::min<int>(c.input[k], 255); };
    auto Y = [&c](int k) { return std::min<int>(c.output[k], 255); };
    for (int i = 0; i < X(0); ++i)
        table[i] = uint8_t(Y(0));
    for (int i = X(n - 1); i < 256; ++i)
        table[i] = uint8_t(Y(n - 1));
    for (int k = 0; k + 1 < n; ++k) {
        const int idx[4] = {std::max(k - 1, 0), k, k + 1, k + 2 < n ? k + 2 : n - 1};
        double p[4][2];
        for (int i = 0; i < 4; ++i) {
            p[i][0] = X(idx[i]);
            p[i][1] = Y(idx[i]);
        }
        plotCurveSegment(table, p);
    }
    for (int k = 0; k < n; ++k)
        table[X(k)] = uint8_t(c.output[k] & 0xFF);
}

bool applyCurves(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &r, PSDAdjustmentState &s)
{
    auto *item = itemOf<CurvesItem>(layer, PSD_ITEM_CURVES);
    if (!item || doc->colorMode != 3)
        return false;
    if (pending(layer, s)) {
        uint8_t T[4][256];
        for (auto &t : T)
            identity(t);
        for (const CurveRecord &c : item->curves) {
            if (c.pointCount > 1 && c.channel < 4)
                buildCurveTable(c, T[c.channel]);
        }
        for (int i = 0; i < 256; ++i) {
            s.red[i] = T[1][T[0][i]];
            s.green[i] = T[2][T[0][i]];
            s.blue[i] = T[3][T[0][i]];
        }
    }
    mapChannelTables(doc, layer, r, s.red, s.green, s.blue, false);
    return true;
}

bool applyBrightnessContrast(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &r, PSDAdjustmentState &s)
{
    auto *item = itemOf<BrightnessContrastItem>(layer, PSD_ITEM_BRIGHTNESS);
    if (!item)
        return false;
    if (pending(layer, s)) {
        if (item->brightness == 0 && item->contrast == 0) {
            identity(s.table);
        } else {
            // A mean of 0 (never written by the writers' dialogs) counts as
            // the usual 127.
            const float mean = item->meanValue != 0 ? float(item->meanValue) : 127.0f;
            const float e = item->brightness / mean, c = item->contrast / mean;
            const float sl = float(std::tan(double((c + 1) * 0.7853982f)));
            for (int i = 0; i < 256; ++i) {
                float v = i / 255.0f;
                if (e < 0)
                    v = v * (1 + e);
                else if (e > 0)
                    v = v + e * (1 - v);
                if (c != 0)
                    v = (v - 0.5f) * sl + 0.5f;
                v = v * 255 + 0.5f;
                s.table[i] = !(v > 0) ? 0 : (v >= 255 ? 255 : uint8_t(v));
            }
        }
    }
    mapChannelTables(doc, layer, r, s.table, s.table, s.table, false);
    return true;
}

float gLight[256], gDark[256], gMid[256];
bool gTransfersReady = false;

void initColorBalanceTransfers()
{
    if (gTransfersReady)
        return;
    for (int i = 0; i < 256; ++i) {
        gLight[i] = float(1.075L - 1 / (i / 16.0L + 1));
        const long double q = (i - 127) / 127.0L;
        gMid[i] = float(0.667L * (1 - q * q));
    }
    for (int i = 0; i < 256; ++i)
        gDark[i] = gLight[255 - i];
    gTransfersReady = true;
}

void colorBalanceTable(const int16_t v[3], uint8_t *t)
{
    const float *shadows = v[0] > 0 ? gMid : gDark;
    const float *highlights = v[2] > 0 ? gLight : gMid;
    for (int i = 0; i < 256; ++i) {
        int n = i;
        n = clamp255(n + int64_t(std::trunc(v[0] * shadows[n])));
        n = clamp255(n + int64_t(std::trunc(v[1] * gMid[n])));
        n = clamp255(n + int64_t(std::trunc(v[2] * highlights[n])));
        t[i] = uint8_t(n);
    }
}

bool applyColorBalance(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &r, PSDAdjustmentState &s)
{
    auto *item = itemOf<ColorBalanceItem>(layer, PSD_ITEM_COLOR_BALANCE);
    if (!item)
        return false;
    if (pending(layer, s)) {
        initColorBalanceTransfers();
        colorBalanceTable(item->cyanRed, s.red);
        colorBalanceTable(item->magentaGreen, s.green);
        colorBalanceTable(item->yellowBlue, s.blue);
    }
    mapChannelTables(doc, layer, r, s.red, s.green, s.blue, item->preserveLuminosity != 0);
    return true;
}

bool applyHueSaturation(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &r, PSDAdjustmentState &s)
{
    auto *item = itemOf<HueSaturationItem>(layer, PSD_ITEM_HUE_SATURATION);
    if (!item)
        return false;
    if (pending(layer, s)) {
        for (int k = 0; k < 6; ++k) {
            uint8_t *w = s.hueWeights[k];
            std::memset(w, 0, 360);
            if (item->settings[k][0] == 0 && item->settings[k][1] == 0 && item->settings[k][2] == 0)
                continue;
            const int A = item->ranges[k][0];
            int B = item->ranges[k][1], C = item->ranges[k][2], D = item->ranges[k][3];
            int o = 0;
            if (B < A) {
                B += 360;
                o = 360;
            }
            if (o)
                C += o;
            else if (C < B) {
                C += 360;
                o = 360;
            }
            if (o)
                D += o;
            else if (D < C)
                D += 360;
            for (int j = 0; j < 360; ++j) {
                int t;
                if (A <= j && j < D)
                    t = j;
                else if (A <= j + 360 && j + 360 < D)
                    t = j + 360;
                else
                    continue;
                int v;
                if (B <= t && t < C)
                    v = 255;
                else if (t < B && A < B)
                    v = (t - A) * 255 / (B - A);
                else if (t < C || D <= C)
                    v = 0;
                else
                    v = (D - t) * 255 / (D - C);
                w[j] = uint8_t(clamp255(v));
            }
        }
    }
    const HueSaturationItem it = *item;
    const PSDAdjustmentState *st = &s;
    mapComposite(doc, layer, r, [&it, st](int c[3]) {
        int h, sat, l;
        RGBToHSL(c[0], c[1], c[2], &h, &sat, &l);
        int64_t H = it.masterHue, S = it.masterSaturation, L = it.masterLightness;
        for (int k = 0; k < 6; ++k) {
            const int w = st->hueWeights[k][h];
            if (!w)
                continue;
            H += int64_t(it.settings[k][0]) * w / 255;
            S += int64_t(it.settings[k][1]) * w / 255;
            L += int64_t(it.settings[k][2]) * w / 255;
        }
        if (H == 0 && S == 0 && L == 0)
            return;
        const int h2 = int(((h + 2160 + H) % 360 + 360) % 360);
        S = std::max<int64_t>(-100, std::min<int64_t>(S, 100));
        L = std::max<int64_t>(-100, std::min<int64_t>(L, 100));
        const int s2 = clamp255(sat + sat * S / 100), l2 = clamp255(l + l * L / 100);
        HSLToRGB(h2, s2, l2, &c[0], &c[1], &c[2]);
    });
    return true;
}

bool applySelectiveColor(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &r)
{
    auto *item = itemOf<SelectiveColorItem>(layer, PSD_ITEM_SELECTIVE_COLOR);
    if (!item)
        return false;
    const SelectiveColorItem it = *item;
    mapComposite(doc, layer, r, [&it](int c[3]) {
        int c0, m0, y0, k0, h, s, l;
        RGBToCMYK(c[0], c[1], c[2], &c0, &m0, &y0, &k0);
        RGBToHSL(c[0], c[1], c[2], &h, &s, &l);
        int64_t v[4] = {c0, m0, y0, k0};
        const int64_t start[4] = {c0, m0, y0, k0};
        const int16_t *plates[4] = {it.cyan, it.magenta, it.yellow, it.black};
        const bool relative = it.method == 0;
        for (int p = 1; p <= 6; ++p) {
            const int lo = 60 * p - 105, a = 60 * p - 75, b = 60 * p - 45, hi = 60 * p - 15;
            if (h < lo || h >= hi)
                continue;
            const int64_t w = (a <= h && h < b) ? 255 : (h < a ? (h - lo) * 255 / 30 : (hi - h) * 255 / 30);
            for (int i = 0; i < 4; ++i)
                v[i] += relative ? start[i] * plates[i][p] * w / 25500 : int64_t(plates[i][p]) * 255 * w / 25500;
        }
        const int p = k0 == 0 ? 7 : (k0 < 255 ? 8 : 9);
        for (int i = 0; i < 4; ++i)
            v[i] += relative ? start[i] * plates[i][p] / 100 : int64_t(plates[i][p]) * 255 / 100;
        CMYKToRGB(clamp255(v[0]), clamp255(v[1]), clamp255(v[2]), clamp255(v[3]), &c[0], &c[1], &c[2]);
    });
    return true;
}

bool applyThreshold(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &r, PSDAdjustmentState &s)
{
    auto *item = itemOf<ThresholdItem>(layer, PSD_ITEM_THRESHOLD);
    if (!item)
        return false;
    for (int i = 0; i < 256; ++i)
        s.table[i] = i < item->level ? 0 : 255;
    const uint8_t *t = s.table;
    mapComposite(doc, layer, r, [t](int c[3]) {
        const int g = (77 * c[0] + 151 * c[1] + 28 * c[2]) >> 8;
        c[0] = c[1] = c[2] = t[g];
    });
    return true;
}

bool applyPosterize(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &r, PSDAdjustmentState &s)
{
    auto *item = itemOf<PosterizeItem>(layer, PSD_ITEM_POSTERIZE);
    if (!item)
        return false;
    if (pending(layer, s)) {
        // Level counts outside 2..255 are taken as the nearest allowed one.
        const int n = std::max(2, std::min<int>(item->levels, 255));
        const float x = 255.0f / float(n);
        for (int i = 0; i < 256; ++i)
            s.table[i] = uint8_t(clamp255(int64_t(std::trunc(x * std::trunc(i / x + 0.5f) + 0.5f))));
    }
    mapChannelTables(doc, layer, r, s.table, s.table, s.table, false);
    return true;
}

bool applyChannelMixer(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &r)
{
    auto *item = itemOf<ChannelMixerItem>(layer, PSD_ITEM_CHANNEL_MIXER);
    if (!item || doc->colorMode != 3)
        return false;
    const ChannelMixerItem it = *item;
    // values[stored position][output channel]: red %, green %, blue %, an
    // unused fourth value, the constant.
    mapComposite(doc, layer, r, [&it](int c[3]) {
        const int in[3] = {c[0], c[1], c[2]};
        auto out = [&](int o) {
            return clamp255(int64_t(in[0]) * it.values[0][o] / 100 + int64_t(in[1]) * it.values[1][o] / 100
                            + int64_t(in[2]) * it.values[2][o] / 100 + int64_t(it.values[4][o]) * 255 / 100);
        };
        if (it.monochrome) {
            c[0] = c[1] = c[2] = out(0);
        } else {
            for (int o = 0; o < 3; ++o)
                c[o] = out(o);
        }
    });
    return true;
}

bool applyGradientMap(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &r, PSDAdjustmentState &s)
{
    auto *item = itemOf<GradientMapItem>(layer, PSD_ITEM_GRADIENT_MAP);
    if (!item)
        return false;
    if (pending(layer, s)) {
        std::fill(s.gradient, s.gradient + 256, 0xFF000000u);
        const auto &st = item->colorStops;
        auto loc = [](int32_t l) { return std::max(0, std::min(l, 4096)) / 16; };  // 0..256
        if (!st.empty()) {
            for (int i = 0; i < std::min(loc(st.front().location), 256); ++i)
                s.gradient[i] = st.front().color;
            for (size_t k = 0; k + 1 < st.size(); ++k) {
                const int a = loc(st[k].location), e = loc(st[k + 1].location);
                if (e <= a)
                    continue;
                const int m = a + (e - a) * std::max(0, std::min(st[k].midpoint, 100)) / 100;
                const uint32_t c0 = st[k].color, c1 = st[k + 1].color;
                uint32_t mid = 0;
                for (int sh = 0; sh < 24; sh += 8)
                    mid |= ((((c0 >> sh) & 0xFF) + ((c1 >> sh) & 0xFF)) / 2) << sh;
                auto run = [&s](int from, int to, uint32_t p, uint32_t q) {
                    for (int j = from; j < to && j < 256; ++j) {
                        uint32_t v = 0xFF000000u;
                        for (int sh = 0; sh < 24; sh += 8) {
                            const int c = int((p >> sh) & 0xFF), t = int((q >> sh) & 0xFF);
                            v |= uint32_t(c + (t - c) * (j - from) / (to - from)) << sh;
                        }
                        s.gradient[j] = v;
                    }
                };
                run(a, m, c0, mid);
                run(m, e, mid, c1);
            }
            for (int i = loc(st.back().location); i < 256; ++i)
                s.gradient[i] = st.back().color;
        }
    }
    const uint32_t *g = s.gradient;
    const bool reverse = item->reverse == 1;
    mapComposite(doc, layer, r, [g, reverse](int c[3]) {
        const int v = (77 * c[0] + 151 * c[1] + 28 * c[2]) >> 8;
        const uint32_t e = g[reverse ? 255 - v : v];
        c[0] = int((e >> 16) & 0xFF);
        c[1] = int((e >> 8) & 0xFF);
        c[2] = int(e & 0xFF);
    });
    return true;
}

}  // namespace

bool IsAdjustmentLayer(const PSDLayerRecord *layer)
{
    return layer && layer->layerKind > 5 && layer->layerKind <= 17;
}

bool AdjustmentKeepsRaster(const PSDLayerRecord *layer)
{
    return IsAdjustmentLayer(layer) && LayerShowsEffects(layer);
}

int64_t AdjustmentRasterBytes(const PSDDocument *doc, const PSDLayerRecord *layer)
{
    const int64_t n = int64_t(doc->width) * doc->height;
    const PSDAdjustmentState *s = layer->adjustment.get();
    if (s && layer->pixels.data() == s->raster.data() && int64_t(s->raster.size()) == n)
        return 0;
    return n * 4;
}

int MakeAdjustmentRaster(PSDDocument *doc, PSDLayerRecord *layer)
{
    if (!doc || !IsAdjustmentLayer(layer))
        return -1;
    const int64_t bytes = AdjustmentRasterBytes(doc, layer);
    if (bytes == 0)
        return 0;
    try {
        if (!layer->adjustment)
            layer->adjustment = std::make_shared<PSDAdjustmentState>();
    } catch (const std::bad_alloc &) {
        return PSD_RASTER_NO_MEMORY;
    }
    PSDAdjustmentState &s = *layer->adjustment;
    if (!ResizeCharged(doc, &s.raster, size_t(bytes / 4), kClearPixel))
        return PSD_RASTER_NO_MEMORY;
    // The raster covers the document from its origin.
    layer->pixels = PSDSpan<uint32_t>(s.raster.data(), s.raster.size());
    layer->left = layer->top = 0;
    layer->right = layer->width = doc->width;
    layer->bottom = layer->height = doc->height;
    return 0;
}

bool ApplyLayerAdjustment(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &rect)
{
    if (!doc || !IsAdjustmentLayer(layer))
        return false;
    const int64_t n = int64_t(doc->width) * doc->height;
    if (n <= 0 || int64_t(doc->compositePixels.size()) < n)
        return false;
    PixelRect r;
    if (!IntersectPixelRect(rect, PixelRect{0, 0, doc->width, doc->height}, &r))
        return false;
    if (r.left < layer->left || r.top < layer->top || r.right > layer->left + int64_t(layer->width)
        || r.bottom > layer->top + int64_t(layer->height) || layer->width < 0 || layer->height < 0
        || int64_t(layer->pixels.size()) < int64_t(layer->width) * layer->height)
        return false;
    if (!layer->adjustment)
        layer->adjustment = std::make_shared<PSDAdjustmentState>();
    PSDAdjustmentState &s = *layer->adjustment;
    bool mapped = true;
    switch (layer->layerKind) {
    case 6:
        mapped = applyLevels(doc, layer, r, s);
        break;
    case 7:
        mapped = applyCurves(doc, layer, r, s);
        break;
    case 8:
        mapped = applyBrightnessContrast(doc, layer, r, s);
        break;
    case 9:
        mapped = applyColorBalance(doc, layer, r, s);
        break;
    case 10:
        mapped = applyHueSaturation(doc, layer, r, s);
        break;
    case 11:
        mapped = applySelectiveColor(doc, layer, r);
        break;
    case 12:
        mapped = applyThreshold(doc, layer, r, s);
        break;
    case 13:
        mapComposite(doc, layer, r, [](int c[3]) {
            for (int i = 0; i < 3; ++i)
                c[i] = 255 - c[i];
        });
        break;
    case 14:
        mapped = applyPosterize(doc, layer, r, s);
        break;
    case 15:
        mapped = applyChannelMixer(doc, layer, r);
        break;
    case 16:
        mapped = applyGradientMap(doc, layer, r, s);
        break;
    default:
        // A photo filter leaves the composite beneath as it is.
        mapComposite(doc, layer, r, [](int *) {});
        return true;
    }
    s.built = true;
    layer->adjustmentPending = 0;
    return mapped;
}

int MarkAdjustmentPending(PSDLayerRecord *layer)
{
    if (!layer)
        return -21;
    if (layer->layerKind == 0)
        return -22;
    layer->adjustmentPending = 1;
    return 0;
}
