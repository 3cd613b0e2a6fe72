#include "zvsavahtml.h"

#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextCodec>
#include <QTextStream>

ZvSavaHtml::ZvSavaHtml(QWidget *parent)
    : QWidget(parent)
{
}

void ZvSavaHtml::saveHtml(QUrl address)
{
    const QString fileName =
        QFileDialog::getSaveFileName(this, QStringLiteral("保存"), QString(), QStringLiteral("网页文件 (*.html)"));
    if (fileName.isEmpty())
        return;
    savepage(address, fileName);
}

void ZvSavaHtml::savepage(const QUrl &address, const QString &fileName)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(address));
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QByteArray body = reply->readAll();
    delete reply;

    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    m_codec = QTextCodec::codecForHtml(body, QTextCodec::codecForName("ISO-8859-1"));
    QTextStream stream(&file);
    stream.setCodec(m_codec);
    stream << m_codec->toUnicode(body) << "\n";
    stream.flush();
    file.close();
}

void ZvSavaHtml::imagesave(QUrl)
{
}
