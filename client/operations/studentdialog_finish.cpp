// The student panel's end of an operation question: finish (the worker
// saves, assesses and hands in the answer), abandon, the end of the exam,
// and the teacher's material upload and close. Every flow ends by telling
// the page: "operationSuccess()" when the question step is over,
// "commit(1)" when a hand-in fell due meanwhile, "success(0)" after a
// material upload.
// GUI thread; the worker runs its commands on its own thread and answers
// with queued signals. A message closed by the end returns from its own
// loop before the end goes on, so no flow reuses a window still in its loop.
#include "studentdialog.h"

#include "mainwindow.h"
#include "tasses.h"
#include "tzvgeneraldialog.h"
#include "tzvmysocket.h"
#include "tzvopencommonobject.h"
#include "tzvpageclass.h"
#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvexamwebpage.h"

#include <QGroupBox>
#include <QNetworkProxy>
#include <QThread>
#include <QTimer>
#include <QWebFrame>

#include <functional>

namespace {

const char kClass[] = "StudentDialog";
const char kFreeModel[] = "Controlfreemodel";

// Runs work once the thread's event loops are below level again: the loop
// of a message closed at that level has returned to its caller. A timer,
// not a posted call: the closed loop gets back to its exit test between
// two looks.
void whenLoopsBelow(QObject *context, int level, const std::function<void()> &work)
{
    QTimer::singleShot(10, context, [context, level, work] {
        if (QThread::currentThread()->loopLevel() >= level)
            whenLoopsBelow(context, level, work);
        else
            work();
    });
}

} // namespace

void ZvStudentDialog::endQuestionStep()
{
    ZvExamWebPage *p = examPage();
    if (m_saveGrace)
        m_saveGrace->stop();
    if (!timeUp) {
        runPage(QStringLiteral("operationSuccess()"));
        return;
    }
    if (p)
        p->examFlag = false;
    timeUp = false;
    m_roomEnded = false;
    m_askedToSave = false;
    runPage(QStringLiteral("commit(1)"));
}

void ZvStudentDialog::giveBack(QGroupBox *bar)
{
    if (bar)
        bar->show();
    showNormal();
    hideProgress();
}

// --- finish ---------------------------------------------------------------------

void ZvStudentDialog::on_sureButton_clicked()
{
    if (!zvGuarded(kClass, "on_sureButton_clicked", false, [&] {
            finish();
            return true;
        }))
        recoverFinish();
}

void ZvStudentDialog::finish()
{
    hide();
    stopWatch();
    if (m_saveGrace)
        m_saveGrace->stop();
    ZvExamWebPage *p = examPage();
    TZVOpenCommonObject *w = worker();
    if (!p || !w) {
        // No worker holds a document: a hand-in that fell due goes in.
        if (p && timeUp)
            endQuestionStep();
        return;
    }
    if (Tprogressview *dialog = progress())
        dialog->inidata();
    step(5, QStringLiteral("加载知识点内容"));
    setScreenBarActive(false);
    canfinish = false;

    // A new assessor for each finish, deleted by the event loop.
    auto *assessor = new Tasses;
    step(5, QStringLiteral("读取知识点"));
    w->ruleattrxml = assessor->elementtoattr(p->modelText);
    assessor->deleteLater();
    step(5, QStringLiteral("获取上传作答文档URL地址"));
    if (p->flowMarker != QLatin1String("testStandard")) {
        QString address;
        const bool read = readPage(QStringLiteral("getOperationDocUploadInfo()"), address);
        w->uploadurl = address;
        if (!read) {
            if (timeUp) {
                canfinish = true;
                endFailedFinish(114, QString());
                return;
            }
            showCode(114);
            canfinish = true;
            giveBack(ui->groupBox_3);
            return;
        }
    }
    w->appid = p->appidText.toInt();
    sendCommand(QStringLiteral("CloseAndAssesfile"));
}

void ZvStudentDialog::CloseAndAssesfile()
{
    CloseAndAssesfiletwo();
}

void ZvStudentDialog::CloseAndAssesfiletwo()
{
    const bool done = zvGuarded(kClass, "CloseAndAssesfiletwo", false, [&] {
        ZvExamWebPage *p = examPage();
        TZVOpenCommonObject *w = worker();
        if (p && w) {
            if (w->failed) {
                if (timeUp) {
                    canfinish = true;
                    endFailedFinish(-1, w->message);
                    return true;
                }
                showCode(-1, w->message);
                canfinish = true;
                giveBack(ui->groupBox_3);
                return true;
            }
            p->modelText = w->modelText;
            p->questionContentSize = QString::number(w->packedAnswer.size());
            if (!p->examFlag) {
                // Practice and teacher use: during an exam the worker has
                // handed the answer in itself.
                step(10, QStringLiteral("上传XML文件"));
                QString answer;
                if (p->flowMarker == QLatin1String("testStandard")) {
                    readPage(QStringLiteral("testRUDFile()"), answer);
                    sendCommand(QLatin1String(kFreeModel));
                    ui->groupBox_3->show();
                    showMainWindow();
                    hideProgress();
                    hide();
                    return true;
                }
                if (w->assessType == 0 && !readPage(QStringLiteral("putOperationDocRUDFile()"), answer)) {
                    showMinimized();
                    showCode(111);
                    canfinish = true;
                    giveBack(ui->groupBox_3);
                    return true;
                }
            }
            sendCommand(QLatin1String(kFreeModel));
            step(100, QStringLiteral("操作完成"));
            hideProgress();
            const bool handIn = timeUp;
            endQuestionStep();
            if (!handIn)
                canfinish = true;
            ui->groupBox_3->show();
            showMainWindow();
            hideProgress();
            renewProgress();
            w->autoOpen = 0;
            hide();
        }
        stopWatch();
        return true;
    });
    if (!done)
        recoverFinish();
}

void ZvStudentDialog::recoverFinish()
{
    zvGuardedVoid(kClass, "recoverFinish", [&] {
        canfinish = true;
        if (!page)
            return;
        // A hand-in that fell due still goes in.
        endQuestionStep();
        ui->groupBox_3->show();
        showMainWindow();
        hide();
        hideProgress();
        renewProgress();
    });
}

// --- abandon --------------------------------------------------------------------

void ZvStudentDialog::on_sureButton_2_clicked()
{
    zvGuardedVoid(kClass, "on_sureButton_2_clicked", [&] {
        stopWatch();
        if (isVisible() && page) {
            ui->groupBox_3->hide();
            setScreenBarActive(false);
            m_abandonAsking = true;
            m_abandonInterrupted = false;
            const QString answer = showCode(206, QString(), true);
            m_abandonAsking = false;
            if (m_abandonInterrupted) {
                // The end closed the question: it goes on from there, and the
                // candidate's answer no longer counts.
            } else if (answer != QLatin1String("ok")) {
                ui->groupBox_3->show();
                setScreenBarActive(true);
                // A hand-in pending outside the time to save: the end goes on.
                if (timeUp && examPage() && !(m_saveGrace && m_saveGrace->isActive()))
                    endExam(examPage());
            } else {
                abandonQuestion();
            }
        }
        stopWatch();
    });
}

void ZvStudentDialog::abandonQuestion()
{
    if (m_saveGrace)
        m_saveGrace->stop();
    ZvExamWebPage *p = examPage();
    if (!p)
        return;
    TZVOpenCommonObject *w = worker();
    if (!w) {
        // No worker holds a document: the question is over.
        CancleAndCloseFile();
        return;
    }
    if (Tprogressview *dialog = progress())
        dialog->inidata();
    step(50, QStringLiteral("关闭文档"));
    hide();
    w->appid = p->appidText.toInt();
    w->closemode.clear();
    p->questionContentSize.clear();
    m_abandoning = true;
    sendCommand(QStringLiteral("CancleAndCloseFile"));
    w->autoOpen = 0;
}

void ZvStudentDialog::CancleAndCloseFile()
{
    zvGuardedVoid(kClass, "CancleAndCloseFile", [&] {
        m_abandoning = false;
        if (!page)
            return;
        endQuestionStep();
        showMainWindow();
        hide();
        ui->groupBox_3->show();
        renewProgress();
    });
}

// --- the end of the exam ----------------------------------------------------------

void ZvStudentDialog::rollingpaper(QWebPage *expired)
{
    zvGuardedVoid(kClass, "rollingpaper", [&] {
        auto *p = qobject_cast<ZvExamWebPage *>(expired);
        if (!p)
            return;
        // The link's timer ticks no longer reach the room server.
        if (tzvmysocketcomobject *link = p->heartbeatLink)
            QMetaObject::invokeMethod(link, [link] { link->setserverhost(QString()); }, Qt::QueuedConnection);
        m_roomEnded = p->examTimeDialog && p->examTimeDialog->roomEnded;
        m_askedToSave = false;
        // The exam's page: its messages are the ones to close.
        page = p;
        // The flows under way see the pending hand-in as their messages close.
        if (questionUnderWay(p))
            timeUp = true;
        // A message the candidate is asked (the page's hand-in question
        // too) closes unanswered: the end confirms nothing.
        QPointer<ZvExamWebPage> ended(p);
        closeMessageThen([this, ended] {
            if (ended)
                endExam(ended);
        });
    });
}

void ZvStudentDialog::closeMessageThen(const std::function<void()> &next)
{
    TZVgeneralDialog *dialog = messages();
    if (!dialog || !dialog->isVisible()) {
        next();
        return;
    }
    const bool ownLoop = dialog->isModal();
    const int level = QThread::currentThread()->loopLevel();
    if (m_abandonAsking)
        m_abandonInterrupted = true;
    dialog->close();
    if (ownLoop)
        whenLoopsBelow(this, level, next);
    else
        next();
}

bool ZvStudentDialog::questionUnderWay(const ZvExamWebPage *p) const
{
    if (p->docReady == 0 || !canfinish || m_abandoning || m_labFinishing)
        return true;
    return isVisible() && m_mode != Mode::Material;
}

void ZvStudentDialog::endExam(ZvExamWebPage *p)
{
    zvGuardedVoid(kClass, "endExam", [&] {
        if (!questionUnderWay(p)) {
            // Nothing open: the page hands the paper in.
            timeUp = false;
            m_roomEnded = false;
            m_askedToSave = false;
            p->commitpaper();
            if (p->mainWindow)
                p->mainWindow->show();
            hide();
            return;
        }
        page = p;
        timeUp = true;
        // An opening, finish or abandon under way hands in when it ends.
        if (p->docReady == 0 || !canfinish || m_abandoning || m_labFinishing)
            return;
        if (m_mode == Mode::Lab)
            labFinish();
        else
            on_sureButton_clicked();
    });
}

void ZvStudentDialog::endFailedFinish(int code, const QString &text)
{
    hideProgress();
    if (m_roomEnded || m_askedToSave) {
        // What was saved before counts; nothing unsaved is claimed.
        abandonQuestion();
        return;
    }
    m_askedToSave = true;
    // The finish's message, as a notice that closes itself after the time
    // to save (unless a message in its own loop holds the window); a notice
    // meanwhile (a cheating mark) shows beside it and leaves it its time.
    TZVgeneralDialog *dialog = messages();
    if (dialog && !(dialog->isVisible() && dialog->isModal()))
        dialog->showheldmessage(code, text, SaveGraceMs, 0);
    giveBack(ui->groupBox_3);
    if (m_saveGrace)
        m_saveGrace->start(SaveGraceMs);
}

void ZvStudentDialog::saveGraceOver()
{
    zvGuardedVoid(kClass, "saveGraceOver", [&] {
        // Handed in meanwhile, or a finish or abandon runs: it decides.
        if (!timeUp || !canfinish || m_abandoning)
            return;
        // The last finish: its failure abandons the question.
        closeMessageThen([this] {
            if (timeUp && canfinish && !m_abandoning)
                on_sureButton_clicked();
        });
    });
}

// --- material -------------------------------------------------------------------

void ZvStudentDialog::on_submitdoc_clicked()
{
    zvGuardedVoid(kClass, "on_submitdoc_clicked", [&] {
        ZvExamWebPage *p = examPage();
        if (!p)
            return;
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        hide();
        if (Tprogressview *dialog = progress())
            dialog->inidata();
        step(10, QStringLiteral("关闭文档"));
        const ZvAxObject *component = p->assessComponent;
        auto call = [component](const char *signature, const QString &argument) {
            return component ? component->dynamicCall(signature, {argument}).toString() : QString();
        };
        call("closedoc(const QString&)", QString());

        QWebFrame *frame = p->mainFrame();
        if (frame->evaluateJavaScript(QStringLiteral("typeof(getroletype)")).toString() == QLatin1String("function")) {
            const QString role = frame->evaluateJavaScript(QStringLiteral("getroletype()")).toString();
            if (!role.isEmpty() && role != QLatin1String("author")) {
                call("freemodel(const QString&)", QString());
                showMainWindow();
                hideProgress();
                renewProgress();
                return;
            }
        }
        step(10, QStringLiteral("压缩数据"));
        const QString packed = call("dirtostr(const QString&)", QString());
        if (packed == QLatin1String("+ERROR")) {
            showMinimized();
            showCode(203);
            giveBack(nullptr);
            return;
        }
        QString address;
        if (!readPage(QStringLiteral("getMaterialUploadInfo()"), address) || address.isEmpty()) {
            showMinimized();
            showCode(110);
            giveBack(nullptr);
            return;
        }
        step(100, QStringLiteral("上传作答内容"));
        // The packed text goes as it is (application/octet-stream).
        const QString reply = commonInstance->synchronizationpost(address + QStringLiteral("&filename=word.txt"), packed);
        if (reply.contains(QLatin1String("OK"))) {
            call("freemodel(const QString&)", QString());
            runPage(QStringLiteral("success(0)"));
            showMainWindow();
            hideProgress();
            renewProgress();
            return;
        }
        showMinimized();
        showCode(113);
        giveBack(nullptr);
    });
}

void ZvStudentDialog::on_submitdoc_2_clicked()
{
    zvGuardedVoid(kClass, "on_submitdoc_2_clicked", [&] {
        ZvExamWebPage *p = examPage();
        if (p && p->assessComponent)
            p->assessComponent->dynamicCall("closedoc(const QString&)", {QString()});
        showMainWindow();
        hide();
    });
}
