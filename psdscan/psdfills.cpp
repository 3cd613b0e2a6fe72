// Fill layers: the solid colour (SoCo), gradient (GdFl) and pattern (PtFl)
// blocks, each a versioned action descriptor.
//
// The descriptor is read inside the block: counts are checked against the
// bytes left, and a descriptor that runs out of its block fails the reader
// as the effect descriptors do (-3).
#include "psditems.h"

#include <memory>
#include <new>

bool AddPSDItem(PSDLayerRecord *layer, PSDItemKind kind, PSDItem *record)
{
    if (layer->itemCount >= kMaxLayerItems) {
        delete record;
        return false;
    }
    layer->itemKinds[layer->itemCount] = kind;
    layer->itemData[layer->itemCount].reset(record);
    ++layer->itemCount;
    return true;
}

namespace {

template <typename T>
T *addItem(PSDLayerRecord *layer, PSDItemKind kind, int32_t layerKind)
{
    layer->layerKind = layerKind;
    T *item = new (std::nothrow) T();
    if (!item || !AddPSDItem(layer, kind, item))
        return nullptr;
    return item;
}

// Version 16 and the descriptor's name; false on another version.
bool readHeader(PSDDocument *doc)
{
    BeginPSDDescriptor(doc);
    if (ReadPSDUInt32(doc) != 16)
        return false;
    DiscardUnicodeString(doc);
    return true;
}

// The class id: a code (length 0) kept, or a name passed over.
uint32_t readClassId(PSDDocument *doc)
{
    const uint32_t length = ReadPSDUInt32(doc);
    if (length == 0)
        return ReadPSDUInt32(doc);
    DiscardPSDBytes(doc, length);
    return 0;
}

bool stopped(const PSDDocument *doc)
{
    return PSDDescriptorFailed(doc) || PSDDescriptorEnded(doc);
}

int result(const PSDDocument *doc)
{
    return PSDDescriptorFailed(doc) ? PSD_ERR_GENERIC : PSD_OK;
}

// A double of a unit value; any other type is passed over (false).
bool readUnitDouble(uint32_t type, PSDDocument *doc, double *out)
{
    if (type == PSDKey("UntF")) {
        ReadPSDUInt32(doc);
        *out = ReadPSDDouble(doc);
        return true;
    }
    if (type == PSDKey("doub")) {
        *out = ReadPSDDouble(doc);
        return true;
    }
    DiscardDescriptorValue(type, doc);
    return false;
}

// The style of a gradient enumeration's value; a value given as a name is linear.
int32_t readStyle(PSDDocument *doc)
{
    const uint32_t length = ReadPSDUInt32(doc);
    if (length != 0) {
        DiscardPSDBytes(doc, length);
        return 0;
    }
    switch (ReadPSDUInt32(doc)) {
    case PSDKey("Rdl "): return 1;
    case PSDKey("Angl"): return 2;
    case PSDKey("Rflc"): return 3;
    case PSDKey("Dmnd"): return 4;
    default: return 0;
    }
}

bool readFlag(uint32_t type, PSDDocument *doc, uint8_t *out)
{
    if (type != PSDKey("bool")) {
        DiscardDescriptorValue(type, doc);
        return false;
    }
    *out = ReadPSDBool(doc);
    return true;
}

// Reads the items of a gradient or pattern fill, handing each known key to `onItem`.
template <typename OnItem>
void readItems(PSDDocument *doc, OnItem &&onItem)
{
    const uint32_t count = ReadPSDUInt32(doc);
    if (!PSDCountFits(doc, count, 9))
        return;
    for (uint32_t i = 0; i < count && !stopped(doc); ++i) {
        PSDDescriptorKey key;
        if (!ReadDescriptorKey(doc, &key, true))
            return;
        const uint32_t type = ReadPSDUInt32(doc);
        if (stopped(doc))
            return;
        // A key given as a name matches none of the four-letter keys.
        if (!onItem(key.key, type))
            DiscardDescriptorValue(type, doc);
    }
}

} // namespace

int ReadSolidColorFill(PSDDocument *doc, PSDLayerRecord *layer)
{
    auto *item = addItem<SolidColorFillItem>(layer, PSD_ITEM_SOLID_FILL, 3);
    if (!item)
        return PSD_ERR_MEMORY;
    if (!readHeader(doc))
        return PSD_ERR_SOLID_FILL;
    ReadPSDUInt32(doc);
    item->classId = ReadPSDUInt32(doc);
    if (ReadPSDUInt32(doc) != 1)
        return PSD_ERR_SOLID_FILL;
    ReadPSDUInt32(doc);
    ReadPSDUInt32(doc);
    ReadPSDUInt32(doc);
    if (PSDDescriptorFailed(doc))
        return PSD_ERR_GENERIC;
    item->color = ReadColorDescriptor(doc);
    return result(doc);
}

int ReadGradientFill(PSDDocument *doc, PSDLayerRecord *layer)
{
    auto *item = addItem<GradientFillItem>(layer, PSD_ITEM_GRADIENT_FILL, 4);
    if (!item)
        return PSD_ERR_MEMORY;
    if (!readHeader(doc))
        return PSD_ERR_GRADIENT_FILL;
    item->classId = readClassId(doc);
    readItems(doc, [doc, item](uint32_t key, uint32_t type) {
        double v = 0;
        switch (key) {
        case PSDKey("Grad"):
            if (type != PSDKey("Objc") && type != PSDKey("GlbO"))
                return false;
            item->gradient = PSDGradient();
            ReadGradientDescriptor(&item->gradient, doc);
            return true;
        case PSDKey("Type"):
            if (type != PSDKey("enum"))
                return false;
            DiscardDescriptorId(doc);
            item->style = readStyle(doc);
            return true;
        case PSDKey("Angl"):
            if (readUnitDouble(type, doc, &v))
                item->angle = v;
            return true;
        case PSDKey("Scl "):
            if (readUnitDouble(type, doc, &v))
                item->scale = TruncatePSDDouble(v);
            return true;
        case PSDKey("Rvrs"):
            readFlag(type, doc, &item->reverse);
            return true;
        case PSDKey("Dthr"):
            readFlag(type, doc, &item->dither);
            return true;
        case PSDKey("Algn"):
            readFlag(type, doc, &item->alignWithLayer);
            return true;
        default:
            return false;
        }
    });
    return result(doc);
}

int ReadPatternFill(PSDDocument *doc, PSDLayerRecord *layer)
{
    auto *item = addItem<PatternFillItem>(layer, PSD_ITEM_PATTERN_FILL, 19);
    if (!item)
        return PSD_ERR_MEMORY;
    if (!readHeader(doc))
        return PSD_ERR_PATTERN_FILL;
    item->classId = readClassId(doc);
    readItems(doc, [doc, item](uint32_t key, uint32_t type) {
        double v = 0;
        switch (key) {
        case PSDKey("Ptrn"):
            if (type != PSDKey("Objc") && type != PSDKey("GlbO"))
                return false;
            item->pattern = PSDPatternRef();
            ReadPatternDescriptor(&item->pattern, doc);
            return true;
        case PSDKey("Scl "):
            if (readUnitDouble(type, doc, &v))
                item->scale = TruncatePSDDouble(v);
            return true;
        default:
            return false;
        }
    });
    return result(doc);
}
