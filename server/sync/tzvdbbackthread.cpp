#include "tzvdbbackthread.h"

#include "tzvmodelparent.h"
#include "zvcommon.h"
#include "zvcrashguard.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace {

// The picture of a record: the program folder's "zvproxydata/pic" and the
// name joined as they are, read only when that stays inside the folder.
QString pictureContent(const QString &name)
{
    const QString folder = QFileInfo(appdir + QStringLiteral("zvproxydata/pic")).canonicalFilePath();
    const QString file = QFileInfo(appdir + QStringLiteral("zvproxydata/pic") + name).canonicalFilePath();
    QByteArray bytes;
    if (folder.isEmpty() || !file.startsWith(folder + QLatin1Char('/')) || !ZvCommon::getByteFromFile(file, bytes))
        return QString();
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

TZVDbBackThread::TZVDbBackThread(QObject *parent)
    : QThread(parent)
{
}

QString TZVDbBackThread::PostBackdata(const QString &url, const QString &data, int post, int timeoutMs)
{
    try {
        QNetworkAccessManager manager; // network access is on from the start
        QNetworkRequest request{QUrl(url)};
        std::unique_ptr<QNetworkReply> reply;
        if (post == 1) {
            const QByteArray body = data.toLatin1();
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArrayLiteral("application/x-www-form-urlencoded"));
            request.setHeader(QNetworkRequest::ContentLengthHeader, data.size());
            reply.reset(manager.post(request, body));
        } else {
            reply.reset(manager.get(request));
        }
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (timeoutMs > 0)
            timer.start(timeoutMs);
        if (!reply->isFinished())
            loop.exec();
        QString text;
        if (reply->error() == QNetworkReply::NoError) {
            QByteArray body = reply->readAll();
            const int nul = body.indexOf('\0');
            if (nul >= 0)
                body.truncate(nul);
            text = QString::fromUtf8(body);
        }
        if (!reply->isFinished())
            reply->abort();
        return text;
    } catch (...) {
        qDebug("ERR");
        return QStringLiteral("ERR");
    }
}

void TZVDbBackThread::run()
{
    try {
        sendcycle();
    } catch (...) {
        qDebug("异常了线程");
    }
}

void TZVDbBackThread::sendcycle()
{
    if (isbackserver || backserverurl.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("进入同步线程") + QLatin1Char('"') + backserverurl + QLatin1Char('"');
    tzvmodelparent record(nullptr);
    const QString connected =
        record.httpgetdata(backserverurl + QStringLiteral("/backserver/connect.ashx"), QString(), 0, kConnectMs);
    qDebug().noquote() << QLatin1Char('"') + connected + QLatin1Char('"');
    if (!connected.contains(QLatin1String("+OKconnect"))) {
        emit showmsg(QStringLiteral("备份连接失败"));
        return;
    }
    emit showmsg(QStringLiteral("备份连接成功"));
    record.databasename = QStringLiteral("processdata.db");
    if (lastid == -1)
        lastid = record.Getobjliststr(QStringLiteral("select min(id) from ProcessList"), 1).trimmed().toInt();
    int failures = 0;
    for (;;) {
        record.Getobjectlist(QStringLiteral("select * from Processlist where id>=") + QString::number(lastid)
                             + QStringLiteral(" limit ") + QString::number(kBatchRows));
        const QMap<int, QVariantMap> rows = record.resultlist;
        if (rows.isEmpty())
            return;
        qDebug().noquote() << QStringLiteral("数量:") + QString::number(rows.size());
        for (const QVariantMap &row : rows) {
            const QString id = row.value(QStringLiteral("Id")).toString();
            if (id.isEmpty()) {
                qDebug("id");
                ++failures; // never sent: it must not hold the cycle forever
                continue;
            }
            lastid = id.toInt();
            if (!row.contains(QStringLiteral("dataname")) || !row.contains(QStringLiteral("sqlstr"))
                || !row.contains(QStringLiteral("ftype"))) {
                ++failures;
                continue;
            }
            const QString ftype = row.value(QStringLiteral("ftype")).toString();
            const QString sqlstr = row.value(QStringLiteral("sqlstr")).toString();
            QString picname;
            QString content = sqlstr;
            if (ftype == QLatin1String("1")) {
                picname = sqlstr;
                content = pictureContent(picname);
            }
            const QString body = QStringLiteral("ftype=") + ftype + QStringLiteral("&picname=") + picname
                                 + QStringLiteral("&filename=") + row.value(QStringLiteral("dataname")).toString()
                                 + QStringLiteral("&content=") + content;
            const QString reply =
                PostBackdata(backserverurl + QStringLiteral("/backserver/backdb.ashx"), body, 1, kSendMs);
            emit showmsg(content);
            qDebug().noquote() << QStringLiteral("服务器返回值:") + QLatin1Char('"') + reply + QLatin1Char('"');
            if (reply.isEmpty()) {
                ++failures;
            } else if (reply == QLatin1String("+OKBACK")) {
                QString sql = QStringLiteral("delete from Processlist where id=") + QString::number(lastid);
                QString where;
                record.updatesql(sql, where);
            } else {
                emit showmsg(QStringLiteral("备份出错"));
                ++failures;
            }
        }
        if (failures > kMaxFailures) {
            qDebug("退出线程");
            return;
        }
    }
}
