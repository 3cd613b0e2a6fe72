// The document model of psdscan and the internal interface between its
// readers. One PSDDocument is built per load by one thread (the worker
// threads of psdtasks.h only decode channel data into memory the loading
// thread hands them); on failure it is freed whole, on success it becomes the
// library's current document and loses its source.
//
// Every file is outside input. Reads go through a bounded reader: each section
// and block opens a PSDBlock that limits what the readers below it can see, so
// a wrong length can make a reader see fewer bytes, never bytes of the next
// block. Sizes are checked in 64 bits before they are used, and decoded pixel
// memory is charged against a budget tied to the source size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "psdmemory.h"

// Named limits of the loader.
constexpr int32_t kMaxImageDimension = 30000;       // header rows and columns
constexpr int32_t kMaxLayerDimension = 30000;       // width and height of layer, mask and pattern rectangles
constexpr int kMaxHeaderChannels = 56;
constexpr int kMaxBlockDepth = 32;                  // nesting of bounded blocks
constexpr int kMaxLayerItems = 20;                  // item slots of a layer record
constexpr int kLayerNameBytes = 264;
constexpr int kReadBufferSize = 4096;               // file source buffer
constexpr int64_t kPixelBudgetBase = 64LL << 20;    // decoded bytes any source may use
constexpr int64_t kPixelBudgetPerSourceByte = 256;  // plus this much per source byte
constexpr int kMaxJpegScans = 1000;                 // progressive scans of a thumbnail

// Load results.
enum PSDResult : int {
    PSD_OK = 0,
    PSD_ERR_NO_DOCUMENT = -1,
    PSD_ERR_OPEN = -2,
    PSD_ERR_GENERIC = -3,
    PSD_ERR_MEMORY = -4,
    PSD_ERR_EMPTY = -5,
    PSD_ERR_HEADER = -10,
    PSD_ERR_COLOR_MODE_DATA = -11,
    PSD_ERR_RESOURCES = -12,
    PSD_ERR_LAYERS = -13,
    PSD_ERR_COMPOSITE = -14,
    PSD_ERR_COLOR_SPACE = -15,
    PSD_ERR_DEPTH = -18,
    PSD_ERR_MODE = -19,
    PSD_ERR_COMPRESSION = -20,
    PSD_ERR_BLEND_RANGES = -56,
    PSD_ERR_SIGNATURE = -200,
    PSD_ERR_VERSION = -201,
    PSD_ERR_RESOURCE_SIGNATURE = -400,
    PSD_ERR_THUMBNAIL = -401,
    PSD_ERR_BLEND_SIGNATURE = -500,
    PSD_ERR_INFO_SIGNATURE = -528,
    PSD_ERR_DIVIDER_SIGNATURE = -529,
    PSD_ERR_PATTERN = -531,
};

// Blend mode index of the key "pass" (no text in the name table).
constexpr int kBlendPassThrough = 23;
constexpr int kBlendModeNames = 23;

enum PSDItemKind : int32_t {
    PSD_ITEM_NONE = 0,
    PSD_ITEM_LEVELS = 1,
    PSD_ITEM_CURVES = 2,
    PSD_ITEM_BRIGHTNESS = 3,
    PSD_ITEM_COLOR_BALANCE = 4,
    PSD_ITEM_HUE_SATURATION = 5,
    PSD_ITEM_SELECTIVE_COLOR = 6,
    PSD_ITEM_THRESHOLD = 7,
    PSD_ITEM_INVERT = 8,
    PSD_ITEM_POSTERIZE = 9,
    PSD_ITEM_CHANNEL_MIXER = 10,
    PSD_ITEM_GRADIENT_MAP = 11,
    PSD_ITEM_PHOTO_FILTER = 12,
    PSD_ITEM_OLD_TEXT = 13,
    PSD_ITEM_TEXT = 14,
    PSD_ITEM_OLD_EFFECTS = 15,
    PSD_ITEM_EFFECTS = 16,
    PSD_ITEM_SOLID_FILL = 17,
    PSD_ITEM_GRADIENT_FILL = 18,
    PSD_ITEM_PATTERN_FILL = 19,
};

struct PSDChannelInfo {
    int16_t id = 0;          // 0.. colour, -1 transparency, -2 user mask, -3 real user mask
    uint32_t length = 0;     // bytes of image data including the compression field
    uint8_t restricted = 0;  // brst
};

// An item record read by a layer's additional-information reader; each kind
// frees what it owns in its destructor.
struct PSDItem {
    virtual ~PSDItem() = default;
};

struct PSDAdjustmentState;  // compositing facility (psdadjust.cpp)

struct PSDLayerRecord {
    int32_t layerKind = 0;
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    int32_t width = 0, height = 0;
    int16_t channelCount = 0;
    std::vector<PSDChannelInfo> channels;
    int32_t blendMode = 0;
    uint8_t opacity = 255;
    uint8_t clipping = 0;
    uint8_t transparencyProtected = 0;
    uint8_t visible = 1;
    uint8_t obsoleteFlag = 0;
    uint8_t pixelDataIrrelevant = 0;
    int32_t maskTop = 0, maskLeft = 0, maskBottom = 0, maskRight = 0;
    int32_t maskWidth = 0, maskHeight = 0;
    uint8_t maskDefaultColor = 255;
    uint8_t maskRelative = 0;
    uint8_t maskDisabled = 1;
    uint8_t maskInvert = 0;
    PSDSpan<uint8_t> maskPixels;  // in the document's pixel arena
    uint16_t compositeGrayRange[4] = {};
    int32_t blendRangeCount = 0;
    std::vector<uint16_t> blendSourceBlack, blendSourceWhite, blendDestBlack, blendDestWhite;
    char name[kLayerNameBytes] = {};
    PSDSpan<uint32_t> pixels;  // packed ARGB, width x height, in the document's pixel arena
    int32_t itemCount = 0;
    int32_t itemKinds[kMaxLayerItems] = {};
    std::unique_ptr<PSDItem> itemData[kMaxLayerItems];
    uint8_t adjustmentPending = 0;
    uint8_t fillOpacity = 255;
    int32_t unicodeNameLength = 0;
    std::vector<uint16_t> unicodeName;  // UTF-16 as stored (big-endian)
    int32_t nameSourceId = 0;
    int32_t layerId = 0;
    int32_t layerVersion = 0;
    uint8_t blendClipped = 1;
    uint8_t blendInterior = 0;
    uint8_t knockout = 0;
    uint8_t protectTransparency = 0, protectComposite = 0, protectPosition = 0;
    uint32_t sheetColor = 0;
    int32_t referencePointX = 0, referencePointY = 0;
    uint8_t transparencyShapes = 1;
    uint8_t layerMaskAsGlobal = 0;
    uint8_t vectorMaskAsGlobal = 0;
    int32_t sectionType = 0;
    int32_t sectionBlendMode = kBlendPassThrough;
    PSDLayerRecord *next = nullptr;
    std::shared_ptr<PSDAdjustmentState> adjustment;  // tables and raster of an adjustment layer

    // The item of this kind in the first slot that holds it, or null.
    PSDItem *item(PSDItemKind kind) const;
};

struct PSDAlphaChannel {
    char name[256] = {};
    int32_t unicodeLength = 0;
    std::vector<uint16_t> unicodeName;
    int32_t identifier = 0;
    std::vector<uint8_t> plane;  // only the composite image reader fills it
};

struct PSDSlice {
    int32_t sliceId = 0, groupId = 0, origin = 0, layerId = 0, sliceType = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint8_t cellTextIsHtml = 0;
    int32_t horizontalAlignment = 0, verticalAlignment = 0;
    uint32_t color = 0;
};

struct PSDColorSampler {
    int32_t vertical = 0, horizontal = 0, colorSpace = 0;
};

struct PSDUrl {
    int32_t first = 0, id = 0, length = 0;
    std::vector<uint16_t> characters;
};

struct PSDKnot {
    int32_t linked = 0;
    float beforeY = 0, beforeX = 0, anchorY = 0, anchorX = 0, afterY = 0, afterX = 0;
};

struct PSDSubpath {
    int32_t closed = 0;
    int32_t knotCount = 0;
    std::vector<PSDKnot> knots;
};

struct PSDPath {
    std::vector<PSDSubpath> subpaths;
    float clipTop = 0, clipLeft = 0, clipBottom = 0, clipRight = 0, clipResolution = 0;
    int16_t fillRule = 0;
};

struct PSDPattern {
    int32_t imageMode = 0;
    int16_t patternHeight = 0, patternWidth = 0;
    int32_t nameLength = 0;
    std::vector<uint16_t> patternName;
    char patternId[256] = {};
    int32_t imageVersion = 0;
    int16_t imageTop = 0, imageLeft = 0, imageBottom = 0, imageRight = 0;
    int32_t planeCount = 0;
    PSDVector<uint32_t> pixels;
};

struct PSDDocument {
    // Source.
    const char *path = nullptr;  // not owned
    FILE *file = nullptr;
    PSDVector<uint8_t> buffer;  // file: read buffer; memory: the private copy
    int32_t bufferFill = 0;
    int32_t bufferPos = 0;
    int64_t size = 0;
    int64_t position = 0;
    int64_t limits[kMaxBlockDepth + 1] = {};  // ends of the open blocks; limits[0] = size
    int blockDepth = 0;
    int64_t memoryBudget = 0;  // decoded bytes still allowed
    bool readShort = false;    // a read or pass met the end of its block before it was done

    // Descriptor reading (psddescriptor.cpp).
    int descriptorDepth = 0;
    bool descriptorBroken = false;
    bool descriptorEnded = false;

    int32_t step = 0;
    int32_t loadMode = 0;

    // Header.
    int32_t width = 0;
    int32_t height = 0;
    uint16_t channelCount = 0;
    uint16_t depth = 0;
    int32_t colorMode = 0;

    // Colour mode data.
    int32_t paletteCount = 0;
    std::vector<uint32_t> palette;

    // Image resources.
    char caption[256] = {};
    uint8_t hasResolution = 0;
    float horizontalResolution = 0;
    uint16_t horizontalResolutionUnit = 0, widthUnit = 0;
    float verticalResolution = 0;
    uint16_t verticalResolutionUnit = 0, heightUnit = 0;
    uint8_t hasDisplayInfo = 0;
    uint32_t displayColor = 0;
    int16_t displayOpacity = 0;
    uint8_t displayKind = 0;
    uint8_t hasAlphaInfo = 0;
    int16_t alphaCount = 0;
    int16_t colorChannelCount = 0;
    std::vector<PSDAlphaChannel> alphaChannels;
    int16_t targetLayer = 0;
    uint8_t hasLayerGroups = 0;
    int32_t layerGroupCount = 0;
    std::vector<int16_t> layerGroupIds;
    uint8_t hasThumbnail = 0;
    int32_t thumbnailFormat = 0, thumbnailWidth = 0, thumbnailHeight = 0, thumbnailRowBytes = 0,
            thumbnailTotalSize = 0, thumbnailDataSize = 0;
    int16_t thumbnailBitsPerPixel = 0, thumbnailPlanes = 0;
    PSDVector<uint32_t> thumbnailPixels;
    int32_t thumbnailPixelWidth = 0, thumbnailPixelHeight = 0;  // of the decoded pixels
    uint8_t hasVersionInfo = 0;
    int32_t versionInfoVersion = 0;
    uint8_t hasRealMergedData = 0;
    int32_t writerNameLength = 0;
    std::vector<uint16_t> writerName;
    int32_t readerNameLength = 0;
    std::vector<uint16_t> readerName;
    int32_t fileVersion = 0;
    uint8_t rightsFlag = 0;
    int32_t globalAngle = 30;
    int32_t globalAltitude = 30;
    uint8_t effectsVisible = 0;
    int16_t indexedColorCount = 0;
    int16_t transparentIndex = 0;
    uint8_t hasBorderInfo = 0;
    float borderWidth = 0;
    int32_t borderUnit = 0;
    uint8_t hasPrintFlags = 0;
    uint8_t printFlags[9] = {};
    uint8_t hasGuides = 0;
    int32_t gridHorizontal = 0, gridVertical = 0, guideCount = 0;
    std::vector<int32_t> guideLocations;
    std::vector<uint8_t> guideDirections;
    uint8_t hasColorSamplers = 0;
    int32_t samplerCount = 0;
    std::vector<PSDColorSampler> samplers;
    uint8_t hasSlices = 0;
    int32_t sliceTop = 0, sliceLeft = 0, sliceBottom = 0, sliceRight = 0, sliceCount = 0;
    std::vector<PSDSlice> slices;
    uint8_t hasUrlList = 0;
    int32_t urlCount = 0;
    std::vector<PSDUrl> urls;
    uint8_t hasPrintScale = 0;
    int32_t printScaleStyle = 0;
    float printScaleX = 0, printScaleY = 0, printScale = 0;
    double pixelAspectRatio = 0;
    uint8_t hasPrintFlagsInfo = 0;
    uint8_t centerCropMarks = 0;
    int32_t bleedWidth = 0;
    uint16_t bleedScale = 0;

    // Layer and mask information.
    int16_t layerCount = 0;
    std::vector<PSDLayerRecord> layers;
    PSDVector<uint8_t> pixelArena;  // pixels and masks of all layers, one block
    uint32_t globalMaskColor = 0;
    uint16_t globalMaskOpacity = 0;
    uint8_t globalMaskKind = 0;
    std::vector<PSDPattern> patterns;
    std::vector<PSDPath> paths;

    // Filled only by the compositing facility.
    PSDVector<uint32_t> compositePixels;
    PSDVector<uint8_t> dissolveNoise;

    // Scratch of the channel decoders.
    PSDVector<uint8_t> planeBuffer;
    PSDVector<uint8_t> rawBuffer;
    int64_t layerPlaneBytes = 0;
    int64_t planeStride = 0;

    PSDDocument() = default;
    ~PSDDocument();
    PSDDocument(const PSDDocument &) = delete;
    PSDDocument &operator=(const PSDDocument &) = delete;

    PSDLayerRecord *firstLayer() { return layers.empty() ? nullptr : &layers.front(); }
};

using PSDDocumentPtr = std::unique_ptr<PSDDocument>;

// Opening and closing (psdload.cpp).
int OpenPSDFromFile(PSDDocumentPtr *out, const char *path, int loadMode);
int OpenPSDFromMemory(PSDDocumentPtr *out, const void *data, int64_t length, int loadMode = 0);
int RunPSDLoadSteps(PSDDocument *doc);
void ClosePSDSource(PSDDocument *doc);
int ReadPSDHeader(PSDDocument *doc);
int ReadPSDColorModeData(PSDDocument *doc);

// Reader primitives (psdreader.cpp). Reads never pass the end of the
// innermost open block.
int64_t ReadPSDBytes(PSDDocument *doc, void *dst, int64_t n);
int64_t DiscardPSDBytes(PSDDocument *doc, int64_t n);
// Passes over n bytes and says where they lie: in a memory source *view
// points at them, in a file source *view is null and *at is their offset for
// ReadPSDFileAt. Returns the bytes passed.
int64_t PassPSDBytes(PSDDocument *doc, int64_t n, const uint8_t **view, int64_t *at);
// Reads n bytes at offset `at` of a file source without moving the reader;
// several threads may call it at once. Returns the bytes read.
int64_t ReadPSDFileAt(const PSDDocument *doc, int64_t at, uint8_t *dst, int64_t n);
uint8_t ReadPSDUInt8(PSDDocument *doc);
uint8_t ReadPSDBool(PSDDocument *doc);
uint16_t ReadPSDUInt16(PSDDocument *doc);
uint32_t ReadPSDUInt32(PSDDocument *doc);
float ReadPSDFloat(PSDDocument *doc);
double ReadPSDDouble(PSDDocument *doc);
int32_t ReadPSDBlendKey(PSDDocument *doc);
int32_t BlendIndexOfKey(uint32_t key);
uint32_t ReadPSDColor(PSDDocument *doc);
// Reads the 4-byte length of a top-level section: PSD_OK with *length (0 for
// an empty section), or -2 when the section is longer than what remains.
int ReadPSDSectionLength(PSDDocument *doc, uint32_t *length);
// Bytes left in the innermost open block.
int64_t PSDRemaining(const PSDDocument *doc);
// Charges decoded bytes against the document's budget; false when it is spent.
// The compositing facility charges its rasters against the same budget.
bool ChargePSDMemory(PSDDocument *doc, int64_t bytes);
// Gives charged bytes back once their memory is freed.
void ReleasePSDMemory(PSDDocument *doc, int64_t bytes);
// Gives back the charge for *v and empties it, then charges n elements and
// allocates them: each `fill` when given, else as the allocator leaves them.
// False when the budget or the system refuses; *v is then empty and the
// budget as it was with the old elements given back.
template <class V>
bool ResizeCharged(PSDDocument *doc, V *v, size_t n, std::optional<typename V::value_type> fill = std::nullopt)
{
    constexpr size_t size = sizeof(typename V::value_type);
    ReleasePSDMemory(doc, int64_t(v->size() * size));
    V().swap(*v);
    if (n > size_t(INT64_MAX) / size || !ChargePSDMemory(doc, int64_t(n * size)))
        return false;
    try {
        if (fill)
            v->assign(n, *fill);
        else
            v->resize(n);
    } catch (const std::bad_alloc &) {
        V().swap(*v);
        ReleasePSDMemory(doc, int64_t(n * size));
        return false;
    }
    return true;
}
// Grows the document's scratch block to at least `bytes`, charged; a block
// already as large is kept. False when refused, with the block freed.
bool GrowPlaneBuffer(PSDDocument *doc, uint64_t bytes);

// Opens a block of `length` bytes from the current position, bounded by the
// block around it. On leaving, the rest of the block is passed over.
class PSDBlock {
public:
    PSDBlock(PSDDocument *doc, int64_t length);
    ~PSDBlock();
    PSDBlock(const PSDBlock &) = delete;
    PSDBlock &operator=(const PSDBlock &) = delete;

    bool ok() const { return m_ok; }  // false when blocks nest too deep
    int64_t start() const { return m_start; }
    int64_t remaining() const;

private:
    PSDDocument *m_doc;
    int64_t m_start;
    bool m_ok;
};

constexpr uint32_t PSDKey(const char (&k)[5])
{
    return uint32_t(uint8_t(k[0])) << 24 | uint32_t(uint8_t(k[1])) << 16 | uint32_t(uint8_t(k[2])) << 8
        | uint32_t(uint8_t(k[3]));
}

// Sections (psdresources.cpp, psdlayers.cpp, psdpatterns.cpp, psdjpeg.cpp).
int ReadPSDImageResources(PSDDocument *doc);
int ReadPSDLayerAndMaskInfo(PSDDocument *doc);
int ReadPSDLayerRecords(PSDDocument *doc);
int ReadPSDPattern(PSDDocument *doc);
int ReadPSDJpegThumbnail(PSDVector<uint32_t> *out, int32_t *outWidth, int32_t *outHeight, int64_t dataSize,
                         PSDDocument *doc);

// Channel data and colours (psdchannels.cpp).
int ReadPSDLayerChannels(PSDDocument *doc, PSDLayerRecord *layer);
// Decodes PackBits rows: `rows` 2-byte counts, then the rows' data; output runs
// on from row to row and stops at `outSize`. Returns the bytes produced, or -1
// when the row count table does not fit in the input.
int64_t DecodePSDRunLength(const uint8_t *in, int64_t inSize, int64_t rows, uint8_t *out, int64_t outSize);
// Inflates zip data into `out` (the plane keeps what it held where the data
// ends early); with prediction, then undoes the row deltas.
void InflatePSDPlane(const uint8_t *in, int64_t inSize, uint8_t *out, int64_t outSize);
void PredictPSDPlane(uint8_t *plane, int64_t planeBytes, int64_t rowSamples, int depth);
int64_t PSDPlaneBytes(int depth, int64_t width, int64_t height);
// Converts decoded planes of a colour mode to packed ARGB. `planes` holds
// pointers to the planes by position (null where missing); see the mode table.
bool ConvertPSDPlanes(int mode, int depth, const uint8_t *const *planes, int planeCount, int64_t width,
                      int64_t height, const std::vector<uint32_t> &palette, uint32_t *out);
int ConvertPSDColor(uint32_t *out, int space, const uint16_t components[4]);
uint32_t ConvertPSDHsl(uint32_t alpha, double hue, double saturation, double lightness);
uint32_t ConvertPSDLab(uint32_t alpha, double l, double a, double b);

inline uint32_t PackARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}
inline uint32_t PackOpaqueRGB(uint32_t r, uint32_t g, uint32_t b)
{
    return PackARGB(255, r, g, b);
}
void FillPSDWords(uint32_t *words, uint32_t value, int64_t n);
