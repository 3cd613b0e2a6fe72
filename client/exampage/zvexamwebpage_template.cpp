// Template transfer, question upload and export of the authoring pages:
// the author's template in and out of c:/myexam/zvauthor/, the storage
// service's reply to an address, a question file up to the authoring server
// that serves the page, and one question of the page into xml/.
// GUI thread, synchronous to page script; GET and POST wait in local event
// loops. Texts go out as UTF-8 bytes and query values percent-encoded; page
// ids reach script calls as quoted script strings; JSON is read as JSON.
#include "zvexamwebpage.h"

#include "mainwindow.h"
#include "zvquestionexporter.h"
#include "tzvgeneraldialog.h"
#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvcrashguard.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QWebFrame>

#include <cmath>

namespace {

// A text as a script string literal (quotes, backslashes, line ends and
// the two line separators escaped).
QString scriptString(const QString &text)
{
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    literal = literal.mid(1, literal.size() - 2);
    literal.replace(QChar(0x2028), QLatin1String("\\u2028"));
    literal.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return literal;
}

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A member as its script text form; a missing member reads "".
QString scriptText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::floor(number) == number && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Object:
        return QStringLiteral("[object Object]");
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue &item : value.toArray())
            parts << scriptText(item);
        return parts.join(QLatin1Char(','));
    }
    default:
        return QString();
    }
}

QString defaultChooseFile(const QString &filter)
{
    return ZvCommon::showopenfiledialog(filter);
}

} // namespace

QString (*ZvExamWebPage::chooseFile)(const QString &filter) = &defaultChooseFile;

void ZvExamWebPage::showTextMessage(const QString &text)
{
    showCodeMessage(-1, text, false, 0, 0);
}

QString ZvExamWebPage::editTemplate()
{
    return zvGuarded("ZvWebPage", "editTemplate", QString(), [&] {
        Inimyexamdir(QStringLiteral("zvauthor"));
        QString result = QStringLiteral("error");
        const QString address =
            mainFrame()->evaluateJavaScript(QStringLiteral("getTemplateDownloadInfo()")).toString().trimmed();
        if (!address.isEmpty()) {
            const QString body =
                commonInstance->synchronizationget(mainFrame()->url().resolved(QUrl(address)).toString());
            const QString answer =
                body.isEmpty() || !assessComponent
                    ? QString()
                    : assessComponent
                          ->dynamicCall("strtodir(const QString&,const QString&)",
                                        {QStringLiteral("c:\\myexam\\zvauthor\\"), body})
                          .toString();
            // Only a template that came and unpacked counts.
            if (answer == QLatin1String("+OK"))
                result = QStringLiteral("ok");
        }
        const QString folder = authorPath(QString());
        QDir().mkpath(folder);
        openFolder(folder + QLatin1Char('/'));
        return result;
    });
}

QString ZvExamWebPage::uploadTemplate()
{
    return zvGuarded("ZvWebPage", "uploadTemplate", QString(), [&] {
        const QString address =
            mainFrame()->evaluateJavaScript(QStringLiteral("getTemplateUploadInfo()")).toString().trimmed();
        if (address.isEmpty() || !assessComponent)
            return QStringLiteral("error");
        const QString packed =
            assessComponent->dynamicCall("dirtostr(const QString&)", {QStringLiteral("c:\\myexam\\zvauthor")})
                .toString();
        if (packed.isEmpty() || packed == QLatin1String("+ERROR"))
            return QStringLiteral("error");
        const QString target =
            mainFrame()->url().resolved(QUrl(address)).toString() + QStringLiteral("&filename=file.da");
        const QString reply = commonInstance->synchronizationpostbytes(target, packed.toUtf8());
        return reply.contains(QLatin1String("OK")) ? QStringLiteral("ok") : QStringLiteral("error");
    });
}

QString ZvExamWebPage::ReadJson(QString reply, QString mode)
{
    return zvGuarded("ZvWebPage", "ReadJson", QString(), [&] {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return QString();
        const QJsonObject data = document.object().value(QStringLiteral("data")).toObject();
        const QString address = scriptText(data.value(QStringLiteral("url")));
        if (address.isEmpty())
            return QString();
        if (mode != QLatin1String("upload"))
            return address;
        QString result = address + QStringLiteral("?filename=") + encoded(scriptText(data.value(QStringLiteral("filename"))))
                         + QStringLiteral("&sign=") + encoded(scriptText(data.value(QStringLiteral("sign"))))
                         + QStringLiteral("&expires=") + encoded(scriptText(data.value(QStringLiteral("expires"))));
        const QString id = scriptText(data.value(QStringLiteral("id")));
        if (!id.isEmpty())
            result += QStringLiteral("&id=") + encoded(id);
        return result;
    });
}

void ZvExamWebPage::UpLoadXMLtoQuestion(QString paperid, QString userid)
{
    const QString fileName = chooseFile(QStringLiteral("*.xml"));
    if (fileName.isEmpty())
        return;
    QByteArray bytes = ZvCommon::getByteArrayFromFile(fileName);
    if (bytes.indexOf('\0') >= 0)
        bytes.truncate(bytes.indexOf('\0'));
    const QString text = QString::fromUtf8(bytes);
    if (text.isEmpty())
        return;
    QDomDocument document;
    document.setContent(text);
    const QString questionId = document.documentElement().firstChild().toElement().text();
    const QString host = mainFrame()->evaluateJavaScript(QStringLiteral("window.location.host")).toString();
    const QString base = QStringLiteral("http://") + host + QStringLiteral("/processdata.ashx?action=");
    const QString check = commonInstance->synchronizationget(base + QStringLiteral("checkfile&questionguid=")
                                                             + encoded(questionId));
    if (!check.contains(QLatin1String("OK"))) {
        showTextMessage(QStringLiteral("错误代码:") + check);
        return;
    }
    QString fun = QStringLiteral("add");
    if (check == QLatin1String("OK1")) {
        showCodeMessage(207, QString(), true, 0, 0);
        if (!mainWindow || !mainWindow->messageDialog || mainWindow->messageDialog->retstr != QLatin1String("ok"))
            return;
        fun = QStringLiteral("del");
    }
    const QString reply = commonInstance->synchronizationpostbytes(
        base + QStringLiteral("uploadquestion&userguid=") + encoded(userid) + QStringLiteral("&paperid=")
            + encoded(paperid) + QStringLiteral("&fun=") + fun,
        text.toUtf8());
    showTextMessage(reply);
}

void ZvExamWebPage::ExportQuestion(QString id, QString)
{
    ZvQuestionExporter *item = ZvQuestionExporter::create();
    if (!item) {
        showTextMessage(QStringLiteral("ERR试题导出不可用"));
        return;
    }
    const QString quoted = scriptString(id);
    QString value;
    getjsvalue(QStringLiteral("getQuestion(") + quoted + QLatin1Char(')'), value); // used even when it failed
    QByteArray xml = QByteArray::fromBase64(value.toLatin1());
    if (xml.indexOf('\0') >= 0)
        xml.truncate(xml.indexOf('\0'));
    QString r = item->questiontoxml(QString::fromUtf8(xml));
    auto finish = [item](void) { delete item; };
    if (r != QLatin1String("OK") || item->questiontype <= 3) {
        showTextMessage(r);
        finish();
        return;
    }
    if (!getjsvalue(QStringLiteral("getMaterialDownloadInfo(") + quoted + QLatin1Char(')'),
                    item->materialDownloadInfo)) {
        showCodeMessage(107, QStringLiteral("原始"), false, 0, 0);
        finish();
        return;
    }
    if (!getjsvalue(QStringLiteral("getStandardDocDownloadInfo(") + quoted + QLatin1Char(')'),
                    item->standardDocDownloadInfo)) {
        showCodeMessage(107, QStringLiteral("历史"), false, 0, 0);
        finish();
        return;
    }
    if (!getjsvalue(QStringLiteral("getRUDFile(") + quoted + QLatin1Char(')'), item->rudFile)) {
        showCodeMessage(112, QString(), false, 0, 0);
        finish();
        return;
    }
    const QUrl here = mainFrame()->url();
    if (!item->materialDownloadInfo.isEmpty())
        item->materialDownloadInfo = here.resolved(QUrl(item->materialDownloadInfo)).toString();
    if (!item->standardDocDownloadInfo.isEmpty())
        item->standardDocDownloadInfo = here.resolved(QUrl(item->standardDocDownloadInfo)).toString();
    r = item->materialtosql();
    showTextMessage(r);
    finish();
}
