#include "tzvassessment.h"

#include "zvcrashguard.h"
#include "zvsqltext.h"

namespace {
const char kClass[] = "tzvAssessment";
const char kWriteFailed[] = "ERR写入数据库操作失败";
const int kPaperFields = 7;
} // namespace

tzvAssessment::tzvAssessment(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("Zizezizidi_Assessment");
}

bool tzvAssessment::Activateassessment(QString xml, bool addonly)
{
    return zvGuarded(kClass, "Activateassessment", false, [&] {
        doc.clear();
        QDomElement paper;
        if (doc.setContent(xml))
            paper = doc.documentElement().firstChildElement();
        rootnode = paper;
        // The fields come by position: guid, title, score, minute,
        // updateTime, description, dbstate.
        QStringList fields;
        for (QDomElement e = paper.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            fields << e.text();
        if (fields.size() < kPaperFields || fields.at(0).trimmed().isEmpty()) {
            // A reply without a paper would otherwise deactivate every paper.
            errtext = QString::fromUtf8(kWriteFailed);
            return false;
        }
        databasename = QStringLiteral("proxy.db");
        setguid(fields.at(0));
        SETtitle(fields.at(1));
        SETscore(fields.at(2).trimmed().toFloat());
        SETminute(fields.at(3).trimmed().toInt());
        SETupdateTime(fields.at(4));
        SETdescription(fields.at(5));
        SETdbstate(fields.at(6).trimmed().toInt());

        sqlmap.clear();
        const float present = Getcount(
            QStringLiteral("select count(1) from Zizezizidi_Assessment where Zizezizidi_Assessment_guid=")
            + zvSqlQuote(GETguid()));
        if (present != 0) {
            if (!addonly) {
                sqlmap.insert(1, QStringLiteral("update Zizezizidi_Assessment set Zizezizidi_Assessment_dbstate=0 "));
                sqlmap.insert(2, QStringLiteral("update Zizezizidi_Assessment set Zizezizidi_Assessment_dbstate=1 "
                                                "where Zizezizidi_Assessment_guid=")
                                     + zvSqlQuote(GETguid()));
            }
        } else if (!addonly) {
            sqlmap.insert(1, QStringLiteral("update Zizezizidi_Assessment set Zizezizidi_Assessment_dbstate=0"));
            sqlmap.insert(2, addsqlgroup());
        } else {
            sqlmap.insert(1, addsqlgroup());
        }
        if (Sqltran(sqlmap))
            return true;
        errtext = QString::fromUtf8(kWriteFailed);
        return false;
    });
}

bool tzvAssessment::Activateassessments(QString guidlist)
{
    return zvGuarded(kClass, "Activateassessments", false, [&] {
        sqlmap.clear();
        sqlmap.insert(1, QStringLiteral("update Zizezizidi_Assessment set Zizezizidi_Assessment_dbstate=0"));
        sqlmap.insert(2, QStringLiteral("update Zizezizidi_Assessment set Zizezizidi_Assessment_dbstate=1 "
                                        "where Zizezizidi_Assessment_guid in (")
                             + guidlist + QLatin1Char(')'));
        errtext = QString::fromUtf8(kWriteFailed);
        return Sqltran(sqlmap);
    });
}
