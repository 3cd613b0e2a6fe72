// The server's wrapper around one assessment component object (the
// Projectzvass library's): for one answer document it opens the document,
// reopens and assesses it, and frees the component's model, through the
// component's late-bound calls. Used by the maintenance tool's re-scoring on
// its GUI thread, synchronously; the evaluation of the exam does not use it.
//
// The caller fills the members before the steps and reads message and
// result after them. A missing component (its creation failed) fails the
// open.
#pragma once

#include <QObject>
#include <QString>

class ZvAxObject;

class TZVOpenCommonObject : public QObject
{
    Q_OBJECT

public:
    explicit TZVOpenCommonObject(QObject *parent = nullptr);

    // init, getusercode, strtodir("doc") when there is something to unpack,
    // opendoc (mode 3). False with the reason in message; on success message
    // holds opendoc's reply.
    bool StudentOpenFile();
    // closedoc, opendoc (mode 4), assessdoc into result, closedoc. False with
    // the reason in message.
    bool CloseAndAssesfile();
    // freemodel; always true.
    bool Controlfreemodel();

    ZvAxObject *component = nullptr; // not owned; its creator releases it after the wrapper
    int appid = 0;
    QString name;        // the application ("word2003")
    QString windowclass; // its main window's class
    QString comstr;      // its automation ProgID
    QString regcommand;  // the registry key of its open command
    QString usercode;    // getusercode's first argument: the candidate
    QString itemguid;    // getusercode's second argument: the answer item, upper-cased
    QString docpath;     // the answer document
    QString assessxml;   // assessdoc's argument
    QString message;
    QString result;      // assessdoc's reply

signals:
    // Declared for the exam client's form of the class; the server emits none.
    void fovercontrol();
    void closesignalfile();
    void closeAndAssessignalfile();
    void showmessagebox(QString text);
    void checkappret();
    void showviewdocbtn();
    void startcontrol(QString command);
    void quitwebapp();

private:
    QString call(const char *signature, const QVariantList &args);
};
