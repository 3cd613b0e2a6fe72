#include "tdirectorydata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTextCodec>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 CopyChunk = 64 * 1024;

QTextCodec *gbk()
{
    static QTextCodec *const codec = QTextCodec::codecForName("GBK");
    return codec;
}

// The GBK bytes of text; false when a character has no GBK form.
bool toGbk(const QString &text, QByteArray *bytes)
{
    QTextCodec::ConverterState state;
    *bytes = gbk()->fromUnicode(text.constData(), text.size(), &state);
    return state.invalidChars == 0;
}

// The text of GBK bytes; false unless they decode and encode back unchanged
// (the codec maps broken sequences quietly instead of reporting them).
bool fromGbk(const QByteArray &bytes, QString *text)
{
    *text = gbk()->toUnicode(bytes);
    QByteArray back;
    return toGbk(*text, &back) && back == bytes;
}

qint64 remaining(const QIODevice *stream)
{
    return stream->size() - stream->pos();
}

bool readInt(QIODevice *stream, qint32 *value)
{
    uchar bytes[4];
    if (remaining(stream) < 4 || stream->read(reinterpret_cast<char *>(bytes), 4) != 4)
        return false;
    *value = qFromLittleEndian<qint32>(bytes);
    return true;
}

bool readText(QIODevice *stream, QString *text)
{
    qint32 length = 0;
    if (!readInt(stream, &length) || length < 0 || length > ZvDirLimits::MaxTextBytes
        || length > remaining(stream))
        return false;
    const QByteArray bytes = stream->read(length);
    return bytes.size() == length && fromGbk(bytes, text);
}

void appendInt(QByteArray *out, qint32 value)
{
    uchar bytes[4];
    qToLittleEndian<qint32>(value, bytes);
    out->append(reinterpret_cast<const char *>(bytes), 4);
}

bool appendText(QByteArray *out, const QString &text)
{
    QByteArray bytes;
    if (!toGbk(text, &bytes) || bytes.size() > ZvDirLimits::MaxTextBytes)
        return false;
    appendInt(out, bytes.size());
    out->append(bytes);
    return true;
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// A name that stays one entry of its folder on Windows and on Linux.
bool safeName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (isSeparator(c) || c == QLatin1Char(':') || c == QLatin1Char('?') || c == QLatin1Char('*')
            || c.unicode() == 0)
            return false;
    }
    return true;
}

bool inside(const QString &root, const QString &path)
{
    const QString base = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path == root || path.startsWith(base);
}

// The existing folder under root where a record with this path belongs, or
// empty when the path does not start with the packing root, steps out of it
// or reaches outside root through a link.
QString destinationFolder(const QString &root, const QString &prefix, const QString &path)
{
    QString rest;
    if (prefix.isEmpty()) {
        rest = path;
    } else {
        if (!path.startsWith(prefix, Qt::CaseInsensitive))
            return QString();
        rest = path.mid(prefix.size());
        // "D:\jq\zv" must not take in "D:\jq\zv2\x", a sibling of the root.
        if (!rest.isEmpty() && !isSeparator(prefix.back()) && !isSeparator(rest.front()))
            return QString();
    }
    QString folder = root;
    int start = 0;
    for (int i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && !isSeparator(rest.at(i)))
            continue;
        const QString part = rest.mid(start, i - start);
        start = i + 1;
        if (part.isEmpty() || part == QLatin1String("."))
            continue; // doubled separators come from roots given with a trailing "\"
        if (!safeName(part))
            return QString();
        folder += QLatin1Char('/') + part;
    }
    // Records come in pre-order, so the folder exists unless the stream is bad.
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !info.isDir() || !inside(root, canonical))
        return QString();
    return canonical;
}

} // namespace

bool TDirDataHead::WriteTo(QIODevice *stream) const
{
    QByteArray out;
    if (!appendText(&out, Path) || !appendText(&out, Name))
        return false;
    appendInt(&out, IsDir);
    appendInt(&out, Size);
    return stream->write(out) == out.size();
}

bool TDirDataHead::ReadFrom(QIODevice *stream)
{
    return readText(stream, &Path) && readText(stream, &Name) && readInt(stream, &IsDir)
           && readInt(stream, &Size);
}

TDirectoryData::TDirectoryData(QIODevice *stream)
    : m_stream(stream)
{
}

bool TDirectoryData::fail(const QString &why)
{
    m_error = why;
    return false;
}

bool TDirectoryData::PackDir(const QString &folder)
{
    m_error.clear();
    if (folder.isEmpty())
        return true; // names no folder: nothing to list
    QString recordPath = folder;
    recordPath.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return packFolder(folder, recordPath);
}

bool TDirectoryData::packFolder(const QString &localFolder, const QString &recordPath)
{
    // A folder that cannot be listed gives no entries and so no records.
    const QFileInfoList entries = QDir(localFolder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    TDirDataHead head;
    head.Path = recordPath;
    for (const QFileInfo &entry : entries) {
        // Links are not followed: packing reads nothing outside the folder.
        if (entry.isSymLink())
            continue;
        head.Name = entry.fileName();
        if (!safeName(head.Name))
            return fail(QStringLiteral("the name %1 cannot be packed").arg(entry.filePath()));
        if (entry.isDir()) {
            head.IsDir = 1;
            head.Size = 0;
            if (!head.WriteTo(m_stream))
                return fail(QStringLiteral("the folder %1 cannot be packed").arg(entry.filePath()));
            if (!packFolder(entry.filePath(), recordPath + QLatin1Char('\\') + head.Name))
                return false;
        } else if (entry.isFile()) {
            if (!packFile(entry.filePath(), head))
                return false;
        }
        // Pipes, sockets and devices have no content to pack.
    }
    return true;
}

bool TDirectoryData::packFile(const QString &localPath, TDirDataHead &head)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("the file %1 cannot be read").arg(localPath));
    const qint64 size = file.size();
    if (size > std::numeric_limits<qint32>::max())
        return fail(QStringLiteral("the file %1 is too large to pack").arg(localPath));
    head.IsDir = 0;
    head.Size = qint32(size);
    if (!head.WriteTo(m_stream))
        return fail(QStringLiteral("the file %1 cannot be packed").arg(localPath));
    QByteArray chunk;
    for (qint64 left = size; left > 0; left -= chunk.size()) {
        chunk = file.read(std::min(left, CopyChunk));
        if (chunk.isEmpty() || m_stream->write(chunk) != chunk.size())
            return fail(QStringLiteral("the file %1 changed while it was packed").arg(localPath));
    }
    return true;
}

bool TDirectoryData::UnpackDir(const QString &target)
{
    m_error.clear();
    const QString root = QFileInfo(target).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return fail(QStringLiteral("the folder %1 does not exist").arg(target));
    if (!m_stream->seek(0))
        return fail(QStringLiteral("the stream cannot be read"));

    QString prefix;
    int records = 0;
    TDirDataHead head;
    while (remaining(m_stream) > 0) {
        if (++records > ZvDirLimits::MaxRecords)
            return fail(QStringLiteral("more than %1 records").arg(ZvDirLimits::MaxRecords));
        if (!head.ReadFrom(m_stream))
            return fail(QStringLiteral("record %1 is cut short or damaged").arg(records));
        if (prefix.isEmpty())
            prefix = head.Path; // the packing root
        if (head.IsDir != 0 && head.IsDir != 1)
            continue; // an unknown kind carries no data and is passed over
        // Covers the folder names the format refuses: empty, "?" or "*".
        if (!safeName(head.Name))
            return fail(QStringLiteral("record %1 has a name outside its folder").arg(records));
        const QString folder = destinationFolder(root, prefix, head.Path);
        if (folder.isEmpty())
            return fail(QStringLiteral("record %1 lies outside the target").arg(records));
        const QString path = folder + QLatin1Char('/') + head.Name;
        const QFileInfo existing(path);
        if (existing.isSymLink())
            return fail(QStringLiteral("record %1 would write through a link").arg(records));

        if (head.IsDir == 1) {
            if (!existing.isDir() && !QDir(folder).mkdir(head.Name))
                return fail(QStringLiteral("the folder %1 cannot be created").arg(path));
            continue;
        }
        if (head.Size < 0 || head.Size > remaining(m_stream))
            return fail(QStringLiteral("record %1 holds more data than the stream").arg(records));
        if (existing.exists() && !existing.isFile())
            return fail(QStringLiteral("%1 is not a file").arg(path));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("the file %1 cannot be written").arg(path));
        QByteArray chunk;
        for (qint64 left = head.Size; left > 0; left -= chunk.size()) {
            chunk = m_stream->read(std::min(left, CopyChunk));
            if (chunk.isEmpty() || file.write(chunk) != chunk.size())
                return fail(QStringLiteral("the file %1 cannot be written").arg(path));
        }
        if (!file.flush())
            return fail(QStringLiteral("the file %1 cannot be written").arg(path));
    }
    return true;
}
