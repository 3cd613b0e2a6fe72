// The operation worker of a page and its thread: the fields a page and the
// student panel write before a command, the signals the page link wires and
// the command slot. The operation subsystem installs the worker that runs
// the words through setFactory (before the first page asks for one); this
// base only keeps the words it was sent.
// The worker lives on its thread; its fields are written by the page on the
// GUI thread before a command is posted and read by the worker while it
// handles that command. The component is driven from the worker thread only.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantList>

class QTimer;
class TSoftversion;
class ZvAxObject;
class ZvWebPage;

class TZVOpenCommonThread : public QThread
{
    Q_OBJECT
public:
    explicit TZVOpenCommonThread(QObject *parent = nullptr);
    ~TZVOpenCommonThread() override;
protected:
    void run() override { exec(); }
};

class TZVOpenCommonObject : public QObject
{
    Q_OBJECT
public:
    explicit TZVOpenCommonObject(QObject *parent = nullptr);

    using Factory = TZVOpenCommonObject *(*)();
    static void setFactory(Factory factory);
    static TZVOpenCommonObject *create();

    // Discards the open document (the installed worker: opendoc mode 6,
    // closedoc with closemode, freemodel; retstr "+OK"). Always true.
    virtual bool CancleAndCloseFile();

    // The application of the question: id, name, window class, component,
    // registration command and window title from its software record.
    void setApplication(const TSoftversion *record);

    ZvWebPage *pageobject = nullptr;
    ZvAxObject *axobject = nullptr;   // the main window's component; never owned
    QString rulexml;                  // element form; after assessment the result handed in
    int autoopen = 0;
    QTimer *stalltimer = nullptr;     // no-progress check of a transfer
    QString showwindowret;
    int appid = 0;
    int assestype = 0;                // 1: the server assesses all but the local types
    int stage = 0;                    // resume point of the assessment, 1 to 5
    QString appname;
    QString windowclass;
    QString comstr;
    QString regcommand;
    QString wintitle;
    QString ruleattrxml;              // attribute form given to the component
    QString username;
    QString retstr;                   // reply or message of the last command
    QString docstr;                   // packed answer folder
    QString questionguid;
    QString commitxml;
    QString materialurl;
    QString historyurl;
    QString uploadurl;
    QString closemode;
    QString commitdocname;            // relative to x:\doc\, backslashes doubled
    QVariantList zonghelist;          // maps "AAMname", "docname" (and "open")
    QString postdata;
    bool directupload = false;        // post the answer here, else the page hands it in
    QString questionkey;              // key of openedmap
    QMap<QString, QString> openedmap; // "1" once the document was seen in use
    qint64 progressbytes = 0;
    qint64 lastprogressbytes = 0;
    bool failed = false;

    // Older names of the fields above, used by the page flows.
    ZvWebPage *&page = pageobject;
    ZvAxObject *&assessComponent = axobject;
    bool &examFlag = directupload;
    QString &sheetItemId = questionkey;
    int &autoOpen = autoopen;
    QString &itemKey = questionguid;
    QString &materialUrl = materialurl;
    QString &previousAnswerUrl = historyurl;
    QString &commitDocName = commitdocname;
    QVariantList &docNames = zonghelist;
    QString &modelText = rulexml;
    int &assessType = assestype;
    QMap<QString, QString> &resultMap = openedmap;
    QString &message = retstr;
    QString &packedAnswer = docstr;
    QString &resultText = retstr; // of "checkapp"

    QString currentDocKey;
    QStringList commandsHandled; // every command word handled, in order

signals:
    void fovercontrol();
    void closesignalfile();
    void closeAndAssessignalfile();
    void showmessagebox(QString text);
    void checkappret();
    void showviewdocbtn();
    void startcontrol(QString text);
    void quitwebapp();
    void stopdown();

public slots:
    // Stall-timer tick of a running transfer.
    virtual void dosomething() {}
    virtual void Controlcommand(QString command);
    QString uploadstrtoserver(QString, QString) { return QString(); }
    void OnUploadProgress(qint64 done, qint64 total)
    {
        Q_UNUSED(total)
        progressbytes = done;
    }

protected:
    // Deletes c:/myexam with everything in it.
    static void clearExamFolder();
};
