// The student panel's end of an operation question: finish (the worker
// saves, assesses and hands in the answer), abandon, the time-out, and the
// teacher's material upload and close. Every flow ends by telling the page:
// "operationSuccess()" when the question step is over, "commit(1)" when a
// hand-in fell due meanwhile, "success(0)" after a material upload.
// GUI thread; the worker runs its commands on its own thread and answers
// with queued signals.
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
#include <QTimer>
#include <QWebFrame>

namespace {

const char kClass[] = "StudentDialog";
const char kFreeModel[] = "Controlfreemodel";

} // namespace

void ZvStudentDialog::endQuestionStep()
{
    ZvExamWebPage *p = examPage();
    if (!timeUp) {
        runPage(QStringLiteral("operationSuccess()"));
        return;
    }
    if (p)
        p->examFlag = false;
    timeUp = false;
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
    ZvExamWebPage *p = examPage();
    TZVOpenCommonObject *w = worker();
    if (!p || !w)
        return;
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
        if (!page)
            return;
        runPage(QStringLiteral("operationSuccess()"));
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
            // A time-out that closed the question has started the finish;
            // the candidate's answer no longer counts.
            if (m_abandonInterrupted) {
                // The time-out closed the question and starts the finish,
                // whose end hands the paper in after the operation answer.
            } else if (answer != QLatin1String("ok")) {
                ui->groupBox_3->show();
                setScreenBarActive(true);
                if (timeUp)
                    endQuestionStep();
            } else if (ZvExamWebPage *p = examPage()) {
                if (Tprogressview *dialog = progress())
                    dialog->inidata();
                step(50, QStringLiteral("关闭文档"));
                hide();
                if (TZVOpenCommonObject *w = worker()) {
                    w->appid = p->appidText.toInt();
                    w->closemode.clear();
                    p->questionContentSize.clear();
                    sendCommand(QStringLiteral("CancleAndCloseFile"));
                    w->autoOpen = 0;
                }
            }
        }
        stopWatch();
    });
}

void ZvStudentDialog::CancleAndCloseFile()
{
    zvGuardedVoid(kClass, "CancleAndCloseFile", [&] {
        if (!page)
            return;
        endQuestionStep();
        showMainWindow();
        hide();
        ui->groupBox_3->show();
        renewProgress();
    });
}

// --- time-out -------------------------------------------------------------------

void ZvStudentDialog::rollingpaper(QWebPage *expired)
{
    zvGuardedVoid(kClass, "rollingpaper", [&] {
        auto *p = qobject_cast<ZvExamWebPage *>(expired);
        if (!p)
            return;
        // The link's timer ticks no longer reach the room server.
        if (tzvmysocketcomobject *link = p->heartbeatLink)
            QMetaObject::invokeMethod(link, [link] { link->setserverhost(QString()); }, Qt::QueuedConnection);
        if (!canfinish || p->docReady == 0) {
            page = p;
            timeUp = true;
            return;
        }
        TZVgeneralDialog *dialog = messages();
        if (dialog && dialog->isVisible()) {
            timeUp = true;
            if (m_abandonAsking)
                m_abandonInterrupted = true;
            dialog->close();
            // Once the closed message has returned: the finish may show a
            // message of its own in the same dialog.
            QTimer::singleShot(0, this, &ZvStudentDialog::on_sureButton_clicked);
            return;
        }
        if (isVisible()) {
            page = p;
            timeUp = true;
            on_sureButton_clicked();
            return;
        }
        p->commitpaper();
        if (p->mainWindow)
            p->mainWindow->show();
        hide();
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
