// The compositing facility: flattens the current document's layers, with
// adjustments and effects, into one 32-bit image (doc->compositePixels).
// Nothing in the exports calls it; tests and the bench do.
//
// Rasters hold packed ARGB, not premultiplied, rows from the top, no padding;
// 0x00FFFFFF (transparent white) is the cleared pixel.
//
// Every raster of the facility (the composite, the noise plane, the rows an
// adjustment maps into, effect slots and scratch) is charged against the
// document's memory budget, the one its load decoded within. The composite
// asks the budget for what it holds at once before it allocates anything; a
// raster that the budget or the system refuses later in the pass throws
// std::bad_alloc up to the composite, which answers -4.
#pragma once

#include "psddocument.h"

struct PSDLayerEffects;

constexpr uint32_t kClearPixel = 0x00FFFFFF;

// Results of the raster operations.
constexpr int PSD_RASTER_OK = 0;
constexpr int PSD_RASTER_NO_MEMORY = -4;
constexpr int PSD_RASTER_MISSING = -50;
constexpr int PSD_RASTER_SIZE = -51;
constexpr int PSD_RASTER_NO_MASK = -52;
constexpr int PSD_RASTER_PERCENT = -53;

struct PixelRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

void SetPixelRect(PixelRect *r, int32_t left, int32_t top, int32_t right, int32_t bottom);
void CopyPixelRect(PixelRect *dst, const PixelRect &src);
inline int32_t PixelRectWidth(const PixelRect &r) { return r.right - r.left; }
inline int32_t PixelRectHeight(const PixelRect &r) { return r.bottom - r.top; }
bool IsPixelRectEmpty(const PixelRect &r);
bool IntersectPixelRect(const PixelRect &a, const PixelRect &b, PixelRect *out);
bool EqualPixelRect(const PixelRect &a, const PixelRect &b);
bool UnionAdjacentPixelRect(const PixelRect &a, const PixelRect &b, PixelRect *out);
void OffsetPixelRect(PixelRect *r, int32_t dx, int32_t dy);
void InflatePixelRect(PixelRect *r, int32_t dx, int32_t dy);
bool PixelRectContains(const PixelRect &r, int32_t x, int32_t y);

// Integer colour conversions.
void RGBToHSL(int r, int g, int b, int *h, int *s, int *l);
void HSLToRGB(int h, int s, int l, int *r, int *g, int *b);
int RGBLightness(int r, int g, int b);
void RGBToCMYK(int r, int g, int b, int *c, int *m, int *y, int *k);
void CMYKToRGB(int c, int m, int y, int k, int *r, int *g, int *b);

// The target channel of blend mode `mode` for layer channel s over backdrop d
// (separable modes 0..18; others give s).
int BlendModeTarget(int mode, int s, int d);

// 0, -1 without a document, -4 when the budget or the system refuses memory
// anywhere in the pass (the rectangle is then left cleared, or untouched when
// the refusal came before drawing), -100 when the rectangle misses the
// document.
int CompositeDocumentRect(PSDDocument *doc, int32_t x, int32_t y, int32_t width, int32_t height);
// 0, or -4 when the budget or the system refuses the plane.
int CreateDissolveNoise(PSDDocument *doc);
// The noise plane, made on first use; null for an empty document. Throws
// std::bad_alloc when it cannot be had.
const uint8_t *DissolveNoise(PSDDocument *doc);
void ClearCompositeRect(PSDDocument *doc, const PixelRect &rect);
bool NeedsAdvancedBlending(const PSDDocument *doc, const PSDLayerRecord *layer);
void BlendLayerNormal(PSDDocument *doc, const PSDLayerRecord *layer, const PixelRect &clip);
void BlendLayerModes(PSDDocument *doc, const PSDLayerRecord *layer, const PixelRect &clip);
void BlendLayerNormalAdvanced(PSDDocument *doc, const PSDLayerRecord *layer, const PixelRect &clip);
void BlendLayerModesAdvanced(PSDDocument *doc, const PSDLayerRecord *layer, const PixelRect &clip);
// Picks one of the four routines as the composite does for a layer.
void BlendLayerOver(PSDDocument *doc, const PSDLayerRecord *layer, const PixelRect &clip);

// Raster primitives (psdraster.cpp).
struct ARGBRaster {
    uint32_t *pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// A layer-mask description in the raster's coordinates.
struct PSDRasterMask {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    int32_t rowLength = 0;
    uint8_t defaultValue = 255;
    const uint8_t *bytes = nullptr;
    int32_t rows = 0;  // rows the bytes hold
};

int CreateRaster(ARGBRaster *r, int32_t width, int32_t height);
int FreeRaster(ARGBRaster *r);
// The document's scratch block as a raster; -4 when the budget or the system
// refuses to grow it.
int BindScratchRaster(ARGBRaster *r, int32_t width, int32_t height, PSDDocument *doc);

// A raster the composite pass owns for a while, charged against the
// document's budget while it lives. allocate() throws std::bad_alloc when the
// budget or the system refuses it; a size below 1 leaves the raster empty.
class PassRaster {
public:
    explicit PassRaster(PSDDocument *doc) : m_doc(doc) {}
    PassRaster(PSDDocument *doc, int32_t width, int32_t height) : m_doc(doc) { allocate(width, height); }
    // A copy of `source` (empty when the source is).
    PassRaster(PSDDocument *doc, const ARGBRaster &source);
    ~PassRaster() { release(); }
    PassRaster(const PassRaster &) = delete;
    PassRaster &operator=(const PassRaster &) = delete;

    ARGBRaster *allocate(int32_t width, int32_t height);
    ARGBRaster *get() { return &m_raster; }
    bool empty() const { return !m_raster.pixels; }

private:
    void release();

    PSDDocument *m_doc;
    PSDVector<uint32_t> m_pixels;
    ARGBRaster m_raster;
};
int CopyRaster(ARGBRaster *dst, const ARGBRaster *src);
int PadRasterCopy(ARGBRaster *dst, const ARGBRaster *src, int32_t dx, int32_t dy);
int ShiftRaster(ARGBRaster *r, int32_t dx, int32_t dy, uint32_t fill);
int BlitRasterRect(ARGBRaster *dst, const ARGBRaster *src, const PixelRect *dstRect, const PixelRect *srcRect);
int ScaleRaster(ARGBRaster *dst, const ARGBRaster *src);
int FillRaster(ARGBRaster *r, uint32_t value);
int SetRasterColor(ARGBRaster *r, uint32_t rgb);
int SetRasterAlpha(ARGBRaster *r, uint8_t alpha);
int CopyRasterAlpha(ARGBRaster *dst, const ARGBRaster *src);
int CopyRasterColor(ARGBRaster *dst, const ARGBRaster *src);
int MultiplyRasterAlpha(ARGBRaster *dst, const ARGBRaster *src);
int KnockOutRasterAlpha(ARGBRaster *dst, const ARGBRaster *src);
int InvertRasterAlpha(ARGBRaster *r);
int InvertCoveredAlpha(ARGBRaster *r);
int CompositeRasterOver(ARGBRaster *dst, const ARGBRaster *src);
int ApplyAlphaContour(ARGBRaster *r, const uint8_t *table, uint8_t direct, uint8_t modulate);
int HardenRasterAlpha(ARGBRaster *r, uint8_t soft);
int SpreadRasterAlpha(ARGBRaster *r, int32_t percent);
int ApplyMaskToRaster(ARGBRaster *r, const PSDRasterMask *mask);
uint32_t GetRasterPixel(const ARGBRaster *r, int32_t x, int32_t y);
uint32_t SampleRasterBilinear(const ARGBRaster *r, int32_t x, int32_t y);
// Throws std::bad_alloc when its line buffers cannot be had.
void GaussianBlurAlpha(ARGBRaster *r, double size);
// The kernel's 2 * radius + 1 weights, centre at index radius. Throws
// std::bad_alloc when memory runs out.
std::vector<int32_t> BuildGaussianKernel(double sigma, int32_t *radius);
float FastSqrt(float x);

// Effects (psdeffectrender.cpp).
// True when the layer carries effects that are shown: the effect steps draw
// them from its pixels.
bool LayerShowsEffects(const PSDLayerRecord *layer);
void RenderEffectsBehindLayer(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &rect);
void RenderEffectsAboveLayer(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &rect);
int MarkEffectDirty(PSDLayerRecord *layer, int index);
void ScatterAlphaByNoise(ARGBRaster *r, int32_t percent, int32_t x, int32_t y, PSDDocument *doc);
void RenderDropShadow(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx);
void RenderInnerShadow(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx);
void RenderOuterGlow(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx);
void RenderInnerGlow(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx);
void RenderSatin(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx);
void RenderColorOverlay(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx);
void RenderGradientOverlay(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx);
void RenderPatternOverlay(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx);
void RenderStroke(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx);
void RenderBevelEmboss(PSDDocument *doc, PSDLayerRecord *layer, PSDLayerEffects *fx);

// Gradients (psdgradient.cpp). The renderers answer 0, or -4 when the ramp
// would be longer than any ramp is made; they throw std::bad_alloc when its
// memory cannot be had.
struct PSDGradient;
void BuildGradientRamp(const PSDGradient *g, uint32_t *ramp, int32_t n, uint8_t reverse);
int RenderLinearGradient(ARGBRaster *r, const PSDGradient *g, uint8_t reverse, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1);
int RenderReflectedGradient(ARGBRaster *r, const PSDGradient *g, uint8_t reverse, int32_t x0, int32_t y0, int32_t x1,
                            int32_t y1);
int RenderRadialGradient(ARGBRaster *r, const PSDGradient *g, uint8_t reverse, int32_t cx, int32_t cy, int32_t radius);
int RenderAngleGradient(ARGBRaster *r, const PSDGradient *g, uint8_t reverse, int32_t cx, int32_t cy, int32_t angle);
int RenderDiamondGradient(ARGBRaster *r, const PSDGradient *g, uint8_t reverse, int32_t cx, int32_t cy, int32_t size,
                          int32_t angle);
void MapAlphaThroughRamp(ARGBRaster *r, const uint32_t *ramp, uint8_t soft, int32_t jitter, int32_t x, int32_t y,
                         PSDDocument *doc);
// A scaled tile is a raster of the pass, charged against doc's budget.
void TilePattern(ARGBRaster *r, const PSDPattern *pattern, int32_t scale, int32_t px, int32_t py, PSDDocument *doc);

// Outline stroking (psdoutline.cpp): the anti-aliased band of `width` pixels
// along the outline of src's shape (alpha 25 and above) into dst's alpha.
// Throws std::bad_alloc when its outline cannot be had.
void StrokeRasterOutline(ARGBRaster *dst, const ARGBRaster *src, int32_t width);

// Adjustments (psdadjust.cpp): the adjustment step of the composite. An
// adjustment layer maps the composite beneath it into the pixels it has while
// the composite reaches it: the band of rows the composite lends it, or, when
// effects are drawn from it, a raster of document size of its own.
bool IsAdjustmentLayer(const PSDLayerRecord *layer);
bool AdjustmentKeepsRaster(const PSDLayerRecord *layer);
// Bytes MakeAdjustmentRaster would still allocate (0 when the layer has its
// raster).
int64_t AdjustmentRasterBytes(const PSDDocument *doc, const PSDLayerRecord *layer);
// Gives the layer its own raster of document size: 0, or -4 when the budget
// or the system refuses it.
int MakeAdjustmentRaster(PSDDocument *doc, PSDLayerRecord *layer);
// Maps R of the composite through the layer's adjustment into the layer's
// pixels, which must cover R. False when nothing was mapped: not an
// adjustment layer, pixels that do not cover R, no record, or a colour mode
// the adjustment does not take. Throws std::bad_alloc when its tables cannot
// be had.
bool ApplyLayerAdjustment(PSDDocument *doc, PSDLayerRecord *layer, const PixelRect &rect);
int MarkAdjustmentPending(PSDLayerRecord *layer);
