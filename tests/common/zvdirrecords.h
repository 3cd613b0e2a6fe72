// Packed folder texts written record by record, for tests of what unpacking
// refuses: texts are raw bytes, lengths taken from them.
#pragma once

#include "zvdirdata.h"

#include <QByteArray>
#include <QtEndian>

namespace ZvTest {

inline QByteArray le(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<qint32>(value, bytes.data());
    return bytes;
}

// One record: path, name, kind (0 file, 1 folder), size, then the content.
inline QByteArray record(const QByteArray &path, const QByteArray &name, qint32 kind, qint32 size,
                         const QByteArray &content = QByteArray())
{
    return le(path.size()) + path + le(name.size()) + name + le(kind) + le(size) + content;
}

inline QByteArray fileRecord(const QByteArray &path, const QByteArray &name, const QByteArray &content)
{
    return record(path, name, 0, content.size(), content);
}

// The packed folder text of a record stream.
inline QByteArray packRecords(const QByteArray &records)
{
    return ZvDirData::toBase64Lines(ZvDirData::CompressStream(records));
}

} // namespace ZvTest
