#include "jqsinstall.h"

#include "zvdrives.h"
#include "zvsecurity.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTextCodec>

#include <cmath>

namespace JqsInstall {

std::function<qint64(const QString &)> freeMb = [](const QString &folder) -> qint64 {
    const QStorageInfo storage(folder);
    if (!storage.isValid())
        return 1;
    return qint64(std::llround(double(storage.bytesAvailable()) / 1024.0 / 1024.0));
};

QString version()
{
    return QStringLiteral("V2.29");
}

QList<int> versionParts(const QString &text)
{
    QString plain = text.trimmed();
    if (plain.startsWith(QLatin1Char('v'), Qt::CaseInsensitive))
        plain.remove(0, 1);
    QList<int> parts;
    if (plain.isEmpty())
        return parts;
    for (const QString &piece : plain.split(QLatin1Char('.'))) {
        bool ok = false;
        const int value = piece.toInt(&ok);
        if (!ok || value < 0)
            return {};
        parts << value;
    }
    return parts;
}

int compareVersions(const QString &a, const QString &b)
{
    const QList<int> left = versionParts(a);
    const QList<int> right = versionParts(b);
    for (int i = 0; i < qMax(left.size(), right.size()); ++i) {
        const int l = left.value(i, 0);
        const int r = right.value(i, 0);
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

bool isNewerInstalled(const QString &installed)
{
    return !versionParts(installed).isEmpty() && compareVersions(installed, version()) > 0;
}

namespace {

QString collapse(QString text, QChar separator)
{
    const QString doubled = QString(2, separator);
    while (text.contains(doubled))
        text.replace(doubled, QString(separator));
    return text;
}

// The nearest folder of path that exists.
QString existingAncestor(QString path)
{
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).path();
        if (up == path)
            return QString();
        path = up;
    }
    return path;
}

} // namespace

QString localPath(const QString &typed)
{
    const QString text = typed.trimmed();
    if (ZvDrives::isDrivePath(text))
        return QDir::cleanPath(ZvDrives::map(collapse(QString(text).replace(QLatin1Char('/'), QLatin1Char('\\')),
                                                      QLatin1Char('\\'))));
    if (text.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(text);
    return QString();
}

QString validateTarget(const QString &typed)
{
    const QString text = typed.trimmed();
    const bool drive = ZvDrives::isDrivePath(text);
    const QChar separator = drive ? QLatin1Char('\\') : QLatin1Char('/');
    const QString plain = collapse(text, separator);
    if (plain.split(separator).size() > 10 && plain.size() > 30)
        return QString::fromUtf8("目录路径过长请重新选择,请更换目录");
    if (!drive && !plain.startsWith(QLatin1Char('/')))
        return QString::fromUtf8("磁盘路径不正确,请更换目录");
    if (drive && !QFileInfo(ZvDrives::map(plain.left(2) + QLatin1Char('\\'))).isDir())
        return QString::fromUtf8("必须安装在现有磁盘分区,请更换目录");
    const QString illegal = drive ? QStringLiteral("/*?\"<>|") : QStringLiteral("\\*?\"<>|:");
    for (const QChar c : illegal) {
        if (plain.contains(c))
            return QString::fromUtf8("所选目录存在非法字符,请重新选择安装目录");
    }
    if (drive && plain.indexOf(QLatin1Char(':'), 2) >= 0)
        return QString::fromUtf8("所选目录存在非法字符,请重新选择安装目录");
    const QString folder = existingAncestor(installDir(plain));
    if (folder.isEmpty() || !QFileInfo(folder).isWritable())
        return QString::fromUtf8("所选目录没有写入权限,请更换目录");
    if (freeMb(folder) < MinFreeMb)
        return QString::fromUtf8("磁盘空间不足,请更换盘符");
    return QString();
}

QString installDir(const QString &typed)
{
    const QString local = localPath(typed);
    return local.isEmpty() ? QString() : QDir::cleanPath(local + QStringLiteral("/zvbrower"));
}

QString recordedPath(const QString &typed)
{
    const QString text = typed.trimmed();
    const QChar separator = ZvDrives::isDrivePath(text) ? QLatin1Char('\\') : QLatin1Char('/');
    QString path = collapse(text, separator);
    if (!path.endsWith(separator))
        path += separator;
    return path;
}

QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/zvjqbrower.ini");
}

Recorded readInstallInfo()
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    Recorded recorded;
    recorded.version = settings.value(QStringLiteral("version")).toString();
    recorded.path = settings.value(QStringLiteral("path")).toString();
    return recorded;
}

bool writeInstallInfo(const QString &installedVersion, const QString &path)
{
    QDir().mkpath(QFileInfo(settingsFile()).path());
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.setValue(QStringLiteral("version"), installedVersion);
    settings.setValue(QStringLiteral("path"), path);
    settings.setValue(QStringLiteral("lasttime"), QDateTime::currentDateTime().toString(Qt::SystemLocaleShortDate));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString desktopFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QString::fromUtf8("/诺维JQ.desktop");
}

bool createShortcut(const QString &dir)
{
    const QString path = desktopFile();
    QFile::remove(path);
    QFile icon(QStringLiteral(":/txtfile/ico"));
    QFile::remove(dir + QStringLiteral("/logo.ico"));
    if (icon.open(QIODevice::ReadOnly)) {
        QFile out(dir + QStringLiteral("/logo.ico"));
        if (out.open(QIODevice::WriteOnly))
            out.write(icon.readAll());
    }
    QDir().mkpath(QFileInfo(path).path());
    QFile entry(path);
    if (!entry.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    auto quoted = [](QString text) {
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    };
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n")
                         + QString::fromUtf8("Name=诺维JQ\nComment=诺维信息技术考试客户端\n")
                         + QStringLiteral("Exec=") + quoted(dir + QStringLiteral("/JQ")) + QLatin1Char('\n')
                         + QStringLiteral("Path=") + dir + QLatin1Char('\n') + QStringLiteral("Icon=") + dir
                         + QStringLiteral("/logo.ico\nTerminal=false\n");
    const QByteArray bytes = text.toUtf8();
    if (entry.write(bytes) != bytes.size())
        return false;
    entry.close();
    entry.setPermissions(entry.permissions() | QFile::ExeOwner);
    return true;
}

QStringList oldInstallFiles(const QString &oldInstallDir)
{
    QStringList files;
    const QString root = QFileInfo(oldInstallDir).canonicalFilePath();
    if (root.isEmpty())
        return files;
    // The old client's library needs no unregistering here.
    QFile list(root + QStringLiteral("/config/files.xml"));
    if (!list.open(QIODevice::ReadOnly))
        return files;
    QDomDocument document;
    if (!document.setContent(&list))
        return files;
    for (QDomNode node = document.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement item = node.toElement();
        if (item.isNull())
            continue;
        QString relative = item.attribute(QStringLiteral("place")) + item.attribute(QStringLiteral("name"))
                           + item.attribute(QStringLiteral("type"));
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // A name of the list stays inside the old installation.
        const QString path = QDir::cleanPath(root + QLatin1Char('/') + relative);
        const QFileInfo file(path);
        if (!path.startsWith(root + QLatin1Char('/')) || !file.isFile())
            continue;
        const QString canonical = file.canonicalFilePath();
        if (canonical.startsWith(root + QLatin1Char('/')))
            files << canonical;
    }
    return files;
}

void removeFiles(const QStringList &files, const QStringList &keep)
{
    QSet<QString> kept;
    for (const QString &path : keep)
        kept.insert(QFileInfo(path).canonicalFilePath());
    for (const QString &path : files) {
        if (!kept.contains(path))
            QFile::remove(path);
    }
}

void removeOldInstall(const QString &oldInstallDir)
{
    removeFiles(oldInstallFiles(oldInstallDir), QStringList());
}

bool replaceFiles(const QString &staged, const QString &target, const QString &backups, QStringList *placed,
                  QString *failed)
{
    struct Move
    {
        QString path;
        QString backup; // empty when nothing stood there
    };
    QList<Move> moves;
    QStringList madeFolders;
    placed->clear();
    auto undo = [&]() {
        for (int i = moves.size() - 1; i >= 0; --i) {
            QFile::remove(moves.at(i).path);
            if (!moves.at(i).backup.isEmpty())
                QFile::rename(moves.at(i).backup, moves.at(i).path);
        }
        for (int i = madeFolders.size() - 1; i >= 0; --i)
            QDir().rmdir(madeFolders.at(i));
        placed->clear();
    };
    auto makeFolder = [&](const QString &folder) {
        QStringList missing;
        for (QString up = folder; !QFileInfo(up).isDir(); up = QFileInfo(up).path()) {
            if (QFileInfo(up).exists() || QFileInfo(up).path() == up)
                return false;
            missing.prepend(up);
        }
        for (const QString &one : qAsConst(missing)) {
            if (!QDir().mkdir(one))
                return false;
            madeFolders << one;
        }
        return true;
    };
    if (!makeFolder(target) || !QDir().mkpath(backups)) {
        *failed = target;
        undo();
        return false;
    }
    QDirIterator it(staged, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    // Listed first: the moves empty the folders being read.
    QList<QFileInfo> entries;
    while (it.hasNext()) {
        it.next();
        entries << it.fileInfo();
    }
    int count = 0;
    for (const QFileInfo &entry : qAsConst(entries)) {
        const QString source = entry.filePath();
        const QString path = target + source.mid(staged.size());
        if (entry.isDir() && !entry.isSymLink()) {
            if (!makeFolder(path)) {
                *failed = path;
                undo();
                return false;
            }
            continue;
        }
        if (!makeFolder(QFileInfo(path).path())) {
            *failed = path;
            undo();
            return false;
        }
        Move move{path, QString()};
        const QFileInfo old(path);
        if (old.exists() || old.isSymLink()) {
            move.backup = backups + QLatin1Char('/') + QString::number(count++);
            if (old.isDir() || !QFile::rename(path, move.backup)) {
                *failed = path;
                undo();
                return false;
            }
        }
        if (!QFile::rename(source, path)) {
            if (!move.backup.isEmpty())
                QFile::rename(move.backup, path);
            *failed = path;
            undo();
            return false;
        }
        moves << move;
        *placed << path;
    }
    return true;
}

void markPrograms(const QString &folder)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = file.read(4);
        file.close();
        if (head == "\x7f" "ELF" || head.startsWith("#!"))
            file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    }
}

QString payloadPath()
{
    return ZvSecurity::programDir() + QStringLiteral("/jq.payload");
}

} // namespace JqsInstall
