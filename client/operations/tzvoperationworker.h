// The operation-question worker: the page's TZVOpenCommonObject once the
// program installed it (zvInstallOperations). It drives the assessment
// component through one command word at a time: prepare and open the
// question's document, abandon it, assess it (single and multi-document)
// and hand the answer in, and check that an application is installed.
//
// Runs on the page's worker thread; the page and the student panel write
// the fields on the GUI thread before they post a command. Every call into
// the component goes through one process-wide lock, so the GUI thread's
// direct CancleAndCloseFile and other workers never drive it at the same
// time. Transfers go out through the client's download network manager on
// the GUI thread and are awaited here in a local event loop (queued commands
// that arrive meanwhile run inside that wait).
#pragma once

#include "tasses.h"
#include "tzvopencommonobject.h"

#include <QVariantList>

class TZVOperationWorker : public TZVOpenCommonObject
{
    Q_OBJECT
public:
    explicit TZVOperationWorker(QObject *parent = nullptr);
    ~TZVOperationWorker() override;

    // The factory the program installs.
    static TZVOpenCommonObject *make();

    // No progress between two ticks of this period ends a transfer.
    static constexpr int StallMs = 20000;

    Tasses asses;

    bool StudentOpenFile();
    // The reply body of a GET (empty body) or form POST; empty on any failure.
    QString Gethttpservervalue(const QString &address, const QString &body);
    // True when the last Gethttpservervalue had the server's reply (maybe empty).
    bool lastReplyArrived = false;
    bool CancleAndCloseFile() override;
    bool CloseAndAssesfile();
    QString pseudoevaluationxml(const QString &commitXml);
    bool Getcommitresultxml();
    // True when packing or hand-in failed.
    bool Uploadanswerdoc();
    bool checksoftfile();
    void TestStandardfile();
    bool Controlfreemodel();

    // One call into the component under the component lock; empty without one.
    QString call(const char *signature, const QVariantList &args = {});

public slots:
    void dosomething() override;
    void Controlcommand(QString command) override;

signals:
    void exchangeEnded(int id);

private:
    bool failOpen(const QString &text);
    bool missingOnServer(const QString &reply) const;
    bool failAssess(const QString &text);
    void multiFail(const QString &text);

    int m_exchange = 0;
};
