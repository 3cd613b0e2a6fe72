// The legacy exam bridge, published to trusted pages as "fs": it runs a
// legacy exam through the older exam control (zvoldexam.dll, ProgID
// "TALVORIN.TalvorinCtrl.1"): start (exam state 2, other tabs closed, the
// requirement window, the legacy countdown), the requirement page, the exam
// document, end of answering, time-up and the end of the exam.
//
// Safety: page calls reach the control only while the owning page is of a
// trusted origin and the main window's exam state is 2; every file or folder
// name is confined to the exam folder c:/myexam (ZvExamWebPage::examPath)
// and handed to the control as a local path; "spawn" is never forwarded, so
// no page names a program to run. A remaining time that is not a confirmed
// whole number of seconds is an error: the legacy exam does not start.
// GUI thread only; the message dialogs block in nested event loops while
// clock ticks go on.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class ZvAxObject;
class ZvExamWebPage;
class scexamDialog;

class scexam : public QObject
{
    Q_OBJECT

public:
    explicit scexam(QObject *parent = nullptr);
    ~scexam() override;

    // The remaining seconds as "hh:mm:ss" (hours take more digits when
    // needed); the seconds of such a text, -1 when it is not one.
    static QString secondsToText(qint64 seconds);
    static qint64 textToSeconds(const QString &text);
    // The longest remaining time a page may give: 99:59:59.
    static constexpr qint64 MaxSeconds = 99 * 3600 + 59 * 60 + 59;

    // The local path of a page's file or folder name inside the exam folder
    // ("c:\\myexam\\a.doc", "c:/myexam/a.doc" or "a.doc"); the exam folder
    // itself when folderItself allows it; "" for anything else.
    static QString confinedPath(const QString &name, bool folderItself);

    // Opens the exam folder for the candidate (replaceable by tests).
    static void (*openExamFolder)();

    ZvAxObject *control = nullptr;        // the ProgID instance; no parent, deleted by the bridge
    ZvAxObject *libraryControl = nullptr; // the library instance; no parent, deleted by the bridge
    QPointer<scexamDialog> window;        // no parent; deleted by submitSuccess or the bridge
    QString fileText;
    QTimer *clockTimer = nullptr;         // child
    ZvExamWebPage *page = nullptr;        // the owning page (also the parent)

signals:
    void downpage(QString ur, int w, int h);

public slots:
    QString readFile(QString fileName);
    QString getLastError();
    QString importFolder(QString folderName);
    void spawn(QString a, QString b, QString c, int d, QString e, int f);
    void openUrl(QString url, QString caption, int w, int h);
    void emptyFolder(QString folderName);
    bool folderExist(QString folderName);
    void createFolder(QString folderName);
    void openFolder(QString folderName);
    void writeFile(QString fileName, QString fileContent);
    void exportFolder(QString folderName, QString folderContent);
    QString compress(QString v);
    QString uncompress(QString v);
    void blockFiles(QString folderName, QString filesName);
    void showMsg(QString msg, int time);
    void openFile(QString fileName);
    QString getFilelist(QString folderName);
    void loginServices(QString ip, QString userName, QString userPwd);
    void showServices();
    void AboutBox();
    bool checkFile(QString fileName);
    void closeExplorer();
    void submittederror();
    void closefile(bool bl);
    void recoverfile();
    void initime(QString times);
    void dosomething();
    void startOldExam();
    void submitSuccess();
    QString getClock();
    void testexam();

private:
    // True when page calls may reach the control: a trusted page while the
    // legacy exam runs (exam state 2).
    bool controlAllowed() const;
    void showCodeMessage(int code, const QString &arg, bool cancel, int msec, int kind);
    void restoreMainWindow();
    void runInChildFrame(const QString &script);
};
