// The teacher authoring flows of the page (standard, material, lab and
// oral-English standards, the standard test) and the operation-document
// methods that serve authoring and test pages (material loader, package
// into a folder, local model test, standard comparison, knowledge file).
// GUI thread, synchronous to page script; downloads wait in local event
// loops. Every folder they touch lies below c:/myexam/zvauthor/.
#include "zvexamwebpage.h"

#include "mainwindow.h"
#include "tsoftversion.h"
#include "tzvgeneraldialog.h"
#include "tzvopencommonobject.h"
#include "tzvpageclass.h"
#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvdrives.h"
#include "zvneighbours.h"

#include <QDesktopServices>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>
#include <QWebFrame>
#include <QWebView>

namespace {

const char AuthorName[] = "zvauthor";

// Base64 of UTF-8 text, read up to the first zero byte.
QString decodeBase64Text(const QString &value)
{
    QByteArray bytes = QByteArray::fromBase64(value.toLatin1());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

QString newUuidText()
{
    return QUuid::createUuid().toString();
}

// Module names compare without case; "RUD" and "AAM" in front are the same.
int recordOfModule(TSoftversion *list, const QString &module)
{
    if (!list)
        return -1;
    auto stem = [](const QString &name) {
        const QString lower = name.trimmed().toLower();
        return lower.startsWith(QLatin1String("rud")) || lower.startsWith(QLatin1String("aam")) ? lower.mid(3) : lower;
    };
    const int exact = list->indexofname(module);
    if (exact >= 0)
        return exact;
    for (int i = 0; i < list->softlist.size(); ++i) {
        if (stem(list->softlist.at(i)->modulename) == stem(module))
            return i;
    }
    return -1;
}

void openFolderWithDesktop(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

void (*ZvExamWebPage::openFolder)(const QString &path) = &openFolderWithDesktop;

QString ZvExamWebPage::authorPath(const QString &relative)
{
    const QString base = examPath(QString::fromLatin1(AuthorName));
    if (relative.isEmpty())
        return base;
    const QString path = examPath(QString::fromLatin1(AuthorName) + QLatin1Char('/') + relative);
    return path.startsWith(base + QLatin1Char('/')) ? path : QString();
}

// ---- shared steps -----------------------------------------------------------

void ZvExamWebPage::teacherStep(const QString &name)
{
    if (pagecontext && pagecontext->progressDialog)
        pagecontext->progressDialog->updateprocess(10, name);
}

bool ZvExamWebPage::teacherFail(int code, const QString &arg)
{
    showCodeMessage(code, arg, false, 0, 0);
    if (mainWindow)
        mainWindow->show();
    if (pagecontext && pagecontext->progressDialog)
        pagecontext->progressDialog->hide();
    return false;
}

bool ZvExamWebPage::teacherPrepare()
{
    inipageclass();
    if (teacherDialog)
        teacherDialog->page = this;
    if (!loadenvironmentxmlfromlocal()) {
        showCodeMessage(1, QString(), false, 0, 0);
        return false;
    }
    return true;
}

// The author's identity: the user name and a fresh work folder of the
// component; answers the folder id A.
QString ZvExamWebPage::teacherIdentity()
{
    username = QString::fromLatin1(AuthorName);
    const QString folder = newUuidText(); // A
    const QString key = newUuidText();    // B
    if (assessComponent)
        assessComponent->dynamicCall("getusercode(const QString&,QString&,QString)", {username, key, folder});
    return folder;
}

int ZvExamWebPage::teacherLookup()
{
    return recordOfModule(softList1, appType);
}

QString ZvExamWebPage::commitName()
{
    if (mainFrame()->evaluateJavaScript(QStringLiteral("typeof(getcommitname)")).toString()
        != QLatin1String("function"))
        return QString();
    return mainFrame()->evaluateJavaScript(QStringLiteral("getcommitname()")).toString();
}

// ---- authoring flows --------------------------------------------------------

// The question's application from the page and the module list, and the
// author's base data; null after the failure exit.
const TSoftversion *ZvExamWebPage::teacherModule(Tprogressview *progress)
{
    teacherStep(QStringLiteral("获取操作题型"));
    if (!getjsvalue(QStringLiteral("getRUDType()"), appType)) {
        teacherFail(104);
        return nullptr;
    }
    const int index = teacherLookup();
    if (index < 0) {
        teacherFail(102);
        return nullptr;
    }
    const TSoftversion *record = softList1->softlist.at(index);
    if (!inibasedata()) {
        if (progress)
            progress->hide();
        if (mainWindow)
            mainWindow->show();
        return nullptr;
    }
    return record;
}

bool ZvExamWebPage::editStandard()
{
    return zvGuarded("ZvWebPage", "editStandard", false, [&] {
        if (!teacherPrepare())
            return false;
        const QString folder = teacherIdentity();
        if (mainWindow)
            mainWindow->hide();
        if (teacherDialog)
            teacherDialog->tasses->points.clear();
        Tprogressview *progress = pagecontext ? pagecontext->progressDialog : nullptr;
        if (progress)
            progress->inidata();

        const TSoftversion *record = teacherModule(progress);
        if (!record)
            return false;

        if (!teacherDialog)
            return teacherFail(201);
        teacherStep(QStringLiteral("获取题目内容"));
        if (!getjsvalue(QStringLiteral("getQuestionContent()"), teacherDialog->questiontext))
            return teacherFail(105);
        teacherStep(QStringLiteral("获取知识点文件"));
        if (!getjsvalue(QStringLiteral("getRUDConfig()"), teacherDialog->knowledgexml))
            return teacherFail(103);
        teacherDialog->knowledgexml = decodeBase64Text(teacherDialog->knowledgexml);
        teacherStep(QStringLiteral("获取XML文件"));
        if (!getjsvalue(QStringLiteral("getRUDFile()"), teacherDialog->assessxml))
            return teacherFail(112);
        teacherDialog->assessxml = decodeBase64Text(teacherDialog->assessxml);

        teacherStep(QStringLiteral("获取历史作答文档URL"));
        QString address;
        if (!getjsvalue(QStringLiteral("getStandardDocDownloadInfo()"), address))
            return teacherFail(107, QStringLiteral("历史"));
        if (!address.isEmpty()) {
            teacherStep(QStringLiteral("下载历史作答文档"));
            const QString body =
                commonInstance->synchronizationget(mainFrame()->url().resolved(QUrl(address)).toString());
            if (body.isEmpty())
                return teacherFail(108);
            if (record->appid == 6) {
                const QString old = authorPath(folder);
                if (!old.isEmpty())
                    ZvCommon::deleteDir(old);
            }
            teacherStep(QStringLiteral("解压缩文档"));
            const QString answer = assessComponent ? assessComponent->dynamicCall(
                                                         "strtodir(const QString&,const QString&)",
                                                         {QStringLiteral("doc"), body})
                                                         .toString()
                                                   : QString();
            if (!answer.contains(QLatin1String("OK")))
                return teacherFail(202);
        }
        appidText = QString::number(record->appid);
        teacherDialog->capturepara =
            record->appid == 7 || record->appid == 8 || record->appid == 9 || record->appid == 11;
        const QString ready = componentInit(record);
        if (!ready.contains(QLatin1String("OK")))
            return teacherFail(201);
        teacherStep(QStringLiteral("打开文档"));
        const QString opened = componentOpen(commitName(), record->appid, 2);
        if (!opened.contains(QLatin1String("+OK")))
            return teacherFail(204);
        if (progress)
            progress->hide();
        teacherDialog->mode = QStringLiteral("Standard");
        teacherDialog->inidata(QString());
        teacherDialog->show();
        return true;
    });
}

bool ZvExamWebPage::editMaterial()
{
    return zvGuarded("ZvWebPage", "editMaterial", false, [&] {
        if (!teacherPrepare())
            return false;
        if (mainWindow)
            mainWindow->hide();
        Tprogressview *progress = pagecontext ? pagecontext->progressDialog : nullptr;
        if (progress)
            progress->inidata();
        teacherStep(QStringLiteral("获取用户名"));
        teacherIdentity();
        const TSoftversion *record = teacherModule(progress);
        if (!record)
            return false;
        teacherStep(QStringLiteral("获取题目内容"));
        QString text;
        getjsvalue(QStringLiteral("getQuestionContent()"), text); // a failed query leaves the raw reply
        const QString ready = componentInit(record);
        if (!ready.contains(QLatin1String("OK")))
            return teacherFail(6);
        const QString name = commitName();
        teacherStep(QStringLiteral("打开文档"));
        const QString opened = componentOpen(name, record->appid, 1);
        // The author can still work on the documents by hand.
        if (!opened.contains(QLatin1String("+OK")))
            openFolder(ZvDrives::map(QStringLiteral("x:/doc/")));
        if (studentPanel)
            studentPanel->inidata(text, QStringLiteral("editMaterial"));
        if (progress)
            progress->hide();
        return true;
    });
}

// The assessment component set up for the question's application; its
// answer ("" without a component).
QString ZvExamWebPage::componentInit(const TSoftversion *record)
{
    if (!assessComponent)
        return QString();
    return assessComponent
        ->dynamicCall("init(const int&,const QString&,const QString&,const QString&,const QString&,const QString&)",
                      {record->appid, record->name, record->comstr, record->windowclass, record->regcommand,
                       record->wintitle})
        .toString();
}

// A document opened by the assessment component; its answer.
QString ZvExamWebPage::componentOpen(const QString &name, int appid, int mode)
{
    if (!assessComponent)
        return QString();
    return assessComponent->dynamicCall("opendoc(const QString&,const int&,const int&)", {name, appid, mode})
        .toString();
}

// The opening of the two lab authoring flows: the author's identity, the
// main window hidden, the point list emptied and the progress started.
Tprogressview *ZvExamWebPage::labAuthorBegin()
{
    teacherDialog->page = this;
    teacherDialog->mode = QStringLiteral("lib");
    username = QString::fromLatin1(AuthorName);
    if (mainWindow)
        mainWindow->hide();
    teacherDialog->tasses->points.clear();
    Tprogressview *progress = pagecontext ? pagecontext->progressDialog : nullptr;
    if (progress)
        progress->inidata();
    return progress;
}

// The knowledge file and the assessment XML of a lab item from the page;
// false after the failure exit.
bool ZvExamWebPage::labAuthorFiles()
{
    teacherStep(QStringLiteral("获取知识点文件"));
    if (!getjsvalue(QStringLiteral("getRUDConfig()"), teacherDialog->knowledgexml))
        return teacherFail(103);
    teacherDialog->knowledgexml = decodeBase64Text(teacherDialog->knowledgexml);
    if (teacherDialog->libroomdlg)
        teacherDialog->libroomdlg->knowledgexml = teacherDialog->knowledgexml;
    teacherStep(QStringLiteral("获取XML文件"));
    if (!getjsvalue(QStringLiteral("getRUDFile()"), teacherDialog->assessxml))
        return teacherFail(112);
    teacherDialog->assessxml = decodeBase64Text(teacherDialog->assessxml);
    return true;
}

bool ZvExamWebPage::editLibStandard()
{
    return zvGuarded("ZvWebPage", "editLibStandard", false, [&] {
        QDir().mkpath(examFolder());
        if (!teacherDialog)
            return false;
        Tprogressview *progress = labAuthorBegin();
        teacherStep(QStringLiteral("获取题目内容"));
        if (!getjsvalue(QStringLiteral("getQuestionContent()"), teacherDialog->questiontext))
            return teacherFail(105);
        if (!labAuthorFiles())
            return false;
        TZVLibroomdlg *lab = teacherDialog->libroomdlg;
        QString address;
        if (!getjsvalue(QStringLiteral("getOperationSwfUrl()"), address)) {
            if (progress)
                progress->hide();
            showCodeMessage(121, QString(), false, 0, 0);
            if (mainWindow)
                mainWindow->show();
            runScript(QStringLiteral("operationSuccess()"));
            return false;
        }
        if (lab) {
            lab->pageurl = address;
            lab->libkind = QStringLiteral("lib");
            lab->openlibpage();
        }
        teacherDialog->capturepara = false;
        teacherStep(QStringLiteral("打开文档"));
        if (progress)
            progress->hide();
        teacherDialog->mode = QStringLiteral("lib");
        teacherDialog->inidata(QString());
        teacherDialog->show();
        return true;
    });
}

bool ZvExamWebPage::editEnglishStandard()
{
    // No crash guard of its own, unlike the other four flows.
    QDir().mkpath(examFolder());
    if (!teacherDialog)
        return false;
    Tprogressview *progress = labAuthorBegin();
    if (!labAuthorFiles())
        return false;
    teacherDialog->capturepara = false;
    teacherDialog->kind = QStringLiteral("english");
    if (progress)
        progress->hide();
    teacherDialog->mode = QStringLiteral("lib");
    teacherDialog->inidata(QString());
    teacherDialog->show();
    return true;
}

void ZvExamWebPage::testStandard(int mode)
{
    zvGuardedVoid("ZvWebPage", "testStandard", [&] {
        if (!teacherPrepare())
            return;
        username = QString::fromLatin1(AuthorName);
        if (mainWindow)
            mainWindow->hide();
        Tprogressview *progress = pagecontext ? pagecontext->progressDialog : nullptr;
        if (progress)
            progress->inidata();
        teacherStep(QStringLiteral("获取操作题型"));
        if (!getjsvalue(QStringLiteral("getRUDType()"), appType)) {
            teacherFail(104);
            return;
        }
        const int index = teacherLookup();
        if (index < 0) {
            teacherFail(102);
            return;
        }
        const TSoftversion *record = softList1->softlist.at(index);
        worker->docNames.clear();
        QString value;
        if (!getjsvalue(QStringLiteral("getOperationzonehedocname()"), value)) {
            if (progress)
                progress->hide();
            showCodeMessage(117, QString(), false, 0, 0);
            if (mainWindow)
                mainWindow->show();
            runScript(QStringLiteral("operationSuccess()"));
            return;
        }
        if (!value.isEmpty())
            worker->docNames = QJsonDocument::fromJson(value.toUtf8()).array().toVariantList();
        teacherStep(QStringLiteral("获取题目内容"));
        QString content;
        if (!getjsvalue(QStringLiteral("getQuestionContent()"), content)) {
            teacherFail(105);
            return;
        }
        if (studentPanel)
            studentPanel->questionText = content;
        if (!getjsvalue(QStringLiteral("getMaterialDownloadInfo()"), value)) {
            teacherFail(107, QStringLiteral("原始"));
            return;
        }
        worker->materialUrl = value;
        worker->previousAnswerUrl.clear();
        if (mode > 0) {
            // The stored standard takes the place of a previous answer.
            if (!getjsvalue(QStringLiteral("getStandardDocDownloadInfo()"), value)) {
                teacherFail(108);
                return;
            }
            worker->previousAnswerUrl = value;
        }
        teacherStep(QStringLiteral("获取XML文件"));
        if (!getjsvalue(QStringLiteral("getRUDFile()"), modelText)) {
            teacherFail(112);
            return;
        }
        worker->commitDocName = commitName().replace(QLatin1String("\\"), QLatin1String("\\\\"));
        modelText = decodeBase64Text(modelText);
        standardModelText = modelText;
        appidText = QString::number(record->appid);
        worker->itemKey = newUuidText();
        worker->setApplication(record);
        worker->stage = 1;
        worker->modelText = modelText;
        worker->autoOpen = isautoopendoc();
        flowMarker = QStringLiteral("testStandard");
        worker->username = username;
        emit Controlcommand(QStringLiteral("StudentOpenFile"));
        if (studentPanel)
            studentPanel->inidata(studentPanel->questionText, QString());
        if (progress)
            progress->hide();
    });
}

// ---- operation-document methods ---------------------------------------------

bool ZvExamWebPage::inibasedata()
{
    return zvGuarded("ZvWebPage", "inibasedata", false, [&] {
        Tprogressview *progress = pagecontext ? pagecontext->progressDialog : nullptr;
        auto fail = [&](int code, const QString &arg) {
            showCodeMessage(code, arg, false, 0, 0);
            if (mainWindow)
                mainWindow->show();
            if (progress)
                progress->hide();
            return false;
        };
        teacherStep(QStringLiteral("获取原始素材URL"));
        QString address;
        if (!getjsvalue(QStringLiteral("getMaterialDownloadInfo()"), address))
            return fail(107, QStringLiteral("原始"));
        teacherStep(QStringLiteral("下载原始素材"));
        const QString data = address.isEmpty() ? QString()
                                               : commonInstance->synchronizationget(
                                                     mainFrame()->url().resolved(QUrl(address)).toString());
        if (data.isEmpty())
            return fail(115, QString());
        teacherStep(QStringLiteral("解压缩文档"));
        const QString answer =
            assessComponent
                ? assessComponent->dynamicCall("strtodir(const QString&,const QString&)", {QString(), data}).toString()
                : QString();
        if (answer != QLatin1String("+OK"))
            return fail(202, QString());
        return true;
    });
}

void ZvExamWebPage::openOprationDoc(QString package, QString)
{
    zvGuardedVoid("ZvWebPage", "openOprationDoc", [&] {
        const QString text = decodeBase64Text(package);
        const QString folder = newUuidText();
        const QString key = newUuidText();
        QString answer;
        if (assessComponent) {
            assessComponent->dynamicCall("getusercode(const QString&,QString&,QString)",
                                         {QString::fromLatin1(AuthorName), key, folder});
            answer = assessComponent->dynamicCall("strtodir(const QString&,const QString&)", {QString(), text})
                         .toString();
        }
        if (answer == QLatin1String("+ERROR"))
            showCodeMessage(202, QString(), false, 0, 0);
        // The folder is a fresh id of ours: it stays below the author's folder.
        const QString path = authorPath(folder);
        if (!path.isEmpty())
            openFolder(path + QLatin1Char('/'));
    });
}

bool ZvExamWebPage::assesopendoc(int applicationType)
{
    return zvGuarded("ZvWebPage", "assesopendoc", false, [&] {
        inipageclass();
        const QString u1 = newUuidText();
        const QString u2 = newUuidText();
        const QString u3 = newUuidText();
        if (assessComponent) {
            assessComponent->dynamicCall("getusercode(const QString&,QString&,QString)", {u3, u2, u1});
            assessComponent->dynamicCall("init(const int&,const QString&,const QString&,const QString&,"
                                         "const QString&)",
                                         {26, QStringLiteral("ts->fname"), QStringLiteral("ts->fcomstr"),
                                          QStringLiteral("ts->fwindowclass"), QStringLiteral("ts->fregcommand")});
        }
        if (view() && view()->parentWidget() && view()->parentWidget()->parentWidget()) {
            hiddenTabArea = view()->parentWidget()->parentWidget();
            hiddenTabArea->hide();
        }
        Tprogressview *progress = pagecontext ? pagecontext->progressDialog : nullptr;
        if (progress)
            progress->inidata();
        static const QMap<int, QString> models{
            {6, QStringLiteral("RUDWindows")},         {7, QStringLiteral("AAMword")},
            {8, QStringLiteral("AAMexcel")},           {9, QStringLiteral("RUDPowerpoint")},
            {10, QStringLiteral("RUDFrontpage")},      {11, QStringLiteral("RUDAccess")},
            {12, QStringLiteral("AAMIE")},             {13, QStringLiteral("RUDEmail")},
            {14, QStringLiteral("RUDFlash")},          {15, QStringLiteral("RUDPhotoshop")},
            {16, QStringLiteral("AAMVB")},             {17, QStringLiteral("RUDDreamweaver")},
            {18, QStringLiteral("RUDCharacterInput")}, {26, QStringLiteral("AAMIP")}};
        const QString current = QDir::currentPath() + QLatin1Char('/');
        const QString model = models.value(applicationType);
        const QString xmlText = model.isEmpty() ? QString() : readWholeFile(current + "config/" + model + ".xml");
        const QString packText = model.isEmpty() ? QString() : readWholeFile(current + "config/" + model + ".da");
        if (teacherDialog)
            teacherDialog->knowledgexml = xmlText;
        if (assessComponent)
            assessComponent->dynamicCall("strtodir(const QString&,const QString&)", {QString(), packText});
        teacherStep(QStringLiteral("下载文件"));
        if (teacherDialog) {
            teacherDialog->assessxml = readWholeFile(current + QStringLiteral("config/tt.xml"));
        }
        teacherStep(QStringLiteral("初始化文件"));
        if (teacherDialog)
            teacherDialog->component = assessComponent;
        teacherStep(QStringLiteral("下载标准文档"));
        if (teacherDialog && (applicationType == 7 || applicationType == 8 || applicationType == 9
                              || applicationType == 11))
            teacherDialog->capturepara = true;
        if (assessComponent)
            assessComponent->dynamicCall("opendoc(const QString&,const int&,const int&)",
                                         {QString(), applicationType, 2});
        if (teacherDialog) {
            teacherDialog->page = this;
            teacherDialog->inidata(QString());
        }
        if (progress)
            progress->hide();
        if (teacherDialog)
            teacherDialog->show();
        // The page learns whether the teacher dialog could be opened.
        return teacherDialog != nullptr;
    });
}

// The standard's points beside the test's values, as a JSON array: one
// object per point with its descriptions, the standard value ("stardvalue",
// only when the point has one), the test's value and dbState 1 when they
// agree. A point without a value compares its own (empty) standard value.
QString ZvExamWebPage::CommitXmlstr()
{
    return zvGuarded("ZvWebPage", "CommitXmlstr", QString(), [&] {
        QDomDocument standard;
        QDomDocument result;
        standard.setContent(standardModelText);
        result.setContent(modelText);
        const QDomNodeList top = standard.documentElement().childNodes();
        if (top.size() < 5)
            return QString();
        const QDomNode points = top.at(4);
        const QDomNode results = result.documentElement().childNodes().at(4);
        if (!points.hasChildNodes())
            return QString();
        QJsonArray entries;
        const QDomNodeList pointList = points.childNodes();
        for (int i = 0; i < pointList.size(); ++i) {
            const QDomNodeList fields = pointList.at(i).childNodes();
            QJsonObject entry;
            QString standardValue;
            int j = 0;
            for (; j < fields.size(); ++j) {
                const QDomNode field = fields.at(j);
                const QString name = field.nodeName();
                if (name == QLatin1String("sectionDescription") || name == QLatin1String("itemDescription")) {
                    entry.insert(name, field.toElement().text());
                } else if (name == QLatin1String("value")) {
                    standardValue = field.toElement().text().trimmed();
                    entry.insert(QStringLiteral("stardvalue"), standardValue);
                    break;
                }
            }
            const QString resultValue = results.childNodes().at(i).childNodes().at(j).toElement().text().trimmed();
            entry.insert(QStringLiteral("value"), resultValue);
            entry.insert(QStringLiteral("dbState"), standardValue == resultValue ? 1 : 0);
            entries.append(entry);
        }
        return QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact));
    });
}

QString ZvExamWebPage::knowledgecontent()
{
    return zvGuarded("ZvWebPage", "knowledgecontent", QString(), [&] {
        QFile file(ZvDrives::map(QStringLiteral("c:/kp.xml")));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        QByteArray bytes = file.readAll();
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        return QString::fromUtf8(bytes);
    });
}

void ZvExamWebPage::submittederror()
{
    zvGuardedVoid("ZvWebPage", "submittederror", [&] {
        // The older exam bridge shows its window again (when it has one).
        QObject *bridge = pagecontext ? static_cast<QObject *>(pagecontext->oldExamDialog) : nullptr;
        if (bridge && bridge->metaObject()->indexOfMethod("submittederror()") >= 0)
            QMetaObject::invokeMethod(bridge, "submittederror");
    });
}
