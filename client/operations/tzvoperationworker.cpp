#include "tzvoperationworker.h"

#include "tsoftversion.h"
#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvdownnetworkaccessmanager.h"
#include "zvdrives.h"
#include "zvexamwebpage.h"

#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace {

const char kClass[] = "TZVOpenCommonObject";

const char kInit[] = "init(const int&,const QString&,const QString&,const QString&,const QString&,const QString&)";
const char kGetUserCode[] = "getusercode(const QString&,QString&,QString,)";
const char kStrToDir[] = "strtodir(const QString&,const QString&)";
const char kOpenDoc[] = "opendoc(const QString&,const int&,const int&)";
const char kGetDocName[] = "getdocname()";
const char kSetAutoOpen[] = "setautoopendoc(const int&)";
const char kShowWindow[] = "zvshowwindow()";
const char kCloseDoc[] = "closedoc(const QString&)";
const char kFreeModel[] = "freemodel(const QString&)";
const char kDirToStr[] = "dirtostr(const QString&)";
const char kLoadCommitXml[] = "loadcommitxml(const QString&,const QString&)";
const char kGetCommitXml[] = "getcommitxmlvalue()";
const char kAssessDoc[] = "assessdoc(const QString&)";
const char kCheckApp[] = "checkapp()";
const char kUnzipStr[] = "unzipstr(const QString)";
const char kGetFile[] = "getfile(const QString&)";

const QString Ok = QStringLiteral("+OK");
const QString Error = QStringLiteral("+ERROR");

constexpr int OpenForAnswer = 3;
constexpr int OpenForAssessment = 4;
constexpr int Abandon = 6;
constexpr int ExplorerApp = 6;

// Host of the cloud store that serves item material; the component may
// already hold what it serves.
const QString kObjectStoreHost = QStringLiteral("aliyuncs.com");

// Types the client assesses itself even when the server assesses the rest.
const QStringList kLocalTypes{QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("15"), QStringLiteral("25"),
                              QStringLiteral("26")};

// Applications the environment check only asks the component about.
const QString kShortList = QStringLiteral("ie,email,CharacterInput,AAMIP,photoshop cs3");
const QStringList kRuleNames{QStringLiteral("word2003"), QStringLiteral("excel2003"),
                             QStringLiteral("PowerPoint2003"), QStringLiteral("photoshop cs3"),
                             QStringLiteral("flash cs5.5")};

QMutex &componentLock()
{
    static QMutex lock;
    return lock;
}

QString twoDigits(int appid)
{
    return QStringLiteral("%1").arg(appid, 2, 10, QLatin1Char('0'));
}

bool serverAssessed(int assestype, int appid)
{
    return assestype == 1 && !kLocalTypes.contains(twoDigits(appid));
}

QString untilZero(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul >= 0 ? bytes.left(nul) : bytes);
}

// A whole file as text up to its first zero byte; false when unreadable.
bool readText(const QString &path, QString *text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *text = untilZero(file.readAll());
    return true;
}

// A single folder name: no separator, not "." or "..".
bool plainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'));
}

QString examDocPath(const QString &name)
{
    return QStringLiteral("x:\\doc\\") + name;
}

QString singleBackslashes(QString text)
{
    while (text.contains(QLatin1String("\\\\")))
        text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return text;
}

// The points of an element-form rule (its root's fifth child).
QDomNode rulePoints(const QDomDocument &doc)
{
    return doc.documentElement().childNodes().at(4);
}

// One transfer's outcome, shared by the GUI-thread reply and the worker.
struct Exchange
{
    QMutex lock;
    bool finished = false;
    bool ok = false;
    QByteArray body;
};

} // namespace

TZVOperationWorker::TZVOperationWorker(QObject *parent) : TZVOpenCommonObject(parent) {}

TZVOperationWorker::~TZVOperationWorker()
{
    delete stalltimer;
}

TZVOpenCommonObject *TZVOperationWorker::make()
{
    return new TZVOperationWorker;
}

QString TZVOperationWorker::call(const char *signature, const QVariantList &args)
{
    if (!axobject)
        return QString();
    QMutexLocker lock(&componentLock());
    return axobject->dynamicCall(signature, args).toString();
}

void TZVOperationWorker::Controlcommand(QString command)
{
    zvGuardedVoid(kClass, "Controlcommand", [&] {
        commandsHandled << command;
        failed = false;
        if (command == QLatin1String("StudentOpenFile")) {
            StudentOpenFile();
        } else if (command == QLatin1String("CancleAndCloseFile")) {
            CancleAndCloseFile();
            emit closesignalfile();
        } else if (command == QLatin1String("CloseAndAssesfile")) {
            if (zonghelist.isEmpty())
                CloseAndAssesfile();
            else
                TestStandardfile();
        } else if (command == QLatin1String("Controlfreemodel")) {
            Controlfreemodel();
        } else if (command == QLatin1String("checkapp")) {
            checksoftfile();
        } else if (command == QLatin1String("viewsoft")) {
            call("viewsoft()");
        } else if (command == QLatin1String("appisvisible")) {
            retstr = call("appisvisible()");
            emit showviewdocbtn();
        } else if (command == QLatin1String("quitthread") || command == QLatin1String("quitapp")) {
            CancleAndCloseFile();
            clearExamFolder();
            retstr = Ok;
            if (command == QLatin1String("quitapp"))
                emit quitwebapp();
        } else if (command == QLatin1String("testStandard")) {
            const QString answer = call(kOpenDoc, {commitdocname, appid, OpenForAnswer});
            if (answer == Error) {
                retstr = QStringLiteral("打开文档失败,请确认") + call(kGetDocName) + QStringLiteral("文档存在,且") + appname
                         + QStringLiteral("软件安装正确!");
                failed = true;
                emit fovercontrol();
            }
        }
    });
}

bool TZVOperationWorker::Controlfreemodel()
{
    return zvGuarded(kClass, "Controlfreemodel", false, [&] {
        call(kFreeModel, {QString()});
        return true;
    });
}

bool TZVOperationWorker::failOpen(const QString &text)
{
    retstr = text;
    failed = true;
    emit fovercontrol();
    return false;
}

// The server answered, but without the document: empty, or its "ERR" text.
bool TZVOperationWorker::missingOnServer(const QString &reply) const
{
    return lastReplyArrived && (reply.isEmpty() || reply.startsWith(QLatin1String("ERR")));
}

bool TZVOperationWorker::StudentOpenFile()
{
    return zvGuarded(kClass, "StudentOpenFile", false, [&] {
        const QString downloadFailed = QStringLiteral("网络异常下载数据超时,请重试。");
        const QString unpackFailed = QStringLiteral("网络异常解压数据失败,请重试。");
        const QString uuid = QUuid::createUuid().toString();
        emit showmessagebox(QStringLiteral("初始化内容"));
        call(kInit, {appid, appname, comstr, windowclass, regcommand, wintitle});
        const QString cached = call(kGetUserCode, {username, questionguid, uuid});
        if (!cached.isEmpty()) {
            emit showmessagebox(QStringLiteral("解压数据"));
            if (call(kStrToDir, {QString(), cached}) == Error)
                return failOpen(unpackFailed);
        } else {
            const QString material = Gethttpservervalue(materialurl, QString());
            if (missingOnServer(material))
                return failOpen(QStringLiteral("服务器上没有本题的素材,请联系监考老师。"));
            if (material.isEmpty())
                return failOpen(downloadFailed);
            emit showmessagebox(QStringLiteral("解压数据"));
            if (call(kStrToDir, {QString(), material}) == Error)
                return failOpen(unpackFailed);
            if (!historyurl.isEmpty()) {
                emit showmessagebox(QStringLiteral("下载历史文档"));
                // The user name comes from the page: only a plain folder name is removed.
                if (appid == ExplorerApp && plainName(username))
                    ZvCommon::deleteDir(ZvDrives::map(QStringLiteral("c:/myexam/") + username + QLatin1Char('/') + uuid));
                const QString earlier = Gethttpservervalue(historyurl, QString());
                if (missingOnServer(earlier))
                    return failOpen(QStringLiteral("服务器上没有本题已保存的答案文档,请联系监考老师。"));
                if (earlier.isEmpty())
                    return failOpen(downloadFailed);
                emit showmessagebox(QStringLiteral("解压数据"));
                if (call(kStrToDir, {QStringLiteral("doc"), earlier}) == Error)
                    return failOpen(unpackFailed);
            }
        }
        if (autoopen == 1)
            call(kSetAutoOpen, {1});
        emit showmessagebox(QStringLiteral("打开文档"));
        const QString opened = call(kOpenDoc, {commitdocname, appid, OpenForAnswer});
        if (opened != Error) {
            emit showmessagebox(QStringLiteral("显示文档"));
            showwindowret = call(kShowWindow);
            retstr = opened;
            emit fovercontrol();
            return true;
        }
        QString name = call(kGetDocName);
        name.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        return failOpen(QStringLiteral("打开文档失败,请确认") + name + QStringLiteral("文档存在,且") + appname
                        + QStringLiteral("软件安装正确!"));
    });
}

QString TZVOperationWorker::Gethttpservervalue(const QString &address, const QString &body)
{
    return zvGuarded(kClass, "Gethttpservervalue", QString(), [&]() -> QString {
        if (body.isEmpty() && address.indexOf(kObjectStoreHost) > 0) {
            const QString stored = call(kGetFile, {address});
            if (!stored.isEmpty())
                return stored;
        }
        if (!stalltimer) {
            stalltimer = new QTimer; // deleted by the destructor
            stalltimer->setInterval(StallMs);
            connect(stalltimer, &QTimer::timeout, this, &TZVOperationWorker::dosomething);
        }
        lastReplyArrived = false;
        lastprogressbytes = 0;
        stalltimer->stop();
        ZVDownNetworkAccessManager *manager = commonInstance ? commonInstance->downManager : nullptr;
        if (!manager)
            return QString();

        QNetworkRequest request{QUrl(address)};
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
        const QByteArray bytes = body.toUtf8();
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
        const int id = ++m_exchange;
        auto exchange = std::make_shared<Exchange>();
        QPointer<TZVOperationWorker> self(this);
        auto progress = [self](qint64 done, qint64 total) {
            if (self)
                QMetaObject::invokeMethod(self.data(), [self, done, total] {
                    if (self)
                        self->OnUploadProgress(done, total);
                }, Qt::QueuedConnection);
        };
        // The manager belongs to the GUI thread: the request is made there.
        QMetaObject::invokeMethod(manager, [manager, request, bytes, exchange, progress, self, id] {
            manager->setNetworkAccessible(QNetworkAccessManager::Accessible);
            QNetworkReply *reply = bytes.isEmpty() ? manager->get(request) : manager->post(request, bytes);
            if (bytes.isEmpty())
                QObject::connect(reply, &QNetworkReply::downloadProgress, reply, progress);
            else
                QObject::connect(reply, &QNetworkReply::uploadProgress, reply, progress);
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, exchange, self, id] {
                {
                    QMutexLocker lock(&exchange->lock);
                    exchange->finished = true;
                    exchange->ok = reply->error() == QNetworkReply::NoError;
                    if (exchange->ok)
                        exchange->body = reply->readAll();
                }
                reply->deleteLater();
                if (self)
                    QMetaObject::invokeMethod(self.data(), [self, id] {
                        if (self)
                            emit self->exchangeEnded(id);
                    }, Qt::QueuedConnection);
            });
        }, Qt::QueuedConnection);

        QEventLoop loop;
        connect(this, &TZVOperationWorker::exchangeEnded, &loop, [&loop, id](int ended) {
            if (ended == id)
                loop.quit();
        });
        connect(this, &TZVOperationWorker::stopdown, &loop, &QEventLoop::quit);
        bool done;
        {
            QMutexLocker lock(&exchange->lock);
            done = exchange->finished;
        }
        if (!done) {
            stalltimer->start(StallMs);
            loop.exec();
        }
        stalltimer->stop();
        QMutexLocker lock(&exchange->lock);
        if (!exchange->finished || !exchange->ok)
            return QString();
        lastReplyArrived = true;
        return untilZero(exchange->body);
    });
}

void TZVOperationWorker::dosomething()
{
    zvGuardedVoid(kClass, "dosomething", [&] {
        if (progressbytes == lastprogressbytes) {
            if (stalltimer)
                stalltimer->stop();
            emit stopdown();
        }
        lastprogressbytes = progressbytes;
    });
}

bool TZVOperationWorker::CancleAndCloseFile()
{
    return zvGuarded(kClass, "CancleAndCloseFile", false, [&] {
        call(kOpenDoc, {commitdocname, appid, Abandon});
        call(kCloseDoc, {closemode});
        call(kFreeModel, {QString()});
        retstr = Ok;
        return true;
    });
}

bool TZVOperationWorker::failAssess(const QString &text)
{
    retstr = text;
    failed = true;
    emit closeAndAssessignalfile();
    return false;
}

bool TZVOperationWorker::CloseAndAssesfile()
{
    return zvGuarded(kClass, "CloseAndAssesfile", false, [&] {
        emit showmessagebox(QStringLiteral("关闭文档"));
        failed = false;
        retstr.clear();
        if (!commitdocname.isEmpty()) {
            const QString expected = examDocPath(commitdocname);
            const QString fileName = QFileInfo(QString(expected).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
            const QString suffix = fileName.mid(fileName.lastIndexOf(QLatin1Char('.')) + 1);
            const QString fallback = examDocPath(QStringLiteral("试题.") + suffix);
            const bool hasExpected = QFileInfo(ZvDrives::map(expected)).isFile();
            if (!hasExpected && !QFileInfo(ZvDrives::map(fallback)).isFile())
                return failAssess(QStringLiteral("请根据题目要求保存文档,文档正确存放路径为") + singleBackslashes(expected));
            if (hasExpected && QFileInfo(ZvDrives::map(expected)).absoluteFilePath()
                                   != QFileInfo(ZvDrives::map(fallback)).absoluteFilePath())
                QFile::remove(ZvDrives::map(fallback));
        }
        if (serverAssessed(assestype, appid)) {
            call(kCloseDoc, {QStringLiteral("0")});
            emit showmessagebox(QStringLiteral("压缩文档"));
            docstr = call(kDirToStr, {QString()});
            if (docstr == Error || call(kDirToStr, {QStringLiteral("5")}) != Ok)
                return failAssess(QStringLiteral("压缩文档失败请重试。"));
            commitxml = ruleattrxml;
            stage = 5;
        }
        if (stage == 1) {
            if (call(kLoadCommitXml, {ruleattrxml, QStringLiteral("1")}) != Ok)
                return failAssess(QStringLiteral("导入XML失败"));
            stage = 2;
        }
        if (stage == 2) {
            call(kCloseDoc, {QStringLiteral("2")});
            commitxml = call(kGetCommitXml);
            stage = commitxml.isEmpty() ? 3 : 4;
        }
        if (stage == 3) {
            emit showmessagebox(QStringLiteral("打开文档"));
            if (call(kOpenDoc, {commitdocname, appid, OpenForAssessment}) != Ok)
                return failAssess(QStringLiteral("打开文档失败,请确认") + call(kGetDocName)
                                  + QStringLiteral("文档存在,且软件安装正确!"));
            emit showmessagebox(QStringLiteral("保存文档"));
            commitxml = call(kAssessDoc, {ruleattrxml});
            if (commitxml == Error)
                return failAssess(QStringLiteral("测评文档失败请重试。"));
            emit showmessagebox(QStringLiteral("关闭文档"));
            call(kCloseDoc, {QString()});
            stage = 4;
        }
        if (stage == 4) {
            const QString result = pseudoevaluationxml(commitxml);
            // A rule too short to carry the points gives no result: never hand in an empty one.
            if (result.isEmpty())
                return failAssess(QStringLiteral("测评规则不完整,无法得出测评结果,请重试。"));
            rulexml = result;
            Getcommitresultxml();
            stage = 5;
        }
        if (stage == 5)
            failed = Uploadanswerdoc();
        emit closeAndAssessignalfile();
        return true;
    });
}

QString TZVOperationWorker::pseudoevaluationxml(const QString &commitXml)
{
    return zvGuarded(kClass, "pseudoevaluationxml", QString(), [&] {
        QDomDocument rule;
        rule.setContent(rulexml);
        const QDomNodeList points = rulePoints(rule).childNodes();
        asses.points.clear();
        QDomDocument commit;
        commit.setContent(commitXml);
        const QDomNodeList measured = commit.documentElement().childNodes();
        for (int i = 0; i < measured.count(); ++i) {
            QDomElement point = points.at(i).toElement();
            for (QDomElement child = point.lastChildElement(); !child.isNull();
                 child = child.previousSiblingElement()) {
                if (child.tagName() == QLatin1String("pseudoevaluation")) {
                    point.setAttribute(QStringLiteral("pseudoevaluation"), child.text());
                    break;
                }
            }
            asses.addasstolist(measured.at(i), point);
        }
        return asses.asseslisttoxmlstr(rulexml);
    });
}

bool TZVOperationWorker::Getcommitresultxml()
{
    return zvGuarded(kClass, "Getcommitresultxml", true, [&] {
        QDomDocument rule;
        rule.setContent(rulexml);
        const QDomNodeList points = rulePoints(rule).childNodes();
        for (int i = 0; i < points.count(); ++i) {
            for (QDomNode child = points.at(i).firstChild(); !child.isNull(); child = child.nextSibling()) {
                const QString name = child.nodeName();
                const QString text = child.toElement().text();
                if ((name == QLatin1String("sectionID") && text != QLatin1String("9999"))
                    || (name == QLatin1String("itemID") && text != QLatin1String("5")))
                    break;
                if (name != QLatin1String("value"))
                    continue;
                if (text == QLatin1String("1"))
                    return true;
                const QString opened = openedmap[questionkey];
                if (child.hasChildNodes())
                    child.firstChild().setNodeValue(opened);
                else
                    child.appendChild(rule.createTextNode(opened));
                rulexml = rule.toString(1);
                return true;
            }
        }
        return true;
    });
}

bool TZVOperationWorker::Uploadanswerdoc()
{
    return zvGuarded(kClass, "Uploadanswerdoc", true, [&] {
        emit showmessagebox(QStringLiteral("压缩文档"));
        docstr = call(kDirToStr, {QString()});
        if (docstr == Error) {
            retstr = QStringLiteral("压缩文档失败请重试。");
            return true;
        }
        if (call(kDirToStr, {QStringLiteral("5")}) != Ok) {
            retstr = QStringLiteral("压缩目录失败");
            return true;
        }
        if (!directupload)
            return false;
        call(kFreeModel, {QString()});
        emit showmessagebox(QStringLiteral("上传文档"));
        commitxml = QString::fromLatin1(rulexml.toUtf8().toBase64());
        // The room server reads both fields as they stand: no percent-encoding.
        postdata = QStringLiteral("norvelcontent=") + docstr + QStringLiteral("&tzvaamrulexml=") + commitxml;
        failed = false;
        retstr = Gethttpservervalue(uploadurl, postdata);
        // Only the server's success marker in front counts as handed in.
        if (retstr.startsWith(Ok))
            return false;
        // A refusal is shown as its text, without the protocol's mark.
        if (retstr.startsWith(QLatin1String("ERR")) && retstr.size() > 3)
            retstr = retstr.mid(3);
        if (retstr.isEmpty())
            retstr = QStringLiteral("与服务器断开,请检查网络是否正常");
        return true;
    });
}

bool TZVOperationWorker::checksoftfile()
{
    const bool passed = zvGuarded(kClass, "checksoftfile", false, [&] {
        const QString unchecked = QStringLiteral("环境不正确。");
        retstr = unchecked;
        if (!call(kInit, {appid, appname, comstr, windowclass, regcommand, wintitle}).contains(QLatin1String("OK")))
            return false;
        Tasses assessor;
        call(kGetUserCode, {QStringLiteral("NORVEL"), QUuid::createUuid().toString(), QUuid::createUuid().toString()});
        QString packed;
        if (!readText(appPath + QStringLiteral("img/AAMdata.da"), &packed)) {
            retstr = QStringLiteral("环境检测数据不存在,请重新安装JQ。");
            return false;
        }
        if (kShortList.contains(appname)) {
            if (call(kCheckApp) != Ok) {
                retstr = QStringLiteral("未检测到") + appname + QStringLiteral("版本的软件,请正确安装!");
                return false;
            }
            retstr = QStringLiteral("OK");
            return true;
        }
        QString encoded;
        if (!readText(appPath + QStringLiteral("img/AAMdata.xml"), &encoded)) {
            retstr = QStringLiteral("环境测评数据不存在,请重新安装JQ。");
            return false;
        }
        const QString rules = call(kUnzipStr, {encoded});
        QDomDocument doc;
        doc.setContent(rules);
        const QDomNodeList children = doc.documentElement().childNodes();
        if (children.count() != 5) {
            retstr = QStringLiteral("环境测评数据被破坏,请重新安装JQ。");
            return false;
        }
        const int index = kRuleNames.indexOf(appname);
        const QString expected = index >= 0 ? children.at(index).toElement().text() : rules;
        ruleattrxml = assessor.elementtoattr(expected);
        if (call(kStrToDir, {QStringLiteral("doc"), packed}) == Error) {
            retstr = QStringLiteral("解压数据失败请重试。");
            return false;
        }
        if (call(kOpenDoc, {commitdocname, appid, OpenForAssessment}) != Ok) {
            retstr = QStringLiteral("打开文档失败,请确认") + call(kGetDocName) + QStringLiteral("文档存在,且") + appname
                     + QStringLiteral("软件安装正确!");
            call(kCloseDoc, {QString()});
            call(kFreeModel, {QString()});
            return false;
        }
        commitxml = call(kAssessDoc, {ruleattrxml});
        const bool same = assessor.checkvalueissame(expected, commitxml);
        call(kCloseDoc, {QString()});
        call(kFreeModel, {QString()});
        retstr = same ? QStringLiteral("OK") : QStringLiteral("软件安装不完整无法测评。");
        return same;
    });
    emit checkappret();
    return passed;
}

void TZVOperationWorker::multiFail(const QString &text)
{
    retstr = text;
    failed = true;
    emit closeAndAssessignalfile();
}

void TZVOperationWorker::TestStandardfile()
{
    zvGuardedVoid(kClass, "TestStandardfile", [&] {
        auto *exam = qobject_cast<ZvExamWebPage *>(pageobject);
        TSoftversion *list = pageobject ? pageobject->softList1 : nullptr;
        const QString questionId = exam ? exam->sheetItemId : questionkey;
        auto recordOf = [list](const QString &module) -> TSoftversion * {
            const int index = list ? list->indexofname(module) : -1;
            return index >= 0 && index < list->softlist.size() ? list->softlist.at(index) : nullptr;
        };
        const QString invalid = QStringLiteral("无效的题型");
        Tasses assessor(this);

        call(kFreeModel, {QStringLiteral("closedlg")});
        commitxml.clear();
        QDomDocument merged;
        QDomElement mergedRoot = merged.createElement(QStringLiteral("assess"));
        merged.appendChild(mergedRoot);
        QDomDocument whole;
        whole.setContent(ruleattrxml);
        const QDomElement wholeRoot = whole.documentElement();

        for (const QVariant &entry : qAsConst(zonghelist)) {
            const QString module = entry.toMap().value(QStringLiteral("AAMname")).toString();
            if (assestype == 0 && module.contains(QLatin1String("RUDFlash")))
                continue;
            TSoftversion *record = recordOf(module);
            if (!record)
                return multiFail(invalid);
            commonInstance->sendkeystowindow(record->windowclass, QString());
        }

        for (const QVariant &entry : qAsConst(zonghelist)) {
            const QVariantMap map = entry.toMap();
            const QString module = map.value(QStringLiteral("AAMname")).toString();
            QDomDocument part;
            QDomElement partRoot = part.createElement(QStringLiteral("assess"));
            part.appendChild(partRoot);
            for (QDomElement point = wholeRoot.firstChildElement(); !point.isNull(); point = point.nextSiblingElement()) {
                if (point.attribute(QStringLiteral("intertype")) == module)
                    partRoot.appendChild(part.importNode(point, true));
            }
            if (!partRoot.hasChildNodes())
                continue;
            ruleattrxml = part.toString(1);
            TSoftversion *record = recordOf(module);
            if (!record)
                return multiFail(invalid);
            QString commit;
            if (serverAssessed(assestype, record->appid)) {
                commit = ruleattrxml;
                commonInstance->sendkeystowindow(record->windowclass, QString());
            } else {
                call(kFreeModel, {QString()});
                call(kInit, {record->appid, record->name, record->comstr, record->windowclass, record->regcommand,
                             record->wintitle});
                call(kOpenDoc, {map.value(QStringLiteral("docname")).toString(), record->appid, OpenForAssessment});
                call(kLoadCommitXml, {ruleattrxml, QStringLiteral("1")});
                call(kCloseDoc, {QStringLiteral("2")});
                commit = call(kGetCommitXml);
            }
            if (commit == Error)
                return multiFail(QStringLiteral("测评文档失败请重试。"));
            QDomDocument measured;
            measured.setContent(commit);
            for (QDomElement point = measured.documentElement().firstChildElement(); !point.isNull();
                 point = point.nextSiblingElement()) {
                if (point.attribute(QStringLiteral("id")) == QLatin1String("5")
                    && point.attribute(QStringLiteral("objectid")) == QLatin1String("9999")
                    && openedmap[questionId + module] == QLatin1String("1"))
                    point.setAttribute(QStringLiteral("value"), QStringLiteral("1"));
                const QString pse = point.attribute(QStringLiteral("pseudoevaluation"));
                if (!pse.isEmpty()) {
                    Tasses scratch;
                    scratch.pseudoevaluation = pse;
                    const QString value = point.attribute(QStringLiteral("value")).trimmed();
                    scratch.value = value;
                    assessor.changeValueWithpse(&scratch, value);
                    point.setAttribute(QStringLiteral("value"), scratch.value);
                }
                mergedRoot.appendChild(merged.importNode(point, true));
            }
        }
        const QString result = assessor.attrTodaxml(rulexml, merged);
        if (result.isEmpty())
            return multiFail(QStringLiteral("测评规则不完整,无法得出测评结果,请重试。"));
        rulexml = result;
        failed = Uploadanswerdoc();
        emit closeAndAssessignalfile();
    });
}
