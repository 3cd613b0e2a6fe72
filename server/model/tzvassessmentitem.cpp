#include "tzvassessmentitem.h"

#include "tzvexamroomstudent.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvpoolrunner_p.h"
#include "zvsqltext.h"

namespace {
const char kClass[] = "tzvAssessmentItem";
const char kBadRequest[] = "ERR参数错误";
const char kWriteFailed[] = "ERR数据库执行失败";
} // namespace

tzvAssessmentItem::tzvAssessmentItem(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("Zizezizidi_AssessmentItem");
}

QString tzvAssessmentItem::UpdateTodb(QMap<QString, QString> &params)
{
    return zvGuarded(kClass, "UpdateTodb", QString::fromUtf8(kBadRequest), [&]() -> QString {
        QString questionguid;
        FindValuFromVarintMap(QStringLiteral("questionguid"), questionguid, params);
        if (questionguid.isEmpty())
            return QString::fromUtf8(kBadRequest);
        QString text;
        FindValuFromVarintMap(QStringLiteral("answer"), text, params);
        if (!text.isEmpty())
            ZvCommon::PercentDecode(text);
        questionguid = questionguid.toUpper();
        if (!student)
            return QString::fromUtf8(kWriteFailed);

        ZvPoolRunner runner(student->dbpath);
        QString sql = QStringLiteral("update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_answer=")
                      + zvSqlQuote(text) + QStringLiteral(" where Zizezizidi_AssessmentItem_guid=")
                      + zvSqlQuote(questionguid);
        QString where;
        if (!runner->updatesql(sql, where))
            return QString::fromUtf8(kWriteFailed);
        return QStringLiteral("+OK");
    });
}

QString tzvAssessmentItem::Getcontentfrombase64()
{
    QString text = content;
    GetdataFrombase64(text);
    return text;
}

QString tzvAssessmentItem::Contenttobase64()
{
    QString text = content;
    Strtobase64(text);
    return text;
}
