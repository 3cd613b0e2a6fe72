// The staging of a server update: every row of the package is first written
// into a folder inside the program folder, and only when all of them are
// there are they moved over the program's files, the server program last.
// A move that fails puts back what was moved before; a stage left by a kill
// is cleared at the next update (removeLeftovers). Row names come from
// the package and are refused unless they stay inside the program folder.
// GUI thread of the package tool.
#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>

class ZvUpdateStage
{
public:
    // programDir ends with "/".
    explicit ZvUpdateStage(const QString &programDir);

    bool isValid() const { return m_dir.isValid(); }
    QString stagePath(const QString &local) const { return m_dir.path() + QLatin1Char('/') + local; }

    // The file name under the program folder for a row name: "/" separated,
    // relative, no "..", "." or ":" parts; "zvproxy.exe" (any case) is the
    // server program "ZVProxy", other "X.exe" the program X. Empty when refused.
    static QString localName(const QString &filename);
    static bool isServerRow(const QString &filename);

    // A file row: the bytes under local in the stage.
    bool stageFile(const QString &local, const QByteArray &bytes, bool program);
    // A copy of the file source under local in the stage.
    bool stageCopy(const QString &local, const QString &source);
    // A folder row: unpack writes the folder (given its stage path with "/").
    bool stageFolder(const QString &local, const std::function<bool(const QString &)> &unpack);
    // Moves every staged entry over the program folder, in staging order.
    // On a failure, earlier moves are undone; failed names the target.
    bool swap(QString *failed);

    // Removes the stages a killed run left in the program folder, after
    // putting back the program files its swap had moved aside and not
    // replaced yet.
    static void removeLeftovers(const QString &programDir);

private:
    struct Entry
    {
        QString local;
        bool folder = false;
    };
    bool prepareParent(const QString &local);

    QString m_programDir;
    QTemporaryDir m_dir;
    QList<Entry> m_entries;
};
