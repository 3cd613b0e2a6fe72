// Layer effects: the effect records with their defaults, the older fixed
// layout block (lrFX) and the descriptor block (lfx2).
#include "psdeffects.h"

#include <algorithm>
#include <cstring>
#include <memory>

void InitDropShadow(PSDDropShadow *e)
{
    e->enabled = 0;
    e->blendMode = 3;
    e->color = 0xFF000000;
    e->nativeColor = 0xFF000000;
    e->opacity = 191;
    e->angle = 120;
    e->useGlobalLight = 1;
    e->distance = 5;
    e->spread = 0;
    e->size = 5;
    InitContourTable(e->contour);
    e->antiAlias = 0;
    e->noise = 0;
    e->layerKnocksOut = 0;
}

void InitInnerShadow(PSDInnerShadow *e)
{
    InitDropShadow(e);
}

void InitOuterGlow(PSDOuterGlow *e)
{
    e->enabled = 0;
    e->blendMode = 7;
    e->opacity = 191;
    e->noise = 0;
    e->fillKind = 0;
    e->color = 0xFFFFFFBE;
    e->nativeColor = 0xFFFFFFBE;
    e->gradient = PSDGradient();
    e->technique = 0;
    e->source = 1;
    e->spread = 0;
    e->size = 5;
    InitContourTable(e->contour);
    e->antiAlias = 0;
    e->range = 50;
    e->jitter = 0;
}

void InitInnerGlow(PSDInnerGlow *e)
{
    InitOuterGlow(e);
}

void InitBevelEmboss(PSDBevelEmboss *e)
{
    *e = PSDBevelEmboss();
    e->style = 1;
    e->technique = 2;
    e->depth = 100;
    e->direction = 0;
    e->size = 5;
    e->angle = 120;
    e->useGlobalLight = 1;
    e->altitude = 30;
    InitContourTable(e->glossContour);
    e->highlightMode = 7;
    e->highlightColor = 0xFFFFFFFF;
    e->highlightNativeColor = 0xFFFFFFFF;
    e->highlightOpacity = 191;
    e->shadowMode = 7;
    e->shadowColor = 0xFF000000;
    e->shadowNativeColor = 0xFF000000;
    e->shadowOpacity = 191;
    InitContourTable(e->contour);
    e->contourRange = 50;
    e->textureScale = 100;
    e->textureDepth = 100;
    e->textureLinkWithLayer = 1;
}

void InitSatin(PSDSatin *e)
{
    e->enabled = 0;
    e->blendMode = 3;
    e->color = 0xFF000000;
    e->opacity = 128;
    e->angle = 19;
    e->distance = 11;
    e->size = 14;
    InitContourTable(e->contour);
    e->antiAlias = 0;
    e->invert = 1;
}

void InitColorOverlay(PSDColorOverlay *e)
{
    e->enabled = 0;
    e->blendMode = 0;
    e->color = 0xFFFF0000;
    e->opacity = 255;
    e->nativeColor = 0;
}

void InitGradientOverlay(PSDGradientOverlay *e)
{
    *e = PSDGradientOverlay();
    e->opacity = 255;
    e->alignWithLayer = 1;
    e->angle = 90;
    e->scale = 100;
}

void InitPatternOverlay(PSDPatternOverlay *e)
{
    *e = PSDPatternOverlay();
    e->opacity = 255;
    e->scale = 100;
    e->linkWithLayer = 1;
}

void InitStroke(PSDStroke *e)
{
    *e = PSDStroke();
    e->size = 3;
    e->opacity = 255;
    e->color = 0xFFFF0000;
    e->alignWithLayer = 1;
    e->angle = 90;
    e->gradientScale = 100;
    e->patternScale = 100;
    e->linkWithLayer = 1;
}

namespace {

void markRead(PSDLayerEffects *fx, PSDEffectSlot slot)
{
    fx->effectPresent[slot] = 1;
    fx->effectDirty[slot] = 1;
}

// Adds an empty effects record to the layer as an item of `kind`.
PSDLayerEffects *addEffectsItem(PSDLayerRecord *layer, PSDItemKind kind)
{
    if (layer->itemCount >= kMaxLayerItems)
        return nullptr;
    layer->itemKinds[layer->itemCount] = kind;
    auto *fx = new (std::nothrow) PSDLayerEffects();
    if (!fx)
        return nullptr;
    layer->itemData[layer->itemCount].reset(fx);
    ++layer->itemCount;
    return fx;
}

// ---- lrFX --------------------------------------------------------------

// Shadows: blur (2 bytes of the 16.16 value), intensity, angle and distance
// at offsets 2, 6 and 10, two bytes passed over, colour, blend, flags,
// opacity, native colour (version 2).
void readLegacyShadow(PSDDocument *doc, PSDDropShadow *e, uint32_t version)
{
    e->size = int16_t(ReadPSDUInt16(doc));
    e->spread = int32_t(ReadPSDUInt32(doc));
    e->angle = int32_t(ReadPSDUInt32(doc));
    e->distance = int32_t(ReadPSDUInt32(doc));
    DiscardPSDBytes(doc, 2);
    e->color = ReadPSDColor(doc);
    if (ReadPSDUInt32(doc) != PSDKey("8BIM"))
        return;
    e->blendMode = ReadPSDBlendKey(doc);
    e->enabled = ReadPSDBool(doc);
    e->useGlobalLight = ReadPSDBool(doc);
    e->opacity = ReadPSDUInt8(doc);
    if (version == 2)
        e->nativeColor = ReadPSDColor(doc);
}

void readLegacyGlow(PSDDocument *doc, PSDOuterGlow *e, uint32_t version, bool inner)
{
    e->size = int32_t(ReadPSDUInt32(doc));
    e->spread = int32_t(ReadPSDUInt32(doc));
    e->color = ReadPSDColor(doc);
    if (ReadPSDUInt32(doc) != PSDKey("8BIM"))
        return;
    e->blendMode = ReadPSDBlendKey(doc);
    e->enabled = ReadPSDBool(doc);
    e->opacity = ReadPSDUInt8(doc);
    if (version != 2)
        return;
    if (inner && ReadPSDUInt8(doc) == 1)
        e->source = 0;
    e->nativeColor = ReadPSDColor(doc);
}

} // namespace

namespace {

// The sub-block readers after the size field: version, then the layout.
void legacyShadowBody(PSDDocument *doc, PSDDropShadow *e)
{
    const uint32_t version = ReadPSDUInt32(doc);
    if (version == 0 || version == 2)
        readLegacyShadow(doc, e, version);
}

void legacyGlowBody(PSDDocument *doc, PSDOuterGlow *e, bool inner)
{
    const uint32_t version = ReadPSDUInt32(doc);
    if (version == 0 || version == 2)
        readLegacyGlow(doc, e, version, inner);
}

void legacyBevelBody(PSDDocument *doc, PSDBevelEmboss *e)
{
    const uint32_t version = ReadPSDUInt32(doc);
    if (version != 0 && version != 2)
        return;
    e->angle = int32_t(ReadPSDUInt32(doc));
    e->size = int32_t(ReadPSDUInt32(doc));
    e->soften = int32_t(ReadPSDUInt32(doc));
    if (ReadPSDUInt32(doc) != PSDKey("8BIM"))
        return;
    e->highlightMode = ReadPSDBlendKey(doc);
    if (ReadPSDUInt32(doc) != PSDKey("8BIM"))
        return;
    e->shadowMode = ReadPSDBlendKey(doc);
    e->highlightColor = ReadPSDColor(doc);
    e->shadowColor = ReadPSDColor(doc);
    e->style = ReadPSDUInt8(doc);
    e->highlightOpacity = ReadPSDUInt8(doc);
    e->shadowOpacity = ReadPSDUInt8(doc);
    e->enabled = ReadPSDBool(doc);
    e->useGlobalLight = ReadPSDBool(doc);
    e->direction = ReadPSDUInt8(doc);
    if (version == 2) {
        e->highlightNativeColor = ReadPSDColor(doc);
        e->shadowNativeColor = ReadPSDColor(doc);
    }
}

void legacySolidFillBody(PSDDocument *doc, PSDColorOverlay *e)
{
    if (ReadPSDUInt32(doc) != 2)
        return;
    if (ReadPSDUInt32(doc) != PSDKey("8BIM"))
        return;
    e->blendMode = ReadPSDBlendKey(doc);
    e->color = ReadPSDColor(doc);
    e->opacity = ReadPSDUInt8(doc);
    e->enabled = ReadPSDBool(doc);
    e->nativeColor = ReadPSDColor(doc);
}

} // namespace

void ReadLegacyDropShadow(PSDDocument *doc, PSDDropShadow *e)
{
    InitDropShadow(e);
    ReadPSDUInt32(doc);
    legacyShadowBody(doc, e);
}

void ReadLegacyInnerShadow(PSDDocument *doc, PSDInnerShadow *e)
{
    InitInnerShadow(e);
    ReadPSDUInt32(doc);
    legacyShadowBody(doc, e);
}

void ReadLegacyOuterGlow(PSDDocument *doc, PSDOuterGlow *e)
{
    InitOuterGlow(e);
    ReadPSDUInt32(doc);
    legacyGlowBody(doc, e, false);
}

void ReadLegacyInnerGlow(PSDDocument *doc, PSDInnerGlow *e)
{
    InitInnerGlow(e);
    ReadPSDUInt32(doc);
    legacyGlowBody(doc, e, true);
}

void ReadLegacyBevel(PSDDocument *doc, PSDBevelEmboss *e)
{
    InitBevelEmboss(e);
    ReadPSDUInt32(doc);
    legacyBevelBody(doc, e);
}

void ReadLegacySolidFill(PSDDocument *doc, PSDColorOverlay *e)
{
    InitColorOverlay(e);
    ReadPSDUInt32(doc);
    legacySolidFillBody(doc, e);
}

int ReadLegacyLayerEffects(PSDDocument *doc, PSDLayerRecord *layer)
{
    PSDLayerEffects *fx = addEffectsItem(layer, PSD_ITEM_OLD_EFFECTS);
    if (!fx)
        return PSD_ERR_MEMORY;
    doc->readShort = false;
    if (ReadPSDUInt16(doc) != 0)
        return PSD_ERR_EFFECTS_VERSION;
    fx->effectCount = int16_t(ReadPSDUInt16(doc));
    const int count = uint16_t(fx->effectCount);
    for (int i = 0; i < count; ++i) {
        if (ReadPSDUInt32(doc) != PSDKey("8BIM"))
            return PSD_ERR_EFFECT_SIGNATURE;
        const uint32_t key = ReadPSDUInt32(doc);
        const uint32_t size = ReadPSDUInt32(doc);
        const int64_t end = doc->position + int64_t(size);
        switch (key) {
        case PSDKey("cmnS"):
            if (size != 7)
                return PSD_ERR_GENERIC;
            if (ReadPSDUInt32(doc) != 0)
                return PSD_ERR_COMMON_STATE_VERSION;
            fx->effectsVisible = ReadPSDBool(doc);
            ReadPSDUInt16(doc);
            break;
        case PSDKey("dsdw"):
            InitDropShadow(&fx->dropShadow);
            legacyShadowBody(doc, &fx->dropShadow);
            markRead(fx, PSD_FX_DROP_SHADOW);
            break;
        case PSDKey("isdw"):
            InitInnerShadow(&fx->innerShadow);
            legacyShadowBody(doc, &fx->innerShadow);
            markRead(fx, PSD_FX_INNER_SHADOW);
            break;
        case PSDKey("oglw"):
            InitOuterGlow(&fx->outerGlow);
            legacyGlowBody(doc, &fx->outerGlow, false);
            markRead(fx, PSD_FX_OUTER_GLOW);
            break;
        case PSDKey("iglw"):
            InitInnerGlow(&fx->innerGlow);
            legacyGlowBody(doc, &fx->innerGlow, true);
            markRead(fx, PSD_FX_INNER_GLOW);
            break;
        case PSDKey("bevl"):
            InitBevelEmboss(&fx->bevelEmboss);
            legacyBevelBody(doc, &fx->bevelEmboss);
            markRead(fx, PSD_FX_BEVEL);
            break;
        case PSDKey("sofi"):
            InitColorOverlay(&fx->colorOverlay);
            legacySolidFillBody(doc, &fx->colorOverlay);
            markRead(fx, PSD_FX_COLOR_OVERLAY);
            break;
        default:
            return PSD_ERR_EFFECT_KEY;
        }
        // An effect moves on by its size, whatever its version: the fixed
        // layout of a version it does not know would misread what follows.
        if (end > doc->position && end - doc->position <= PSDRemaining(doc))
            DiscardPSDBytes(doc, end - doc->position);
        if (doc->readShort)
            return PSD_ERR_GENERIC;
    }
    return PSD_OK;
}

// ---- lfx2 --------------------------------------------------------------

namespace {

bool stopped(const PSDDocument *doc)
{
    return PSDDescriptorFailed(doc) || PSDDescriptorEnded(doc);
}

// The value forms of the effect descriptors. Each reads the value when its
// type is the one the form expects and passes it over by its type otherwise.
class EffectItem {
public:
    EffectItem(PSDDocument *doc, uint32_t type) : m_doc(doc), m_type(type) {}

    void skip() const { DiscardDescriptorValue(m_type, m_doc); }

    void unit(int32_t *out) const
    {
        double v;
        if (number(&v))
            *out = TruncatePSDDouble(v);
    }

    // A percentage stored as a byte: trunc(p * 2.55 + 0.5), kept in 0..255.
    void percentByte(uint8_t *out) const
    {
        double v;
        if (!number(&v))
            return;
        const int32_t b = TruncatePSDDouble(v * 2.55 + 0.5);
        *out = uint8_t(std::clamp<int32_t>(b, 0, 255));
    }

    void flag(uint8_t *out) const
    {
        if (m_type != PSDKey("bool"))
            return skip();
        *out = ReadPSDBool(m_doc);
    }

    void blend(int32_t *out) const
    {
        if (!enumeration())
            return;
        *out = ReadBlendModeEnum(m_doc);
    }

    void technique(int32_t *out) const
    {
        if (!enumeration())
            return;
        *out = ReadTechniqueEnum(m_doc);
    }

    void style(int32_t *out) const
    {
        if (!enumeration())
            return;
        *out = ReadGradientStyleEnum(m_doc);
    }

    // An enumeration whose value is one of `values` (four-byte keys or names);
    // any other value leaves the field as it is.
    void choice(int32_t *out, std::initializer_list<std::pair<const char *, int32_t>> values) const
    {
        if (!enumeration())
            return;
        PSDDescriptorKey value;
        if (!ReadDescriptorKey(m_doc, &value, false))
            return;
        for (const auto &v : values) {
            const bool fourLetters = std::strlen(v.first) == 4;
            if ((fourLetters && value.key == PSDKey4(v.first)) || (!fourLetters && value.is(v.first))) {
                *out = v.second;
                return;
            }
        }
    }

    bool colour(uint32_t *out) const
    {
        if (!object())
            return false;
        *out = ReadColorDescriptor(m_doc);
        return true;
    }

    bool gradient(PSDGradient *out) const
    {
        if (!object())
            return false;
        *out = PSDGradient();
        ReadGradientDescriptor(out, m_doc);
        return true;
    }

    void pattern(PSDPatternRef *out) const
    {
        if (!object())
            return;
        *out = PSDPatternRef();
        ReadPatternDescriptor(out, m_doc);
    }

    void contour(PSDContour table) const
    {
        if (!object())
            return;
        ReadContourDescriptor(table, m_doc);
    }

    void point(int32_t *x, int32_t *y) const
    {
        if (!object())
            return;
        ReadPointDescriptor(x, y, m_doc);
    }

private:
    static uint32_t PSDKey4(const char *k)
    {
        return uint32_t(uint8_t(k[0])) << 24 | uint32_t(uint8_t(k[1])) << 16 | uint32_t(uint8_t(k[2])) << 8
            | uint32_t(uint8_t(k[3]));
    }

    bool number(double *out) const
    {
        switch (m_type) {
        case PSDKey("UntF"):
            ReadPSDUInt32(m_doc);
            *out = ReadPSDDouble(m_doc);
            return true;
        case PSDKey("doub"):
            *out = ReadPSDDouble(m_doc);
            return true;
        case PSDKey("long"):
            *out = double(int32_t(ReadPSDUInt32(m_doc)));
            return true;
        default:
            skip();
            return false;
        }
    }

    // The type id of an enumeration has been read when this is true.
    bool enumeration() const
    {
        if (m_type != PSDKey("enum")) {
            skip();
            return false;
        }
        DiscardDescriptorId(m_doc);
        return true;
    }

    bool object() const
    {
        if (m_type != PSDKey("Objc") && m_type != PSDKey("GlbO")) {
            skip();
            return false;
        }
        return true;
    }

    PSDDocument *m_doc;
    uint32_t m_type;
};

// The item loop of an effect descriptor: class name and id, then each item
// handed to `onItem` (which passes over what it does not know). A long key
// name that cannot be in the block passes over the rest and ends the reading.
template <typename OnItem>
void readEffectItems(PSDDocument *doc, bool boundNames, OnItem &&onItem)
{
    if (++doc->descriptorDepth > kMaxDescriptorDepth)
        BreakPSDDescriptor(doc);
    struct Leave {
        PSDDocument *doc;
        ~Leave() { --doc->descriptorDepth; }
    } leave{doc};
    if (stopped(doc))
        return;
    DiscardUnicodeString(doc);
    DiscardDescriptorId(doc);
    const uint32_t count = ReadPSDUInt32(doc);
    if (!PSDCountFits(doc, count, 9))
        return;
    for (uint32_t i = 0; i < count && !stopped(doc); ++i) {
        PSDDescriptorKey key;
        if (!ReadDescriptorKey(doc, &key, boundNames))
            return;
        const uint32_t type = ReadPSDUInt32(doc);
        if (stopped(doc))
            return;
        onItem(key, EffectItem(doc, type));
    }
}

void readShadow(PSDDocument *doc, PSDDropShadow *e, bool drop)
{
    if (drop)
        InitDropShadow(e);
    else
        InitInnerShadow(e);
    readEffectItems(doc, true, [e, drop](const PSDDescriptorKey &k, const EffectItem &item) {
        switch (k.key) {
        case PSDKey("enab"): return item.flag(&e->enabled);
        case PSDKey("Md  "): return item.blend(&e->blendMode);
        case PSDKey("Clr "):
            if (item.colour(&e->color))
                e->nativeColor = e->color;
            return;
        case PSDKey("Opct"): return item.percentByte(&e->opacity);
        case PSDKey("lagl"): return item.unit(&e->angle);
        case PSDKey("uglg"): return item.flag(&e->useGlobalLight);
        case PSDKey("Dstn"): return item.unit(&e->distance);
        case PSDKey("Ckmt"): return item.unit(&e->spread);
        case PSDKey("blur"): return item.unit(&e->size);
        case PSDKey("TrnS"): return item.contour(e->contour);
        case PSDKey("AntA"): return item.flag(&e->antiAlias);
        case PSDKey("Nose"): return item.unit(&e->noise);
        default:
            if (drop && k.is("layerConceals"))
                return item.flag(&e->layerKnocksOut);
            return item.skip();
        }
    });
}

void readGlow(PSDDocument *doc, PSDOuterGlow *e, bool inner)
{
    if (inner)
        InitInnerGlow(e);
    else
        InitOuterGlow(e);
    readEffectItems(doc, true, [e, inner](const PSDDescriptorKey &k, const EffectItem &item) {
        switch (k.key) {
        case PSDKey("enab"): return item.flag(&e->enabled);
        case PSDKey("Md  "): return item.blend(&e->blendMode);
        case PSDKey("Opct"): return item.percentByte(&e->opacity);
        case PSDKey("Nose"): return item.unit(&e->noise);
        case PSDKey("Clr "):
            if (item.colour(&e->color)) {
                e->nativeColor = e->color;
                e->fillKind = 0;
            }
            return;
        case PSDKey("Grad"):
            if (item.gradient(&e->gradient))
                e->fillKind = 1;
            return;
        case PSDKey("GlwT"): return item.technique(&e->technique);
        case PSDKey("glwS"):
            if (inner)
                return item.choice(&e->source, {{"SrcC", 0}, {"SrcE", 1}});
            return item.skip();
        case PSDKey("Ckmt"): return item.unit(&e->spread);
        case PSDKey("blur"): return item.unit(&e->size);
        case PSDKey("TrnS"): return item.contour(e->contour);
        case PSDKey("AntA"): return item.flag(&e->antiAlias);
        case PSDKey("Inpr"): return item.unit(&e->range);
        case PSDKey("ShdN"): return item.unit(&e->jitter);
        default: return item.skip();
        }
    });
}

void readBevel(PSDDocument *doc, PSDBevelEmboss *e)
{
    InitBevelEmboss(e);
    readEffectItems(doc, true, [e](const PSDDescriptorKey &k, const EffectItem &item) {
        switch (k.key) {
        case PSDKey("enab"): return item.flag(&e->enabled);
        case PSDKey("bvlS"):
            return item.choice(&e->style,
                               {{"OtrB", 0}, {"InrB", 1}, {"Embs", 2}, {"PlEb", 3}, {"strokeEmboss", 4}});
        case PSDKey("bvlT"): return item.technique(&e->technique);
        case PSDKey("srgR"): return item.unit(&e->depth);
        case PSDKey("bvlD"): return item.choice(&e->direction, {{"In  ", 0}, {"Out ", 1}});
        case PSDKey("blur"): return item.unit(&e->size);
        case PSDKey("Sftn"): return item.unit(&e->soften);
        case PSDKey("lagl"): return item.unit(&e->angle);
        case PSDKey("uglg"): return item.flag(&e->useGlobalLight);
        case PSDKey("Lald"): return item.unit(&e->altitude);
        case PSDKey("TrnS"): return item.contour(e->glossContour);
        case PSDKey("hglM"): return item.blend(&e->highlightMode);
        case PSDKey("hglC"):
            if (item.colour(&e->highlightColor))
                e->highlightNativeColor = e->highlightColor;
            return;
        case PSDKey("hglO"): return item.percentByte(&e->highlightOpacity);
        case PSDKey("sdwM"): return item.blend(&e->shadowMode);
        case PSDKey("sdwC"):
            if (item.colour(&e->shadowColor))
                e->shadowNativeColor = e->shadowColor;
            return;
        case PSDKey("sdwO"): return item.percentByte(&e->shadowOpacity);
        case PSDKey("MpgS"): return item.contour(e->contour);
        case PSDKey("AntA"): return item.flag(&e->contourAntiAlias);
        case PSDKey("Inpr"): return item.unit(&e->contourRange);
        case PSDKey("Ptrn"): return item.pattern(&e->texturePattern);
        case PSDKey("Scl "): return item.unit(&e->textureScale);
        case PSDKey("InvT"): return item.flag(&e->textureInvert);
        case PSDKey("Algn"): return item.flag(&e->textureLinkWithLayer);
        default:
            if (k.is("antialiasGloss"))
                return item.flag(&e->glossAntiAlias);
            if (k.is("useShape"))
                return item.flag(&e->useContour);
            if (k.is("useTexture"))
                return item.flag(&e->useTexture);
            if (k.is("textureDepth"))
                return item.unit(&e->textureDepth);
            if (k.is("phase"))
                return item.point(&e->texturePhaseX, &e->texturePhaseY);
            return item.skip();
        }
    });
}

void readSatin(PSDDocument *doc, PSDSatin *e)
{
    InitSatin(e);
    readEffectItems(doc, true, [e](const PSDDescriptorKey &k, const EffectItem &item) {
        switch (k.key) {
        case PSDKey("enab"): return item.flag(&e->enabled);
        case PSDKey("Md  "): return item.blend(&e->blendMode);
        case PSDKey("Clr "): item.colour(&e->color); return;
        case PSDKey("Opct"): return item.percentByte(&e->opacity);
        case PSDKey("lagl"): return item.unit(&e->angle);
        case PSDKey("Dstn"): return item.unit(&e->distance);
        case PSDKey("blur"): return item.unit(&e->size);
        case PSDKey("MpgS"): return item.contour(e->contour);
        case PSDKey("AntA"): return item.flag(&e->antiAlias);
        case PSDKey("Invr"): return item.flag(&e->invert);
        default: return item.skip();
        }
    });
}

void readColorOverlay(PSDDocument *doc, PSDColorOverlay *e)
{
    InitColorOverlay(e);
    readEffectItems(doc, true, [e](const PSDDescriptorKey &k, const EffectItem &item) {
        switch (k.key) {
        case PSDKey("enab"): return item.flag(&e->enabled);
        case PSDKey("Md  "): return item.blend(&e->blendMode);
        case PSDKey("Clr "):
            if (item.colour(&e->color))
                e->nativeColor = e->color;
            return;
        case PSDKey("Opct"): return item.percentByte(&e->opacity);
        default: return item.skip();
        }
    });
}

void readGradientOverlay(PSDDocument *doc, PSDGradientOverlay *e)
{
    InitGradientOverlay(e);
    readEffectItems(doc, true, [e](const PSDDescriptorKey &k, const EffectItem &item) {
        switch (k.key) {
        case PSDKey("enab"): return item.flag(&e->enabled);
        case PSDKey("Md  "): return item.blend(&e->blendMode);
        case PSDKey("Opct"): return item.percentByte(&e->opacity);
        case PSDKey("Grad"): item.gradient(&e->gradient); return;
        case PSDKey("Rvrs"): return item.flag(&e->reverse);
        case PSDKey("Type"): return item.style(&e->style);
        case PSDKey("Algn"): return item.flag(&e->alignWithLayer);
        case PSDKey("Angl"): return item.unit(&e->angle);
        case PSDKey("Scl "): return item.unit(&e->scale);
        case PSDKey("Ofst"): return item.point(&e->offsetX, &e->offsetY);
        default: return item.skip();
        }
    });
}

void readPatternOverlay(PSDDocument *doc, PSDPatternOverlay *e)
{
    InitPatternOverlay(e);
    readEffectItems(doc, false, [e](const PSDDescriptorKey &k, const EffectItem &item) {
        switch (k.key) {
        case PSDKey("enab"): return item.flag(&e->enabled);
        case PSDKey("Md  "): return item.blend(&e->blendMode);
        case PSDKey("Opct"): return item.percentByte(&e->opacity);
        case PSDKey("Ptrn"): return item.pattern(&e->pattern);
        case PSDKey("Scl "): return item.unit(&e->scale);
        case PSDKey("Algn"): return item.flag(&e->linkWithLayer);
        default:
            if (k.is("phase")) {
                // Read and dropped: the phase stays 0.
                int32_t x = 0, y = 0;
                return item.point(&x, &y);
            }
            return item.skip();
        }
    });
}

void readStroke(PSDDocument *doc, PSDStroke *e)
{
    InitStroke(e);
    readEffectItems(doc, true, [e](const PSDDescriptorKey &k, const EffectItem &item) {
        switch (k.key) {
        case PSDKey("enab"): return item.flag(&e->enabled);
        case PSDKey("Sz  "): return item.unit(&e->size);
        case PSDKey("Styl"): return item.choice(&e->position, {{"OutF", 0}, {"InsF", 1}, {"CtrF", 2}});
        case PSDKey("Md  "): return item.blend(&e->blendMode);
        case PSDKey("Opct"): return item.percentByte(&e->opacity);
        case PSDKey("PntT"): return item.choice(&e->paintType, {{"SClr", 0}, {"GrFl", 1}, {"Ptrn", 2}});
        case PSDKey("Clr "): item.colour(&e->color); return;
        case PSDKey("Grad"): item.gradient(&e->gradient); return;
        case PSDKey("Rvrs"): return item.flag(&e->reverse);
        case PSDKey("Type"): return item.style(&e->style);
        case PSDKey("Algn"): return item.flag(&e->alignWithLayer);
        case PSDKey("Angl"): return item.unit(&e->angle);
        case PSDKey("Scl "):
            // Takes effect by the paint type read so far.
            if (e->paintType == 1)
                return item.unit(&e->gradientScale);
            if (e->paintType == 2)
                return item.unit(&e->patternScale);
            return item.skip();
        case PSDKey("Ofst"): return item.point(&e->offsetX, &e->offsetY);
        case PSDKey("Ptrn"): return item.pattern(&e->pattern);
        case PSDKey("Lnkd"): return item.flag(&e->linkWithLayer);
        default:
            if (k.is("phase")) {
                int32_t x = 0, y = 0;
                return item.point(&x, &y);
            }
            return item.skip();
        }
    });
}

} // namespace

void ReadDropShadowDescriptor(PSDDocument *doc, PSDDropShadow *e)
{
    readShadow(doc, e, true);
}
void ReadInnerShadowDescriptor(PSDDocument *doc, PSDInnerShadow *e)
{
    readShadow(doc, e, false);
}
void ReadOuterGlowDescriptor(PSDDocument *doc, PSDOuterGlow *e)
{
    readGlow(doc, e, false);
}
void ReadInnerGlowDescriptor(PSDDocument *doc, PSDInnerGlow *e)
{
    readGlow(doc, e, true);
}
void ReadBevelDescriptor(PSDDocument *doc, PSDBevelEmboss *e)
{
    readBevel(doc, e);
}
void ReadSatinDescriptor(PSDDocument *doc, PSDSatin *e)
{
    readSatin(doc, e);
}
void ReadColorOverlayDescriptor(PSDDocument *doc, PSDColorOverlay *e)
{
    readColorOverlay(doc, e);
}
void ReadGradientOverlayDescriptor(PSDDocument *doc, PSDGradientOverlay *e)
{
    readGradientOverlay(doc, e);
}
void ReadPatternOverlayDescriptor(PSDDocument *doc, PSDPatternOverlay *e)
{
    readPatternOverlay(doc, e);
}
void ReadStrokeDescriptor(PSDDocument *doc, PSDStroke *e)
{
    readStroke(doc, e);
}

int ReadLayerEffectsDescriptor(PSDDocument *doc, PSDLayerRecord *layer, int64_t length)
{
    (void)length;  // the caller's block bounds the reading
    PSDLayerEffects *fx = addEffectsItem(layer, PSD_ITEM_EFFECTS);
    if (!fx)
        return PSD_ERR_MEMORY;
    BeginPSDDescriptor(doc);
    if (ReadPSDUInt32(doc) != 0)
        return PSD_ERR_EFFECTS_VERSION;
    if (ReadPSDUInt32(doc) != 16)
        return PSD_ERR_EFFECTS_VERSION;
    DiscardUnicodeString(doc);
    DiscardDescriptorId(doc);
    uint32_t count = ReadPSDUInt32(doc);
    if (!PSDCountFits(doc, count, 9))
        return PSD_ERR_GENERIC;
    ++doc->descriptorDepth;
    struct Effect {
        uint32_t key;
        const char *longKey;
        PSDEffectSlot slot;
    };
    static const Effect effects[] = {
        {PSDKey("DrSh"), nullptr, PSD_FX_DROP_SHADOW},   {PSDKey("IrSh"), nullptr, PSD_FX_INNER_SHADOW},
        {PSDKey("OrGl"), nullptr, PSD_FX_OUTER_GLOW},    {PSDKey("IrGl"), nullptr, PSD_FX_INNER_GLOW},
        {PSDKey("ebbl"), nullptr, PSD_FX_BEVEL},         {PSDKey("ChFX"), nullptr, PSD_FX_SATIN},
        {PSDKey("SoFi"), nullptr, PSD_FX_COLOR_OVERLAY}, {PSDKey("GrFl"), nullptr, PSD_FX_GRADIENT_OVERLAY},
        {0, "patternFill", PSD_FX_PATTERN_OVERLAY},      {PSDKey("FrFX"), nullptr, PSD_FX_STROKE},
    };
    for (uint32_t i = 0; i < count && !stopped(doc); ++i) {
        PSDDescriptorKey key;
        if (!ReadDescriptorKey(doc, &key, true))
            break;
        uint32_t type = ReadPSDUInt32(doc);
        if (stopped(doc))
            break;
        if (key.key == PSDKey("Scl ") && type == PSDKey("UntF")) {
            DiscardUnitFloatValue(doc);
            // Photoshop writes the effects' visibility (masterFXSwitch) right
            // after the scale; it is taken without looking at its key. An item
            // that is not a flag there is read as any other item.
            if (i + 1 >= count)
                continue;
            PSDDescriptorKey next;
            if (!ReadDescriptorKey(doc, &next, true))
                break;
            const uint32_t nextType = ReadPSDUInt32(doc);
            if (stopped(doc))
                break;
            ++i;
            if (nextType == PSDKey("bool")) {
                fx->effectsVisible = ReadPSDBool(doc);
                continue;
            }
            key = next;
            type = nextType;
        }
        if (key.is("masterFXSwitch") && type == PSDKey("bool")) {
            fx->effectsVisible = ReadPSDBool(doc);
            continue;
        }
        const Effect *effect = nullptr;
        for (const Effect &e : effects) {
            if (e.longKey ? key.is(e.longKey) : key.key == e.key)
                effect = &e;
        }
        if (!effect || (type != PSDKey("Objc") && type != PSDKey("GlbO"))) {
            DiscardDescriptorValue(type, doc);
            continue;
        }
        switch (effect->slot) {
        case PSD_FX_DROP_SHADOW: ReadDropShadowDescriptor(doc, &fx->dropShadow); break;
        case PSD_FX_INNER_SHADOW: ReadInnerShadowDescriptor(doc, &fx->innerShadow); break;
        case PSD_FX_OUTER_GLOW: ReadOuterGlowDescriptor(doc, &fx->outerGlow); break;
        case PSD_FX_INNER_GLOW: ReadInnerGlowDescriptor(doc, &fx->innerGlow); break;
        case PSD_FX_BEVEL: ReadBevelDescriptor(doc, &fx->bevelEmboss); break;
        case PSD_FX_SATIN: ReadSatinDescriptor(doc, &fx->satin); break;
        case PSD_FX_COLOR_OVERLAY: ReadColorOverlayDescriptor(doc, &fx->colorOverlay); break;
        case PSD_FX_GRADIENT_OVERLAY: ReadGradientOverlayDescriptor(doc, &fx->gradientOverlay); break;
        case PSD_FX_PATTERN_OVERLAY: ReadPatternOverlayDescriptor(doc, &fx->patternOverlay); break;
        case PSD_FX_STROKE: ReadStrokeDescriptor(doc, &fx->stroke); break;
        default: break;
        }
        if (PSDDescriptorFailed(doc))
            break;
        markRead(fx, effect->slot);
        ++fx->effectCount;
    }
    --doc->descriptorDepth;
    return PSDDescriptorFailed(doc) ? PSD_ERR_GENERIC : PSD_OK;
}
