#include "zvimagerepair.h"

#include "tzvcms_image.h"
#include "zvsqltext.h"

#include <QRegularExpression>

bool ZvImageRepair::isBase64Text(const QByteArray &content)
{
    static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"));
    if (content.isEmpty())
        return true;
    if (content.size() % 4 != 0)
        return false;
    if (!alphabet.match(QString::fromLatin1(content)).hasMatch())
        return false;
    return QByteArray::fromBase64(content).toBase64() == content;
}

int ZvImageRepair::run(const QString &kind, const QString &connection,
                       const std::function<void(const QString &)> &log)
{
    TZVCMS_Image record;
    record.dbtype = kind;
    record.databasename = connection;
    record.GetobjectALLlistdb(QStringLiteral("select CMS_Image_guid,CMS_Image_content from CMS_Image "));
    log(QStringLiteral("图片数量:") + QString::number(record.resultlist.size()));
    int fixed = 0;
    for (const QVariantMap &row : qAsConst(record.resultlist)) {
        const QString guid = row.value(QStringLiteral("CMS_Image_guid")).toString();
        const QByteArray content = row.value(QStringLiteral("CMS_Image_content")).toByteArray();
        log(QStringLiteral("-----------------"));
        if (isBase64Text(content)) {
            log(guid + QStringLiteral("无需更新"));
            continue;
        }
        QString sql = QStringLiteral("update CMS_Image set CMS_Image_content=")
                      + zvSqlQuote(QString::fromLatin1(content.toBase64()))
                      + QStringLiteral(" where CMS_Image_guid=") + zvSqlQuote(guid);
        QString where;
        const bool ok = record.updatesqldb(sql, where);
        log(guid + (ok ? QStringLiteral("更新成功") : QStringLiteral("更新出错")));
        fixed += ok ? 1 : 0;
    }
    log(QStringLiteral("更新结束"));
    return fixed;
}
