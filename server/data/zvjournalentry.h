// The entries of the standby journal and their replay on a standby server.
//
// A journal file under back/ (ZvSqlJournal) holds one entry and ends in ";":
// - an SQL entry: the statements of one write to proxy.db as the record base
//   ran them: insert, update or delete on the tables of proxy.db;
// - a file entry: "zvfile " followed by the file's name under zvproxydata/,
//   "pic/<picture>" (a candidate's photo "<code>.jpg", a question's image
//   "<guid>.png") or "db/<answer database>" ("<GUID>.db", upper case): the
//   standby copies that file from its main server instead of running
//   anything.
// The main server hands a batch of entries out joined without separator.
//
// A standby takes a batch whole or not at all: parse() refuses it at the
// first text that is neither kind (any other statement, a table that is not
// one of proxy.db's own, a bound parameter, a file name outside its folder),
// and apply() runs its statements in one transaction on a connection that
// refuses the same things again (an SQLite authorizer).
//
// Any thread; every call opens and closes its own keyed connection.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ZvJournalEntry {

// The start of a file entry's text.
extern const char *const kFileMarker;

// A picture under zvproxydata/pic/: "<name>.<suffix>" ("<code>.jpg",
// "<guid>.png"), the name of letters, digits, "_", "-" and ".", not
// starting with ".", the suffix of one to four letters or digits but not
// "db" (at most 128 characters in all).
bool isPhotoName(const QString &name);
// An answer database: an upper-case guid (braces allowed) and ".db".
bool isAnswerDatabaseName(const QString &name);
// "pic/<picture>" or "db/<answer database>".
bool isFileName(const QString &relative);

// The file entry that a write journals for text: "pic/" + text for a bare
// picture name, "db/" + text for a bare answer-database name, else empty (the
// text is SQL).
QString fileOf(const QString &text);
// The journal text of a file entry, without its closing ";".
QString fileText(const QString &relative);

struct Batch
{
    QList<QByteArray> statements; // each as received, with its ";"
    QStringList files;            // file entries in order, each once
};

// Splits text (cut at its first zero byte) into entries and checks each
// against the keyed database at path. False with the reason in error at the
// first refused text; batch is then incomplete.
bool parse(const QString &path, const QByteArray &text, Batch *batch, QString *error);

// Runs the statements of batch in one transaction on the keyed database at
// path; on any failure everything is rolled back. False with the reason.
bool apply(const QString &path, const Batch &batch, QString *error);

// Whether the file at path opens with this machine's database key and passes
// SQLite's quick check.
bool checkDatabase(const QString &path);

} // namespace ZvJournalEntry
