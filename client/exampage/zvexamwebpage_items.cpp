// The lab and oral-English question flows of the page (they fill the lab
// window from the page's script and open it beside the student panel in lab
// mode) and the page's developer tests.
// GUI thread; the page queries and the knowledge fetch run nested loops.
#include "zvexamwebpage.h"

#include "mainwindow.h"
#include "tzvmysocket.h"
#include "tzvpageclass.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvdrives.h"
#include "zvexamclock.h"
#include "zvneighbours.h"
#include "zvwebview.h"

#include <QUrl>
#include <QWebFrame>

namespace {

QString fromBase64Utf8(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromBase64(text.toLatin1()));
}

// The developer test's fixed user id of the heartbeat link.
const char TestUserGuid[] = "00000000-0000-0000-0000-000000000001";

} // namespace

bool ZvExamWebPage::labKnowledgeByAddress(TZVLibroomdlg *lab)
{
    QString address;
    if (!getjsvalue(QStringLiteral("getOperationXmlUrl()"), address) || !address.contains(QLatin1String("http://")))
        return false;
    lab->knowledgexml = commonInstance->synchronizationget(address);
    return lab->knowledgexml.size() >= 10;
}

bool ZvExamWebPage::failKnowledge()
{
    docReady = 1;
    // The exam ended while the item opened: no message waits.
    if (handInAfterOpening())
        return false;
    showCodeMessage(103, QString(), false, 0, 0);
    if (pagecontext && pagecontext->progressDialog)
        pagecontext->progressDialog->hide();
    if (mainWindow)
        mainWindow->show();
    runScript(QStringLiteral("operationSuccess()"));
    return false;
}

bool ZvExamWebPage::labAssessXml(const QString &itemName)
{
    TZVLibroomdlg *lab = studentPanel ? studentPanel->labDialog : nullptr;
    modelText = lab ? lab->GetAssessXmlFromMap(itemName) : QString();
    if (!modelText.isEmpty())
        return true;
    if (pagecontext && pagecontext->progressDialog)
        pagecontext->progressDialog->updateprocess(20, QStringLiteral("获取XML文件"));
    QString value;
    if (!getjsvalue(QStringLiteral("getOperationDocRUDFile()"), value))
        return false;
    modelText = fromBase64Utf8(value);
    return true;
}

bool ZvExamWebPage::editEnglishOperation(QString questionGuid, QString itemName, int soundTime)
{
    // An opening under way: the end of the exam waits for it (docReady).
    docReady = 0;
    const bool opened = zvGuarded("ZvWebPage", "editEnglishOperation", false, [&] {
        TZVLibroomdlg *lab = studentPanel ? studentPanel->labDialog : nullptr;
        if (!lab)
            return false;
        questionId = questionGuid;
        sheetItemId = itemName;
        wavname = itemName;
        Tprogressview *progress = pagecontext ? pagecontext->progressDialog : nullptr;
        auto step = [&progress](int by, const QString &text) {
            if (progress)
                progress->updateprocess(by, text);
        };
        if (progress)
            progress->inidata();
        lab->libkind = QStringLiteral("english");
        lab->itemname = itemName;
        lab->webview->setHtml(QString(), QUrl());
        if (mainWindow)
            mainWindow->hide();
        lab->soundtime = float(soundTime);

        step(5, QStringLiteral("获取英语题型"));
        QString value;
        if (!getjsvalue(QStringLiteral("getOperationRUDType()"), value))
            return failOperation(118);
        step(10, QStringLiteral("获取知识点文件"));
        if (!labKnowledgeByAddress(lab))
            return failKnowledge();
        if (!labAssessXml(itemName))
            return failOperation(112);
        step(5, QStringLiteral("加载内容"));
        if (!getjsvalue(QStringLiteral("getOperationTitleUrl()"), lab->pageurl))
            return failOperation(119);
        if (!getjsvalue(QStringLiteral("getOperationhtml()"), value))
            return failOperation(120);
        lab->itemhtml = fromBase64Utf8(value);
        // The panel shows the item's own requirement (the question's text),
        // never the text of an item opened before; none when the page has none.
        QString requirement;
        studentPanel->questionText =
            getjsvalue(QStringLiteral("getOperationContent()"), requirement) ? requirement : QString();
        step(30, QStringLiteral("加载内容"));
        lab->openlibpage();

        studentPanel->inidata(studentPanel->questionText, QStringLiteral("lib"));
        studentPanel->setlibbtntext(QStringLiteral("english"));
        studentPanel->page = this;
        if (pagecontext)
            pagecontext->createnewprodlg();
        return true;
    });
    docReady = 1;
    // The exam ended while the item opened: it closes unanswered.
    if (handInAfterOpening())
        return false;
    return opened;
}

bool ZvExamWebPage::editLibOperation(QString questionGuid, QString itemName)
{
    // An opening under way: the end of the exam waits for it (docReady).
    docReady = 0;
    const bool opened = zvGuarded("ZvWebPage", "editLibOperation", false, [&] {
        TZVLibroomdlg *lab = studentPanel ? studentPanel->labDialog : nullptr;
        if (!lab)
            return false;
        questionId = questionGuid;
        sheetItemId = itemName;
        wavname = itemName;
        Tprogressview *progress = pagecontext ? pagecontext->progressDialog : nullptr;
        auto step = [&progress](int by, const QString &text) {
            if (progress)
                progress->updateprocess(by, text);
        };
        lab->libkind = QStringLiteral("lib");
        if (progress)
            progress->inidata();
        lab->itemname = itemName;
        if (mainWindow)
            mainWindow->hide();

        step(5, QStringLiteral("获取实验题型"));
        QString kind;
        if (!getjsvalue(QStringLiteral("getOperationRUDType()"), kind))
            return failOperation(118);
        step(10, QStringLiteral("获取知识点文件"));
        if (kind.trimmed().compare(QLatin1String("researchExperiment"), Qt::CaseInsensitive) == 0) {
            if (!labKnowledgeByAddress(lab))
                return failKnowledge();
        } else {
            QString value;
            if (!getjsvalue(QStringLiteral("getRUDConfig()"), value))
                return failKnowledge();
            lab->knowledgexml = fromBase64Utf8(value);
        }
        if (!labAssessXml(itemName))
            return failOperation(112);
        step(5, QStringLiteral("获取题目内容"));
        if (!getjsvalue(QStringLiteral("getOperationTitleUrl()"), studentPanel->questionText))
            return failOperation(105);
        step(5, QStringLiteral("获取视频内容"));
        if (!getjsvalue(QStringLiteral("getOperationSwfUrl()"), lab->pageurl))
            return failOperation(121);
        step(30, QStringLiteral("打开视频"));
        studentPanel->page = this;
        studentPanel->setlibbtntext(kind);
        studentPanel->inidata(studentPanel->questionText, QStringLiteral("lib"));
        lab->openlibpage();
        if (pagecontext)
            pagecontext->createnewprodlg();
        return true;
    });
    docReady = 1;
    // The exam ended while the item opened: it closes unanswered.
    if (handInAfterOpening())
        return false;
    return opened;
}

// ---- developer tests ---------------------------------------------------------

void ZvExamWebPage::test1()
{
    TZVLibroomdlg *lab = studentPanel ? studentPanel->labDialog : nullptr;
    if (!lab)
        return;
    lab->pageurl = QUrl::fromLocalFile(appPath + QStringLiteral("web/zvabout.html")).toString();
    lab->webview->load(QUrl(lab->pageurl));
    studentPanel->show();
}

void ZvExamWebPage::test2()
{
    zvGuardedVoid("ZvWebPage", "test2", [&] {
        // A link of its own, so that a running exam keeps its link.
        if (m_testLink)
            m_testLink->stopcontrol();
        delete m_testThread; // ends its loop and joins it
        delete m_testLink;
        m_testThread = new tzvmysocketthread;
        m_testLink = new tzvmysocketcomobject;
        m_testLink->setuserguid(QString::fromLatin1(TestUserGuid));
        m_testLink->moveToThread(m_testThread);
        connect(m_testLink, &tzvmysocketcomobject::changemachinemessage, this, &ZvExamWebPage::changemachinemessage);
        if (examTimeDialog)
            connect(m_testLink, &tzvmysocketcomobject::TeacherAddtime, examTimeDialog,
                    &TexamtimeviewDialog::TeacherAddtime);
        m_testThread->start();
        m_testLink->inidata();
    });
}

bool ZvExamWebPage::loginserver()
{
    return zvGuarded("ZvWebPage", "loginserver", false, [&] {
        // The developer machine's model files of an operation question.
        Tprogressview *progress = pagecontext ? pagecontext->progressDialog : nullptr;
        if (progress)
            progress->inidata();
        const QString folder = ZvDrives::map(QStringLiteral("c:/zvtest/"));
        modelText = ZvCommon::getStrFromFile(folder + QStringLiteral("assess.xml"));
        questionContent = ZvCommon::getStrFromFile(folder + QStringLiteral("question.txt"));
        if (progress)
            progress->hide();
        if (teacherDialog)
            teacherDialog->show();
        return !modelText.isEmpty();
    });
}
