// Layer effects (lrFX and lfx2), the action descriptor reader they stand on,
// and the colour, gradient, pattern and contour values of descriptors.
//
// Descriptors are outside input: every count is checked against the bytes
// left in the block being read, nesting is limited to kMaxDescriptorDepth,
// and a descriptor that runs out of bytes fails its reader instead of being
// read on as zeros (PSDDescriptorFailed).
#pragma once

#include "psddocument.h"

#include <string>

constexpr int kMaxDescriptorDepth = 32;
constexpr int kDescriptorNameBytes = 256;  // key and enumeration names, zero-terminated
constexpr int kContourPoints = 256;

// Results of the effect readers.
constexpr int PSD_ERR_EFFECTS_VERSION = -516;
constexpr int PSD_ERR_EFFECT_SIGNATURE = -517;
constexpr int PSD_ERR_EFFECT_KEY = -518;
constexpr int PSD_ERR_COMMON_STATE_VERSION = -519;

struct PSDColorStop {
    int32_t location = 0;
    int32_t midpoint = 0;
    uint32_t color = 0;
    int32_t colorType = 0;  // 0 foreground, 1 background, 2 user colour
};

struct PSDOpacityStop {
    int32_t location = 0;
    int32_t midpoint = 0;
    int16_t opacity = 0;  // percent as written
};

struct PSDGradient {
    int32_t smoothness = 0;  // 0..4096
    int32_t nameLength = 0;
    std::vector<uint16_t> name;  // UTF-16 as stored (big-endian)
    int16_t colorStopCount = 0;
    std::vector<PSDColorStop> colorStops;
    int16_t opacityStopCount = 0;
    std::vector<PSDOpacityStop> opacityStops;
};

struct PSDPatternRef {
    int32_t nameLength = 0;
    std::vector<uint16_t> name;  // UTF-16 as stored (big-endian)
    char id[256] = {};
};

using PSDContour = uint8_t[kContourPoints];

struct PSDDropShadow {
    uint8_t enabled = 0;
    int32_t blendMode = 0;
    uint32_t color = 0;
    uint32_t nativeColor = 0;
    uint8_t opacity = 0;
    int32_t angle = 0;
    uint8_t useGlobalLight = 0;
    int32_t distance = 0;
    int32_t spread = 0;  // inner shadow: choke
    int32_t size = 0;
    PSDContour contour = {};
    uint8_t antiAlias = 0;
    int32_t noise = 0;
    uint8_t layerKnocksOut = 0;  // drop shadow only
};
using PSDInnerShadow = PSDDropShadow;

struct PSDOuterGlow {
    uint8_t enabled = 0;
    int32_t blendMode = 0;
    uint8_t opacity = 0;
    int32_t noise = 0;
    int32_t fillKind = 0;  // 0 colour, 1 gradient
    uint32_t color = 0;
    uint32_t nativeColor = 0;
    PSDGradient gradient;
    int32_t technique = 0;
    int32_t source = 0;  // inner glow only: 0 centre, 1 edge
    int32_t spread = 0;  // inner glow: choke
    int32_t size = 0;
    PSDContour contour = {};
    uint8_t antiAlias = 0;
    int32_t range = 0;
    int32_t jitter = 0;
};
using PSDInnerGlow = PSDOuterGlow;

struct PSDBevelEmboss {
    uint8_t enabled = 0;
    int32_t style = 0;
    int32_t technique = 0;
    int32_t depth = 0;
    int32_t direction = 0;
    int32_t size = 0;
    int32_t soften = 0;
    int32_t angle = 0;
    uint8_t useGlobalLight = 0;
    int32_t altitude = 0;
    PSDContour glossContour = {};
    uint8_t glossAntiAlias = 0;
    int32_t highlightMode = 0;
    uint32_t highlightColor = 0;
    uint32_t highlightNativeColor = 0;
    uint8_t highlightOpacity = 0;
    int32_t shadowMode = 0;
    uint32_t shadowColor = 0;
    uint32_t shadowNativeColor = 0;
    uint8_t shadowOpacity = 0;
    uint8_t useContour = 0;
    PSDContour contour = {};
    uint8_t contourAntiAlias = 0;
    int32_t contourRange = 0;
    uint8_t useTexture = 0;
    PSDPatternRef texturePattern;
    int32_t textureScale = 0;
    int32_t textureDepth = 0;
    uint8_t textureInvert = 0;
    uint8_t textureLinkWithLayer = 0;
    int32_t texturePhaseX = 0, texturePhaseY = 0;
};

struct PSDSatin {
    uint8_t enabled = 0;
    int32_t blendMode = 0;
    uint32_t color = 0;
    uint8_t opacity = 0;
    int32_t angle = 0;
    int32_t distance = 0;
    int32_t size = 0;
    PSDContour contour = {};
    uint8_t antiAlias = 0;
    uint8_t invert = 0;
};

struct PSDColorOverlay {
    uint8_t enabled = 0;
    int32_t blendMode = 0;
    uint32_t color = 0;
    uint8_t opacity = 0;
    uint32_t nativeColor = 0;
};

struct PSDGradientOverlay {
    uint8_t enabled = 0;
    int32_t blendMode = 0;
    uint8_t opacity = 0;
    PSDGradient gradient;
    uint8_t reverse = 0;
    int32_t style = 0;
    uint8_t alignWithLayer = 0;
    int32_t angle = 0;
    int32_t scale = 0;
    int32_t offsetX = 0, offsetY = 0;
};

struct PSDPatternOverlay {
    uint8_t enabled = 0;
    int32_t blendMode = 0;
    uint8_t opacity = 0;
    int32_t scale = 0;
    uint8_t linkWithLayer = 0;
    PSDPatternRef pattern;
    int32_t phaseX = 0, phaseY = 0;
};

struct PSDStroke {
    uint8_t enabled = 0;
    int32_t size = 0;
    int32_t position = 0;
    int32_t blendMode = 0;
    uint8_t opacity = 0;
    int32_t paintType = 0;
    uint32_t color = 0;
    PSDGradient gradient;
    uint8_t reverse = 0;
    int32_t style = 0;
    uint8_t alignWithLayer = 0;
    int32_t angle = 0;
    int32_t gradientScale = 0;
    int32_t offsetX = 0, offsetY = 0;
    PSDPatternRef pattern;
    int32_t patternScale = 0;
    uint8_t linkWithLayer = 0;
    int32_t phaseX = 0, phaseY = 0;
};

// Order of the presence flags.
enum PSDEffectSlot : int {
    PSD_FX_DROP_SHADOW, PSD_FX_INNER_SHADOW, PSD_FX_OUTER_GLOW, PSD_FX_INNER_GLOW, PSD_FX_SATIN,
    PSD_FX_COLOR_OVERLAY, PSD_FX_GRADIENT_OVERLAY, PSD_FX_PATTERN_OVERLAY, PSD_FX_STROKE, PSD_FX_BEVEL,
    PSD_FX_COUNT
};

// One rendered effect image of the compositing facility, placed relative to
// the layer's top-left corner.
struct PSDEffectRenderSlot {
    int32_t blendMode = 0;
    uint8_t opacity = 0;
    std::vector<uint32_t> pixels;  // width x height, empty until rendered
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width = 0, height = 0;
};
constexpr int kEffectRenderSlots = 14;

// Item kinds 15 (lrFX) and 16 (lfx2). An effect that does not occur stays all
// zero (enabled 0); one that is read starts from its defaults.
struct PSDLayerEffects : PSDItem {
    int16_t effectCount = 0;
    uint8_t effectsVisible = 0;
    PSDDropShadow dropShadow;
    PSDInnerShadow innerShadow;
    PSDOuterGlow outerGlow;
    PSDInnerGlow innerGlow;
    PSDBevelEmboss bevelEmboss;
    PSDSatin satin;
    PSDColorOverlay colorOverlay;
    PSDGradientOverlay gradientOverlay;
    PSDPatternOverlay patternOverlay;
    PSDStroke stroke;
    uint8_t effectPresent[PSD_FX_COUNT] = {};
    uint8_t effectDirty[PSD_FX_COUNT] = {};
    PSDEffectRenderSlot renderSlots[kEffectRenderSlots];  // render state of the compositing facility
};

// Defaults of each effect.
void InitDropShadow(PSDDropShadow *e);
void InitInnerShadow(PSDInnerShadow *e);
void InitOuterGlow(PSDOuterGlow *e);
void InitInnerGlow(PSDInnerGlow *e);
void InitBevelEmboss(PSDBevelEmboss *e);
void InitSatin(PSDSatin *e);
void InitColorOverlay(PSDColorOverlay *e);
void InitGradientOverlay(PSDGradientOverlay *e);
void InitPatternOverlay(PSDPatternOverlay *e);
void InitStroke(PSDStroke *e);
void InitContourTable(PSDContour table);

// Block readers, called with the block open; 0 or a negative code.
int ReadLegacyLayerEffects(PSDDocument *doc, PSDLayerRecord *layer);
int ReadLayerEffectsDescriptor(PSDDocument *doc, PSDLayerRecord *layer, int64_t length);

// The descriptor reader (psddescriptor.cpp).
//
// Starts a descriptor read: clears the failure state.
void BeginPSDDescriptor(PSDDocument *doc);
// True once the source ran out in a value, nesting went too deep or a count
// exceeded the bytes left: the reading must end and the reader fail.
bool PSDDescriptorFailed(const PSDDocument *doc);
// True once the reading was ended early without a failure (a key name or a
// value that cannot be in the block): the rest of the block was passed over.
bool PSDDescriptorEnded(const PSDDocument *doc);
// Marks the descriptor broken (for counts beyond the bytes left).
void BreakPSDDescriptor(PSDDocument *doc);
// True when `count` elements of at least `minBytes` bytes each can still be in the block.
bool PSDCountFits(PSDDocument *doc, uint64_t count, int64_t minBytes);

// A descriptor id: a four-byte key (L = 0) or a name cut at the buffer.
struct PSDDescriptorKey {
    uint32_t key = 0;                     // 0 for a name
    char name[kDescriptorNameBytes] = {};  // zero-terminated
    bool is(const char *longName) const;
};
// Reads an id into `out`. With `bounded`, a name that would run past the
// block passes over the rest of the block and ends the reading (false).
bool ReadDescriptorKey(PSDDocument *doc, PSDDescriptorKey *out, bool bounded);

void DiscardDescriptorValue(uint32_t typeKey, PSDDocument *doc);
void DiscardReferenceValue(PSDDocument *doc);
void DiscardObjectValue(PSDDocument *doc);
void DiscardListValue(PSDDocument *doc);
void DiscardDoubleValue(PSDDocument *doc);
void DiscardUnitFloatValue(PSDDocument *doc);
void DiscardTextValue(PSDDocument *doc);
void DiscardEnumValue(PSDDocument *doc);
void DiscardIntegerValue(PSDDocument *doc);
void DiscardBooleanValue(PSDDocument *doc);
void DiscardClassValue(PSDDocument *doc);
void DiscardAliasValue(PSDDocument *doc);
void DiscardUnicodeString(PSDDocument *doc);
void DiscardDescriptorId(PSDDocument *doc);

int32_t ReadBlendModeEnum(PSDDocument *doc);
int32_t ReadTechniqueEnum(PSDDocument *doc);
int32_t ReadGradientStyleEnum(PSDDocument *doc);
void ReadPointDescriptor(int32_t *horizontal, int32_t *vertical, PSDDocument *doc);
// A unit value (unit key, then the double) truncated toward zero.
int32_t ReadUnitValue(PSDDocument *doc);
// A double truncated toward zero, saturated at the int32 range (NaN gives 0).
int32_t TruncatePSDDouble(double v);

uint32_t ReadColorDescriptor(PSDDocument *doc);
void ReadGradientDescriptor(PSDGradient *gradient, PSDDocument *doc);
void ReadPatternDescriptor(PSDPatternRef *pattern, PSDDocument *doc);

// Contours (psdcontour.cpp).
void ReadContourDescriptor(PSDContour table, PSDDocument *doc);
void BuildContourTable(PSDContour table, int n, const uint8_t *h, const uint8_t *v, const uint8_t *corner);
void InterpolateContourSegment(PSDContour table, const uint8_t *h, const uint8_t *v, const uint8_t *corner, int p0,
                               int p1, int p2, int p3);
void MultiplyMatrix4(const double a[4][4], const double b[4][4], double result[4][4]);

// Texts of the effect getter (psdtext.cpp); every text is GBK.
std::string FormatRGBText(uint32_t color);
std::string FormatGradientStopsText(const PSDGradient &gradient);
// `count` UTF-16 units as stored, converted up to the first zero unit or the
// count, whichever comes first; "" for a count of 0 or no units.
std::string UnicodeToOEMText(int32_t count, const uint16_t *units);
std::string ContourPresetName(int sum);
// UTF-8 to GBK.
std::string PSDGbk(const char *utf8);

// The effect readers of both block forms.
void ReadLegacyDropShadow(PSDDocument *doc, PSDDropShadow *e);
void ReadLegacyInnerShadow(PSDDocument *doc, PSDInnerShadow *e);
void ReadLegacyOuterGlow(PSDDocument *doc, PSDOuterGlow *e);
void ReadLegacyInnerGlow(PSDDocument *doc, PSDInnerGlow *e);
void ReadLegacyBevel(PSDDocument *doc, PSDBevelEmboss *e);
void ReadLegacySolidFill(PSDDocument *doc, PSDColorOverlay *e);
void ReadDropShadowDescriptor(PSDDocument *doc, PSDDropShadow *e);
void ReadInnerShadowDescriptor(PSDDocument *doc, PSDInnerShadow *e);
void ReadOuterGlowDescriptor(PSDDocument *doc, PSDOuterGlow *e);
void ReadInnerGlowDescriptor(PSDDocument *doc, PSDInnerGlow *e);
void ReadBevelDescriptor(PSDDocument *doc, PSDBevelEmboss *e);
void ReadSatinDescriptor(PSDDocument *doc, PSDSatin *e);
void ReadColorOverlayDescriptor(PSDDocument *doc, PSDColorOverlay *e);
void ReadGradientOverlayDescriptor(PSDDocument *doc, PSDGradientOverlay *e);
void ReadPatternOverlayDescriptor(PSDDocument *doc, PSDPatternOverlay *e);
void ReadStrokeDescriptor(PSDDocument *doc, PSDStroke *e);
