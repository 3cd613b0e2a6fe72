#include "tzvassessment.h"

#include <QTcpSocket>
#include "zvprocess.h"

#include "zvcipher.h"
#include "zvclassids.h"
#include "zvdirdata.h"
#include "zvworkfolder.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QDomDocument>
#include <QFileInfo>
#include <QRegularExpression>
#include <zvdrives.h>
#include <zvsecurity.h>

#include <cstring>

namespace {

constexpr char Version[] = "2.2.9.1";
const char *const Ok = "+OK";
const char *const Error = "+ERROR";
constexpr int AbandonMode = 6;

using ZvWorkFolder::isPlainName;

} // namespace

QString TZVAssessment::checkport(const int &port, const QString &host)
{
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
    qInfo("closekeyboard: 无屏幕键盘");
    return QString();
}

QString TZVAssessment::viewsoft()
{
    qInfo("viewsoft: 无应用程序窗口");
    return QString();
}

QString TZVAssessment::getpcinformation(const QString &, const QString &machine, const QString &)
{
    return machine;
}

QString TZVAssessment::readHardwareIndicator(const QString &text)
{
    return text;
}

QString TZVAssessment::getdllversion(const QString &)
{
    return QString::fromLatin1(Version);
}

QString TZVAssessment::qtrundos(const QString &program)
{
    if (program.compare(QLatin1String("explorer"), Qt::CaseInsensitive) == 0) {
        qInfo("qtrundos: explorer 无需重新启动");
        return QString();
    }
    ZvProcess::startDetached(program, QStringList());
    return QString();
}

QString TZVAssessment::Encrydata(const QString &key, const QString &text)
{
    return QString::fromLatin1(ZvCipher::encrypt(key.toUtf8(), text.toUtf8()));
}

QString TZVAssessment::Decrydata(const QString &key, const QString &text)
{
    QByteArray plain;
    if (!ZvCipher::decrypt(key.toUtf8(), text.toLatin1(), &plain))
        return QString();
    return QString::fromLatin1(plain);
}

QString TZVAssessment::init(const int &appid, const QString &name, const QString &, const QString &,
                            const QString &, const QString &)
{
    m_appid = appid;
    m_appname = name;
    return QStringLiteral("OK");
}

QString TZVAssessment::init(const int &appid, const QString &name, const QString &comstr,
                            const QString &windowclass, const QString &regcommand)
{
    return init(appid, name, comstr, windowclass, regcommand, QString());
}

QString TZVAssessment::getusercode(const QString &code, QString &, QString folder)
{
    m_document.clear();
    m_openPath.clear();
    m_work.clear();
    if (isPlainName(code) && isPlainName(folder))
        m_work = code + QLatin1Char('/') + folder;
    return QString();
}

QString TZVAssessment::workPath(const QString &below, bool create) const
{
    return ZvWorkFolder::path(m_work, below, create);
}

QString TZVAssessment::strtodir(const QString &target, const QString &text)
{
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

QString TZVAssessment::opendoc(const QString &path, const int &appid, const int &mode)
{
    m_document.clear();
    m_openPath.clear();
    if (mode == AbandonMode)
        return QLatin1String(Ok);
    const QString file = ZvWorkFolder::insideRoot(ZvDrives::map(path));
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return QLatin1String(Error);
    // A document without a reader here stays closed: its values read empty.
    m_document.load(appid, file, ZvSecurity::componentKey().toLatin1());
    m_openPath = file;
    return QLatin1String(Ok);
}

QString TZVAssessment::closedoc(const QString &)
{
    m_document.clear();
    m_openPath.clear();
    return QLatin1String(Ok);
}

QString TZVAssessment::assessdoc(const QString &request)
{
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

QString TZVAssessment::freemodel(const QString &)
{
    m_appid = 0;
    m_appname.clear();
    m_work.clear();
    m_document.clear();
    m_openPath.clear();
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
    QByteArray text;
    if (!ZvDirData::packFolder(QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/')), &text))
        return QString();
    return QString::fromLatin1(text);
}

bool TZVAssessment::fileisused(const QString &name)
{
    if (m_openPath.isEmpty() || !QFileInfo(m_openPath).isFile())
        return false;
    if (name.isEmpty())
        return true;
    const QString wanted = QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    return !wanted.isEmpty() && QFileInfo(m_openPath).fileName().compare(wanted, Qt::CaseInsensitive) == 0;
}
