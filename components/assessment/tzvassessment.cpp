#include "tzvassessment.h"

#include <QTcpSocket>
#include "zvprocess.h"
#include "zvtasks.h"

#include "zvcipher.h"
#include "zvclassids.h"
#include "zvdirdata.h"
#include "zvworkfolder.h"

#include <QDir>
#include <QThread>
#include <QFile>
#include <QSaveFile>
#include <QDomDocument>
#include <QFileInfo>
#include <QRegularExpression>
#include <zvdrives.h>
#include <zvsecurity.h>
#include <zvwindowlink.h>

#include <cstring>
#include <dlfcn.h>

namespace {

constexpr char Version[] = "2.2.9.1";
const char *const Ok = "+OK";
const char *const Error = "+ERROR";
constexpr int AnswerMode = 3;
constexpr int AbandonMode = 6;
constexpr int EndTaskWaitMs = 3000;

// Copies the files and folders of source into target (which exists).
void copyFolder(const QString &source, const QString &target)
{
    const QDir from(source);
    for (const QFileInfo &entry : from.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.isSymLink())
            continue;
        const QString to = target + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (QDir().mkpath(to))
                copyFolder(entry.filePath(), to);
        } else {
            QFile::remove(to);
            QFile::copy(entry.filePath(), to);
        }
    }
}

// The folder of this library.
QString libraryFolder()
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void *>(&copyFolder), &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

const char *taskName(int appid)
{
    switch (appid) {
    case 12:
        return "zvie";
    case 25:
        return "zvwrite";
    case 26:
        return "zvip";
    default:
        return nullptr;
    }
}

using ZvWorkFolder::isPlainName;

} // namespace

QString TZVAssessment::checkport(const int &port, const QString &host)
{
    QMutexLocker lock(&m_lock);
    if (port <= 0 || port > 65535 || host.trimmed().isEmpty())
        return QStringLiteral("+ERROR");
    QTcpSocket socket;
    socket.connectToHost(host.trimmed(), quint16(port));
    const bool up = socket.waitForConnected(3000);
    socket.abort();
    return up ? QStringLiteral("+OK") : QStringLiteral("+ERROR");
}

QString TZVAssessment::closekeyboard(const int &)
{
    QMutexLocker lock(&m_lock);
    qInfo("closekeyboard: 无屏幕键盘");
    return QString();
}

QString TZVAssessment::viewsoft()
{
    QMutexLocker lock(&m_lock);
    qInfo("viewsoft: 无应用程序窗口");
    return QString();
}

QString TZVAssessment::getpcinformation(const QString &, const QString &machine, const QString &)
{
    QMutexLocker lock(&m_lock);
    return machine;
}

QString TZVAssessment::readHardwareIndicator(const QString &text)
{
    QMutexLocker lock(&m_lock);
    return text;
}

QString TZVAssessment::getdllversion(const QString &)
{
    QMutexLocker lock(&m_lock);
    return QString::fromLatin1(Version);
}

QString TZVAssessment::qtrundos(const QString &program)
{
    QMutexLocker lock(&m_lock);
    if (program.compare(QLatin1String("explorer"), Qt::CaseInsensitive) == 0) {
        qInfo("qtrundos: explorer 无需重新启动");
        return QString();
    }
    ZvProcess::startDetached(program, QStringList());
    return QString();
}

QString TZVAssessment::Encrydata(const QString &key, const QString &text)
{
    QMutexLocker lock(&m_lock);
    return QString::fromLatin1(ZvCipher::encrypt(key.toUtf8(), text.toUtf8()));
}

QString TZVAssessment::Decrydata(const QString &key, const QString &text)
{
    QMutexLocker lock(&m_lock);
    QByteArray plain;
    if (!ZvCipher::decrypt(key.toUtf8(), text.toLatin1(), &plain))
        return QString();
    return QString::fromLatin1(plain);
}

QString TZVAssessment::init(const int &appid, const QString &name, const QString &, const QString &,
                            const QString &, const QString &)
{
    QMutexLocker lock(&m_lock);
    m_appid = appid;
    m_appname = name;
    return QStringLiteral("OK");
}

QString TZVAssessment::init(const int &appid, const QString &name, const QString &comstr,
                            const QString &windowclass, const QString &regcommand)
{
    QMutexLocker lock(&m_lock);
    return init(appid, name, comstr, windowclass, regcommand, QString());
}

QString TZVAssessment::getusercode(const QString &code, QString &key, QString folder)
{
    QMutexLocker lock(&m_lock);
    m_document.clear();
    m_work.clear();
    m_owner.clear();
    m_authorFolder.clear();
    if (isPlainName(code) && isPlainName(folder)) {
        m_work = code + QLatin1Char('/') + folder;
        // The candidate and the question whose document x:/doc holds.
        if (!key.isEmpty() && !key.contains(QLatin1Char('\n')))
            m_owner = code + QLatin1Char('\n') + key;
    }
    return QString();
}

QString TZVAssessment::workPath(const QString &below, bool create) const
{
    return ZvWorkFolder::path(m_work, below, create);
}

QString TZVAssessment::strtodir(const QString &target, const QString &text)
{
    QMutexLocker lock(&m_lock);
    QString folder;
    if (ZvDrives::isDrivePath(target)) {
        // Made only below the work root, then checked again through links.
        const QString mapped = QDir::cleanPath(ZvDrives::map(target));
        if (!mapped.startsWith(QDir::cleanPath(ZvWorkFolder::root()) + QLatin1Char('/')) || !QDir().mkpath(mapped))
            return QLatin1String(Error);
        folder = ZvWorkFolder::insideRoot(mapped);
    } else {
        folder = workPath(QString(target).replace(QLatin1Char('\\'), QLatin1Char('/')), true);
    }
    if (folder.isEmpty())
        return QLatin1String(Error);
    return ZvDirData::unpackFolder(text.toLatin1(), folder) ? QLatin1String(Ok) : QLatin1String(Error);
}

// A name below the work folder (already checked by examDocument: no drive,
// no parent step); empty without a work folder.
QString TZVAssessment::workDocument(const QString &name) const
{
    if (m_work.isEmpty())
        return QString();
    return ZvWorkFolder::insideRoot(workPath(QString(), false) + QLatin1Char('/')
                                    + QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

QString TZVAssessment::opendoc(const QString &path, const int &appid, const int &mode)
{
    QMutexLocker lock(&m_lock);
    m_document.clear();
    m_docname = path;
    m_authorFolder.clear();
    if (mode == AbandonMode) {
        endTask();
        releaseDoc();
        return QLatin1String(Ok);
    }
    if (!ZvDrives::isDrivePath(path)) {
        QString file = examDocument(path);
        if (file.isEmpty())
            return QLatin1String(Error);
        if (mode == AnswerMode) {
            // The exam drive shows the work folder's doc, as the real drive
            // does, unless it holds this candidate's unfinished work on this
            // question (its client ended before the question did).
            if (!m_work.isEmpty()) {
                const QString doc = ZvDrives::map(QStringLiteral("x:/doc"));
                if (m_owner.isEmpty() || docOwner() != m_owner || !QFileInfo(doc).isDir()) {
                    QDir(doc).removeRecursively();
                    QDir().mkpath(doc);
                    const QString source = workPath(QStringLiteral("doc"), false);
                    if (!source.isEmpty())
                        copyFolder(source, doc);
                }
                setDocOwner(m_owner);
            }
            const QString program = taskProgram(appid);
            if (program.isEmpty())
                return QFileInfo(file).isFile() ? QLatin1String(Ok) : QLatin1String(Error);
            endTask();
            qint64 pid = 0;
            if (!ZvProcess::startDetached(program, QStringList(), QFileInfo(program).absolutePath(), &pid))
                return QLatin1String(Error);
            m_taskPid = pid;
            // Whoever comes after the client ends it, should the client not.
            ZvTasks::record(pid);
            return QLatin1String(Ok);
        }
        // An author's unpacked folder names its documents below the work folder.
        if (!QFileInfo(file).isFile())
            file = workDocument(path);
        if (file.isEmpty() || !QFileInfo(file).isFile())
            return QLatin1String(Error);
        m_document.load(appid, file, ZvSecurity::componentKey().toLatin1());
        if (mode == 1 || mode == 2)
            m_authorFolder = QFileInfo(file).absolutePath();
        return QLatin1String(Ok);
    }
    const QString file = ZvWorkFolder::insideRoot(ZvDrives::map(path));
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return QLatin1String(Error);
    // A document without a reader here stays closed: its values read empty.
    m_document.load(appid, file, ZvSecurity::componentKey().toLatin1());
    return QLatin1String(Ok);
}

QString TZVAssessment::closedoc(const QString &)
{
    QMutexLocker lock(&m_lock);
    endTask();
    releaseDoc();
    m_document.clear();
    return QLatin1String(Ok);
}

QString TZVAssessment::assessdoc(const QString &request)
{
    QMutexLocker lock(&m_lock);
    QDomDocument points;
    if (!points.setContent(request) || points.documentElement().isNull())
        return QLatin1String(Error);
    const QDomElement root = points.documentElement();
    for (QDomElement point = root.firstChildElement(); !point.isNull(); point = point.nextSiblingElement()) {
        point.setAttribute(QStringLiteral("value"), m_document.isOpen()
                                                        ? m_document.value(point.attribute(QStringLiteral("para")))
                                                        : QString());
    }
    return points.toString(1);
}

QString TZVAssessment::setobj(const int &)
{
    QMutexLocker lock(&m_lock);
    QDomDocument view;
    QDomElement root = view.createElement(QStringLiteral("doc"));
    view.appendChild(root);
    const struct {
        const char *name;
        QString value;
        bool visible;
    } fields[] = {{"biglb", QStringLiteral("节    号"), false}, {"bigedit", QString(), false},
                  {"orderlb", QStringLiteral("正文序号"), false}, {"orderedit", QString(), false},
                  {"paralb", QStringLiteral("参数"), true},       {"paraedit", QString(), true}};
    for (const auto &field : fields) {
        QDomElement element = view.createElement(QStringLiteral("obj"));
        element.setAttribute(QStringLiteral("name"), QLatin1String(field.name));
        element.setAttribute(QStringLiteral("value"), field.value);
        element.setAttribute(QStringLiteral("visible"), field.visible ? QStringLiteral("True") : QStringLiteral("false"));
        root.appendChild(element);
    }
    return view.toString(1);
}

QString TZVAssessment::getpara(const int &)
{
    QMutexLocker lock(&m_lock);
    return QStringLiteral("<obj bigobj=\"\" obj=\"\" para=\"\"/>");
}

QString TZVAssessment::freemodel(const QString &)
{
    QMutexLocker lock(&m_lock);
    releaseDoc();
    m_authorFolder.clear();
    m_appid = 0;
    m_appname.clear();
    m_work.clear();
    m_owner.clear();
    m_document.clear();
    m_rules.clear();
    m_answered.clear();
    endTask();
    return QStringLiteral("+OK");
}

extern "C" __attribute__((visibility("default"))) QObject *DllGetClassObject(const char *classId)
{
    try {
        if (classId && std::strcmp(classId, ZvClassIds::Projectzvass) == 0)
            return new TZVAssessment;
    } catch (...) {
    }
    return nullptr;
}

QString TZVAssessment::CompressionStream(const QString &source, const QString &target)
{
    QMutexLocker lock(&m_lock);
    QFile in(QString(source).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("ERR");
    const QByteArray bytes = in.readAll();
    if (in.error() != QFile::NoError || quint64(bytes.size()) > 0xffffffffu)
        return QStringLiteral("ERR");
    const quint32 size = quint32(bytes.size());
    QByteArray package;
    for (int i = 0; i < 4; ++i)
        package.append(char((size >> (8 * i)) & 0xff));
    // qCompress puts its own big-endian size before the zlib stream.
    package.append(qCompress(bytes).mid(4));
    QSaveFile out(QString(target).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (!out.open(QIODevice::WriteOnly) || out.write(package) != package.size() || !out.commit())
        return QStringLiteral("ERR");
    return QStringLiteral("OK");
}

QString TZVAssessment::ldirtostr(const QString &folder)
{
    QMutexLocker lock(&m_lock);
    QByteArray text;
    if (!ZvDirData::packFolder(QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/')), &text))
        return QString();
    return QString::fromLatin1(text);
}

QString TZVAssessment::taskProgram(int appid)
{
    const char *name = taskName(appid);
    const QString folder = libraryFolder();
    if (!name || folder.isEmpty())
        return QString();
    for (const QString &candidate : {folder + QLatin1Char('/') + QLatin1String(name),
                                     folder + QStringLiteral("/../") + QLatin1String(name) + QLatin1Char('/')
                                         + QLatin1String(name)}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QString();
}

QString TZVAssessment::examDocument(const QString &name) const
{
    // A name inside x:\doc\ only: no drive, no parent step.
    const QString relative = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) || relative.contains(QLatin1Char(':')))
        return QString();
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return QString();
    }
    return ZvDrives::map(QStringLiteral("x:/doc/") + relative);
}

bool TZVAssessment::taskRunning() const
{
    return m_taskPid > 0 && !ZvProcess::waitForExit(m_taskPid, 0);
}

void TZVAssessment::endTask()
{
    if (m_taskPid <= 0)
        return;
    if (taskRunning())
        ZvProcess::endProcesses({m_taskPid}, EndTaskWaitMs);
    ZvTasks::forget(m_taskPid);
    m_taskPid = 0;
}

QString TZVAssessment::docOwnerPath()
{
    return ZvDrives::map(QStringLiteral("x:/zvdoc.owner"));
}

QString TZVAssessment::docOwner() const
{
    QFile file(docOwnerPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(4096)) : QString();
}

void TZVAssessment::setDocOwner(const QString &owner)
{
    if (owner.isEmpty()) {
        QFile::remove(docOwnerPath());
        return;
    }
    QSaveFile file(docOwnerPath());
    const QByteArray bytes = owner.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        QFile::remove(docOwnerPath());
}

void TZVAssessment::releaseDoc()
{
    // The question is ended (handed in or given up): the next opening lays
    // its document out again.
    if (!m_owner.isEmpty() && docOwner() == m_owner)
        setDocOwner(QString());
}

QString TZVAssessment::loadcommitxml(const QString &xml, const QString &)
{
    QMutexLocker lock(&m_lock);
    QDomDocument rules;
    if (!rules.setContent(xml) || rules.documentElement().isNull())
        return QLatin1String(Error);
    m_rules = xml;
    m_answered = m_document.isOpen() ? assessdoc(xml) : QString();
    return QLatin1String(Ok);
}

QString TZVAssessment::getcommitxmlvalue()
{
    QMutexLocker lock(&m_lock);
    return m_answered;
}

QString TZVAssessment::dirtostr(const QString &mode)
{
    QMutexLocker lock(&m_lock);
    if (mode == QLatin1String("5"))
        return QLatin1String(Ok);
    QByteArray text;
    if (mode.isEmpty()) {
        const QString folder = m_authorFolder.isEmpty() ? ZvDrives::map(QStringLiteral("x:/doc")) : m_authorFolder;
        // The author's folder has gone: nothing to hand in.
        if (!m_authorFolder.isEmpty() && !QFileInfo(folder).isDir())
            return QLatin1String(Error);
        if (!ZvDirData::packFolder(folder, &text))
            return QLatin1String(Error);
        return QString::fromLatin1(text);
    }
    // A folder inside c:/myexam/ (an author's folder).
    const QString mapped = ZvDrives::map(QString(mode).replace(QLatin1Char('\\'), QLatin1Char('/')));
    const QString inside = ZvDrives::isDrivePath(mode) ? ZvWorkFolder::insideRoot(mapped) : QString();
    if (inside.isEmpty() || !QFileInfo(inside).isDir() || !ZvDirData::packFolder(inside, &text))
        return QLatin1String(Error);
    return QString::fromLatin1(text);
}

QString TZVAssessment::checkapp()
{
    QMutexLocker lock(&m_lock);
    return taskProgram(m_appid).isEmpty() ? QLatin1String(Error) : QLatin1String(Ok);
}

QString TZVAssessment::unzipstr(const QString text)
{
    QMutexLocker lock(&m_lock);
    return QString::fromUtf8(QByteArray::fromBase64(text.toLatin1()));
}

QString TZVAssessment::appisvisible()
{
    QMutexLocker lock(&m_lock);
    return taskRunning() ? QLatin1String(Ok) : QLatin1String(Error);
}

QString TZVAssessment::zvshowwindow()
{
    QMutexLocker lock(&m_lock);
    return taskRunning() ? QLatin1String(Ok) : QLatin1String(Error);
}

QString TZVAssessment::getdocname()
{
    QMutexLocker lock(&m_lock);
    if (ZvDrives::isDrivePath(m_docname))
        return m_docname;
    return QStringLiteral("x:\\doc\\") + m_docname;
}

QString TZVAssessment::setautoopendoc(const int &mode)
{
    QMutexLocker lock(&m_lock);
    m_autoopen = mode;
    return QLatin1String(Ok);
}

QString TZVAssessment::getfile(const QString &)
{
    return QString();
}

QString TZVAssessment::fileisused(const QString &)
{
    QMutexLocker lock(&m_lock);
    return taskRunning() ? QStringLiteral("true") : QStringLiteral("false");
}
