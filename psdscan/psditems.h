// Item records of fill, text and adjustment layers, their block readers and
// the texts of the fill, text and adjustment getters.
#pragma once

#include "psdeffects.h"

#include <string>
#include <vector>

// Results of the item readers.
constexpr int PSD_ERR_TEXT_BLOCK = -40;
constexpr int PSD_ERR_LEVELS_VERSION = -503;
constexpr int PSD_ERR_LEVELS_SIGNATURE = -505;
constexpr int PSD_ERR_LEVELS_RECORD = -506;
constexpr int PSD_ERR_LEVELS_EXTENSION = -507;
constexpr int PSD_ERR_CURVES_VERSION = -508;
constexpr int PSD_ERR_CURVES_SIGNATURE = -509;
constexpr int PSD_ERR_CURVES_EXTENSION = -510;
constexpr int PSD_ERR_HUE_VERSION = -511;
constexpr int PSD_ERR_SELECTIVE_COLOR = -512;
constexpr int PSD_ERR_MIXER_VERSION = -513;
constexpr int PSD_ERR_PHOTO_FILTER_VERSION = -514;
constexpr int PSD_ERR_GRADIENT_MAP_VERSION = -515;
constexpr int PSD_ERR_SOLID_FILL = -525;
constexpr int PSD_ERR_GRADIENT_FILL = -526;
constexpr int PSD_ERR_PATTERN_FILL = -530;

// ---- fills ---------------------------------------------------------------

struct SolidColorFillItem : PSDItem {
    uint32_t classId = 0;
    uint32_t color = 0;
};

struct GradientFillItem : PSDItem {
    uint32_t classId = 0;
    double angle = 0;
    int32_t style = 0;
    int32_t scale = 100;
    uint8_t reverse = 0;
    uint8_t dither = 0;
    uint8_t alignWithLayer = 1;
    PSDGradient gradient;
};

struct PatternFillItem : PSDItem {
    uint32_t classId = 0;
    PSDPatternRef pattern;
    int32_t scale = 0;
};

// ---- text ----------------------------------------------------------------

struct TypeToolWarp {
    std::string style;
    uint32_t rotation = 0;
    double bend = 0;
    double horizontalDistortion = 0;
    double verticalDistortion = 0;
};

struct TypeToolItem : PSDItem {
    double transform[6] = {};
    int32_t textCount = 0;
    std::vector<uint16_t> text;  // UTF-16 as stored (big-endian)
    int32_t fontNameCount = 0;
    std::vector<uint16_t> fontName;  // UTF-16 as stored, zero unit at the end
    double fontSize = 0;
    uint32_t fillColor = 0;
    uint8_t fauxBold = 0, fauxItalic = 0, underline = 0, strikethrough = 0;
    double horizontalScale = 0, verticalScale = 0;
    uint32_t antiAliasing = 0;
    uint32_t orientation = 0;
    char justification = 0;
    std::unique_ptr<TypeToolWarp> warp;
    double baselineShift = 0, tracking = 0, tsume = 0;
    uint8_t autoLeading = 0;
    double leading = 0;
    double firstLineIndent = 0, startIndent = 0, endIndent = 0, spaceBefore = 0, spaceAfter = 0;
    // The engine data lacked a key the answers need (its code, else 0): the
    // layer's text answers are none, the rest of the document loads.
    int32_t missingKey = 0;
};

struct LegacyTypeFace {
    uint16_t mark = 0;
    uint32_t fontType = 0;
    char fontName[256] = {};
    char familyName[256] = {};
    char styleName[256] = {};
    uint16_t script = 0;
    uint32_t designAxisCount = 0;
    std::vector<uint32_t> designVector;
};

struct LegacyTypeStyle {
    uint16_t mark = 0, faceMark = 0;
    uint32_t size = 0, tracking = 0, kerning = 0, leading = 0, baselineShift = 0;
    uint8_t autoKern = 0, rotate = 0;
};

struct LegacyTypeLine {
    uint32_t characterCount = 0;
    uint16_t orientation = 0, alignment = 0, actualCharacter = 0, style = 0;
};

struct LegacyTypeToolItem : PSDItem {
    double transform[6] = {};
    int16_t faceCount = 0;
    std::vector<LegacyTypeFace> faces;
    int16_t styleCount = 0;
    std::vector<LegacyTypeStyle> styles;
    uint16_t textType = 0;
    uint32_t scalingFactor = 0, characterCount = 0, horizontalPlacement = 0, verticalPlacement = 0,
             selectionStart = 0, selectionEnd = 0;
    int16_t lineCount = 0;
    std::vector<LegacyTypeLine> lines;
    uint32_t color = 0;
    uint8_t antiAliasing = 0;
};

// ---- adjustments -----------------------------------------------------------

struct LevelsRecord {
    uint16_t inputFloor = 0, inputCeiling = 0, outputFloor = 0, outputCeiling = 0;
    float gamma = 0;
};

struct LevelsItem : PSDItem {
    LevelsRecord records[29];
    uint16_t extensionCount = 0;
    std::vector<LevelsRecord> extension;
};

struct CurveRecord {
    uint16_t channel = 0;
    uint16_t pointCount = 0;
    uint16_t output[19] = {};
    uint16_t input[19] = {};
};

struct CurvesItem : PSDItem {
    uint16_t curveCount = 0;
    std::vector<CurveRecord> curves;
};

struct BrightnessContrastItem : PSDItem {
    int16_t brightness = 0, contrast = 0, meanValue = 0;
    uint8_t labOnly = 0;
};

struct ColorBalanceItem : PSDItem {
    int16_t cyanRed[3] = {}, magentaGreen[3] = {}, yellowBlue[3] = {};
    uint8_t preserveLuminosity = 0;
};

struct HueSaturationItem : PSDItem {
    uint8_t colorize = 0;
    int16_t colorizeHue = 0, colorizeSaturation = 0, colorizeLightness = 0;
    int16_t masterHue = 0, masterSaturation = 0, masterLightness = 0;
    int16_t ranges[6][4] = {};
    int16_t settings[6][3] = {};
};

struct SelectiveColorItem : PSDItem {
    uint16_t method = 0;
    int16_t cyan[10] = {}, magenta[10] = {}, yellow[10] = {}, black[10] = {};
};

struct ThresholdItem : PSDItem {
    uint16_t level = 0;
};

struct PosterizeItem : PSDItem {
    uint16_t levels = 0;
};

struct ChannelMixerItem : PSDItem {
    uint8_t monochrome = 0;
    int16_t values[5][4] = {};  // [stored position][output channel]
};

struct GradientMapColorStop {
    int32_t location = 0, midpoint = 0;
    uint32_t color = 0;
    int32_t stopType = 2;
};

struct GradientMapOpacityStop {
    int32_t location = 0, midpoint = 0;
    uint16_t opacity = 0;
};

struct GradientMapItem : PSDItem {
    uint8_t reverse = 0, dither = 0;
    uint32_t method = 0;  // interpolation method of version 3, else 0
    int32_t nameCount = 0;
    std::vector<uint16_t> name;
    int16_t colorStopCount = 0;
    std::vector<GradientMapColorStop> colorStops;
    int16_t opacityStopCount = 0;
    std::vector<GradientMapOpacityStop> opacityStops;
    int16_t expansionCount = 0;
    uint16_t interpolation = 0, expansionLength = 0, mode = 0;
    uint32_t randomSeed = 0;
    uint16_t showingTransparency = 0, usingVectorColor = 0;
    uint32_t roughness = 0;
    uint32_t minimumColor = 0, maximumColor = 0;
};

struct PhotoFilterItem : PSDItem {
    int32_t x = 0, y = 0, z = 0;  // XYZ, 128 = 1.0
    uint32_t density = 0;
    uint8_t preserveLuminosity = 0;
};

// Readers: the block is open; 0 or a negative code.
int ReadSolidColorFill(PSDDocument *doc, PSDLayerRecord *layer);
int ReadGradientFill(PSDDocument *doc, PSDLayerRecord *layer);
int ReadPatternFill(PSDDocument *doc, PSDLayerRecord *layer);
int ReadTypeToolLayer(PSDDocument *doc, PSDLayerRecord *layer, int64_t length);
int ReadLegacyTypeToolLayer(PSDDocument *doc, PSDLayerRecord *layer);
int ReadAdjustmentBlock(PSDDocument *doc, PSDLayerRecord *layer, uint32_t key, int64_t length);

// Fills a text item from the bytes of a text block after its header.
int ParseTypeToolText(const uint8_t *buffer, int64_t length, TypeToolItem *item);
// The position just past the first `key` at or after `start`, or -1.
int64_t FindBytesEnd(const uint8_t *buffer, int64_t length, const char *key, int64_t keyLength, int64_t start);
// A number at `at` as the C library's atof reads it, in any locale; 0 when none.
double ParsePSDNumber(const uint8_t *buffer, int64_t length, int64_t at);
// The four bytes of a code, most significant first; "" for 0.
std::string FourCCToText(uint32_t code);
// printf's "%f" in the C locale.
std::string FormatPSDFixed(double value);

// Adds a record to the layer's next item slot; false when the slots are full.
bool AddPSDItem(PSDLayerRecord *layer, PSDItemKind kind, PSDItem *record);
