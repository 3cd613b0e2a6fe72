// Test helpers of the record classes: a temporary application folder and
// keyed database files made from tests/data/model/tables.sql.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace ZvModelFixture {

// Points appdir and the program folder (ZV_APPDIR) at a new temporary folder
// for one test and restores them, the journal flag and the standby flag
// afterwards.
class AppDir
{
public:
    AppDir();
    ~AppDir();
    bool isValid() const { return dir.isValid(); }
    // appdir + relative.
    QString path(const QString &relative) const;

private:
    QTemporaryDir dir;
    QString savedDir;
    int savedFlag;
    bool savedBack;
    QByteArray savedEnv;
};

// A keyed database at appdir + relative (folders made) with the fixture
// tables, then the extra statements run in order.
bool createDatabase(const QString &relative, const QStringList &statements = {});
// Runs statements on an existing keyed database under appdir.
bool runStatements(const QString &relative, const QStringList &statements);
// One value read from a database under appdir ("" when none).
QString readValue(const QString &relative, const QString &sql);
// A fixture file of tests/data/model as UTF-8 text.
QString fixtureText(const QString &name);

} // namespace ZvModelFixture
