#include "scexam.h"

#include "mainwindow.h"
#include "tzvgeneraldialog.h"
#include "tzvpageclass.h"
#include "zvclassids.h"
#include "zvcommon.h"
#include "zvcomobject.h"
#include "zvcrashguard.h"
#include "zvdrives.h"
#include "zvexamwebpage.h"
#include "zvexlineedit.h"
#include "zvneighbours.h"

#include <QDesktopServices>
#include <QDir>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QWebFrame>

namespace {

const char BrowserName[] = "JQ浏览器V1.01";
const char SaverName[] = "屏幕保护";
const char SaveStep[] = "保存作答数据";

// The ProgID of the older exam control names the library it lives in.
QObject *createByProgId(const QString &progId)
{
    if (progId != QLatin1String(ZvClassIds::ZvOldExamProgId))
        return nullptr;
    return ZvCommon::CreateComObjectFromDll(appPath + QStringLiteral("zvoldexam.dll"), progId);
}

Qt::WindowFlags framedFlags()
{
    return Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
}

void defaultOpenExamFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(ZvExamWebPage::examFolder()));
}

} // namespace

void (*scexam::openExamFolder)() = &defaultOpenExamFolder;

scexam::scexam(QObject *parent)
    : QObject(parent)
{
}

scexam::~scexam()
{
    delete window.data();
    delete libraryControl;
    delete control;
}

QString scexam::secondsToText(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds - 3600 * h) / 60;
    const qint64 s = seconds - 3600 * h - 60 * m;
    auto part = [](qint64 v) { return (v < 10 ? QStringLiteral("0") : QString()) + QString::number(v); };
    return part(h) + QLatin1Char(':') + part(m) + QLatin1Char(':') + part(s);
}

qint64 scexam::textToSeconds(const QString &text)
{
    static const QRegularExpression time(QStringLiteral("^(\\d{2,5}):([0-5]\\d):([0-5]\\d)$"));
    const QRegularExpressionMatch match = time.match(text.trimmed());
    if (!match.hasMatch())
        return -1;
    return match.captured(1).toLongLong() * 3600 + match.captured(2).toLongLong() * 60
           + match.captured(3).toLongLong();
}

QString scexam::confinedPath(const QString &name, bool folderItself)
{
    QString text = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
    const QString folder = ZvExamWebPage::examFolder();
    if (ZvDrives::isDrivePath(text)) {
        const QString mapped = QDir::cleanPath(ZvDrives::map(text));
        if (mapped == folder)
            return folderItself ? folder : QString();
        if (!mapped.startsWith(folder + QLatin1Char('/')))
            return QString();
        text = mapped.mid(folder.size() + 1);
    }
    return ZvExamWebPage::examPath(text);
}

bool scexam::controlAllowed() const
{
    return page && page->mainWindow && page->mainWindow->examState == 2
           && ZvExamWebPage::isTrustedUrl(page->mainFrame()->url());
}

void scexam::showCodeMessage(int code, const QString &arg, bool cancel, int msec, int kind)
{
    TZVgeneralDialog *messages = page && page->pagecontext ? page->pagecontext->messageDialog : nullptr;
    if (!messages && page && page->mainWindow)
        messages = page->mainWindow->messageDialog;
    if (messages)
        messages->showcodemessage(code, arg, cancel, msec, kind);
}

void scexam::restoreMainWindow()
{
    if (!page || !page->mainWindow)
        return;
    page->mainWindow->setWindowFlags(framedFlags());
    page->mainWindow->show();
}

void scexam::runInChildFrame(const QString &script)
{
    const QList<QWebFrame *> children = page->mainFrame()->childFrames();
    if (!children.isEmpty())
        children.first()->evaluateJavaScript(script);
}

// ---- forwarded methods ------------------------------------------------------

QString scexam::readFile(QString fileName)
{
    return zvGuarded("scexam", "readFile()", QString(), [&] {
        const QString path = confinedPath(fileName, false);
        if (!control || !controlAllowed() || path.isEmpty())
            return QString();
        return control->dynamicCall("readFile(const QString&)", {path}).toString();
    });
}

QString scexam::getLastError()
{
    return zvGuarded("scexam", "getLastError()", QString(), [&] {
        if (!control || !controlAllowed())
            return QString();
        return control->dynamicCall("getLastError()").toString();
    });
}

QString scexam::importFolder(QString folderName)
{
    return zvGuarded("scexam", "importFolder()", QString(), [&] {
        const QString path = confinedPath(folderName, true);
        if (!control || !controlAllowed() || path.isEmpty())
            return QString();
        return control->dynamicCall("importFolder(const QString&)", {path}).toString();
    });
}

void scexam::spawn(QString, QString, QString, int, QString, int)
{
    // A page never names a program for the client to run.
    zvGuardedVoid("scexam", "spawn()", [&] { qInfo("scexam: spawn refused"); });
}

void scexam::emptyFolder(QString folderName)
{
    zvGuardedVoid("scexam", "emptyFolder()", [&] {
        const QString path = confinedPath(folderName, true);
        if (control && controlAllowed() && !path.isEmpty())
            control->dynamicCall("emptyFolder(const QString&)", {path});
    });
}

bool scexam::folderExist(QString folderName)
{
    return zvGuarded("scexam", "folderExist()", false, [&] {
        const QString path = confinedPath(folderName, true);
        if (!control || !controlAllowed() || path.isEmpty())
            return false;
        return control->dynamicCall("folderExist(const QString&)", {path}).toBool();
    });
}

void scexam::createFolder(QString folderName)
{
    zvGuardedVoid("scexam", "createFolder()", [&] {
        const QString path = confinedPath(folderName, false);
        if (control && controlAllowed() && !path.isEmpty())
            control->dynamicCall("createFolder(const QString&)", {path});
    });
}

void scexam::openFolder(QString)
{
    // Does nothing.
}

void scexam::writeFile(QString fileName, QString fileContent)
{
    zvGuardedVoid("scexam", "writeFile()", [&] {
        const QString path = confinedPath(fileName, false);
        if (control && controlAllowed() && !path.isEmpty())
            control->dynamicCall("writeFile(const QString&,const QString&)", {path, fileContent});
    });
}

void scexam::exportFolder(QString folderName, QString folderContent)
{
    zvGuardedVoid("scexam", "exportFolder()", [&] {
        const QString path = confinedPath(folderName, true);
        if (control && controlAllowed() && !path.isEmpty())
            control->dynamicCall("exportFolder(const QString&,const QString&)", {path, folderContent});
    });
}

QString scexam::compress(QString v)
{
    return zvGuarded("scexam", "compress()", QString(), [&] {
        if (!control || !controlAllowed())
            return QString();
        return control->dynamicCall("compress(const QString&)", {v}).toString();
    });
}

QString scexam::uncompress(QString v)
{
    return zvGuarded("scexam", "uncompress()", QString(), [&] {
        if (!control || !controlAllowed())
            return QString();
        return control->dynamicCall("uncompress(const QString&)", {v}).toString();
    });
}

void scexam::blockFiles(QString folderName, QString filesName)
{
    zvGuardedVoid("scexam", "blockFiles()", [&] {
        const QString path = confinedPath(folderName, true);
        if (control && controlAllowed() && !path.isEmpty())
            control->dynamicCall("blockFiles(const QString&,const QString&)", {path, filesName});
    });
}

void scexam::showMsg(QString msg, int time)
{
    zvGuardedVoid("scexam", "showMsg()", [&] {
        if (control && controlAllowed())
            control->dynamicCall("showMsg(const QString&,const int&)", {msg, time});
    });
}

QString scexam::getFilelist(QString folderName)
{
    return zvGuarded("scexam", "getFilelist()", QString(), [&] {
        const QString path = confinedPath(folderName, true);
        if (!control || !controlAllowed() || path.isEmpty())
            return QString();
        return control->dynamicCall("getFilelist(const QString&)", {path}).toString();
    });
}

void scexam::loginServices(QString ip, QString userName, QString userPwd)
{
    zvGuardedVoid("scexam", "loginServices()", [&] {
        if (control && controlAllowed())
            control->dynamicCall("loginServices(const QString&,const QString&,const QString&)",
                                 {ip, userName, userPwd});
    });
}

void scexam::showServices()
{
    zvGuardedVoid("scexam", "showServices()", [&] {
        if (control && controlAllowed())
            control->dynamicCall("showServices()");
    });
}

void scexam::AboutBox()
{
    zvGuardedVoid("scexam", "AboutBox()", [&] {
        if (control && controlAllowed())
            control->dynamicCall("AboutBox()");
    });
}

bool scexam::checkFile(QString)
{
    return false;
}

void scexam::closeExplorer()
{
    // Does nothing.
}

// ---- own operations ---------------------------------------------------------

void scexam::openUrl(QString url, QString, int w, int h)
{
    zvGuardedVoid("scexam", "openUrl()", [&] {
        // The window exists while the legacy exam runs; a relative address
        // is the page's own.
        if (!page || !window)
            return;
        const QUrl target = page->mainFrame()->url().resolved(QUrl(url));
        emit downpage(target.toString(), w, h);
        if (page->mainWindow)
            page->mainWindow->hide();
    });
}

void scexam::openFile(QString fileName)
{
    zvGuardedVoid("scexam", "openFile()", [&] {
        if (!controlAllowed())
            return;
        const QString path = confinedPath(fileName, false);
        fileText = path;
        const QString answer =
            libraryControl && !path.isEmpty()
                ? libraryControl
                      ->dynamicCall("openfile(const QString&,const QString&,const QString&)",
                                    {path, QString::fromUtf8(BrowserName), QString::fromUtf8(SaverName)})
                      .toString()
                : QString();
        if (!answer.contains(QLatin1String("OK"))) {
            showCodeMessage(205, answer, false, 0, 0);
            // The candidate opens the document by hand in the exam folder.
            openExamFolder();
        }
    });
}

void scexam::submittederror()
{
    if (window)
        window->show();
}

void scexam::closefile(bool bl)
{
    zvGuardedVoid("scexam", "closefile()", [&] {
        if (!page || !window)
            return;
        Tprogressview *progress = page->pagecontext ? page->pagecontext->progressDialog : nullptr;
        if (bl) {
            if (progress)
                progress->inidata();
            // Answering ended (also at time-up): the window stays hidden.
            window->stopTimer();
            window->hide();
            if (progress)
                progress->updateprocess(50, QString::fromUtf8(SaveStep));
            if (libraryControl)
                libraryControl->dynamicCall("closefile()");
            if (progress)
                progress->updateprocess(80, QString::fromUtf8(SaveStep));
            runInChildFrame(QStringLiteral("TalvorinUrlClose()"));
            if (progress)
                progress->hide();
            restoreMainWindow();
            return;
        }
        showCodeMessage(10, QString(), false, 0, 0);
        TZVgeneralDialog *messages = page->pagecontext ? page->pagecontext->messageDialog : nullptr;
        if (!messages && page->mainWindow)
            messages = page->mainWindow->messageDialog;
        if (!window)
            return; // the exam ended while the question was open
        if (messages && messages->retstr == QLatin1String("ok")) {
            window->stopTimer();
            window->hide();
            if (progress)
                progress->updateprocess(50, QString::fromUtf8(SaveStep));
            if (libraryControl)
                libraryControl->dynamicCall("closefile()");
            runInChildFrame(QStringLiteral("cancleOperate()"));
            if (progress)
                progress->hide();
            restoreMainWindow();
        } else if (clockTimer && clockTimer->isActive()) {
            // Declined: the candidate goes on answering (not after time-up).
            window->show();
            window->restartTimer();
        }
    });
}

void scexam::recoverfile()
{
    zvGuardedVoid("scexam", "recoverfile()", [&] {
        if (libraryControl && controlAllowed())
            libraryControl->dynamicCall("restorywindows(const QString&)", {fileText});
    });
}

void scexam::initime(QString)
{
    zvGuardedVoid("scexam", "initime()", [&] {
        if (clockTimer)
            clockTimer->start(1000);
    });
}

void scexam::dosomething()
{
    zvGuardedVoid("scexam", "dosomething()", [&] {
        if (!page)
            return;
        const qint64 seconds = textToSeconds(page->clockText);
        if (seconds < 0) {
            // Not a clock text: the countdown stops rather than guess a time.
            if (clockTimer)
                clockTimer->stop();
            qWarning("scexam: clock text is not a time, countdown stopped");
            return;
        }
        if (seconds == 0) {
            if (clockTimer)
                clockTimer->stop();
            page->clockText = QStringLiteral("00:00:00");
            TZVgeneralDialog *messages = page->pagecontext ? page->pagecontext->messageDialog : nullptr;
            if (messages && messages->isVisible())
                messages->hide();
            if (window && window->isVisible())
                closefile(true);
            page->mainFrame()->evaluateJavaScript(QStringLiteral("commit()"));
            return;
        }
        const QString text = secondsToText(seconds - 1);
        page->clockText = text;
        page->mainFrame()->evaluateJavaScript(QStringLiteral("setClock()"));
        if (window && window->isVisible())
            window->setWindowTitle(QStringLiteral("剩余时间  ") + text);
        if (text == QLatin1String("00:10:00"))
            showCodeMessage(101, QStringLiteral("10"), false, 8000, 0);
        else if (text == QLatin1String("00:02:00"))
            showCodeMessage(101, QStringLiteral("2"), false, 8000, 0);
    });
}

void scexam::startOldExam()
{
    zvGuardedVoid("scexam", "startOldExam()", [&] {
        if (!page || !page->mainWindow || !ZvExamWebPage::isTrustedUrl(page->mainFrame()->url()))
            return;
        MainWindow *main = page->mainWindow;
        if (main->examState >= 1)
            return;
        // The remaining time must be a confirmed whole number of seconds.
        QString answer;
        bool numeric = false;
        const bool confirmed = page->getjsvalue(QStringLiteral("getResidueTime()"), answer);
        const qint64 seconds = answer.toLongLong(&numeric);
        if (!confirmed || !numeric || seconds < 0 || seconds > MaxSeconds) {
            qWarning("scexam: getResidueTime() gave no remaining time, legacy exam not started");
            showCodeMessage(6, QString(), false, 8000, 0);
            return;
        }
        main->examState = 2;
        main->closemorewindows(page->ownTabIndex());
        const QString remaining = secondsToText(seconds);
        if (page->urledit)
            page->urledit->setEnabled(false);
        fileText = appPath + QStringLiteral("zvoldexam.dll");
        delete libraryControl;
        libraryControl = new ZvAxObject(
            ZvCommon::CreateComObjectFromDll(fileText, QString::fromLatin1(ZvClassIds::ZvOldExam)));
        libraryControl->dynamicCall("regcom(const QString&)", {QString()});
        delete control;
        control = new ZvAxObject(createByProgId(QString::fromLatin1(ZvClassIds::ZvOldExamProgId)));
        delete window.data();
        window = scexamDialog::create(nullptr);
        connect(this, &scexam::downpage, window.data(), &scexamDialog::downpage);
        connect(window.data(), &scexamDialog::closefile, this, &scexam::closefile);
        connect(window.data(), &scexamDialog::recoverfile, this, &scexam::recoverfile);
        if (!clockTimer) {
            clockTimer = new QTimer(this);
            connect(clockTimer, &QTimer::timeout, this, &scexam::dosomething);
        }
        page->clockText = remaining;
        restoreMainWindow();
        initime(remaining);
    });
}

void scexam::submitSuccess()
{
    zvGuardedVoid("scexam", "submitSuccess()", [&] {
        if (!window)
            return;
        window->hide();
        window->deleteLater();
        window = nullptr;
        if (libraryControl) {
            libraryControl->deleteLater();
            libraryControl = nullptr;
        }
        if (!page)
            return;
        if (clockTimer)
            clockTimer->stop();
        restoreMainWindow();
        if (page->mainWindow)
            page->mainWindow->examState = 0;
        if (page->urledit)
            page->urledit->setEnabled(true);
    });
}

QString scexam::getClock()
{
    return zvGuarded("scexam", "getClock()", QString(), [&] {
        return page ? page->clockText : QStringLiteral("00:00:00");
    });
}

void scexam::testexam()
{
    zvGuardedVoid("scexam", "testexam()", [&] {
        if (page && page->mainWindow)
            page->mainWindow->closedowntab(page->ownTabIndex());
    });
}
