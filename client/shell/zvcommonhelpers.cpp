// The client's helper library: files, text, folders, processes, windows and
// the assessment-module tables. No state, no locks; caller's thread.
// Windows-only steps map to the platform layer: processes by name (/proc),
// windows by title (ZvWindowLink), components from their library file,
// drive paths; what has no meaning here (language bar, COM registration,
// typing keys into another program) logs one line.
#include "zvcommon.h"

#include "zvcomobject.h"
#include "zvcrashguard.h"
#include "zvlibrary.h"
#include "zvprocess.h"
#include "zvsecurity.h"
#include "zvwindowlink.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTextStream>
#include <QThread>
#include <QUrl>

#include <unistd.h>

namespace {

const char DocumentTypes[] =
    "RUDWindows:no,RUDWord:doc,RUDWord2010:docx,RUDExcel:xls,RUDExcel2010:xlsx,RUDPowerpoint:ppt,"
    "RUDPowerpoint2010:pptx,RUDFrontpage:html,RUDAccess:mdb,RUDAccess2010,AAMIE:htm,RUDEmail:htm,"
    "RUDFlash:fla,RUDPhotoshop:psd,RUDDreamweaver:htm,RUDFoxpro:dbf,AAMCPlusPlus:h,AAMC:no,RUDJava:no,"
    "AAMCSharp:sln,AAMVB:vbp,RUDCharacterInput:no,RUDZonghe:no,AAMIP:no";
const char TypeIds[] =
    "RUDWindows:6,RUDWord:7,RUDWord2010:7,RUDExcel:8,RUDExcel2010:8,RUDPowerpoint:9,RUDPowerpoint2010:9,"
    "RUDFrontpage:10,RUDAccess:11,RUDAccess2010:11,AAMIE:12,RUDEmail:13,RUDFlash:14,RUDPhotoshop:15,"
    "AAMVB:16,RUDDreamweaver:17,RUDFoxpro:21,RUDZonghe:22,AAMC:23,RUDJava:24,RUDCharacterInput:25,"
    "AAMCSharp:26,AAMIP";

// First entry containing the name (a substring test, as the tables expect).
QString lookupModule(const char *table, const QString &name, const QString &fallback)
{
    const QStringList entries = QString::fromUtf8(table).split(',', Qt::KeepEmptyParts);
    for (const QString &entry : entries) {
        if (entry.contains(name))
            return entry.split(':').value(1);
    }
    return fallback;
}

QFileInfoList walkEntries(const QString &folder)
{
    return QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::Readable | QDir::Writable
                                          | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
}

} // namespace

QByteArray ZvCommon::getByteArrayFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString ZvCommon::getStrFromFile(const QString &path)
{
    return zvGuarded("ZvCommon", "getStrFromFile", QString(), [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return getStrFromByteArray(file.readAll());
    });
}

bool ZvCommon::getStrListFromFile(const QString &path, QStringList &list)
{
    list.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream.setAutoDetectUnicode(true);
    while (!stream.atEnd())
        list << stream.readLine();
    return true;
}

QString ZvCommon::configAttribute(const QString &name)
{
    QDomDocument config;
    QFile file(appPath + QStringLiteral("config/config.xml"));
    if (!file.open(QIODevice::ReadOnly) || !config.setContent(&file))
        return QString();
    return config.documentElement().attribute(name);
}

bool ZvCommon::WriteStrFromFile(const QString &path, const QString &text)
{
    return WriteStrFromFile(path, text.toUtf8());
}

namespace {

// Writes through a temporary file beside path that replaces it only when
// complete: a failed write leaves the old file whole. The failure is logged.
template<typename Writer>
bool replaceFile(const QString &path, Writer write)
{
    QSaveFile file(path);
    const bool done = file.open(QIODevice::WriteOnly) && write(file) && file.commit();
    if (!done)
        qWarning("写入文件失败: %s (%s)", qPrintable(QDir::toNativeSeparators(path)), qPrintable(file.errorString()));
    return done;
}

} // namespace

bool ZvCommon::WriteStrFromFile(const QString &path, const QByteArray &bytes)
{
    return zvGuarded("ZvCommon", "WriteStrFromFile", false, [&] {
        return replaceFile(path, [&bytes](QSaveFile &file) { return file.write(bytes) == bytes.size(); });
    });
}

bool ZvCommon::WriteXmlStrFromFile(const QString &path, const QDomNode &node)
{
    return zvGuarded("ZvCommon", "WriteXmlStrFromFile", false, [&] {
        return replaceFile(path, [&node](QSaveFile &file) {
            QTextStream stream(&file);
            stream.setCodec("UTF-8");
            node.save(stream, 4, QDomNode::EncodingFromDocument);
            stream.flush();
            return stream.status() == QTextStream::Ok;
        });
    });
}

QString ZvCommon::getBase64FromString(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QByteArray ZvCommon::getByteArrayFromString(const QString &text)
{
    return text.toLatin1();
}

QString ZvCommon::getStrFromByteArray(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

QByteArray ZvCommon::encord(const QByteArray &bytes)
{
    return bytes.toBase64();
}

QByteArray ZvCommon::decord(const QByteArray &bytes)
{
    return QByteArray::fromBase64(bytes);
}

QString ZvCommon::filterspecialusercode(const QString &text)
{
    return zvGuarded("ZvCommon", "filterspecialusercode", text, [&] {
        static const char *const pairs[][2] = {{"\\", "1"}, {"/", "2"}, {":", "3"}, {"*", "4"}, {"?", "5"},
                                               {"'", "6"},  {"<", "7"}, {">", "8"}, {"|", "9"}};
        QString result = text;
        for (const auto &pair : pairs)
            result.replace(QLatin1String(pair[0]), QLatin1String(pair[1]));
        return result;
    });
}

QString ZvCommon::normaliseUrl(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    const QUrl parsed(trimmed, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (parsed.isValid() && !scheme.isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file")
            || scheme == QLatin1String("about") || scheme == QLatin1String("data"))) {
        QUrl url = parsed;
        url.setScheme(scheme);
        return url.toString();
    }
    // A local path is a file address; anything else is a web address.
    if (trimmed.startsWith('/'))
        return QUrl::fromLocalFile(trimmed).toString();
    return QStringLiteral("http://") + trimmed;
}

QString ZvCommon::originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const bool https = scheme == QLatin1String("https");
    if ((!https && scheme != QLatin1String("http")) || url.host().isEmpty())
        return QString();
    return scheme + QLatin1String("://") + url.host().toLower() + QLatin1Char(':')
           + QString::number(url.port(https ? 443 : 80));
}

QString ZvCommon::getApppath()
{
    return zvGuarded("ZvCommon", "getApppath", QString(), [] {
        QString folder = ZvSecurity::programDir();
        if (folder.endsWith('/'))
            folder.chop(1);
        return folder;
    });
}

bool ZvCommon::createDir(const QString &path)
{
    QDir dir;
    if (!dir.exists(path))
        dir.mkdir(path);
    return dir.exists(path);
}

bool ZvCommon::getFilelistFromDir(const QString &folder, QStringList &list, const QString &suffix, int recurse)
{
    return zvGuarded("ZvCommon", "getFilelistFromDir", false, [&] {
        QStringList queue{folder};
        for (int i = 0; i < queue.size(); ++i) {
            for (const QFileInfo &entry : walkEntries(queue.at(i))) {
                if (entry.isDir()) {
                    if (recurse > 0)
                        queue << entry.filePath();
                } else if (suffix == QLatin1String("*") || entry.suffix() == suffix) {
                    list << entry.filePath();
                }
            }
        }
        return true;
    });
}

bool ZvCommon::deleteDir(const QString &path)
{
    return zvGuarded("ZvCommon", "deleteDir", false, [&] {
        QStringList folders{path};
        for (int i = 0; i < folders.size(); ++i) {
            for (const QFileInfo &entry : walkEntries(folders.at(i))) {
                if (entry.isSymLink() || entry.isFile()) {
                    if (!QFile::remove(entry.filePath()))
                        return false;
                } else if (entry.isDir()) {
                    folders << entry.filePath();
                }
            }
        }
        for (int i = folders.size() - 1; i >= 1; --i) {
            if (!QDir().rmdir(folders.at(i)))
                return false;
        }
        return true;
    });
}

void ZvCommon::hzkillapp(const char *exeName)
{
    zvGuardedVoid("ZvCommon", "hzkillapp", [&] { ZvProcess::killByName(QString::fromLatin1(exeName)); });
}

void ZvCommon::hzCreateProcess(const QString &program, const QString &parameters, int, bool wait)
{
    zvGuardedVoid("ZvCommon", "hzCreateProcess", [&] {
        qint64 pid = 0;
        const QStringList args = QProcess::splitCommand(parameters);
        if (ZvProcess::startDetached(program, args, QString(), &pid) && wait)
            ZvProcess::waitForExit(pid, 2000);
    });
}

QString ZvCommon::GetcurrentLoginname()
{
    return zvGuarded("ZvCommon", "GetcurrentLoginname", QStringLiteral("administrator"), [] {
        QString name = qEnvironmentVariable("USER");
        if (name.isEmpty())
            name = qEnvironmentVariable("USERNAME");
        return name.isEmpty() ? QStringLiteral("administrator") : name;
    });
}

void ZvCommon::quitwindowbytitle(const QString &title)
{
    ZvWindowLink::send(title, "close");
}

void ZvCommon::closetitledlg(const QString &className, const QString &title)
{
    zvGuardedVoid("ZvCommon", "closetitledlg", [&] {
        // Windows are found by title only; a class name alone finds nothing.
        // Bounded: a window that keeps its title cannot keep this busy.
        if (title.isEmpty()) {
            Q_UNUSED(className);
            return;
        }
        for (int attempt = 0; attempt < 10 && ZvWindowLink::send(title, "close"); ++attempt)
            QThread::msleep(50);
    });
}

bool ZvCommon::findtitledlg(const QString &, const QString &title)
{
    if (title.isEmpty())
        return false;
    return ZvWindowLink::send(title, "ping") || ZvWindowLink::send(title, "ping");
}

void ZvCommon::showtitledlg(const QString &title)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (ZvWindowLink::send(title, "raise"))
            return;
    }
}

void ZvCommon::closewindowbyhandle(const QString &title)
{
    ZvWindowLink::send(title, "close");
}

void ZvCommon::sendkeystowindow(const QString &className, const QString &title)
{
    if (!findtitledlg(className, title))
        return;
    qInfo("sendkeystowindow: 无法向其他程序发送 Ctrl+S，直接关闭窗口");
    closewindowbyhandle(title);
}

QObject *ZvCommon::CreateComObjectFromDll(const QString &path, const QString &classId)
{
    return zvGuarded("ZvCommon", "CreateComObjectFromDll", static_cast<QObject *>(nullptr),
                     [&] { return ZvComObject::CreateComObjectFromDll(path, classId); });
}

bool ZvCommon::Regqt(const QString &path)
{
    return zvGuarded("ZvCommon", "Regqt", false, [&] {
        qInfo("Regqt: 组件无需注册");
        return ZvLibrary::resolve(path, "DllGetClassObject") != nullptr;
    });
}

void ZvCommon::showLangpenel()
{
    qInfo("showLangpenel: 无语言栏可显示");
}

QString ZvCommon::showopenfiledialog(QString filter)
{
    if (filter.isEmpty())
        filter = QStringLiteral("*.*");
    return QFileDialog::getOpenFileName(nullptr, QCoreApplication::translate("ZvCommon", "打开对话框"),
                                        QStringLiteral("./"), filter);
}

QString ZvCommon::Getopenfilename(const QString &moduleName)
{
    return zvGuarded("ZvCommon", "Getopenfilename", QString(),
                     [&] { return lookupModule(DocumentTypes, moduleName, QStringLiteral("默认文件")); });
}

QString ZvCommon::Getasstypeid(const QString &moduleName)
{
    return zvGuarded("ZvCommon", "Getasstypeid", QString(),
                     [&] { return lookupModule(TypeIds, moduleName, QStringLiteral("ERROR")); });
}
