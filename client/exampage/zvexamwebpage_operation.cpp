// The operation worker link and the operation-question flows of the page.
#include "zvexamwebpage.h"

#include "mainwindow.h"
#include "tsoftversion.h"
#include "tzvgeneraldialog.h"
#include "tzvopencommonobject.h"
#include "tzvpageclass.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvexamscreenbar.h"
#include "zvneighbours.h"
#include "zvwebview.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {

// The command words a page may send to the worker ("quitapp" and
// "testStandard" are the client's own).
bool pageMaySend(const QString &command)
{
    static const QStringList allowed{
        QStringLiteral("StudentOpenFile"), QStringLiteral("CancleAndCloseFile"), QStringLiteral("CloseAndAssesfile"),
        QStringLiteral("Controlfreemodel"), QStringLiteral("checkapp"),           QStringLiteral("viewsoft"),
        QStringLiteral("appisvisible"),    QStringLiteral("quitthread")};
    return allowed.contains(command);
}

// The record of a module name, ignoring case; the assessment modules carry
// "RUD" or "AAM" in front of the same application name.
int indexOfModule(TSoftversion *list, const QString &module)
{
    if (!list)
        return -1;
    auto stem = [](const QString &name) {
        const QString lower = name.toLower();
        return lower.startsWith(QLatin1String("rud")) || lower.startsWith(QLatin1String("aam")) ? lower.mid(3) : lower;
    };
    int index = list->indexofname(module);
    for (int i = 0; index < 0 && i < list->softlist.size(); ++i) {
        if (stem(list->softlist.at(i)->modulename) == stem(module))
            index = i;
    }
    return index;
}

int indexOfAppid(TSoftversion *list, int appid)
{
    for (int i = 0; list && i < list->softlist.size(); ++i) {
        if (list->softlist.at(i)->appid == appid)
            return i;
    }
    return -1;
}

} // namespace

void ZvExamWebPage::inipageclass()
{
    zvGuardedVoid("ZvWebPage", "inipageclass", [&] {
        if (studentPanel)
            studentPanel->page = this;
        if (!workerThread) {
            workerThread = new TZVOpenCommonThread;
            worker = TZVOpenCommonObject::create();
            worker->assessComponent = assessComponent;
            worker->moveToThread(workerThread);
            connect(this, &ZvExamWebPage::Controlcommand, worker, &TZVOpenCommonObject::Controlcommand);
            connect(worker, &TZVOpenCommonObject::checkappret, this, &ZvExamWebPage::checkappret);
            connect(worker, &TZVOpenCommonObject::fovercontrol, this, &ZvExamWebPage::ThreadControlret);
            if (studentPanel) {
                connect(worker, &TZVOpenCommonObject::closeAndAssessignalfile, studentPanel,
                        &StudentDialog::CloseAndAssesfile);
                connect(worker, &TZVOpenCommonObject::closesignalfile, studentPanel, &StudentDialog::CancleAndCloseFile);
                connect(worker, &TZVOpenCommonObject::showviewdocbtn, studentPanel,
                        &StudentDialog::showviewdocbtnvisible);
            }
            connect(worker, &TZVOpenCommonObject::quitwebapp, this, &ZvExamWebPage::quitwebapp);
        }
        // Fields are written while the worker is idle: commands are posted
        // after the writes, and the worker reads them while handling.
        worker->examFlag = examFlag;
        worker->assessComponent = assessComponent;
        Tprogressview *progress = pagecontext ? pagecontext->progressDialog : nullptr;
        if (progress && m_progressConnected != progress) {
            connect(worker, &TZVOpenCommonObject::showmessagebox, progress, &Tprogressview::showmessagebox);
            m_progressConnected = progress;
        }
        if (!workerThread->isRunning())
            workerThread->start();
        worker->page = this;
        worker->autoOpen = 0;
        worker->sheetItemId = sheetItemId;
    });
}

void ZvExamWebPage::Controlslotcommand(QString command)
{
    if (pageMaySend(command))
        emit Controlcommand(command);
}

void ZvExamWebPage::checkappret()
{
    QTimer::singleShot(10, &m_waitLoop, &QEventLoop::quit);
}

bool ZvExamWebPage::handInAfterOpening()
{
    if (!studentPanel || !studentPanel->timeUp)
        return false;
    if (pagecontext && pagecontext->progressDialog)
        pagecontext->progressDialog->hidewindow();
    if (TZVLibroomdlg *lab = studentPanel->labDialog) {
        if (lab->webview)
            lab->webview->setHtml(QString(), QUrl());
        lab->hide();
    }
    studentPanel->hide();
    examFlag = false;
    studentPanel->timeUp = false;
    if (mainWindow)
        mainWindow->show();
    runScript(QStringLiteral("commit(1)"));
    return true;
}

bool ZvExamWebPage::failOperation(int code, const QString &arg)
{
    docReady = 1;
    if (pagecontext && pagecontext->progressDialog)
        pagecontext->progressDialog->hide();
    // The exam ended while the question opened: no message waits.
    if (handInAfterOpening())
        return false;
    showCodeMessage(code, arg, false, 0, 0);
    if (mainWindow)
        mainWindow->show();
    runScript(QStringLiteral("operationSuccess()"));
    return false;
}

int ZvExamWebPage::isautoopendoc()
{
    QDomDocument doc;
    doc.setContent(modelText);
    const QDomNodeList top = doc.documentElement().childNodes();
    if (top.size() < 5)
        return 0;
    const QDomNodeList points = top.at(4).childNodes();
    for (int i = 0; i < points.size(); ++i) {
        const QDomNodeList fields = points.at(i).childNodes();
        for (int j = 0; j < fields.size(); ++j) {
            const QDomNode field = fields.at(j);
            if (field.nodeName() == QLatin1String("sectionID") && field.toElement().text() != QLatin1String("9999"))
                break;
            if (field.nodeName() == QLatin1String("itemID")) {
                if (field.toElement().text() == QLatin1String("5"))
                    return 1;
                break;
            }
        }
    }
    return 0;
}

bool ZvExamWebPage::editOperation(QString questionGuid, QString sheetItemGuid)
{
    const bool opening = zvGuarded("ZvWebPage", "editOperation", false, [&] {
        questionContentSize.clear();
        if (studentPanel && studentPanel->timeUp) {
            examFlag = false;
            studentPanel->timeUp = false;
            runScript(QStringLiteral("commit(1)"));
            return true;
        }
        docReady = 0;
        questionId = questionGuid;
        sheetItemId = sheetItemGuid;
        Tprogressview *progress = pagecontext ? pagecontext->progressDialog : nullptr;
        auto step = [progress](int by, const QString &text) {
            if (progress)
                progress->updateprocess(by, text);
        };
        if (progress)
            progress->inidata();
        step(1, QStringLiteral("加载基础数据"));
        if (mainWindow)
            mainWindow->hide();
        inipageclass();
        if (!loadenvironmentxmlfromlocal())
            return failOperation(1);

        step(5, QStringLiteral("获取用户名"));
        if (!getjsvalue(QStringLiteral("getCurrentUsername()"), username))
            return failOperation(116);

        step(5, QStringLiteral("获取操作题型"));
        worker->docNames.clear();
        QString value;
        if (!getjsvalue(QStringLiteral("getOperationzonehedocname()"), value))
            return failOperation(117);
        if (!value.isEmpty())
            worker->docNames = QJsonDocument::fromJson(value.toLocal8Bit()).array().toVariantList();

        QString module;
        if (!getjsvalue(QStringLiteral("getOperationRUDType()"), module))
            return failOperation(104);
        const int envIndex = indexOfModule(softList1, module);
        if (envIndex < 0)
            return failOperation(102);
        const TSoftversion *env = softList1->softlist.at(envIndex);

        step(5, QStringLiteral("初始化数据"));
        const TSoftversion *app = env;
        if (softList2 && !softList2->softlist.isEmpty()) {
            const int passed = indexOfAppid(softList2, env->appid);
            if (passed < 0)
                return failOperation(20);
            app = softList2->softlist.at(passed);
        }
        worker->setApplication(app);
        worker->wintitle = env->wintitle;
        appidText = QString::number(app->appid);

        step(5, QStringLiteral("获取题目内容"));
        QString content;
        if (!getjsvalue(QStringLiteral("getOperationContent()"), content))
            return failOperation(105);
        if (studentPanel)
            studentPanel->questionText = content;

        step(5, QStringLiteral("获取XML文件"));
        if (!getjsvalue(QStringLiteral("getOperationDocRUDFile()"), value))
            return failOperation(112);
        modelText = QString::fromUtf8(QByteArray::fromBase64(value.toLatin1()));

        step(5, QStringLiteral("获取原始素材URL"));
        if (!getjsvalue(QStringLiteral("getOperationMaterialDowloadInfo()"), value) || value.isEmpty())
            return failOperation(107, QStringLiteral("原始"));
        worker->materialUrl = value;
        if (!getjsvalue(QStringLiteral("getOperationDocDownloadInfo()"), value))
            return failOperation(107, QStringLiteral("历史"));
        worker->previousAnswerUrl = value;
        if (!getjsvalue(QStringLiteral("getOperationCommitdocname()"), value))
            return failOperation(117);
        worker->commitDocName = value.replace(QLatin1String("\\"), QLatin1String("\\\\"));

        worker->itemKey = sheetItemId;
        worker->username = username;
        worker->appid = appidText.toInt();
        worker->stage = 1;
        worker->modelText = modelText;
        worker->autoOpen = isautoopendoc();
        emit Controlcommand(QStringLiteral("StudentOpenFile"));
        return true;
    });
    // No opening under way: a hand-in that fell due meanwhile goes in now.
    if (!opening && docReady == 0) {
        docReady = 1;
        handInAfterOpening();
    }
    return opening;
}

void ZvExamWebPage::ThreadControlret()
{
    zvGuardedVoid("ZvWebPage", "ThreadControlret", [&] {
        if (!worker)
            return;
        Tprogressview *progress = pagecontext ? pagecontext->progressDialog : nullptr;
        if (studentPanel && studentPanel->timeUp) {
            studentPanel->close();
            examFlag = false;
            studentPanel->timeUp = false;
            // "quitthread" discards the document on the worker's thread; the
            // page waits for it so the component is never driven twice.
            QMetaObject::invokeMethod(worker, [w = worker] { w->Controlcommand(QStringLiteral("quitthread")); },
                                      Qt::BlockingQueuedConnection);
            runScript(QStringLiteral("commit(1)"));
            if (mainWindow)
                mainWindow->show();
            if (progress)
                progress->hidewindow();
            return;
        }
        if (worker->failed) {
            if (mainWindow)
                mainWindow->show();
            if (progress)
                progress->hidewindow();
            runScript(QStringLiteral("operationSuccess()"));
            docReady = 1;
            showCodeMessage(-1, worker->message, false, 0, 0);
            return;
        }
        docReady = 1;
        if (studentPanel)
            studentPanel->inidata(studentPanel->questionText, QString());
        if (mainWindow && mainWindow->examState == 1)
            emit Controlcommand(QStringLiteral("viewsoft"));
        if (auto *bar = qobject_cast<ZvExamScreenBar *>(pagecontext ? pagecontext->screenBar : nullptr))
            bar->armed = examFlag;
        // A fresh hidden progress dialog for the next question.
        if (pagecontext && progress) {
            auto *fresh = Tprogressview::create();
            fresh->examTimeDialog = pagecontext->examTimeDialog;
            fresh->mainWindow = pagecontext->mainWindow;
            fresh->hide();
            pagecontext->progressDialog = fresh;
            progress->deleteLater();
            connect(worker, &TZVOpenCommonObject::showmessagebox, fresh, &Tprogressview::showmessagebox);
            m_progressConnected = fresh;
        }
    });
}

QString ZvExamWebPage::setUploadState(QString reply)
{
    return zvGuarded("ZvWebPage", "setUploadState", QString(), [&] {
        if (worker && !reply.contains(QLatin1String("OK"))) {
            worker->failed = true;
            worker->message = reply.mid(3);
        }
        if (studentPanel) {
            studentPanel->page = this;
            studentPanel->CloseAndAssesfiletwo();
        }
        return QString();
    });
}

QString ZvExamWebPage::getRUDFileContent()
{
    return QString::fromLatin1(modelText.toUtf8().toBase64());
}

QString ZvExamWebPage::getSoftcontent()
{
    return worker ? worker->packedAnswer : QString();
}
