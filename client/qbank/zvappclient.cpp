#include "zvappclient.h"

#include "mainwindow.h"
#include "tzvgeneraldialog.h"
#include "tzvquestioninfo.h"
#include "tzvrudruleitem.h"
#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvclassids.h"
#include "zvcrashguard.h"
#include "zvexamwebpage.h"
#include "zvlibrary.h"
#include "zvprocess.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QTabWidget>
#include <QUrl>
#include <QUuid>
#include <QWebFrame>
#include <QWebPage>
#include <QWidget>

namespace {

const char *const kClassName = "TzvConfigType";

// The catalogue of each application type, for the whole process (GUI thread).
QMap<int, QString> &catalogueCache()
{
    static QMap<int, QString> cache;
    return cache;
}

// A text as a JSON string literal, escaped.
QString jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A number as written, or else the text as a JSON string.
QString jsonNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return number.match(text).hasMatch() ? text : jsonString(text);
}

// config/app.xml's application at position in its first group.
QDomElement application(const QDomDocument &doc, int position)
{
    const QDomNodeList items = doc.documentElement().firstChild().childNodes();
    return position >= 0 && position < items.size() ? items.at(position).toElement() : QDomElement();
}

QDomDocument readAppXml(bool *exists = nullptr)
{
    const QString path = appPath + QStringLiteral("config/app.xml");
    if (exists)
        *exists = QFile::exists(path);
    QDomDocument doc;
    doc.setContent(ZvCommon::getByteArrayFromFile(path));
    return doc;
}

bool isHttpAddress(const QString &address)
{
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

std::function<QString()> ZvAppClient::pickDaFile = [] {
    return QFileDialog::getOpenFileName(nullptr, QObject::tr("打开对话框"), QStringLiteral("./"),
                                        QStringLiteral("*.da"));
};

std::function<bool(const QString &)> ZvAppClient::openDocument = [](const QString &path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
};

std::function<void()> ZvAppClient::endClient = [] {
    QApplication::closeAllWindows();
    ZvExamWebPage::quitClient();
};

ZvAppClient::ZvAppClient(QObject *parent)
    : TzvConfigType(parent)
{
}

ZvAppClient::~ZvAppClient()
{
    m_password.fill(QLatin1Char('\0'));
}

void ZvAppClient::install()
{
    TzvConfigType::setFactory([](QObject *parent) -> TzvConfigType * { return new ZvAppClient(parent); });
}

QString ZvAppClient::dataPath(const QString &path, bool allowAbsolute)
{
    QString name = path.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.contains(QChar(0)))
        return QString();
    const QString base = QDir::cleanPath(QFileInfo(appPath).absoluteFilePath());
    QString full;
    if (QDir::isAbsolutePath(name)) {
        if (!allowAbsolute)
            return QString();
        full = QDir::cleanPath(name);
    } else {
        full = QDir::cleanPath(base + QLatin1Char('/') + name);
    }
    if (!full.startsWith(base + QLatin1Char('/')))
        return QString();
    // Links may not lead out either: the nearest existing folder or file must
    // lie inside the folder once links are resolved.
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    QString probe = full;
    while (!QFileInfo::exists(probe) && probe.size() > base.size())
        probe = QFileInfo(probe).absolutePath();
    const QString canonical = QFileInfo(probe).canonicalFilePath();
    if (canonicalBase.isEmpty()
        || (canonical != canonicalBase && !canonical.startsWith(canonicalBase + QLatin1Char('/'))))
        return QString();
    return full;
}

bool ZvAppClient::startFixedProgram(const QString &name)
{
    // The program by its name in the client's folder, letters compared
    // without case ("zvproxy.exe" is the program ZVProxy).
    const QString wanted = ZvProcess::programName(name);
    const QStringList entries = QDir(appPath).entryList(QDir::Files | QDir::Executable);
    for (const QString &entry : entries) {
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return ZvProcess::startDetached(appPath + entry, QStringList(), appPath);
    }
    return false;
}

bool ZvAppClient::pageIsTrusted() const
{
    auto *page = qobject_cast<QWebPage *>(parent());
    if (!page)
        return false;
    QWebFrame *frame = page->currentFrame() ? page->currentFrame() : page->mainFrame();
    return ZvExamWebPage::isTrustedUrl(page->mainFrame()->url()) && ZvExamWebPage::isTrustedUrl(frame->url());
}

void ZvAppClient::showCode(int code)
{
    if (mainWindow && mainWindow->messageDialog)
        mainWindow->messageDialog->showcodemessage(code, QString(), false, 0, 0);
}

void ZvAppClient::GetAAMmodulename()
{
    static const QMap<int, QString> names{
        {4, "RUDWindows"},     {5, "RUDWord"},      {6, "RUDWord2013"},       {7, "RUDExcel"},
        {8, "RUDExcel2013"},   {9, "RUDPowerpoint"}, {10, "RUDPowerpoint2013"}, {11, "RUDFrontpage"},
        {12, "RUDDreamweaver"}, {13, "RUDAccess"},   {14, "RUDAccess2013"},   {15, "AAMIE"},
        {16, "RUDEmail"},      {17, "RUDFlash"},     {18, "RUDPhotoshop"},    {21, "RUDZonghe"},
        {24, "AAMVB"},         {25, "RUDCharacterInput"}, {26, "AAMIP"},      {27, "RUDFlash8"},
        {28, "IPSet"},         {29, "EmailSet"}};
    for (auto it = names.constBegin(); it != names.constEnd(); ++it)
        modulenames.insert(it.key(), it.value());
}

void ZvAppClient::startapp()
{
    zvGuardedVoid(kClassName, "startapp", [&] {
        if (mainWindow)
            mainWindow->showMinimized();
        startFixedProgram(QStringLiteral("zvproxy.exe"));
    });
}

QString ZvAppClient::opennewtab()
{
    return zvGuarded(kClassName, "opennewtab", QString(), [&]() -> QString {
        bool exists = false;
        const QDomDocument doc = readAppXml(&exists);
        if (!exists)
            return QStringLiteral("ERR");
        if (tabWidget && mainWindow && mainWindow->examState < 1) {
            const QString address = application(doc, 1).attribute(QStringLiteral("url"));
            if (address.size() < 5)
                return QStringLiteral("ERR");
            mainWindow->addpage(address);
        }
        return QStringLiteral("+OK");
    });
}

QString ZvAppClient::connectserver(QString address, int target, QString expected)
{
    return zvGuarded(kClassName, "connectserver", QString(), [&]() -> QString {
        // Only a web address is checked and stored.
        if (!isHttpAddress(address))
            return QStringLiteral("连接超时");
        QDomDocument doc = readAppXml();
        QString check;
        if (target == 1) {
            check = address + QStringLiteral("processdata.ashx?action=checkip");
            application(doc, 1).setAttribute(QStringLiteral("url"), address);
        } else {
            check = address + QStringLiteral("checkproxy.ashx");
            application(doc, 0).setAttribute(QStringLiteral("url"), address);
        }
        QString result = commonInstance->synchronizationget(check, 5000);
        // A server that says nothing matches no expected reply, not even "".
        if (!result.isEmpty() && result == expected) {
            result = QStringLiteral("+OK");
            if (!ZvCommon::WriteStrFromFile(appPath + QStringLiteral("config/app.xml"), doc.toString(1)))
                result = QStringLiteral("保存失败");
        }
        if (result.isEmpty())
            result = QStringLiteral("连接超时");
        return result;
    });
}

QString ZvAppClient::showip(int position)
{
    return zvGuarded(kClassName, "showip", QString(), [&] {
        bool exists = false;
        const QDomDocument doc = readAppXml(&exists);
        return exists ? application(doc, position).attribute(QStringLiteral("url")) : QString();
    });
}

QString ZvAppClient::loadsoftname()
{
    return zvGuarded(kClassName, "loadsoftname", QString(), [&] {
        return QString::fromUtf8(ZvCommon::getByteArrayFromFile(appPath + QStringLiteral("config/soft.da")));
    });
}

QString ZvAppClient::getqguid(QString criteria)
{
    return zvGuarded(kClassName, "getqguid", QString(), [&] {
        if (!questioninfo)
            questioninfo = new tzvQuestionInfo(this);
        if (!ruleitem)
            ruleitem = new tzvRUDRuleItem(this);
        const QJsonArray list = QJsonDocument::fromJson(criteria.toUtf8()).object().value(QStringLiteral("data")).toArray();
        QJsonObject result;
        for (const QJsonValue &value : list) {
            const QVariantMap element = value.toObject().toVariantMap();
            questioninfo->begintime = element.value(QStringLiteral("begintime")).toString();
            questioninfo->endtime = element.value(QStringLiteral("endtime")).toString();
            questioninfo->interactionType = element.value(QStringLiteral("interactiontype")).toInt();
            questioninfo->knowledgeguid = element.value(QStringLiteral("knowledgeguid")).toString();
            questioninfo->sensitometry = element.value(QStringLiteral("sensitometry")).toLongLong();
            questioninfo->difficultypoint = element.value(QStringLiteral("difficulty")).toFloat() / 10;
            const int type = questioninfo->interactionType;
            QString ids;
            if (type < 4 || type == 28 || type == 29) {
                ids = questioninfo->Getguidlist();
            } else {
                const QString statement = questioninfo->Getwheresql();
                const int precision = element.value(QStringLiteral("precision")).toInt();
                ruleitem->objlist.clear();
                const QVariantList pairs = element.value(QStringLiteral("CommitList")).toList();
                for (int k = 0; k < pairs.size(); ++k) {
                    ruleitem->objmap = pairs.at(k).toMap();
                    ruleitem->objlist.insert(k + 1, ruleitem->objmap);
                }
                ruleitem->Getquestionbyrule(statement, precision, questioninfo->wherebinds);
                ids = ruleitem->questionids;
            }
            result.insert(element.value(QStringLiteral("interactiontype")).toString(), ids);
        }
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("data"), result}}).toJson(QJsonDocument::Compact));
    });
}

QString ZvAppClient::saveLogininfo(QString first, QString second)
{
    zvGuardedVoid(kClassName, "saveLogininfo", [&] {
        ZvCommon::WriteStrFromFile(appPath + QStringLiteral("zoneguid.da"), first + QLatin1Char(',') + second);
        startFixedProgram(QStringLiteral("monitoring.exe"));
    });
    return QStringLiteral("true");
}

QString ZvAppClient::getAAmtypejson(int type, QString address)
{
    return zvGuarded(kClassName, "getAAmtypejson", QString(), [&]() -> QString {
        if (modulenames.isEmpty())
            GetAAMmodulename();
        const QString cached = catalogueCache().value(type);
        if (!cached.isEmpty())
            return cached;
        const QString module = modulenames.value(type);
        const QString reply = commonInstance->synchronizationpost(
            address + QStringLiteral("/RUDRuleitem/getRUDConfig.do?aammodulename=") + module, QStringLiteral("a=a"));
        if (reply.isEmpty())
            return QString();
        QDomDocument doc;
        doc.setContent(QString::fromUtf8(QByteArray::fromBase64(reply.toLatin1())));
        const QDomNodeList sections = doc.documentElement().firstChild().childNodes();
        if (sections.isEmpty())
            return QString();
        QStringList sectionTexts;
        for (int s = 0; s < sections.size(); ++s) {
            const QDomElement section = sections.at(s).toElement();
            QStringList itemTexts;
            const QDomNodeList items = section.childNodes();
            for (int i = 0; i < items.size(); ++i) {
                const QDomElement item = items.at(i).toElement();
                itemTexts << QStringLiteral("{\"name\":") + jsonString(item.attribute(QStringLiteral("name")))
                                 + QStringLiteral(",\"itemid\":") + jsonNumber(item.attribute(QStringLiteral("id")))
                                 + QLatin1Char('}');
            }
            sectionTexts << QStringLiteral("{\"name\":") + jsonString(section.attribute(QStringLiteral("name")))
                                + QStringLiteral(",\"sectionid\":") + jsonNumber(section.attribute(QStringLiteral("id")))
                                + QStringLiteral(",\"data\":[") + itemTexts.join(QLatin1Char(',')) + QStringLiteral("]}");
        }
        const QString result = QLatin1Char('[') + sectionTexts.join(QLatin1Char(',')) + QLatin1Char(']');
        catalogueCache().insert(type, result);
        return result;
    });
}

void ZvAppClient::savequestion(QString text, QString name)
{
    zvGuardedVoid(kClassName, "savequestion", [&] {
        const QString path = dataPath(name + QStringLiteral(".da"), false);
        if (!path.isEmpty())
            ZvCommon::WriteStrFromFile(path, text);
    });
}

bool ZvAppClient::checkFileExist(QString name, QString folder)
{
    return zvGuarded(kClassName, "checkFileExist", false, [&] {
        const QString path = dataPath(folder + QLatin1Char('/') + name + QStringLiteral(".da"), false);
        return !path.isEmpty() && QFile::exists(path);
    });
}

void ZvAppClient::savePaperquestion(QString text, QString name, QString folder)
{
    zvGuardedVoid(kClassName, "savePaperquestion", [&] {
        const QString path = dataPath(folder + QLatin1Char('/') + name + QStringLiteral(".da"), false);
        if (!path.isEmpty())
            ZvCommon::WriteStrFromFile(path, text);
    });
}

void ZvAppClient::SaveStatistics(QString text, QString name)
{
    zvGuardedVoid(kClassName, "SaveStatistics", [&] {
        const QString folder = dataPath(name, false);
        const QString path = dataPath(name + QLatin1Char('/') + name, false);
        if (folder.isEmpty() || path.isEmpty())
            return;
        ZvCommon::createDir(folder);
        ZvCommon::WriteStrFromFile(path, text);
    });
}

void ZvAppClient::SaveFile(QString text, QString path)
{
    zvGuardedVoid(kClassName, "SaveFile", [&] {
        const QString target = dataPath(path, false);
        if (!target.isEmpty())
            ZvCommon::WriteStrFromFile(target, text);
    });
}

QString ZvAppClient::getfile(QString path)
{
    return zvGuarded(kClassName, "getfile", QString(), [&] {
        const QString source = dataPath(path, true);
        if (source.isEmpty())
            return QString();
        QByteArray bytes = ZvCommon::getByteArrayFromFile(source);
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        return QString::fromUtf8(bytes);
    });
}

QString ZvAppClient::getdirALLfilename()
{
    return zvGuarded(kClassName, "getdirALLfilename", QString(), [&] {
        const QString chosen = pickDaFile ? pickDaFile() : QString();
        if (chosen.isEmpty())
            return QString();
        const QString folder = chosen.left(chosen.lastIndexOf(QLatin1Char('/')) + 1);
        QStringList files;
        commonInstance->getFilelistFromDir(folder, files, QStringLiteral("da"), 0);
        return files.join(QLatin1Char(','));
    });
}

QString ZvAppClient::UploadFile(QString address, QString path)
{
    return zvGuarded(kClassName, "UploadFile", QString(), [&] {
        const QString source = dataPath(path, true);
        if (source.isEmpty())
            return QString();
        const QString body = ZvCommon::getBase64FromString(getfile(source));
        const QString reply = commonInstance->synchronizationpost(address, body);
        if (reply.indexOf(QLatin1String("OK")) > 0)
            QFile::remove(source);
        return reply;
    });
}

QString ZvAppClient::downFile(QString address, QString path)
{
    return zvGuarded(kClassName, "downFile", QString(), [&]() -> QString {
        const QString target = dataPath(path, false);
        if (target.isEmpty())
            return QStringLiteral("ERR");
        QScopedPointer<Tprogressview> progress(new Tprogressview(nullptr));
        progress->updateprocess(30, QStringLiteral("开始升级配置文件"));
        const QByteArray bytes = commonInstance->synchronizationgetbytes(address);
        progress->close();
        if (bytes.isEmpty())
            return QStringLiteral("ERR");
        ZvCommon::WriteStrFromFile(target, bytes);
        return QStringLiteral("OK");
    });
}

void ZvAppClient::openFile(QString path, bool absolute)
{
    zvGuardedVoid(kClassName, "openFile", [&] {
        // A document inside the client's folder opens with its application;
        // nothing a page names is run as a program.
        const QString target = dataPath(path, absolute);
        const QFileInfo info(target);
        if (target.isEmpty() || !info.isFile() || info.isExecutable())
            return;
        if (openDocument)
            openDocument(target);
    });
}

bool ZvAppClient::checkprodllverion(QString version, QString address)
{
    return zvGuarded(kClassName, "checkprodllverion", false, [&] {
        // Without the window there is no recorded version to compare with.
        if (!mainWindow)
            return true;
        bool numeric = false;
        int wanted = version.trimmed().toInt(&numeric);
        if (!numeric)
            wanted = 0;
        if (wanted <= mainWindow->dllVersion)
            return true;
        const QByteArray bytes = commonInstance->synchronizationgetbytes(address);
        if (bytes.isEmpty()) {
            showCode(12);
            return false;
        }
        // The download waits beside the installed component, which stays in
        // place; it becomes the update only once it loads and names the
        // version the page announced.
        // A fresh name each time: a loaded library stays loaded under its name.
        const QString staged = ZvLibrary::mapPath(
            appPath + QStringLiteral("Projectzvass-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".dll"));
        const QString update = ZvLibrary::mapPath(appPath + QStringLiteral("Projectzvass2.dll"));
        if (!ZvCommon::WriteStrFromFile(staged, bytes)) {
            QFile::remove(staged);
            showCode(13);
            return false;
        }
        int loaded = -1;
        {
            ZvAxObject component(ZvCommon::CreateComObjectFromDll(staged, QString::fromLatin1(ZvClassIds::Projectzvass)));
            QString text = component.dynamicCall("getdllversion(const QString&)", {staged}).toString();
            text.remove(QLatin1Char('.'));
            bool ok = false;
            loaded = text.toInt(&ok);
            if (!ok)
                loaded = -1;
        }
        if (loaded != wanted) {
            QFile::remove(staged);
            showCode(12);
            return false;
        }
        QFile::remove(update);
        if (!QFile::rename(staged, update)) {
            QFile::remove(staged);
            showCode(13);
            return false;
        }
        showCode(14);
        if (endClient)
            endClient();
        return true;
    });
}

void ZvAppClient::setUserinfo(QString name, QString password)
{
    m_loginName = name;
    m_password = password;
}

QString ZvAppClient::getLoginname()
{
    return m_loginName;
}

QString ZvAppClient::getPassword()
{
    return pageIsTrusted() ? m_password : QString();
}
