// Builds small PSD files byte by byte for the psdscan tests: a valid RGB
// document by default, with every field a test may want to break reachable.
#pragma once

#include <QByteArray>
#include <QList>
#include <QtEndian>
#include <climits>

namespace PsdBuild {

inline QByteArray u8(int v)
{
    return QByteArray(1, char(v & 0xFF));
}

inline QByteArray u16(int v)
{
    QByteArray b(2, '\0');
    qToBigEndian<quint16>(quint16(v), b.data());
    return b;
}

inline QByteArray u32(qint64 v)
{
    QByteArray b(4, '\0');
    qToBigEndian<quint32>(quint32(v), b.data());
    return b;
}

// A length-prefixed block (4-byte length).
inline QByteArray block(const QByteArray &body)
{
    return u32(body.size()) + body;
}

// One additional-information block of a layer.
inline QByteArray info(const char *key, const QByteArray &body, const char *signature = "8BIM")
{
    return QByteArray(signature) + QByteArray(key, 4) + block(body);
}

// One image resource block.
inline QByteArray resource(int id, const QByteArray &data, const char *signature = "8BIM")
{
    QByteArray r = QByteArray(signature) + u16(id) + u8(0) + u8(0) + block(data);
    if (data.size() % 2)
        r += '\0';
    return r;
}

// Channel data: compression, then the bytes.
inline QByteArray rawChannel(const QByteArray &samples)
{
    return u16(0) + samples;
}

// PackBits with literal runs of up to 128 bytes.
inline QByteArray rleChannel(const QList<QByteArray> &rows)
{
    QByteArray counts, data;
    for (const QByteArray &row : rows) {
        QByteArray packed;
        for (int at = 0; at < row.size(); at += 128) {
            const QByteArray run = row.mid(at, 128);
            packed += u8(run.size() - 1) + run;
        }
        counts += u16(packed.size());
        data += packed;
    }
    return u16(1) + counts + data;
}

struct Channel {
    int id;
    QByteArray data;  // compression field and data
    qint64 announced = -1;  // length written in the record; -1: data.size()
};

struct Layer {
    int top = 0, left = 0, bottom = 2, right = 2;
    QList<Channel> channels;
    QByteArray blendSignature = "8BIM";
    QByteArray blendKey = "norm";
    int opacity = 255, clipping = 0, flags = 0, filler = 0;
    QByteArray mask = u32(0);  // the whole mask data block
    QByteArray blending = block(QByteArray(8 + 4 * 8, '\0'));
    QByteArray name = "layer";
    QByteArray infos;  // additional-information blocks
    qint64 extraLength = -1;  // -1: computed

    // A w x h layer whose four channels (-1, 0, 1, 2) hold raw samples of one value each.
    static Layer plain(int w, int h, const QByteArray &name = "layer")
    {
        Layer l;
        l.right = w;
        l.bottom = h;
        l.name = name;
        const int values[4] = {255, 10, 20, 30};
        const int ids[4] = {-1, 0, 1, 2};
        for (int i = 0; i < 4; ++i)
            l.channels.append({ids[i], rawChannel(QByteArray(w * h, char(values[i])))});
        return l;
    }

    QByteArray pascalName() const
    {
        QByteArray n = u8(name.size()) + name;
        while (n.size() % 4)
            n += '\0';
        return n;
    }

    QByteArray record() const
    {
        QByteArray r = u32(top) + u32(left) + u32(bottom) + u32(right) + u16(channels.size());
        for (const Channel &c : channels)
            r += u16(c.id) + u32(c.announced >= 0 ? c.announced : c.data.size());
        r += blendSignature + blendKey + u8(opacity) + u8(clipping) + u8(flags) + u8(filler);
        const QByteArray extra = mask + blending + pascalName() + infos;
        r += u32(extraLength >= 0 ? extraLength : extra.size()) + extra;
        return r;
    }

    QByteArray channelData() const
    {
        QByteArray d;
        for (const Channel &c : channels)
            d += c.data;
        return d;
    }
};

// The layer info: count, records, channel data (without its length).
inline QByteArray layerInfo(const QList<Layer> &layers, int count = INT_MIN)
{
    QByteArray b = u16(count == INT_MIN ? layers.size() : count);
    for (const Layer &l : layers)
        b += l.record();
    for (const Layer &l : layers)
        b += l.channelData();
    if (b.size() % 2)
        b += '\0';
    return b;
}

struct Document {
    QByteArray signature = "8BPS";
    int version = 1;
    int channels = 3;
    qint64 rows = 4, columns = 6;
    int depth = 8;
    int mode = 3;
    QByteArray colorModeData;  // section body
    QByteArray resources;      // section body
    QList<Layer> layers;
    QByteArray layerInfoOverride;  // used instead of `layers` when not empty
    QByteArray globalInfo;         // global additional information after the global mask
    bool layerSectionOverride = false;
    QByteArray layerSection;       // whole layer and mask section body when overridden

    QByteArray header() const
    {
        return signature + u16(version) + QByteArray(6, '\0') + u16(channels) + u32(rows) + u32(columns) + u16(depth)
            + u16(mode);
    }

    QByteArray layerAndMask() const
    {
        if (layerSectionOverride)
            return layerSection;
        QByteArray body;
        if (!layerInfoOverride.isEmpty())
            body += block(layerInfoOverride);
        else if (!layers.isEmpty())
            body += block(layerInfo(layers));
        else
            body += u32(0);
        body += u32(0);  // global layer mask
        body += globalInfo;
        return body;
    }

    QByteArray bytes() const
    {
        // The composite image data follows; loads never read it.
        return header() + block(colorModeData) + block(resources) + block(layerAndMask()) + u16(0);
    }
};

inline Document docWithLayers(const QList<Layer> &layers)
{
    Document d;
    d.layers = layers;
    return d;
}

} // namespace PsdBuild
