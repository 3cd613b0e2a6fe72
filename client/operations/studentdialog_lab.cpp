// The student panel's lab mode: the lab and oral-English item's title page
// in the panel, the recorded lab values carried between the assessment XML
// and that page, and the finish and abandon of both item kinds, which score
// through the lab window and hand the result to the exam page (or, after
// the end of the exam, the paper in: then no message waits, and an item
// whose finish fails is abandoned).
// GUI thread; the title page's script calls are synchronous.
#include "studentdialog.h"

#include "mainwindow.h"
#include "tzvgeneraldialog.h"
#include "tzvpageclass.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvexamwebpage.h"
#include "zvwebview.h"

#include <QDomDocument>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QWebFrame>
#include <QWebView>

namespace {

const char kClass[] = "StudentDialog";
const char kLabRecord[] = "实验记录";
// Shown when an oral-English item ends without a recording.
const char kNoRecording[] = "没有录音,本题没有提交作答。";

// The assessment points of the XML: the root's child 6 when it has exactly
// seven children, else child 4.
QDomNodeList labPoints(const QDomDocument &doc)
{
    const QDomNodeList top = doc.documentElement().childNodes();
    return top.at(top.count() == 7 ? 6 : 4).childNodes();
}

// text as the body of a single-quoted script string: the title page's
// function gets the text itself, whatever quotes or breaks it holds.
QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case 0x2028: out += QLatin1String("\\u2028"); break;
        case 0x2029: out += QLatin1String("\\u2029"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

void ZvStudentDialog::setlibbtntext(const QString &kind)
{
    zvGuardedVoid(kClass, "setlibbtntext", [&] {
        StudentDialog::setlibbtntext(kind);
        if (kind == QLatin1String("researchExperiment")) {
            ui->libcancleBtn->setText(QStringLiteral("放弃探究"));
            ui->libsurebtn->setText(QStringLiteral("结束探究"));
        } else if (kind == QLatin1String("english")) {
            ui->libcancleBtn->setText(QStringLiteral("放弃作答"));
            ui->libsurebtn->setText(QStringLiteral("结束作答"));
        } else {
            ui->libcancleBtn->setText(QStringLiteral("放弃实验"));
            ui->libsurebtn->setText(QStringLiteral("结束实验"));
        }
    });
}

void ZvStudentDialog::openliburl(QString address)
{
    zvGuardedVoid(kClass, "openliburl", [&] {
        disconnect(tiganview, &QWebView::loadFinished, this, &ZvStudentDialog::SetPageAnswer);
        connect(tiganview, &QWebView::loadFinished, this, &ZvStudentDialog::SetPageAnswer);
        qDebug() << "URL:" << address;
        tiganview->load(QUrl(address));
    });
}

void ZvStudentDialog::SetPageAnswer(bool)
{
    zvGuardedVoid(kClass, "SetPageAnswer", [&] {
        ZvExamWebPage *p = examPage();
        if (!p)
            return;
        QDomDocument doc;
        doc.setContent(p->modelText);
        const QDomNodeList points = labPoints(doc);
        QWebFrame *frame = tiganview->page()->mainFrame();
        for (int i = 0; i < points.count(); ++i) {
            const QDomNodeList fields = points.at(i).childNodes();
            if (fields.at(5).toElement().text() != QString::fromUtf8(kLabRecord))
                continue;
            const QStringList names = fields.at(11).toElement().text().trimmed().split(QLatin1Char('+'));
            const QString valuesText = fields.count() > 16 ? fields.at(16).toElement().text().trimmed() : QString();
            const QStringList values = valuesText.split(QLatin1Char('+'));
            if (names.size() != values.size())
                continue;
            for (int j = 0; j < names.size(); ++j)
                frame->evaluateJavaScript(QStringLiteral("setOperationLibrecord('") + quoted(names.at(j))
                                          + QStringLiteral("','") + quoted(values.at(j)) + QStringLiteral("')"));
        }
    });
}

QString ZvStudentDialog::Getrecordanswer(QString names)
{
    return zvGuarded(kClass, "Getrecordanswer", QString(), [&] {
        QString result;
        QWebFrame *frame = tiganview->page()->mainFrame();
        for (const QString &name : names.split(QLatin1Char('+'))) {
            result += frame->evaluateJavaScript(QStringLiteral("getOperationLibrecord('") + quoted(name) + QStringLiteral("')"))
                          .toString()
                      + QLatin1Char('+');
        }
        if (!result.isEmpty())
            result.chop(1);
        return result;
    });
}

void ZvStudentDialog::on_libsurebtn_clicked()
{
    labFinish();
}

void ZvStudentDialog::labFinish()
{
    // One finish at a time: its upload waits in a loop of its own.
    if (m_labFinishing)
        return;
    m_labFinishing = true;
    const bool done = zvGuarded(kClass, "on_libsurebtn_clicked", false, [&] {
        ZvExamWebPage *p = examPage();
        if (!p || !labDialog) {
            // No item window holds an answer: a hand-in that fell due goes in.
            if (p && timeUp)
                endQuestionStep();
            return true;
        }
        // After the end of the exam no message waits for the candidate: the
        // item ends as it stands.
        auto failed = [this](int code, bool minimise) {
            if (timeUp) {
                labAbandon();
                return;
            }
            if (minimise)
                showMinimized();
            showCode(code);
            giveBack(ui->grouplibBox);
        };
        QString answer;
        if (labDialog->libkind != QLatin1String("english")) {
            p->modelText = labDialog->stuassessdoc(p->modelText);
            step(30, QStringLiteral("上传解析"));
            if (!readPage(QStringLiteral("putOperationDocRUDFile()"), answer)) {
                failed(111, true);
                return true;
            }
        } else {
            step(20, QStringLiteral("保存录音"));
            // A recording runs while the item page has its recording file open.
            auto *itemPage = labDialog->webview ? qobject_cast<ZvExamWebPage *>(labDialog->webview->page()) : nullptr;
            const bool recording = itemPage && itemPage->recording();
            labDialog->StopSound(QStringLiteral("1"));
            if (!recording) {
                // Nothing to score or hand in: the candidate is told so.
                if (!timeUp)
                    showCode(-1, QString::fromUtf8(kNoRecording));
            } else {
                step(30, QStringLiteral("解析数据"));
                p->modelText = labDialog->stuenglishassessdoc(p->modelText);
                QString address;
                if (!readPage(QStringLiteral("getOperationDocUploadInfo()"), address)) {
                    failed(109, false);
                    return true;
                }
                const QString html = labDialog->htmlbase64();
                step(30, QStringLiteral("上传内容"));
                const QString reply =
                    commonInstance->synchronizationpost(address + QStringLiteral("&filename=word.txt"), html);
                if (!reply.contains(QLatin1String("OK"))) {
                    failed(113, false);
                    return true;
                }
                if (!readPage(QStringLiteral("putOperationDocRUDFile()"), answer)) {
                    failed(111, true);
                    return true;
                }
            }
        }
        step(100, QStringLiteral("操作完成"));
        hideProgress();
        endQuestionStep();
        ui->grouplibBox->show();
        showMainWindow();
        hide();
        if (labDialog->webview)
            labDialog->webview->setHtml(QString(), QUrl());
        renewProgress();
        labDialog->hide();
        return true;
    });
    m_labFinishing = false;
    if (!done)
        recoverLab();
}

void ZvStudentDialog::recoverLab()
{
    zvGuardedVoid(kClass, "recoverLab", [&] {
        if (!page)
            return;
        // A hand-in that fell due still goes in.
        endQuestionStep();
        ui->grouplibBox->show();
        hide();
        if (labDialog) {
            labDialog->hide();
            if (labDialog->webview)
                labDialog->webview->setHtml(QString(), QUrl());
        }
        showMainWindow();
        renewProgress();
    });
}

void ZvStudentDialog::on_libcancleBtn_clicked()
{
    zvGuardedVoid(kClass, "on_libcancleBtn_clicked", [&] {
        // A finish under way ends the item itself.
        if (!m_labFinishing)
            labAbandon();
    });
}

void ZvStudentDialog::labAbandon()
{
    if (!page)
        return;
    if (labDialog && labDialog->libkind == QLatin1String("english")) {
        labDialog->StopSound(QStringLiteral("1"));
        // Where the lab window records; empty for a name that leaves its folder.
        const QString recording =
            TZVLibroomdlg::soundFilePath(labDialog->itemname.isEmpty() ? itemname : labDialog->itemname);
        if (!recording.isEmpty() && QFile::exists(recording))
            QFile::remove(recording);
    }
    endQuestionStep();
    showMainWindow();
    hide();
    renewProgress();
    if (labDialog) {
        if (labDialog->webview)
            labDialog->webview->setHtml(QString(), QUrl());
        labDialog->hide();
    }
}

void ZvStudentDialog::on_pushButton_clicked()
{
    zvGuardedVoid(kClass, "on_pushButton_clicked", [&] {
        if (labDialog && labDialog->currentflash)
            labDialog->currentflash->ensurePluginVisible();
    });
}
