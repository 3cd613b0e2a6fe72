// Layer effects of the compositing facility: the two effect steps, the render
// slots and the renderers of shadows, glows, satin and the colour overlay.
// Each effect is rendered once into its slot while it is dirty; every
// composite that reaches the layer blends the slot again. Slots and scratch
// rasters are charged against the document's budget; a refusal throws
// std::bad_alloc to the composite and leaves the effect dirty.
#include "psdcomposite.h"
#include "psdeffects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

PSDLayerEffects *effectsOf(const PSDLayerRecord *layer)
{
    if (auto *fx = dynamic_cast<PSDLayerEffects *>(layer->item(PSD_ITEM_EFFECTS)))
        return fx;
    return dynamic_cast<PSDLayerEffects *>(layer->item(PSD_ITEM_OLD_EFFECTS));
}

bool shown(const PSDLayerEffects *fx)
{
    return fx && fx->effectCount != 0 && fx->effectsVisible != 0;
}

bool effectsDrawn(const PSDLayerRecord *layer, const PSDLayerEffects *fx)
{
    return shown(fx) && !layer->pixels.empty() && layer->width > 0 && layer->height > 0
        && int64_t(layer->pixels.size()) >= int64_t(layer->width) * layer->height;
}

void compositeEffectSlot(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &rect, PSDLayerEffects *fx,
                         int index)
{
    PSDEffectRenderSlot &slot = fx->renderSlots[index];
    if (slot.pixels.empty() || slot.opacity == 0)
        return;
    if (int64_t(slot.pixels.size()) < int64_t(slot.width) * slot.height)
        return;
    // A stand-in record for the slot image; the rest stays the layer's (fill
    // opacity, knockout, channel restrictions, ranges, successor).
    PSDLayerRecord copy;
    copy.left = layer->left + slot.left;
    copy.top = layer->top + slot.top;
    copy.right = layer->left + slot.right;
    copy.bottom = layer->top + slot.bottom;
    copy.width = slot.width;
    copy.height = slot.height;
    copy.opacity = slot.opacity;
    copy.blendMode = slot.blendMode;
    copy.pixels = PSDSpan<uint32_t>(slot.pixels.data(), slot.pixels.size());
    copy.maskDisabled = 1;
    copy.fillOpacity = layer->fillOpacity;
    copy.knockout = layer->knockout;
    copy.channels = layer->channels;
    std::copy(std::begin(layer->compositeGrayRange), std::end(layer->compositeGrayRange), copy.compositeGrayRange);
    copy.blendRangeCount = layer->blendRangeCount;
    copy.blendSourceBlack = layer->blendSourceBlack;
    copy.blendSourceWhite = layer->blendSourceWhite;
    copy.blendDestBlack = layer->blendDestBlack;
    copy.blendDestWhite = layer->blendDestWhite;
    copy.next = layer->next;
    PixelRect c;
    const PixelRect bounds{copy.left, copy.top, copy.left + copy.width, copy.top + copy.height};
    if (!IntersectPixelRect(bounds, rect, &c))
        return;
    BlendLayerOver(doc, &copy, c);
}

// Allocates the slot for a size, charged against the document's budget;
// false for a size no slot takes. Throws std::bad_alloc when the budget or
// the system refuses the pixels.
bool prepareSlot(PSDDocument *doc, PSDEffectRenderSlot *slot, int32_t left, int32_t top, int32_t width,
                 int32_t height, int32_t mode, uint8_t opacity)
{
    if (width < 1 || height < 1 || int64_t(width) * height > int64_t(1) << 30)
        return false;
    const size_t n = size_t(int64_t(width) * height);
    if (slot->pixels.size() != n) {
        slot->width = slot->height = 0;
        if (!ResizeCharged(doc, &slot->pixels, n))
            throw std::bad_alloc();
    }
    slot->width = width;
    slot->height = height;
    slot->left = left;
    slot->top = top;
    slot->right = left + width;
    slot->bottom = top + height;
    slot->blendMode = mode;
    slot->opacity = opacity;
    return true;
}

ARGBRaster slotRaster(PSDEffectRenderSlot *slot)
{
    return ARGBRaster{slot->pixels.data(), slot->width, slot->height};
}

ARGBRaster layerRaster(PSDLayerRecord *layer)
{
    return ARGBRaster{layer->pixels.data(), layer->width, layer->height};
}

// The layer's alpha at margin (mx, my), every pixel of colour `color`.
void buildSilhouette(ARGBRaster *r, PSDLayerRecord *layer, int32_t mx, int32_t my, uint32_t color)
{
    ARGBRaster src = layerRaster(layer);
    if (mx == 0 && my == 0) {
        FillRaster(r, color);
        CopyRasterAlpha(r, &src);
    } else {
        PadRasterCopy(r, &src, mx, my);
        SetRasterColor(r, color);
    }
}

void maskSilhouette(ARGBRaster *r, const PSDLayerRecord *layer, int32_t mx, int32_t my)
{
    if (layer->maskDisabled || (layer->maskDefaultColor == 255 && layer->maskPixels.empty()))
        return;
    PSDRasterMask m;
    const int32_t dx = -(layer->left - mx), dy = -(layer->top - my);
    m.top = layer->maskTop + dy;
    m.left = layer->maskLeft + dx;
    m.bottom = layer->maskBottom + dy;
    m.right = layer->maskRight + dx;
    m.rowLength = layer->maskWidth;
    m.defaultValue = layer->maskDefaultColor;
    m.bytes = layer->maskPixels.empty() ? nullptr : layer->maskPixels.data();
    m.rows = layer->maskWidth > 0 ? int32_t(int64_t(layer->maskPixels.size()) / layer->maskWidth) : 0;
    ApplyMaskToRaster(r, &m);
}

void shadowOffset(int32_t angle, int32_t distance, int32_t *dx, int32_t *dy)
{
    const double r = angle * double(3.1415927f) / 180;
    *dx = -int32_t(std::trunc(distance * std::cos(r) + 0.5));
    *dy = int32_t(std::trunc(distance * std::sin(r) + 0.5));
}

void blurTwice(ARGBRaster *r, int32_t spread, int32_t size)
{
    const int32_t s1 = (spread * size + 50) / 100;
    const int32_t s2 = size - s1;
    if (s1 != 0) {
        GaussianBlurAlpha(r, s1);
        HardenRasterAlpha(r, 1);
    }
    if (s2 != 0)
        GaussianBlurAlpha(r, s2);
}

int32_t clampSize(int32_t size)
{
    // Effect sizes are at most 250 in the writers' dialogs; a damaged value
    // must not ask for a slot of gigabytes.
    return std::max(0, std::min(size, 1000));
}

void mapThroughGradient(ARGBRaster *r, const PSDOuterGlow &g, uint8_t soft, int32_t x, int32_t y, PSDDocument *doc)
{
    uint32_t ramp[256];
    std::fill(ramp, ramp + 256, 0xFF000000u);
    BuildGradientRamp(&g.gradient, ramp, 256, 0);
    MapAlphaThroughRamp(r, ramp, soft, g.jitter, x, y, doc);
}

// The gradient of an overlay (m = 0) or a stroke (m = its size) placed in the
// raster as the effect's angle, scale, offset and alignment say.
struct GradientPlacement {
    const PSDGradient *gradient;
    uint8_t reverse;
    int32_t style, angle, scale, offsetX, offsetY;
    uint8_t align;
};

int renderPlacedGradient(ARGBRaster *r, const GradientPlacement &p, const PSDDocument *doc,
                         const PSDLayerRecord *layer, int32_t m, int32_t strokePosition, bool stroke)
{
    const int64_t w = layer->width, h = layer->height;
    int64_t W, H, cx, cy;
    const int64_t ox = std::max(-10000, std::min(p.offsetX, 10000)), oy = std::max(-10000, std::min(p.offsetY, 10000));
    if (!p.align) {
        W = doc->width;
        H = doc->height;
        cx = W / 2 + ox * W / 100 - layer->left + m;
        cy = H / 2 + oy * H / 100 - layer->top + m;
    } else if (!stroke) {
        W = w;
        H = h;
        cx = w / 2 + ox * w / 100;
        cy = h / 2 + oy * h / 100;
    } else {
        const int64_t size = m;
        if (strokePosition == 0) {
            W = w + 2 * size;
            H = h + 2 * size;
        } else if (strokePosition == 1) {
            W = w;
            H = h;
        } else {
            W = w + size;
            H = h + size;
        }
        cx = (w + 2 * size) / 2 + ox * w / 100 + ox * W / 100;
        cy = (h + 2 * size) / 2 + oy * h / 100 + oy * H / 100;
    }
    W = std::max<int64_t>(W, 1);
    H = std::max<int64_t>(H, 1);
    const int64_t s = std::max(0, std::min(p.scale, 1000));
    const int64_t a0 = int64_t(std::trunc(std::atan(double(H) / double(W)) * 180 / double(3.1415927f) + 0.5));
    const int64_t hx = (W * s + 100) / 200, hy = (H * s + 100) / 200;
    int64_t theta = ((p.angle % 360) + 360) % 360;
    int64_t sx = 1, sy = 1;
    if (theta >= 90 && theta < 180) {
        theta = 180 - theta;
        sx = -1;
    } else if (theta >= 180 && theta < 270) {
        theta -= 180;
        sx = sy = -1;
    } else if (theta >= 270) {
        theta = 360 - theta;
        sy = -1;
    }
    int64_t ex, ey;
    if (theta <= a0) {
        const double t = theta <= 45 ? theta / 45.0 : 45.0 / (90 - theta);
        ex = hx;
        ey = int64_t(std::trunc(hx * t + 0.5));
    } else {
        ey = hy;
        if (theta >= 90) {
            ex = 0;  // t is infinite
        } else {
            const double t = theta <= 45 ? theta / 45.0 : 45.0 / (90 - theta);
            ex = t > 0 ? int64_t(std::trunc(hy / t + 0.5)) : hx;
        }
    }
    const int32_t len = int32_t(std::trunc(FastSqrt(float(ex * ex + ey * ey)) + 0.5f));
    auto i32 = [](int64_t v) { return int32_t(std::max<int64_t>(INT32_MIN / 2, std::min<int64_t>(v, INT32_MAX / 2))); };
    const int32_t x0 = i32(cx - sx * ex), y0 = i32(cy + sy * ey), x1 = i32(cx + sx * ex), y1 = i32(cy - sy * ey);
    switch (p.style) {
    case 1:
        return RenderRadialGradient(r, p.gradient, p.reverse, i32(cx), i32(cy), len);
    case 2:
        return RenderAngleGradient(r, p.gradient, p.reverse, i32(cx), i32(cy), p.angle);
    case 3:
        return RenderReflectedGradient(r, p.gradient, p.reverse, x0, y0, x1, y1);
    case 4:
        return RenderDiamondGradient(r, p.gradient, p.reverse, i32(cx), i32(cy), len, p.angle);
    default:
        return RenderLinearGradient(r, p.gradient, p.reverse, x0, y0, x1, y1);
    }
}

const PSDPattern *findPattern(const PSDDocument *doc, const PSDPatternRef &ref)
{
    for (const PSDPattern &p : doc->patterns) {
        if (std::strncmp(p.patternId, ref.id, sizeof p.patternId) == 0)
            return &p;
    }
    return nullptr;
}

}  // namespace

bool LayerShowsEffects(const PSDLayerRecord *layer)
{
    return layer && shown(effectsOf(layer));
}

void RenderGradientOverlay(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx)
{
    const PSDGradientOverlay &o = fx->gradientOverlay;
    PSDEffectRenderSlot &slot = fx->renderSlots[6];
    if (!prepareSlot(doc, &slot, 0, 0, layer->width, layer->height, o.blendMode, o.opacity))
        return;
    ARGBRaster r = slotRaster(&slot);
    ARGBRaster src = layerRaster(layer);
    const GradientPlacement p{&o.gradient, o.reverse, o.style, o.angle, o.scale, o.offsetX, o.offsetY, o.alignWithLayer};
    if (renderPlacedGradient(&r, p, doc, layer, 0, 0, false) != 0)
        return;
    MultiplyRasterAlpha(&r, &src);
    maskSilhouette(&r, layer, 0, 0);
    fx->effectDirty[PSD_FX_GRADIENT_OVERLAY] = 0;
}

void RenderPatternOverlay(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx)
{
    const PSDPatternOverlay &o = fx->patternOverlay;
    PSDEffectRenderSlot &slot = fx->renderSlots[7];
    if (!prepareSlot(doc, &slot, 0, 0, layer->width, layer->height, o.blendMode, o.opacity))
        return;
    ARGBRaster r = slotRaster(&slot);
    ARGBRaster src = layerRaster(layer);
    // Without the pattern the overlay shows nothing (rather than whatever the
    // slot block held).
    FillRaster(&r, kClearPixel);
    if (const PSDPattern *pattern = findPattern(doc, o.pattern))
        TilePattern(&r, pattern, o.scale, o.phaseX, o.phaseY, doc);
    MultiplyRasterAlpha(&r, &src);
    maskSilhouette(&r, layer, 0, 0);
    fx->effectDirty[PSD_FX_PATTERN_OVERLAY] = 0;
}

void RenderStroke(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx)
{
    const PSDStroke &e = fx->stroke;
    PSDEffectRenderSlot &slot = fx->renderSlots[8];
    const int32_t size = clampSize(e.size);
    if (!prepareSlot(doc, &slot, -size, -size, layer->width + 2 * size, layer->height + 2 * size, e.blendMode, e.opacity))
        return;
    ARGBRaster r = slotRaster(&slot);
    ARGBRaster src = layerRaster(layer);
    PassRaster scratch(doc, r.width, r.height);
    ARGBRaster &t = *scratch.get();
    PadRasterCopy(&t, &src, size, size);
    FillRaster(&r, kClearPixel);
    if (e.position == 0 || e.position == 1) {
        StrokeRasterOutline(&r, &t, 2 * size);
        HardenRasterAlpha(&t, 1);
        if (e.position == 1)
            InvertRasterAlpha(&t);
        KnockOutRasterAlpha(&r, &t);
    } else {
        StrokeRasterOutline(&r, &t, size);
    }
    PadRasterCopy(&t, &src, size, size);
    maskSilhouette(&t, layer, size, size);
    InvertCoveredAlpha(&t);
    CompositeRasterOver(&r, &t);
    if (e.paintType == 0) {
        SetRasterColor(&r, e.color);
    } else if (e.paintType == 1) {
        const GradientPlacement p{&e.gradient, e.reverse, e.style, e.angle, e.gradientScale, e.offsetX, e.offsetY,
                                  e.alignWithLayer};
        renderPlacedGradient(&t, p, doc, layer, size, e.position, true);
        CopyRasterColor(&r, &t);
    } else if (e.paintType == 2) {
        if (const PSDPattern *pattern = findPattern(doc, e.pattern))
            TilePattern(&t, pattern, e.patternScale, e.phaseX + size, e.phaseY + size, doc);
        CopyRasterColor(&r, &t);
    }
    fx->effectDirty[PSD_FX_STROKE] = 0;
}

// Bevel and emboss as far as it goes: the outer bevel's shadow and highlight
// (slots 9 and 10). The effect steps never call it: bevels are not drawn.
void RenderBevelEmboss(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx)
{
    const PSDBevelEmboss &b = fx->bevelEmboss;
    const int32_t size = clampSize(b.size);
    const bool global = b.useGlobalLight == 1;
    const double theta = (global ? doc->globalAngle : b.angle) * double(3.1415927f) / 180;
    const double phi = (global ? doc->globalAltitude : b.altitude) * double(3.1415927f) / 180;
    const int32_t dx = -int32_t(std::trunc(size * std::cos(theta) * std::cos(phi) + 0.5));
    const int32_t dy = int32_t(std::trunc(size * std::sin(theta) * std::cos(phi) + 0.5));
    const int32_t m = 2 * size, w = layer->width + 4 * size, h = layer->height + 4 * size;
    const int32_t modes[5] = {b.shadowMode, b.highlightMode, b.shadowMode, b.highlightMode, 10};
    uint8_t opacity[5] = {b.shadowOpacity, b.highlightOpacity, b.shadowOpacity, b.highlightOpacity,
                          uint8_t(std::max(0, std::min(b.textureDepth, 100)) * 255 / 100)};
    if (b.useTexture != 1)
        opacity[4] = 0;
    if (b.style == 0)
        opacity[2] = opacity[3] = 0;
    else if (b.style == 1)
        opacity[0] = opacity[1] = 0;
    for (int i = 0; i < 5; ++i) {
        if (opacity[i] == 0)
            continue;
        if (!prepareSlot(doc, &fx->renderSlots[9 + i], -m, -m, w, h, modes[i], opacity[i]))
            return;
    }
    PassRaster scratch(doc, w, h);
    ARGBRaster &t = *scratch.get();
    buildSilhouette(&t, layer, m, m, b.shadowColor);
    GaussianBlurAlpha(&t, size);
    if (b.style == 0 && !fx->renderSlots[9].pixels.empty() && !fx->renderSlots[10].pixels.empty()) {
        ARGBRaster s9 = slotRaster(&fx->renderSlots[9]), s10 = slotRaster(&fx->renderSlots[10]);
        CopyRaster(&s9, &t);
        ShiftRaster(&s9, dx, dy, kClearPixel);
        CopyRaster(&s10, &t);
        SetRasterColor(&s10, b.highlightColor);
        ShiftRaster(&s10, -dx, -dy, kClearPixel);
        buildSilhouette(&t, layer, m, m, b.shadowColor);
        KnockOutRasterAlpha(&s9, &t);
        KnockOutRasterAlpha(&s10, &t);
    }
    fx->effectDirty[PSD_FX_BEVEL] = 0;
}

void ScatterAlphaByNoise(ARGBRaster *r, int32_t percent, int32_t ox, int32_t oy, PSDDocument *doc)
{
    if (!r || !r->pixels || r->width < 1 || r->height < 1 || !doc)
        return;
    const uint8_t *noise = DissolveNoise(doc);
    if (!noise)
        return;
    ARGBRaster s;
    if (BindScratchRaster(&s, r->width, r->height, doc) != 0)
        throw std::bad_alloc();
    FillRaster(&s, kClearPixel);
    for (int32_t y = 0; y < r->height; ++y) {
        const int64_t docY = int64_t(y) + oy;
        if (docY < 0 || docY >= doc->height)
            continue;
        for (int32_t x = 0; x < r->width; ++x) {
            const int64_t docX = int64_t(x) + ox;
            if (docX < 0 || docX >= doc->width)
                continue;
            const int n = noise[size_t(docY * doc->width + docX)];
            const int32_t nx = (2 * x - 8 + (n >> 4)) >> 1;
            const int32_t ny = (2 * y - 8 + (n & 15)) >> 1;
            if (nx < 0 || ny < 0 || nx >= r->width || ny >= r->height)
                continue;
            const uint32_t p = r->pixels[int64_t(y) * r->width + x];
            const uint32_t a = p >> 24;
            uint32_t &t = s.pixels[int64_t(ny) * s.width + nx];
            const uint32_t ta = t >> 24;
            if (ta + a < 256) {
                t = (p & 0xFFFFFF) | (ta + a) << 24;
            } else {
                t = p | 0xFF000000u;
                if (nx + 1 < r->width)
                    s.pixels[int64_t(ny) * s.width + nx + 1] = (p & 0xFFFFFF) | (ta + a - 255) << 24;
            }
        }
    }
    const int k = std::min(percent, 100) * 256 / 100;  // above 100 % (damaged values) as 100 %
    if (k >= 256) {
        CopyRaster(r, &s);
        return;
    }
    for (int64_t i = 0, n = int64_t(r->width) * r->height; i < n; ++i) {
        const int a = int(r->pixels[i] >> 24), sa = int(s.pixels[i] >> 24);
        r->pixels[i] = (r->pixels[i] & 0xFFFFFF) | uint32_t(std::max(0, std::min(255, (a * 256 + (sa - a) * k) >> 8))) << 24;
    }
}

void RenderDropShadow(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx)
{
    const PSDDropShadow &d = fx->dropShadow;
    PSDEffectRenderSlot &slot = fx->renderSlots[0];
    const int32_t size = clampSize(d.size);
    int32_t dx, dy;
    shadowOffset(d.useGlobalLight == 1 ? doc->globalAngle : d.angle, std::max(-30000, std::min(d.distance, 30000)),
                 &dx, &dy);
    if (!prepareSlot(doc, &slot, dx - size, dy - size, layer->width + 2 * size, layer->height + 2 * size, d.blendMode,
                     d.opacity))
        return;
    ARGBRaster r = slotRaster(&slot);
    buildSilhouette(&r, layer, size, size, d.color);
    maskSilhouette(&r, layer, size, size);
    PassRaster knockout(doc);
    if (d.layerKnocksOut == 1) {
        CopyRaster(knockout.allocate(r.width, r.height), &r);
        ShiftRaster(knockout.get(), -dx, -dy, kClearPixel);
    }
    blurTwice(&r, d.spread, size);
    ApplyAlphaContour(&r, d.contour, d.antiAlias, 1);
    if (d.noise > 0)
        ScatterAlphaByNoise(&r, d.noise, layer->left + slot.left, layer->top + slot.top, doc);
    if (!knockout.empty())
        KnockOutRasterAlpha(&r, knockout.get());
    fx->effectDirty[PSD_FX_DROP_SHADOW] = 0;
}

void RenderInnerShadow(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx)
{
    const PSDInnerShadow &e = fx->innerShadow;
    PSDEffectRenderSlot &slot = fx->renderSlots[1];
    const int32_t size = clampSize(e.size);
    int32_t dx, dy;
    shadowOffset(e.useGlobalLight == 1 ? doc->globalAngle : e.angle, std::max(-30000, std::min(e.distance, 30000)),
                 &dx, &dy);
    const int32_t mx = size + std::abs(dx), my = size + std::abs(dy);
    if (!prepareSlot(doc, &slot, dx - mx, dy - my, layer->width + 2 * mx, layer->height + 2 * my, e.blendMode, e.opacity))
        return;
    ARGBRaster r = slotRaster(&slot);
    buildSilhouette(&r, layer, mx, my, e.color);
    maskSilhouette(&r, layer, mx, my);
    InvertRasterAlpha(&r);
    PassRaster knockout(doc, r);
    ShiftRaster(knockout.get(), -dx, -dy, e.color & 0xFFFFFF);
    blurTwice(&r, e.spread, size);
    ApplyAlphaContour(&r, e.contour, e.antiAlias, 0);
    if (e.noise > 0)
        ScatterAlphaByNoise(&r, e.noise, layer->left + slot.left, layer->top + slot.top, doc);
    KnockOutRasterAlpha(&r, knockout.get());
    fx->effectDirty[PSD_FX_INNER_SHADOW] = 0;
}

void RenderOuterGlow(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx)
{
    const PSDOuterGlow &g = fx->outerGlow;
    PSDEffectRenderSlot &slot = fx->renderSlots[2];
    const int32_t size = clampSize(g.size);
    if (!prepareSlot(doc, &slot, -size, -size, layer->width + 2 * size, layer->height + 2 * size, g.blendMode, g.opacity))
        return;
    ARGBRaster r = slotRaster(&slot);
    buildSilhouette(&r, layer, size, size, g.color);
    maskSilhouette(&r, layer, size, size);
    PassRaster knockout(doc, r);
    if (g.technique == 1)
        HardenRasterAlpha(&r, 1);
    blurTwice(&r, g.spread, size);
    SpreadRasterAlpha(&r, g.range);
    ApplyAlphaContour(&r, g.contour, g.antiAlias, 1);
    if (g.noise > 0)
        ScatterAlphaByNoise(&r, g.noise, layer->left + slot.left, layer->top + slot.top, doc);
    if (g.fillKind == 1)
        mapThroughGradient(&r, g, 1, layer->left + slot.left, layer->top + slot.top, doc);
    KnockOutRasterAlpha(&r, knockout.get());
    fx->effectDirty[PSD_FX_OUTER_GLOW] = 0;
}

void RenderInnerGlow(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx)
{
    const PSDInnerGlow &g = fx->innerGlow;
    PSDEffectRenderSlot &slot = fx->renderSlots[3];
    const int32_t size = clampSize(g.size);
    if (!prepareSlot(doc, &slot, -size, -size, layer->width + 2 * size, layer->height + 2 * size, g.blendMode, g.opacity))
        return;
    ARGBRaster r = slotRaster(&slot);
    buildSilhouette(&r, layer, size, size, g.color);
    maskSilhouette(&r, layer, size, size);
    InvertRasterAlpha(&r);
    PassRaster knockout(doc, r);
    if (g.technique == 1)
        HardenRasterAlpha(&r, 1);
    blurTwice(&r, g.spread, size);
    SpreadRasterAlpha(&r, g.range);
    if (g.source == 0)
        InvertRasterAlpha(&r);
    ApplyAlphaContour(&r, g.contour, g.antiAlias, 0);
    if (g.noise > 0)
        ScatterAlphaByNoise(&r, g.noise, layer->left + slot.left, layer->top + slot.top, doc);
    if (g.fillKind == 1)
        mapThroughGradient(&r, g, 0, layer->left + slot.left, layer->top + slot.top, doc);
    KnockOutRasterAlpha(&r, knockout.get());
    fx->effectDirty[PSD_FX_INNER_GLOW] = 0;
}

void RenderSatin(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx)
{
    const PSDSatin &s = fx->satin;
    PSDEffectRenderSlot &slot = fx->renderSlots[4];
    const int32_t size = clampSize(s.size);
    if (!prepareSlot(doc, &slot, -size, -size, layer->width + 2 * size, layer->height + 2 * size, s.blendMode, s.opacity))
        return;
    ARGBRaster r = slotRaster(&slot);
    PassRaster shape(doc, r.width, r.height);
    ARGBRaster &a = *shape.get();
    buildSilhouette(&a, layer, size, size, s.color);
    PassRaster outside(doc, a);
    ARGBRaster &b = *outside.get();
    InvertRasterAlpha(&b);
    maskSilhouette(&a, layer, size, size);
    CopyRaster(&r, &a);
    GaussianBlurAlpha(&a, size);
    ApplyAlphaContour(&a, s.contour, s.antiAlias, 0);
    int32_t dx, dy;
    shadowOffset(s.angle, std::max(-30000, std::min(s.distance, 30000)), &dx, &dy);
    if (std::abs(dx) < r.width && std::abs(dy) < r.height) {
        for (int32_t y = 0; y < r.height; ++y) {
            for (int32_t x = 0; x < r.width; ++x) {
                const int s1 = int(GetRasterPixel(&a, x - dx, y - dy) >> 24);
                const int s2 = int(GetRasterPixel(&a, x + dx, y + dy) >> 24);
                int d = std::abs(s1 - s2);
                if (s.invert == 1)
                    d = 255 - d;
                uint32_t &p = r.pixels[int64_t(y) * r.width + x];
                p = (p & 0xFFFFFF) | (((p >> 24) * uint32_t(d)) >> 8) << 24;
            }
        }
    }
    KnockOutRasterAlpha(&r, &b);
    fx->effectDirty[PSD_FX_SATIN] = 0;
}

void RenderColorOverlay(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx)
{
    (void)doc;
    const PSDColorOverlay &c = fx->colorOverlay;
    PSDEffectRenderSlot &slot = fx->renderSlots[5];
    if (!prepareSlot(doc, &slot, 0, 0, layer->width, layer->height, c.blendMode, c.opacity))
        return;
    ARGBRaster r = slotRaster(&slot);
    ARGBRaster src = layerRaster(layer);
    FillRaster(&r, c.color);
    CopyRasterAlpha(&r, &src);
    maskSilhouette(&r, layer, 0, 0);
    fx->effectDirty[PSD_FX_COLOR_OVERLAY] = 0;
}

void RenderEffectsBehindLayer(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &rect)
{
    PSDLayerEffects *fx = effectsOf(layer);
    if (!effectsDrawn(layer, fx))
        return;
    for (int i = PSD_FX_BEVEL; i >= 0; --i) {
        if (!fx->effectPresent[i])
            continue;
        if (i == PSD_FX_DROP_SHADOW && fx->dropShadow.enabled) {
            if (fx->effectDirty[i] == 1)
                RenderDropShadow(doc, layer, fx);
            compositeEffectSlot(doc, layer, rect, fx, 0);
        } else if (i == PSD_FX_BEVEL && fx->bevelEmboss.enabled) {
            // The bevel is never rendered, so these slots stay empty.
            compositeEffectSlot(doc, layer, rect, fx, 9);
            compositeEffectSlot(doc, layer, rect, fx, 11);
        }
    }
}

void RenderEffectsAboveLayer(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &rect)
{
    PSDLayerEffects *fx = effectsOf(layer);
    if (!effectsDrawn(layer, fx))
        return;
    for (int i = PSD_FX_BEVEL; i >= 0; --i) {
        if (!fx->effectPresent[i] || i == PSD_FX_DROP_SHADOW)
            continue;
        if (i == PSD_FX_BEVEL) {
            if (!fx->bevelEmboss.enabled || fx->renderSlots[9].pixels.empty())
                continue;
            compositeEffectSlot(doc, layer, rect, fx, 10);
            compositeEffectSlot(doc, layer, rect, fx, 12);
            compositeEffectSlot(doc, layer, rect, fx, 13);
            continue;
        }
        bool enabled = false;
        void (*render)(PSDDocument *, PSDLayerRecord *, PSDLayerEffects *) = nullptr;
        switch (i) {
        case PSD_FX_INNER_SHADOW:
            enabled = fx->innerShadow.enabled;
            render = RenderInnerShadow;
            break;
        case PSD_FX_OUTER_GLOW:
            enabled = fx->outerGlow.enabled;
            render = RenderOuterGlow;
            break;
        case PSD_FX_INNER_GLOW:
            enabled = fx->innerGlow.enabled;
            render = RenderInnerGlow;
            break;
        case PSD_FX_SATIN:
            enabled = fx->satin.enabled;
            render = RenderSatin;
            break;
        case PSD_FX_COLOR_OVERLAY:
            enabled = fx->colorOverlay.enabled;
            render = RenderColorOverlay;
            break;
        case PSD_FX_GRADIENT_OVERLAY:
            enabled = fx->gradientOverlay.enabled;
            render = RenderGradientOverlay;
            break;
        case PSD_FX_PATTERN_OVERLAY:
            enabled = fx->patternOverlay.enabled;
            render = RenderPatternOverlay;
            break;
        case PSD_FX_STROKE:
            enabled = fx->stroke.enabled;
            render = RenderStroke;
            break;
        default:
            break;
        }
        if (!enabled)
            continue;
        if (fx->effectDirty[i] == 1 && render)
            render(doc, layer, fx);
        compositeEffectSlot(doc, layer, rect, fx, i);
    }
}

int MarkEffectDirty(PSDLayerRecord *layer, int index)
{
    if (!layer)
        return -21;
    if (index < 0 || index >= PSD_FX_COUNT)
        return -23;
    auto *fx = dynamic_cast<PSDLayerEffects *>(layer->item(PSD_ITEM_OLD_EFFECTS));
    if (!fx)
        return -23;
    fx->effectDirty[index] = 1;
    return 0;
}
