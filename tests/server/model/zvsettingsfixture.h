// Helpers of the settings and exam-room student tests, over ZvModelFixture:
// a temporary application folder for one test (also restoring the journal
// and standby flags), keyed databases made from the room layout with extra
// statements, single values read back, and fixture texts of tests/data/model.
#pragma once

#include "tzvmodelparent.h"
#include "zvmodelfixture.h"

#include <QFileInfo>
#include <QStringList>

namespace ZvSettingsFixture {

class AppDir
{
public:
    AppDir()
        : savedFlag(backdataflag)
        , savedBack(isbackserver)
    {
        fixture.init();
    }
    ~AppDir()
    {
        backdataflag = savedFlag;
        isbackserver = savedBack;
    }
    // appdir + relative.
    QString path(const QString &relative) const { return fixture.path(relative); }

private:
    ZvModelFixture fixture;
    int savedFlag;
    bool savedBack;
};

// Runs the statements one by one on a keyed database under appdir.
inline bool runStatements(const QString &relative, const QStringList &statements)
{
    tzvmodelparent runner;
    runner.databasename = relative;
    for (const QString &sql : statements) {
        if (!runner.updatesql(sql.toUtf8()))
            return false;
    }
    return true;
}

// A fresh database at appdir + relative (folders made) with every table of
// the room layout, then the statements.
inline bool createDatabase(const QString &relative, const QStringList &statements = {})
{
    const QString full = appdir + relative;
    return QDir().mkpath(QFileInfo(full).absolutePath()) && ZvModelFixture::copyLayout(full)
           && runStatements(relative, statements);
}

// The cells of a query joined by "," ("" when none).
inline QString readValue(const QString &relative, const QString &sql)
{
    tzvmodelparent reader;
    reader.databasename = relative;
    return reader.Getobjliststr(sql, 1);
}

inline QString fixtureText(const QString &name)
{
    QFile file(ZvTest::dataPath(QStringLiteral("model/") + name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace ZvSettingsFixture
