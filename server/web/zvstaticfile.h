// The file of a static request target. The target (lower case, decoded by
// the parser) is mapped into the web folder, or beside it into document/;
// the result is checked to stay inside that folder after normalisation and
// after symbolic links are resolved. The answer databases (db/), the paper
// pool (dbback/) and database or journal files are never served. Any
// thread. A target whose file was found is remembered for a second, so that
// the requests for it within that second make no file-system call.
#pragma once

#include <QString>

namespace ZvStaticFile {

// A request carries the fixed Last-Modified date in If-Modified-Since.
bool isRevalidation(const QString &ifModifiedSince);

// The file for the target under root (the program folder, ending in "/"),
// or empty when the target is refused. caseKeptTarget decides the document
// branch ("document/" with its case).
QString filePath(const QString &lowered, const QString &caseKeptTarget, const QString &root);
// The same file in lower case (the form the file sender takes), with the
// branch decided by the caller: document is true when the target as
// received (case kept) holds "document/".
// With missing given, only the remembered targets count: a target not
// remembered sets *missing and gives empty text, without a file-system call.
QString loweredFilePath(const QString &lowered, bool document, const QString &root,
                        bool *missing = nullptr);

} // namespace ZvStaticFile
