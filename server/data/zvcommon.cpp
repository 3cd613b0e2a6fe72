#include "zvcommon.h"

#include "zvclassids.h"
#include "zvcomobject.h"
#include "zvcrashguard.h"
#include "tzvgeneraldialog.h"
#include "zvlibrary.h"
#include "zvnetworkaccessmanager.h"
#include "zvsecurity.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QUuid>

QString appdir = QStringLiteral("/");
std::atomic<bool> isbackserver{false};
std::atomic<int> backdataflag{0};
QMap<QString, QMap<QString, QVariant>> questionmap;
QMap<QString, QMap<QString, QVariant>> rulemap;
QMap<int, ZvAxObject *> scoringobjects;
QStringList papernumberqueue;
QString dllversion;

ZvCommon *commoninstance = new ZvCommon; // lives until the process ends

// The shared dialogs show this program's message table and icons.
static const bool zvMessageSourceSet =
    (TZVgeneralDialog::setMessageSource(&commoninstance->tipsmap, &appdir), true);

namespace {

ZvCommon::Variant g_variant = ZvCommon::Variant::Server;

const char UpdateToolTitle[] = "考试代理更新程序";

QByteArray componentKey()
{
    return ZvSecurity::componentKey().toUtf8();
}

// encrypt.dll is looked up anew at each call; it stays loaded.
template <typename F>
F encryptExport(const char *name)
{
    return reinterpret_cast<F>(ZvLibrary::resolve(appdir + "encrypt.dll", name));
}

void releaseResult(int handle)
{
    if (auto release = encryptExport<void (*)(int)>("release"))
        release(handle);
}

} // namespace

ZvCommon::ZvCommon()
{
    ZvCrashGuard::setReporter(&ZvCommon::WriteLog);
}

void ZvCommon::setVariant(Variant variant)
{
    g_variant = variant;
}

ZvCommon::Variant ZvCommon::variant()
{
    return g_variant;
}

void ZvCommon::init()
{
    zvGuardedVoid("ZvCommon", "init", [this] {
        closetitledlg(QString::fromUtf8(UpdateToolTitle));
        QString dir = ZvSecurity::programDir();
        if (!dir.endsWith('/'))
            dir += '/';
        appdir = dir;
        // Without log/ every trace record would be lost.
        QDir().mkpath(appdir + "log");
        if (!comobject) {
            const QString path = appdir + "Projectzvass.dll";
            comobject = new ZvAxObject(CreateComObjectFromDll(path, QString::fromLatin1(ZvClassIds::Projectzvass)));
            if (g_variant == Variant::Server)
                dllversion = comobject->dynamicCall("getdllversion(const QString&)", {path}).toString().remove('.');
        }
        if (!netmanager) {
            netmanager = new ZvNetworkAccessManager(nullptr);
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            netmanager->setNetworkAccessible(QNetworkAccessManager::Accessible);
            QT_WARNING_POP
        }
        if (g_variant == Variant::PackageTool)
            return;
        QStringList lines;
        ReadLinesFromFile(appdir + "protips.txt", lines);
        loadTips(lines);
    });
}

void ZvCommon::loadTips(const QStringList &lines)
{
    for (const QString &line : lines) {
        QStringList parts = line.split(',');
        const int code = parts.takeFirst().toInt(); // 0 when not a number
        tipsmap.insert(code, parts.join(','));
    }
}

QString ZvCommon::GetLogFileName()
{
    return appdir + "log/" + QUuid::createUuid().toString()
           + QDateTime::currentDateTime().toString("yyyyMMddhhmmss") + ".txt";
}

void ZvCommon::WriteLog(const QString &className, const QString &methodName)
{
    const QString record = Utf8RoundTrip("cppname:" + className + ",functionname:" + methodName);
    WriteStrFromFile(GetLogFileName(), record.toLatin1());
}

QObject *ZvCommon::CreateComObjectFromDll(const QString &path, const QString &classId)
{
    return ZvComObject::CreateComObjectFromDll(path, classId);
}

QString ZvCommon::Encrydata(const QString &plain)
{
    return zvGuarded("ZvCommon", "Encrydata", QString(), [&] {
        if (!commoninstance->comobject)
            return QStringLiteral("NULL");
        const QString base64 = QString::fromLatin1(plain.toUtf8().toBase64());
        return commoninstance->comobject
            ->dynamicCall("Encrydata(const QString&,const QString&)", {ZvSecurity::componentKey(), base64})
            .toString();
    });
}

QString ZvCommon::Decrydata(const QString &cipher)
{
    return zvGuarded("ZvCommon", "Decrydata", QString(), [&] {
        if (!commoninstance->comobject)
            return QStringLiteral("NULL");
        QString text = commoninstance->comobject
                           ->dynamicCall("Decrydata(const QString&,const QString&)", {ZvSecurity::componentKey(), cipher})
                           .toString();
        FromBase64Str(text);
        return text;
    });
}

QString ZvCommon::addapptofirwal(const QString &path, const QString &name, int port)
{
    return zvGuarded("ZvCommon", "addapptofirwal", QStringLiteral("ERR"), [&] {
        auto call = encryptExport<int (*)(const char *, const char *, int)>("addapptofirwal");
        if (!call)
            return QStringLiteral("ERR");
        const QByteArray path64 = path.toUtf8().toBase64();
        const QByteArray name64 = name.toUtf8().toBase64();
        return call(path64.constData(), name64.constData(), port) > 0 ? QStringLiteral("OK") : QStringLiteral("ERR");
    });
}

QString ZvCommon::Getip(const QString &)
{
    return zvGuarded("ZvCommon", "Getip", QStringLiteral("127.0.0.1"), [&] {
        QString result = QStringLiteral("127.0.0.1");
        auto call = encryptExport<int (*)(const char *, char **)>("Getip");
        if (!call)
            return result;
        char *out = nullptr;
        const int handle = call(componentKey().constData(), &out);
        if (handle <= 0)
            return result;
        if (out)
            result = QString::fromLatin1(out);
        releaseResult(handle);
        return result;
    });
}

QString ZvCommon::strtodir(const QString &text, const QString &folder)
{
    return zvGuarded("ZvCommon", "strtodir", QStringLiteral("ERR"), [&] {
        auto call = encryptExport<int (*)(const char *, const char *, const char *)>("strtodir");
        if (!call)
            return QStringLiteral("ERR");
        // Folder names go as the system's 8-bit file names: Latin-1 would lose Chinese names.
        const QByteArray name = QFile::encodeName(folder);
        const int answer = call(text.toLatin1().constData(), name.constData(), componentKey().constData());
        return answer > 0 ? QStringLiteral("+OK") : QStringLiteral("ERR");
    });
}

QString ZvCommon::dirtostr(const QString &folder)
{
    return zvGuarded("ZvCommon", "dirtostr", QStringLiteral("ERR"), [&] {
        QString result = QStringLiteral("ERR");
        auto call = encryptExport<int (*)(const char *, const char *, char **)>("dirtostr");
        if (!call)
            return result;
        char *out = nullptr;
        const int handle = call(QFile::encodeName(folder).constData(), componentKey().constData(), &out);
        if (handle <= 0)
            return result;
        if (out) {
            result = QString::fromLatin1(out);
            qDebug() << result;
        }
        releaseResult(handle);
        return result;
    });
}
