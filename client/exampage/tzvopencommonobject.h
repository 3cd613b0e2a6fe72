// The operation worker of a page and its thread, in the least form the page
// flows need: the fields a page writes before a command, the signals the
// page link wires, and a command handler that knows the environment check,
// the discard, the clean-up and the quit. Opening and assessing a question
// belong to the operation subsystem, which installs its worker through
// setFactory (before the first page asks for one).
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

class QWebPage;
class ZvAxObject;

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

    // Discards the open document: opendoc mode 6, closedoc, freemodel.
    virtual void CancleAndCloseFile();

    QWebPage *page = nullptr;
    ZvAxObject *assessComponent = nullptr;
    bool examFlag = false;
    QString sheetItemId;
    int autoOpen = 0;
    int appid = 0;
    QString appname;
    QString windowclass;
    QString comstr;
    QString regcommand;
    QString wintitle;
    QString username;
    QString itemKey;
    QString materialUrl;
    QString previousAnswerUrl;
    QString commitDocName;
    QVariantList docNames;
    QString modelText;
    int stage = 0;
    int assessType = 0;
    QString currentDocKey;
    QMap<QString, QString> resultMap;
    // Outcome of the last command.
    bool failed = false;
    QString message;
    QString packedAnswer;
    QString resultText; // of "checkapp"
    QStringList commandsHandled; // every command word handled, in order
    // Student panel's finish and abandon: the rule in attribute form given
    // to the component, the address that receives the answer, and the
    // argument of closedoc when a document is abandoned.
    QString ruleattrxml;
    QString uploadurl;
    QString closemode;

signals:
    void fovercontrol();
    void checkappret();
    void closeAndAssessignalfile();
    void closesignalfile();
    void showviewdocbtn();
    void quitwebapp();
    void showmessagebox(QString text);

public slots:
    virtual void Controlcommand(QString command);

protected:
    // The application of the check fields is usable: "OK", else a message.
    virtual QString checkApplication();
    // Deletes c:/myexam with everything in it.
    static void clearExamFolder();
};
