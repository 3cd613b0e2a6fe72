// One keyed connection to a package database (data.db, upprodata.db) and
// its table `directory` (filename, content, ftype). Every value is bound;
// the connection closes with the object. GUI thread of the package tool.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

struct sqlite3;

class ZvPackageDb
{
public:
    // Opens an existing file keyed as the server's databases; ok() is false
    // when it is missing or cannot be opened.
    explicit ZvPackageDb(const QString &path);
    ~ZvPackageDb();
    ZvPackageDb(const ZvPackageDb &) = delete;
    ZvPackageDb &operator=(const ZvPackageDb &) = delete;

    bool ok() const { return m_db != nullptr; }

    // One transaction around a rebuild: nothing reaches the file until commit.
    bool begin();
    bool commit();
    void rollback();
    bool clear();
    bool insert(const QString &filename, const QByteArray &content, const QString &ftype);
    bool vacuum();
    // Every row in stored order, keys "filename", "content", "ftype" (text);
    // false when the table cannot be read.
    bool rows(QList<QVariantMap> *out);

private:
    bool run(const char *sql);

    sqlite3 *m_db = nullptr;
};
