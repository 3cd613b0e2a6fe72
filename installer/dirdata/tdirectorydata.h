// The folder record stream: a folder tree as a flat sequence of records in
// depth-first pre-order, with no header, count or trailer. A record is
//
//     path length (int32 LE), path bytes   the folder holding the item
//     name length (int32 LE), name bytes   the item's own name
//     kind (int32 LE)                      0 file, 1 folder, others passed over
//     size (int32 LE)                      a file's length; no meaning for a folder
//     size bytes of content                files with a size above 0 only
//
// Texts are GBK (the Windows code page 936 the format was made with) with "\"
// separators. The packed root has no record of its own; the path of its items
// is the root text as given, and a sub-folder's items carry the parent path,
// "\" and the folder's name.
//
// Unpacking replaces the first record's path (the packing root) at the start
// of every record path by the target and refuses anything that would land
// outside the target: "..", drive or absolute paths, paths that do not start
// with the root, names with a separator, ":", "?" or "*", and symbolic links
// met on the way. Every read is bounded by what is left in the stream. One
// object and its stream belong to one thread at a time.
#pragma once

#include <QString>
#include <QtGlobal>

class QIODevice;

namespace ZvDirLimits {

// The longest path or name text of a record, in bytes (the longest Windows path).
constexpr int MaxTextBytes = 32767;
// The most records one stream may hold (the client installation has some 1,350).
constexpr int MaxRecords = 200000;

} // namespace ZvDirLimits

// The head of one record.
class TDirDataHead
{
public:
    QString Path;
    QString Name;
    qint32 IsDir = 0;
    qint32 Size = 0;

    // Writes path, name, kind and size (no content). False when a text has no
    // GBK form or is too long, or the stream refuses the bytes.
    bool WriteTo(QIODevice *stream) const;
    // Reads the four fields. False when the stream ends inside the head, a
    // length is negative or too long, or a text is not GBK.
    bool ReadFrom(QIODevice *stream);
};

class TDirectoryData
{
public:
    // The stream is not owned; it must be open (writable to pack, readable to unpack).
    explicit TDirectoryData(QIODevice *stream);

    // Appends the records of folder's tree at the stream's position. A folder
    // that cannot be listed (or does not exist) adds nothing; symbolic links
    // and special files are left out. False when a file cannot be read or a
    // name cannot be carried by the format; the records written so far stay.
    bool PackDir(const QString &folder);

    // Reads the stream from its start and recreates the tree under target,
    // which must exist. True when the stream's end was reached; false at the
    // first bad record or failed write (what was written before stays).
    bool UnpackDir(const QString &target);

    // Why the last call failed.
    QString errorString() const { return m_error; }

private:
    bool packFolder(const QString &localFolder, const QString &recordPath);
    bool packFile(const QString &localPath, TDirDataHead &head);
    bool fail(const QString &why);

    QIODevice *m_stream;
    QString m_error;
};
