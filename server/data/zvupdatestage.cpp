#include "zvupdatestage.h"

#include "zvcommon.h"
#include "zvprocess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <unistd.h>


ZvUpdateStage::ZvUpdateStage(const QString &programDir)
    : m_programDir(programDir)
    , m_dir(programDir + QStringLiteral("zvupdate-XXXXXX"))
{
}

ZvUpdateStage::~ZvUpdateStage()
{
    if (!m_dir.isValid() || !m_dir.autoRemove())
        return;
    m_dir.setAutoRemove(false);
    removeStage(m_dir.path());
}

QString ZvUpdateStage::localName(const QString &filename)
{
    QString name = filename;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (isServerRow(name))
        return QStringLiteral("ZVProxy");
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return QString();
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || part.contains(QLatin1Char(':')) || part.contains(QChar(0)))
            return QString();
    }
    if (parts.first().startsWith(QLatin1String("zvupdate-"), Qt::CaseInsensitive))
        return QString(); // the stage itself
    return ZvProcess::programName(name);
}

bool ZvUpdateStage::isServerRow(const QString &filename)
{
    return filename.compare(QLatin1String("zvproxy.exe"), Qt::CaseInsensitive) == 0;
}

bool ZvUpdateStage::isProgramRow(const QString &filename)
{
    return filename.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive);
}

QStringList ZvUpdateStage::folderNames(const QString &local) const
{
    const QStringList parts = local.split(QLatin1Char('/'));
    QStringList names;
    // Each name reached so far with the index of its next part.
    QList<QPair<QString, int>> reached{{QString(), 0}};
    while (!reached.isEmpty()) {
        const QPair<QString, int> at = reached.takeFirst();
        const QString prefix = at.first.isEmpty() ? QString() : at.first + QLatin1Char('/');
        if (at.second == parts.size()) {
            names << at.first;
            continue;
        }
        const QString part = parts.at(at.second);
        const QStringList entries = QDir(m_programDir + prefix)
                                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                   QDir::Name);
        bool matched = false;
        for (const QString &entry : entries) {
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                reached.append({prefix + entry, at.second + 1});
                matched = true;
            }
        }
        if (!matched)
            names << prefix + parts.mid(at.second).join(QLatin1Char('/'));
    }
    return names;
}

bool ZvUpdateStage::prepareParent(const QString &local)
{
    for (const Entry &entry : qAsConst(m_entries)) {
        // A row inside a folder row, or the same name twice, would be swapped
        // in over what an earlier row staged: such a package is refused.
        if (local == entry.local || local.startsWith(entry.local + QLatin1Char('/'))
            || entry.local.startsWith(local + QLatin1Char('/')))
            return false;
    }
    return QDir().mkpath(QFileInfo(stagePath(local)).path());
}

bool ZvUpdateStage::stageFile(const QString &local, const QByteArray &bytes, bool program)
{
    if (!isValid() || local.isEmpty())
        return false;
    for (const QString &name : folderNames(local)) {
        if (!prepareParent(name))
            return false;
        QFile file(stagePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
            return false;
        const QFile::Permissions runnable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        const QFileInfo replaced(m_programDir + name);
        if ((program || (replaced.isFile() && (replaced.permissions() & runnable)))
            && !file.setPermissions(file.permissions() | runnable))
            return false;
        m_entries.append({name, false});
    }
    return true;
}

bool ZvUpdateStage::stageCopy(const QString &local, const QString &source)
{
    if (!isValid() || local.isEmpty() || !prepareParent(local) || !QFile::copy(source, stagePath(local)))
        return false;
    m_entries.append({local, false});
    return true;
}

bool ZvUpdateStage::stageFolder(const QString &local, const std::function<bool(const QString &)> &unpack)
{
    if (!isValid() || local.isEmpty())
        return false;
    for (const QString &name : folderNames(local)) {
        if (!prepareParent(name) || !unpack(stagePath(name) + QLatin1Char('/')))
            return false;
        m_entries.append({name, true});
    }
    return true;
}

namespace {

const char kBackups[] = "/.old";
// The swap's record in the stage, and its name once every entry is in:
// names no row takes, as localName refuses a first part "zvupdate-".
const char kRecord[] = "/zvupdate-swap";
const char kComplete[] = "/zvupdate-swapped";
// A stage being removed: its record or mark may be gone already, so nothing
// in it is read again. The stage names of QTemporaryDir never end so.
const char kRemoving[] = ".removing";

bool standsAt(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool isFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

// rename(2): whatever stands at to (not a folder) is replaced in one step.
// When both name one file already, nothing changes and the answer is true.
bool renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The old file under backup as well, its own name kept: a hard link, or a
// copy (made under another name and renamed in) where links are refused.
bool keepOld(const QString &path, const QString &backup)
{
    return ::link(QFile::encodeName(path).constData(), QFile::encodeName(backup).constData()) == 0
           || QFile::copy(path, backup);
}

void removeEntry(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// The first folder on the way to local that the program folder lacks (the
// swap makes it), or empty.
QString missingFolder(const QString &programDir, const QString &local)
{
    const QStringList parts = local.split(QLatin1Char('/'));
    QString folder;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        folder += (i ? QStringLiteral("/") : QString()) + parts.at(i);
        if (!standsAt(programDir + folder))
            return folder;
    }
    return QString();
}

// Puts every entry of the stage's record back as it stood before the swap,
// the last first: where an old one stood and its backup is in the stage,
// whatever stands there now goes and the backup returns; where none stood,
// whatever stands there now came in and goes, with the folders made for it.
// Run again after a kill, it finishes the work. False when the record cannot
// be read or an entry does not go back; failed names it.
bool putBack(const QString &stage, const QString &programDir, QString *failed)
{
    QFile file(stage + QLatin1String(kRecord));
    const QJsonDocument record =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
    if (!record.isArray()) {
        *failed = file.fileName();
        return false;
    }
    const QJsonArray entries = record.array();
    bool whole = true;
    for (int i = entries.size() - 1; i >= 0; --i) {
        const QJsonObject entry = entries.at(i).toObject();
        const QString local = entry.value(QLatin1String("local")).toString();
        if (ZvUpdateStage::localName(local).isEmpty()) {
            *failed = file.fileName();
            whole = false;
            continue;
        }
        const QString target = programDir + local;
        if (entry.value(QLatin1String("old")).toBool()) {
            const QString backup = stage + QLatin1String(kBackups) + QLatin1Char('/') + local;
            if (!standsAt(backup))
                continue; // never moved aside, or back already
            // A file goes back in one rename over what came in (a hard link
            // of it, when the kill came before that: then nothing changes).
            const bool over = !isFolder(backup) && !isFolder(target);
            if (!over)
                removeEntry(target);
            if (!QDir().mkpath(QFileInfo(target).path())
                || !(over ? renameOver(backup, target) : QDir().rename(backup, target))) {
                *failed = target;
                whole = false;
            }
            continue;
        }
        removeEntry(target);
        if (standsAt(target)) {
            *failed = target;
            whole = false;
            continue;
        }
        const QString made = entry.value(QLatin1String("made")).toString();
        if (made.isEmpty())
            continue;
        // Only empty ones go: other entries of the folder come back later.
        const QString top = programDir + made;
        for (QString folder = QFileInfo(target).path(); folder.size() >= top.size(); folder = QFileInfo(folder).path())
            QDir().rmdir(folder);
    }
    if (whole && !ZvCommon::SyncFileSystem(stage)) {
        *failed = stage;
        return false;
    }
    return whole;
}

// A stage without a record: the old one of a backup goes back where
// nothing stands now.
void putBackMissing(const QString &stage, const QString &programDir)
{
    const QString backups = stage + QLatin1String(kBackups);
    QDirIterator it(backups, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList kept;
    while (it.hasNext())
        kept << it.next();
    for (const QString &backup : qAsConst(kept)) {
        const QString local = backup.mid(backups.size() + 1);
        const QString target = programDir + local;
        if (!QFileInfo::exists(backup) || standsAt(target))
            continue;
        // A folder of the program folder that holds it is made first;
        // a missing folder comes back whole.
        QDir().mkpath(QFileInfo(target).path());
        QDir().rename(backup, target);
    }
}

} // namespace

void ZvUpdateStage::removeStage(const QString &stage)
{
    // One rename takes the whole stage out of the update's steps; it
    // reaches the disk before anything in it goes. A stage that cannot be
    // renamed stays as it is for the next run.
    const QString removing = stage + QLatin1String(kRemoving);
    if (!QDir().rename(stage, removing))
        return;
    ZvCommon::SyncFileSystem(QFileInfo(removing).path());
    QDir(removing).removeRecursively();
}

bool ZvUpdateStage::writeRecord()
{
    QJsonArray entries;
    for (const Entry &entry : qAsConst(m_entries)) {
        QJsonObject item{{QStringLiteral("local"), entry.local},
                         {QStringLiteral("old"), standsAt(m_programDir + entry.local)}};
        const QString made = missingFolder(m_programDir, entry.local);
        if (!made.isEmpty())
            item.insert(QStringLiteral("made"), made);
        entries.append(item);
    }
    const QString record = m_dir.path() + QLatin1String(kRecord);
    QFile file(record + QStringLiteral(".new"));
    const QByteArray bytes = QJsonDocument(entries).toJson(QJsonDocument::Compact);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    file.close();
    // The staged files and the record reach the disk before the record is
    // in place, and the record before the first move.
    return ZvCommon::SyncFileSystem(m_dir.path()) && QDir().rename(file.fileName(), record)
           && ZvCommon::SyncFileSystem(m_dir.path());
}

bool ZvUpdateStage::swap(QString *failed)
{
    auto undo = [this]() {
        QString stuck;
        if (!putBack(m_dir.path(), m_programDir, &stuck))
            m_dir.setAutoRemove(false); // it holds old files: the next run puts them back
    };
    const QString backups = m_dir.path() + QLatin1String(kBackups);
    if (!QDir().mkpath(backups) || !writeRecord()) {
        *failed = m_dir.path();
        return false;
    }
    for (const Entry &entry : qAsConst(m_entries)) {
        const QString target = m_programDir + entry.local;
        // The old one is kept under its own name, so that a later run can
        // put it back.
        const QString backup = backups + QLatin1Char('/') + entry.local;
        bool moved = false;
        if (!entry.folder && QFileInfo(target).isFile() && !QFileInfo(target).isSymLink()) {
            // The old file stays in place until the new one replaces it.
            moved = QDir().mkpath(QFileInfo(backup).path()) && keepOld(target, backup)
                    && renameOver(stagePath(entry.local), target);
        } else {
            bool aside = true;
            if (standsAt(target))
                aside = QDir().mkpath(QFileInfo(backup).path()) && QDir().rename(target, backup);
            moved = aside && QDir().mkpath(QFileInfo(target).path()) && QDir().rename(stagePath(entry.local), target);
        }
        if (!moved) {
            *failed = target;
            undo();
            return false;
        }
    }
    // Every entry is in: the moves on disk, then the record says so.
    const QString record = m_dir.path() + QLatin1String(kRecord);
    if (!ZvCommon::SyncFileSystem(m_dir.path()) || !QDir().rename(record, m_dir.path() + QLatin1String(kComplete))) {
        *failed = record;
        undo();
        return false;
    }
    ZvCommon::SyncFileSystem(m_dir.path());
    return true;
}

bool ZvUpdateStage::removeLeftovers(const QString &programDir, QString *failed, const std::function<void()> &restored)
{
    bool whole = true;
    const QDir program(programDir);
    for (const QString &name : program.entryList({QStringLiteral("zvupdate-*")},
                                                 QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString stage = programDir + name;
        if (QFileInfo(stage).isSymLink())
            continue;
        if (name.endsWith(QLatin1String(kRemoving))) {
            // A removal cut short: nothing of it is needed any more.
            QDir(stage).removeRecursively();
            continue;
        }
        if (standsAt(stage + QLatin1String(kRecord))) {
            // A swap killed before it was complete: all of it goes back
            // before anything of the stage is removed.
            if (!putBack(stage, programDir, failed)) {
                whole = false;
                continue;
            }
            if (restored)
                restored();
        } else if (!standsAt(stage + QLatin1String(kComplete))) {
            // No swap began (a kill while staging), or an older tool's
            // stage: an old file goes back where nothing stands now.
            putBackMissing(stage, programDir);
        }
        removeStage(stage);
    }
    return whole;
}
