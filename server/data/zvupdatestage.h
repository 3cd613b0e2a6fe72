// The staging of a server update: every row of the package is first written
// into a folder inside the program folder, and only when all of them are
// there are they moved over the program's files, the server program last.
// Before the first move the stage durably records the entries and whether
// an old one stood at each; once all are in, the record is marked complete.
// A file is replaced by one rename over it, its old one kept by a hard link
// in the stage, so that a program of the folder can be started at every
// instant of the swap and of a put-back.
// A swap that fails, or one a kill or power cut left incomplete (found by
// removeLeftovers at the next update), puts every entry back from the
// record, so the program folder is wholly old or wholly new; a stage is
// removed only once nothing of the old version depends on it, and is first
// renamed to a name that says so, so that a removal cut short never reads
// as an earlier step of the update. Row names come from the package and are
// refused unless they stay inside the program folder; as on the system the
// packages come from, a row names the folder's file whatever its letter
// case, and that file is replaced under its own name. Used by the package
// tool (GUI thread) and by the room server at its start, before it reads
// any program file.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class ZvUpdateStage
{
public:
    // programDir ends with "/".
    explicit ZvUpdateStage(const QString &programDir);
    // Removes the stage unless a failed swap left old files in it.
    ~ZvUpdateStage();

    bool isValid() const { return m_dir.isValid(); }
    QString stagePath(const QString &local) const { return m_dir.path() + QLatin1Char('/') + local; }

    // The file name under the program folder for a row name: "/" separated,
    // relative, no "..", "." or ":" parts, not a stage's; "zvproxy.exe" (any
    // case) is the server program "ZVProxy", other "X.exe" the program X.
    // Empty when refused.
    static QString localName(const QString &filename);
    // The names under the program folder that local stands for: part by
    // part the folder's own name of each entry that matches it in any
    // letter case (each of them where entries differ only in case, so that
    // none stays old), from the first part that matches none on local's own.
    QStringList folderNames(const QString &local) const;
    static bool isServerRow(const QString &filename);
    // A row that names a program ("X.exe", the server's among them).
    static bool isProgramRow(const QString &filename);

    // A file row: the bytes under each of local's folder names in the
    // stage, executable when it is a program or replaces an executable file.
    bool stageFile(const QString &local, const QByteArray &bytes, bool program);
    // A copy of the file source under local in the stage.
    bool stageCopy(const QString &local, const QString &source);
    // A folder row: unpack writes the folder under each of local's folder
    // names (given its stage path with "/").
    bool stageFolder(const QString &local, const std::function<bool(const QString &)> &unpack);
    // Moves every staged entry over the program folder, in staging order.
    // On a failure, earlier moves are undone; failed names the target. A
    // stage whose moves could not all be undone is kept for the next run.
    bool swap(QString *failed);

    // Removes the stages a killed run left in the program folder: a
    // complete swap's as it is, an incomplete one's after putting every
    // entry back (restored, if given, is then called, before the stage's
    // removal, so that a removal cut short does not hide the put-back). A
    // stage whose entries do not all go back is kept (it holds old files)
    // and the answer is false, failed naming the file.
    static bool removeLeftovers(const QString &programDir, QString *failed,
                                const std::function<void()> &restored = {});

private:
    struct Entry
    {
        QString local;
        bool folder = false;
    };
    bool prepareParent(const QString &local);
    bool writeRecord();
    static void removeStage(const QString &stage);

    QString m_programDir;
    QTemporaryDir m_dir;
    QList<Entry> m_entries;
};
