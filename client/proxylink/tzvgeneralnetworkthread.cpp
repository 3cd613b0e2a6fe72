#include "tzvgeneralnetworkthread.h"

#include "zvcomobject.h"
#include "zvcrashguard.h"
#include "zvthreadnet.h"

#include <QDebug>
#include <QNetworkRequest>
#include <QUrl>

TZVGeneralNetWorkThread::TZVGeneralNetWorkThread(QObject *parent)
    : QThread(parent)
{
}

TZVGeneralNetWorkThread::~TZVGeneralNetWorkThread()
{
    wait();
}

QString TZVGeneralNetWorkThread::result() const
{
    QMutexLocker locker(&lock);
    return jobresult;
}

void TZVGeneralNetWorkThread::setresult(const QString &text)
{
    QMutexLocker locker(&lock);
    jobresult = text;
}

void TZVGeneralNetWorkThread::run()
{
    zvGuardedVoid("TZVGeneralNetWorkThread", "run", [&] {
        if (jobmode == QLatin1String("http")) {
            setresult(QString());
            const int limit = jobusetimer ? jobtimeout : 0;
            if (jobusetimer)
                qDebug() << "time limit" << jobtimeout;
            const ZvBlockingReply reply = zvBlockingRequest(QNetworkRequest(QUrl(joburl)), limit);
            setresult(zvUtf8UpToNul(reply.body));
            jobusetimer = false;
        } else if (jobmode == QLatin1String("checkport")) {
            setresult(QStringLiteral("ERROR"));
            QString answer;
            if (auto *component = dynamic_cast<ZvAxObject *>(jobcomponent))
                answer = component->dynamicCall("checkport(const int&,const QString&)", {80, jobhost}).toString();
            setresult(answer);
        }
    });
    emit downfinished();
}
