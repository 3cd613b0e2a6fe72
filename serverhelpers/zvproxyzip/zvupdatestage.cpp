#include "zvupdatestage.h"

#include "zvprocess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

ZvUpdateStage::ZvUpdateStage(const QString &programDir)
    : m_programDir(programDir)
    , m_dir(programDir + QStringLiteral("zvupdate-XXXXXX"))
{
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
    if (parts.first().startsWith(QLatin1String("zvupdate-")))
        return QString(); // the stage itself
    return ZvProcess::programName(name);
}

bool ZvUpdateStage::isServerRow(const QString &filename)
{
    return filename.compare(QLatin1String("zvproxy.exe"), Qt::CaseInsensitive) == 0;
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
    if (!isValid() || local.isEmpty() || !prepareParent(local))
        return false;
    QFile file(stagePath(local));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    if (program)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    m_entries.append({local, false});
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
    if (!isValid() || local.isEmpty() || !prepareParent(local) || !unpack(stagePath(local) + QLatin1Char('/')))
        return false;
    m_entries.append({local, true});
    return true;
}

namespace {

const char kBackups[] = "/.old";

void removeEntry(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

} // namespace

bool ZvUpdateStage::swap(QString *failed)
{
    struct Done
    {
        QString target;
        QString backup; // empty when nothing stood there
    };
    QList<Done> done;
    const QString backups = m_dir.path() + QLatin1String(kBackups);
    QDir().mkpath(backups);
    auto undo = [&]() {
        for (int i = done.size() - 1; i >= 0; --i) {
            removeEntry(done.at(i).target);
            if (!done.at(i).backup.isEmpty())
                QDir().rename(done.at(i).backup, done.at(i).target);
        }
    };
    for (int i = 0; i < m_entries.size(); ++i) {
        const QString target = m_programDir + m_entries.at(i).local;
        Done step{target, QString()};
        const QFileInfo old(target);
        if (old.exists() || old.isSymLink()) {
            // Under its own name, so that a later run can put it back.
            step.backup = backups + QLatin1Char('/') + m_entries.at(i).local;
            if (!QDir().mkpath(QFileInfo(step.backup).path()) || !QDir().rename(target, step.backup)) {
                *failed = target;
                undo();
                return false;
            }
        }
        if (!QDir().mkpath(QFileInfo(target).path()) || !QDir().rename(stagePath(m_entries.at(i).local), target)) {
            if (!step.backup.isEmpty())
                QDir().rename(step.backup, target);
            *failed = target;
            undo();
            return false;
        }
        done.append(step);
    }
    return true;
}

void ZvUpdateStage::removeLeftovers(const QString &programDir)
{
    const QDir program(programDir);
    for (const QString &name : program.entryList({QStringLiteral("zvupdate-*")},
                                                 QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString stage = programDir + name;
        if (QFileInfo(stage).isSymLink())
            continue;
        // A swap killed between moving a file aside and moving its new one
        // in: the old one goes back where nothing stands now.
        const QString backups = stage + QLatin1String(kBackups);
        QDirIterator it(backups, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        QStringList kept;
        while (it.hasNext())
            kept << it.next();
        for (const QString &backup : qAsConst(kept)) {
            const QString local = backup.mid(backups.size() + 1);
            const QString target = programDir + local;
            const QFileInfo there(target);
            if (!QFileInfo::exists(backup) || there.exists() || there.isSymLink())
                continue;
            // A folder of the program folder that holds it is made first;
            // a missing folder comes back whole.
            QDir().mkpath(there.path());
            QDir().rename(backup, target);
        }
        QDir(stage).removeRecursively();
    }
}
