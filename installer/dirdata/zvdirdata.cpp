#include "zvdirdata.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <functional>
#include <zlib.h>

namespace {

constexpr int InflateChunk = 256 * 1024;

bool isBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
           || c == '=';
}

} // namespace

bool ZvDirData::PackDirToStream(const QString &folder, QIODevice *stream)
{
    return TDirectoryData(stream).PackDir(folder);
}

bool ZvDirData::UnpackDirFromStream(const QString &folder, QIODevice *stream)
{
    if (folder.isEmpty())
        return false;
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        return false;
    return TDirectoryData(stream).UnpackDir(folder);
}

QByteArray ZvDirData::CompressStream(const QByteArray &source)
{
    const uLong bound = compressBound(uLong(source.size()));
    if (bound > uLong(INT_MAX))
        return QByteArray();
    QByteArray out(int(bound), Qt::Uninitialized);
    uLongf length = bound;
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &length, reinterpret_cast<const Bytef *>(source.constData()),
                  uLong(source.size()), Z_DEFAULT_COMPRESSION)
        != Z_OK)
        return QByteArray();
    out.truncate(int(length));
    return out;
}

namespace {

// Inflates the zlib stream at the start of source chunk by chunk into sink;
// false when it is damaged, ends early, would pass limit or sink refuses.
bool inflateInto(const QByteArray &source, qint64 limit, const std::function<bool(const char *, int)> &sink)
{
    z_stream zs = {};
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(source.constData()));
    zs.avail_in = uInt(source.size());
    int result = Z_OK;
    qint64 total = 0;
    QByteArray chunk(InflateChunk, Qt::Uninitialized);
    while (result == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk.data());
        zs.avail_out = uInt(chunk.size());
        result = inflate(&zs, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            break; // damaged (Z_DATA_ERROR) or ended early (Z_BUF_ERROR: no input left)
        const int produced = chunk.size() - int(zs.avail_out);
        total += produced;
        if (total > limit || !sink(chunk.constData(), produced)) {
            result = Z_MEM_ERROR;
            break;
        }
    }
    inflateEnd(&zs);
    return result == Z_STREAM_END;
}

} // namespace

bool ZvDirData::DecompressStream(const QByteArray &source, QByteArray *dest, qint64 limit)
{
    dest->clear();
    const bool whole = inflateInto(source, std::min<qint64>(limit, INT_MAX), [dest](const char *bytes, int size) {
        dest->append(bytes, size);
        return true;
    });
    if (!whole)
        dest->clear();
    return whole;
}

QByteArray ZvDirData::CompressWithSize(const QByteArray &bytes)
{
    const QByteArray compressed = CompressStream(bytes);
    if (compressed.isEmpty())
        return QByteArray();
    QByteArray file(4, '\0');
    qToLittleEndian<qint32>(bytes.size(), file.data());
    return file + compressed;
}

bool ZvDirData::DecompressWithSize(const QByteArray &file, QByteArray *bytes, qint64 limit)
{
    bytes->clear();
    if (file.size() < 4)
        return false;
    const qint32 length = qFromLittleEndian<qint32>(file.constData());
    if (length < 0 || length > limit)
        return false;
    QByteArray inflated;
    // One byte of room beyond the length tells a longer stream from an exact one.
    if (!DecompressStream(file.mid(4), &inflated, qint64(length) + 1) || inflated.size() != length)
        return false;
    *bytes = inflated;
    return true;
}

QByteArray ZvDirData::toBase64Lines(const QByteArray &bytes)
{
    const QByteArray plain = bytes.toBase64();
    QByteArray text;
    text.reserve(plain.size() + plain.size() / Base64LineLength * 2 + 2);
    for (int i = 0; i < plain.size(); i += Base64LineLength) {
        const int length = std::min(Base64LineLength, plain.size() - i);
        text.append(plain.constData() + i, length);
        if (length == Base64LineLength)
            text.append("\r\n");
    }
    return text;
}

bool ZvDirData::fromBase64Lines(const QByteArray &text, QByteArray *bytes)
{
    QByteArray plain;
    plain.reserve(text.size());
    for (const char c : text) {
        if (isBase64Char(c))
            plain.append(c);
    }
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(plain, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || plain.size() % 4 != 0) {
        bytes->clear();
        return false;
    }
    *bytes = decoded.decoded;
    return true;
}

bool ZvDirData::packFolder(const QString &folder, QByteArray *text)
{
    text->clear();
    QByteArray compressed;
    if (!packPayload(folder, &compressed))
        return false;
    *text = toBase64Lines(compressed);
    return true;
}

bool ZvDirData::packPayload(const QString &folder, QByteArray *payload)
{
    payload->clear();
    QByteArray records;
    QBuffer buffer(&records);
    buffer.open(QIODevice::WriteOnly);
    if (!PackDirToStream(folder, &buffer))
        return false;
    buffer.close();
    *payload = CompressStream(records);
    return !payload->isEmpty();
}

namespace {

// The records are inflated into a temporary file and read from there, so an
// unpack holds a chunk of them in memory at a time, whatever their size.
bool unpackCompressed(const QByteArray &compressed, const QString &folder, QString *why, const char *source)
{
    auto failed = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    QTemporaryFile records(QDir::tempPath() + QStringLiteral("/zvrecords-XXXXXX"));
    if (!records.open())
        return failed(QStringLiteral("no temporary file for the records"));
    const bool whole = inflateInto(compressed, ZvDirData::MaxInflatedBytes, [&records](const char *bytes, int size) {
        return records.write(bytes, size) == size;
    });
    if (!whole || !records.flush())
        return failed(QStringLiteral("the %1 holds no complete zlib stream").arg(QLatin1String(source)));
    if (folder.isEmpty() || (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)))
        return failed(QStringLiteral("the folder %1 cannot be created").arg(folder));
    TDirectoryData data(&records);
    if (!data.UnpackDir(folder))
        return failed(data.errorString());
    return true;
}

} // namespace

bool ZvDirData::unpackPayload(const QByteArray &payload, const QString &folder, QString *why)
{
    return unpackCompressed(payload, folder, why, "payload");
}

bool ZvDirData::unpackFolder(const QByteArray &text, const QString &folder, QString *why)
{
    QByteArray compressed;
    if (!fromBase64Lines(text, &compressed)) {
        if (why)
            *why = QStringLiteral("the text is not Base64");
        return false;
    }
    return unpackCompressed(compressed, folder, why, "text");
}
