#include "tzvrudmaterial.h"

#include "tzvexamroomstudent.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvsqltext.h"
#include "zvpoolrunner_p.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

const char kClass[] = "tzvRUDMaterial";
const char kBadRequest[] = "ERR参数出错";
const QByteArray kContentMarker = "norvelcontent";
const QByteArray kRuleMarker = "&tzvaamrulexml=";
const int kContentPrefix = 14; // "norvelcontent="

} // namespace

tzvRUDMaterial::tzvRUDMaterial(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("Zizezizidi_RUDMaterial");
}

QString tzvRUDMaterial::UpdateTodb(QMap<QString, QString> &params)
{
    return zvGuarded(kClass, "UpdateTodb", QStringLiteral("ERRUpdateTodb"), [&]() -> QString {
        QString text;
        FindValuFromVarintMap(QStringLiteral("headerlen"), text, params);
        const qint64 headerlen = text.toLongLong();
        if (!requestdata || !student)
            return QString::fromUtf8(kBadRequest);
        const QByteArray &request = *requestdata;
        QString questionguid;
        FindValuFromVarintMap(QStringLiteral("questionguid"), questionguid, params);
        questionguid = questionguid.toUpper();
        QString filename;
        FindValuFromVarintMap(QStringLiteral("filename"), filename, params);
        if (filename == QLatin1String("word.txt"))
            return storeItemPage(request, headerlen, params, questionguid);
        QByteArray blob;
        int rule = 0;
        // A body without both markers in order is refused before any write.
        if (!uploadedContent(request, &blob, &rule))
            return QString::fromUtf8(kBadRequest);
        const QString size = QString::number(qint64(rule) - headerlen);
        return storeAnswer(blob, size, questionguid);
    });
}

bool tzvRUDMaterial::uploadedContent(const QByteArray &request, QByteArray *content, int *rule)
{
    const int end = request.indexOf(kRuleMarker);
    const int start = request.indexOf(kContentMarker);
    if (end < 0 || start < 0 || end < start + kContentPrefix)
        return false;
    *content = request.mid(start + kContentPrefix, end - start - kContentPrefix);
    const int nul = content->indexOf('\0');
    if (nul >= 0)
        content->truncate(nul);
    if (rule)
        *rule = end;
    return true;
}

// The page with the results of an oral-English item: the whole body, Base64
// text, as the question's answer.
QString tzvRUDMaterial::storeItemPage(const QByteArray &request, qint64 headerlen, QMap<QString, QString> &params,
                                      const QString &questionguid)
{
    QString text;
    FindValuFromVarintMap(QStringLiteral("postlen"), text, params);
    const qint64 end = qMin<qint64>(text.toLongLong(), request.size());
    if (headerlen <= 0 || end <= headerlen)
        return QString::fromUtf8(kBadRequest);
    if (end - headerlen > kMaxItemPageBytes)
        return QStringLiteral("ERR口语测评结果页面超过4MB,不能保存。");
    QByteArray blob = request.mid(int(headerlen), int(end - headerlen));
    const int nul = blob.indexOf('\0');
    if (nul >= 0)
        blob.truncate(nul);
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/=\\r\\n]+$"));
    if (blob.isEmpty() || !base64.match(QString::fromLatin1(blob)).hasMatch())
        return QString::fromUtf8(kBadRequest);
    return storeAnswer(blob, QString::number(blob.size()), questionguid);
}

// The answer document of a question and its size, which marks it answered.
QString tzvRUDMaterial::storeAnswer(const QByteArray &blob, const QString &size, const QString &questionguid)
{
    return zvGuarded(kClass, "storeAnswer", QStringLiteral("ERRUpdateTodb"), [&]() -> QString {
        ZvPoolRunner runner(student->dbpath);
        const bool stored = runner->updatearrsql(
            blob, QStringLiteral("update Zizezizidi_RUDMaterial set Zizezizidi_RUDMaterial_content=?,"
                                 "Zizezizidi_RUDMaterial_size=")
                      + size + QStringLiteral(" where FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid=")
                      + zvSqlQuote(questionguid));
        if (!stored)
            return QStringLiteral("ERR数据库执行失败");
        QString sql = QStringLiteral("update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_answer=")
                      + zvSqlQuote(size) + QStringLiteral(" where Zizezizidi_AssessmentItem_guid=")
                      + zvSqlQuote(questionguid);
        QString where;
        if (!runner->updatesql(sql, where))
            return QStringLiteral("ERR数据库执行失败");
        return QStringLiteral("+OK");
    });
}

QString tzvRUDMaterial::getFilesize(QString questionguid)
{
    return zvGuarded(kClass, "getFilesize", QStringLiteral("0"), [&] {
        Getobj(QStringLiteral("select Zizezizidi_RUDMaterial_size from Zizezizidi_RUDMaterial "
                              "where FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid=")
               + zvSqlQuote(questionguid));
        if (currentmap.isEmpty())
            return QStringLiteral("0");
        return currentmap.value(QStringLiteral("size")).toString();
    });
}

QString tzvRUDMaterial::clearquestion(QMap<QString, QString> &params)
{
    return zvGuarded(kClass, "clearquestion", QStringLiteral("ERRclearquestion"), [&]() -> QString {
        QString guid;
        FindValuFromVarintMap(QStringLiteral("questionguid"), guid, params);
        if (guid.isEmpty() || !student)
            return QString::fromUtf8(kBadRequest);
        guid = guid.toUpper();
        const QString quoted = zvSqlQuote(guid);
        const QString text =
            QStringLiteral("update Zizezizidi_RUDMaterial set Zizezizidi_RUDMaterial_content='',"
                           "Zizezizidi_RUDMaterial_size=0 where FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid=")
            + quoted
            + QStringLiteral(";update Zizezizidi_RUDRuleItem set Zizezizidi_RUDRuleItem_argv='' "
                             "where FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid=")
            + quoted
            + QStringLiteral(";update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_answer=0 "
                             "where Zizezizidi_AssessmentItem_guid=")
            + quoted + QLatin1Char(';');
        bool done;
        {
            ZvPoolRunner runner(student->dbpath);
            done = runner->commitBigData(text.toUtf8());
        }
        if (!done)
            return QStringLiteral("ERR");
        // "#13#10" is written as those six characters.
        const QString record = QStringLiteral("#13#10-------")
                               + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"))
                               + student->dbpath + guid + QStringLiteral("#13#10-------");
        ZvCommon::AppendStrFromFile(appdir + QStringLiteral("log.txt"), record.toUtf8());
        return QStringLiteral("+OK");
    });
}

QString tzvRUDMaterial::addRUDMaterial(QString unused)
{
    Q_UNUSED(unused)
    return QStringLiteral("OK+");
}
