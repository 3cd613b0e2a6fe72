// The answer document on disk: read in GB2312 (the charset it is written in,
// without declaration) and written whole, indented by 4, through a temporary
// file that replaces the old one, so a reader never sees half a document.
// Attributes are written in name order, so equal documents give equal bytes.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>

namespace ZvAnswerFile {

// Sections of the answer document, by position under the root element.
enum Section { Setting = 0, Collection = 1, Search = 2, History = 3, Email = 4, Inbox = 5, SectionCount = 6 };

// The document as text, indented by 4 per level, without declaration.
QString toText(const QDomDocument &doc);
QByteArray toBytes(const QDomDocument &doc);
// Replaces the file at the local path with the whole document; false on failure.
bool write(const QDomDocument &doc, const QString &localPath);
// Parses GB2312 bytes; what the parser built stays even on an error.
void read(QDomDocument *doc, const QByteArray &bytes);
// Builds the blank layout into an empty document.
void buildBlank(QDomDocument *doc);
// The section at its position, or a null element.
QDomElement section(const QDomDocument &doc, int position);
// The attribute as text, "" when absent.
QString attribute(const QDomNode &node, const QString &name);

} // namespace ZvAnswerFile
