#include "tzvoldexamctrl.h"

#include "zvclassids.h"
#include "zvdirdata.h"
#include "zvworkfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <zvdrives.h>

#include <cstring>

namespace {

// A page's text file or packed folder is far smaller.
constexpr qint64 MaxFileBytes = qint64(64) << 20;

bool isInside(const QString &path, const QString &root, bool folderItself)
{
    return path.startsWith(root + QLatin1Char('/')) || (folderItself && path == root);
}

} // namespace

QString TZVOldExamCtrl::fail(const QString &why)
{
    m_error = why;
    qInfo("zvoldexam: %s", qPrintable(why));
    return QString();
}

QString TZVOldExamCtrl::confined(const QString &name, bool folderItself)
{
    QString path = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
    if (path.isEmpty())
        return fail(QStringLiteral("路径为空"));
    const QString root = QDir::cleanPath(ZvWorkFolder::root());
    if (ZvDrives::isDrivePath(path))
        path = ZvDrives::map(path);
    else if (QDir::isRelativePath(path))
        path = root + QLatin1Char('/') + path;
    path = QDir::cleanPath(path);
    if (!isInside(path, root, folderItself))
        return fail(QStringLiteral("路径不在考试文件夹内: ") + name);
    // The deepest existing part must not lead out of the folder through a link.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    QString existing = path;
    while (!QFileInfo::exists(existing) && existing.size() > root.size())
        existing = QFileInfo(existing).absolutePath();
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonicalRoot.isEmpty() || !isInside(canonical, canonicalRoot, true))
        return fail(QStringLiteral("路径不在考试文件夹内: ") + name);
    m_error.clear();
    return path;
}

QString TZVOldExamCtrl::regcom(const QString &)
{
    // Nothing to register: the client creates the control from its library.
    m_error.clear();
    return QStringLiteral("OK");
}

QString TZVOldExamCtrl::openfile(const QString &fileName, const QString &, const QString &)
{
    const QString path = confined(fileName, false);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        m_open.clear();
        return path.isEmpty() ? m_error : fail(QStringLiteral("考试文件不存在"));
    }
    m_open = path;
    return QStringLiteral("OK");
}

QString TZVOldExamCtrl::restorywindows(const QString &)
{
    qInfo("zvoldexam: restorywindows 无应用程序窗口");
    return QString();
}

QString TZVOldExamCtrl::closefile()
{
    m_open.clear();
    return QStringLiteral("OK");
}

QString TZVOldExamCtrl::readFile(const QString &fileName)
{
    const QString path = confined(fileName, false);
    if (path.isEmpty())
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileBytes)
        return fail(QStringLiteral("读取文件失败"));
    return QString::fromUtf8(file.readAll());
}

QString TZVOldExamCtrl::getLastError()
{
    return m_error;
}

QString TZVOldExamCtrl::importFolder(const QString &folderName)
{
    const QString path = confined(folderName, true);
    QByteArray text;
    if (path.isEmpty())
        return QString();
    if (!QFileInfo(path).isDir() || !ZvDirData::packFolder(path, &text))
        return fail(QStringLiteral("打包文件夹失败"));
    return QString::fromLatin1(text);
}

void TZVOldExamCtrl::spawn(const QString &, const QString &, const QString &, const int &, const QString &,
                           const int &)
{
    // A page never names a program to run.
    fail(QStringLiteral("spawn 不运行页面指定的程序"));
}

void TZVOldExamCtrl::emptyFolder(const QString &folderName)
{
    const QString path = confined(folderName, true);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    QDir dir(path);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                    | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

bool TZVOldExamCtrl::folderExist(const QString &folderName)
{
    const QString path = confined(folderName, true);
    return !path.isEmpty() && QFileInfo(path).isDir();
}

void TZVOldExamCtrl::createFolder(const QString &folderName)
{
    const QString path = confined(folderName, true);
    if (!path.isEmpty() && !QDir().mkpath(path))
        fail(QStringLiteral("创建文件夹失败"));
}

void TZVOldExamCtrl::writeFile(const QString &fileName, const QString &fileContent)
{
    const QString path = confined(fileName, false);
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const QByteArray bytes = fileContent.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("写入文件失败"));
}

void TZVOldExamCtrl::exportFolder(const QString &folderName, const QString &folderContent)
{
    const QString path = confined(folderName, true);
    if (path.isEmpty())
        return;
    QString why;
    if (!QDir().mkpath(path) || !ZvDirData::unpackFolder(folderContent.toLatin1(), path, &why))
        fail(QStringLiteral("解压文件夹失败 ") + why);
}

QString TZVOldExamCtrl::compress(const QString &v)
{
    m_error.clear();
    return QString::fromLatin1(qCompress(v.toUtf8()).toBase64());
}

QString TZVOldExamCtrl::uncompress(const QString &v)
{
    const QByteArray packed = QByteArray::fromBase64(v.toLatin1());
    // qCompress keeps the size in its first four bytes (big-endian).
    if (packed.size() < 4)
        return fail(QStringLiteral("解压失败"));
    const quint32 size = (quint32(uchar(packed[0])) << 24) | (quint32(uchar(packed[1])) << 16)
                         | (quint32(uchar(packed[2])) << 8) | quint32(uchar(packed[3]));
    if (size > quint64(MaxFileBytes))
        return fail(QStringLiteral("解压失败"));
    const QByteArray bytes = qUncompress(packed);
    if (bytes.isEmpty() && size != 0)
        return fail(QStringLiteral("解压失败"));
    m_error.clear();
    return QString::fromUtf8(bytes);
}

void TZVOldExamCtrl::blockFiles(const QString &, const QString &)
{
    qInfo("zvoldexam: blockFiles 无需屏蔽文件");
}

void TZVOldExamCtrl::showMsg(const QString &msg, const int &)
{
    qInfo("zvoldexam: showMsg %s", qPrintable(msg));
}

QString TZVOldExamCtrl::getFilelist(const QString &folderName)
{
    const QString path = confined(folderName, true);
    if (path.isEmpty())
        return QString();
    return QDir(path).entryList(QDir::Files, QDir::Name).join(QLatin1Char('|'));
}

void TZVOldExamCtrl::loginServices(const QString &, const QString &, const QString &)
{
    qInfo("zvoldexam: loginServices 无考试服务");
}

void TZVOldExamCtrl::showServices()
{
    qInfo("zvoldexam: showServices 无考试服务");
}

void TZVOldExamCtrl::AboutBox()
{
    qInfo("zvoldexam: AboutBox");
}

extern "C" __attribute__((visibility("default"))) QObject *DllGetClassObject(const char *classId)
{
    try {
        if (classId
            && (std::strcmp(classId, ZvClassIds::ZvOldExam) == 0 || std::strcmp(classId, ZvClassIds::ZvOldExamProgId) == 0))
            return new TZVOldExamCtrl;
    } catch (...) {
    }
    return nullptr;
}
