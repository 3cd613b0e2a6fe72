// Packed folders: the one format in which folder trees travel between our
// programs and components (the components' strtodir/dirtostr, ".da" material
// packages, the packed answers the client uploads and the server scores).
// A packed folder text is the folder's record stream (TDirectoryData), one
// zlib stream of it (RFC 1950, default level), written as Base64 with CR LF
// after every 76 characters, also after the last line when the text's length
// is a multiple of 76. Reading drops every character outside the Base64
// alphabet and "=", so any line breaks do. Inflating stops at
// MaxInflatedBytes; unpackFolder and unpackPayload inflate the records into a
// temporary file and unpack from there, holding one chunk in memory at a
// time; the other calls work in memory. No state: any thread may call.
#pragma once

#include "tdirectorydata.h"

#include <QByteArray>
#include <QString>

class QIODevice;

namespace ZvDirData {

// The most bytes one zlib stream may inflate to (the client installation
// inflates to some 143 MB).
constexpr qint64 MaxInflatedBytes = qint64(512) << 20;
constexpr int Base64LineLength = 76;

// Appends the records of folder's tree to stream (TDirectoryData::PackDir).
bool PackDirToStream(const QString &folder, QIODevice *stream);
// Creates folder (one level) when missing, then unpacks stream into it.
// False when the folder cannot be created or the unpack fails.
bool UnpackDirFromStream(const QString &folder, QIODevice *stream);

// One zlib stream of source; empty when compressing failed (a stream is never empty).
QByteArray CompressStream(const QByteArray &source);
// Inflates the zlib stream at the start of source into *dest. False when it
// is damaged, ends early or would inflate beyond limit.
bool DecompressStream(const QByteArray &source, QByteArray *dest, qint64 limit = MaxInflatedBytes);

// The update-file form: the length of bytes (int32 LE) followed by one zlib
// stream of them; empty when compressing failed or bytes reach 2 GB.
QByteArray CompressWithSize(const QByteArray &bytes);
// The bytes of an update file. False when the file is shorter than its
// length field, the length is negative or beyond limit, or the stream does
// not inflate to exactly that many bytes.
bool DecompressWithSize(const QByteArray &file, QByteArray *bytes, qint64 limit = MaxInflatedBytes);

// Base64 with CR LF after every 76 characters.
QByteArray toBase64Lines(const QByteArray &bytes);
// The bytes of a Base64 text, other characters dropped; false when what is
// left is not Base64 (bad length, misplaced "=").
bool fromBase64Lines(const QByteArray &text, QByteArray *bytes);

// The packed folder text of folder; false (and *text empty) when packing failed.
// A folder that does not exist packs as an empty tree.
bool packFolder(const QString &folder, QByteArray *text);
// Unpacks a packed folder text into folder, created (one level) when missing.
// why, when given, receives the reason of a failure.
bool unpackFolder(const QByteArray &text, const QString &folder, QString *why = nullptr);

// The installer payload: one zlib stream of folder's record stream.
bool packPayload(const QString &folder, QByteArray *payload);
// Inflates a payload and unpacks it into folder, created (one level) when missing.
bool unpackPayload(const QByteArray &payload, const QString &folder, QString *why = nullptr);

} // namespace ZvDirData
