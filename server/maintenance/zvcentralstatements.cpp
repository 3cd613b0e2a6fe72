#include "zvcentralstatements.h"

#include "zvcentralquery.h"

namespace ZvCentralStatements {

QString failure(const ZvCentralQuery &query, const QString &sql)
{
    const QString text = QStringLiteral("中心数据库查询失败:") + query.errtext;
    return sql.isEmpty() ? text : text + QStringLiteral("----") + sql;
}

QString schoolAccounts(const ZvSqlDialect &d)
{
    return "select Examination_School_schoolCode as code,Examination_School_schoolName as name,"
           "Examination_SchoolUser_RuRA_WEB_Security_User_pass as pass from Examination_School"
           " left join "
           + d.table("Examination_SchoolUser") + " on Examination_School_guid=FK_Examination_School_SchoolUser_Guid";
}

QString schoolByCode(const ZvSqlDialect &d)
{
    return "select " + d.top(1) + "* from Examination_School where Examination_School_schoolCode=?" + d.limit(1);
}

QString schoolsOfCounty(const ZvSqlDialect &)
{
    return "select SCHOOL.*,Examination_County_countyName from Examination_School AS SCHOOL INNER JOIN "
           "Examination_County ON SCHOOL.FK_Examination_County_School_Guid=Examination_County.Examination_County_guid"
           " where Examination_County_countyCode=?";
}

QString schoolsOfCity(const ZvSqlDialect &)
{
    return "select SCHOOL.*,Examination_County_countyName,Examination_City_cityName from Examination_School AS SCHOOL "
           "INNER JOIN Examination_County ON "
           "SCHOOL.FK_Examination_County_School_Guid=Examination_County.Examination_County_guid"
           " inner join Examination_City on FK_Examination_City_School_Guid=Examination_City_guid"
           " where Examination_City_cityCode=?";
}

QString admissionCards(const ZvSqlDialect &d, const QString &jc, const QString &dc)
{
    // The school joins on the candidate's own school key.
    return "select Examination_Student_RuRA_WEB_Security_User_name username,Examination_Student_sex as sex,"
           " Examination_Student_RuRA_WEB_Security_User_code as usercode,"
           " Examination_Student_RuRA_WEB_Security_User_pass as pass, "
           + d.concat({"Examination_MachineRoom_roomName", "Examination_ExamBatch_name"})
           + " AS batchname,Examination_School_schoolName as schoolname,"
             " Examination_ExamBatch_startTime as starttime from "
           + d.table(dc, "Examination_Student") + " AS DC left join " + d.table(jc, "Examination_ExamBatch")
           + " AS JCExamBatch on DC.Examination_Student_examBatchGuid=JCExamBatch.Examination_ExamBatch_guid"
             " left join "
           + d.table(jc, "Examination_MachineRoom")
           + " as JCMachineRoom on  DC.FK_Examination_MachineRoom_Student_Guid=JCMachineRoom.Examination_MachineRoom_guid"
             " left join "
           + d.table(jc, "Examination_School")
           + " as jcschool on Examination_School_guid=FK_Examination_School_Student_Guid"
             " where FK_Examination_School_Student_Guid=? order by Examination_Student_RuRA_WEB_Security_User_code";
}

QString serverMarking(const ZvSqlDialect &)
{
    return QStringLiteral("select  * from Zizezizidi_ASIResponseItem where "
                          "Zizezizidi_ASIResponse_assessmentItemScore<>'10.0' and "
                          "Zizezizidi_ASIResponse_answerGuids>0");
}

QString markers(int n)
{
    if (n <= 0)
        return QStringLiteral("NULL");
    QString text = QStringLiteral("?");
    for (int i = 1; i < n; ++i)
        text += QStringLiteral(",?");
    return text;
}

QString adminByCode(const ZvSqlDialect &)
{
    return QStringLiteral("select RuRA_WEB_Security_User_guid from RuRA_WEB_Security_User where "
                          "RuRA_WEB_Security_User_code=?");
}

QString softwareConfig(const ZvSqlDialect &)
{
    return QStringLiteral("select * from Examination_Softcfg where FK_Examination_AdminUser_Softcfg_Guid=?");
}

QString examBatches(const ZvSqlDialect &)
{
    return QStringLiteral("select * from Examination_ExamBatch where FK_Examination_AdminUser_ExamBatch_Guid=?");
}

QString examCode(const ZvSqlDialect &d)
{
    return "select " + d.top(1) + "* from Examination_ExamCode where FK_Examination_AdminUser_ExamCode_Guid=?"
           + d.limit(1);
}

QString activePapers(const ZvSqlDialect &)
{
    return QStringLiteral("select * from Zizezizidi_Assessment where Zizezizidi_Assessment_dbstate=1 and "
                          "FK_RuRA_WEB_Security_User_Assessment_Guid=?");
}

QString batchPapers(const ZvSqlDialect &, int n)
{
    return "select Examination_Paper_examBatchGuid,Examination_Paper_assessmentGuid from Examination_Paper where "
           "Examination_Paper_examBatchGuid in ("
           + markers(n) + ")";
}

QString paperPictures(const ZvSqlDialect &, int n)
{
    const QString items = "select Zizezizidi_AssessmentItem_guid from Zizezizidi_AssessmentItem where "
                          "FK_Zizezizidi_Assessment_AssessmentItem_Guid in ("
                          + markers(n) + ")";
    return "select * from CMS_Image where FK_Zizezizidi_Option_Image_Guid in (" + items
           + ") or FK_Zizezizidi_Option_Image_Guid in (select Zizezizidi_Option_guid from Zizezizidi_Option where "
             "FK_Zizezizidi_AssessmentItem_Option_Guid in ("
           + items + "))";
}

QString rowsOf(const ZvSqlDialect &, const QString &table, const QString &key, int n)
{
    return "select * from " + table + " where " + key + " in (" + markers(n) + ")";
}

QString areaAdmin(const ZvSqlDialect &d, int kind)
{
    const QString top = "select " + d.top(1);
    switch (kind) {
    case 0:
        return top + "Examination_AdminUser_guid from " + d.table("Examination_AdminUser")
               + " where Examination_AdminUser_RuRA_WEB_Security_User_code=?" + d.limit(1);
    case 1:
        return top + "FK_Examination_AdminUser_City_Guid from " + d.table("Examination_City")
               + " where Examination_City_cityCode=?" + d.limit(1);
    case 2:
        return top + "FK_Examination_AdminUser_City_Guid from " + d.table("Examination_City")
               + " where Examination_City_guid=(select FK_Examination_City_County_Guid from Examination_County where "
                 "Examination_County_countyCode=?)"
               + d.limit(1);
    default:
        return top + "FK_Examination_AdminUser_City_Guid from " + d.table("Examination_City")
               + " where Examination_City_guid=(select FK_Examination_City_School_Guid from Examination_School where "
                 "Examination_School_schoolCode=?)"
               + d.limit(1);
    }
}

QString areaSchools(const ZvSqlDialect &, int kind)
{
    const QString select = QStringLiteral("select Examination_School_guid,Examination_School_schoolCode,"
                                          "Examination_School_schoolName from Examination_School where ");
    switch (kind) {
    case 0:
        return select + " FK_Examination_City_School_Guid in (select Examination_City_guid from Examination_City where "
                        "FK_Examination_AdminUser_City_Guid in (?)) order by Examination_School_schoolCode";
    case 1:
        return select + " FK_Examination_City_School_Guid in (select Examination_City_guid from Examination_City where "
                        "Examination_City_cityCode=?) order by Examination_School_schoolCode";
    case 2:
        return select + " FK_Examination_County_School_Guid in (select Examination_County_guid from Examination_County "
                        " where Examination_County_countyCode=?) order by Examination_School_schoolCode";
    default:
        return select + "Examination_School_schoolCode=?";
    }
}

QString schoolAndBorrowers(const ZvSqlDialect &d)
{
    return "select * from " + d.table("Examination_School") + " where Examination_School_guid in (?) or "
           "Examination_School_guid in (select FK_Examination_School_ApplySheet_Guid from "
           + d.table("Examination_ApplySheet") + " where Examination_ApplySheet_borrow in (select "
           + d.guidText("Examination_ApplySheet_guid") + " from " + d.table("Examination_ApplySheet")
           + " where  FK_Examination_School_ApplySheet_Guid=?))";
}

QString schoolStudents(const ZvSqlDialect &, int n)
{
    return "select *,Examination_Student_RuRA_WEB_Security_User_dbstate as Examination_Student_dbstate,"
           "Examination_Student_RuRA_WEB_Security_User_code as code,Examination_Student_RuRA_WEB_Security_User_name as "
           "name,Examination_Student_RuRA_WEB_Security_User_pass as pass,100 as electiveid from Examination_Student "
           "where FK_Examination_School_Student_Guid in ("
           + markers(n) + ")";
}

} // namespace ZvCentralStatements

namespace ZvCentralStatements {

QString rescoreQuestions(const ZvSqlDialect &)
{
    return QStringLiteral("select Zizezizidi_AssessmentItem_guid as guid,Zizezizidi_AssessmentItem_interactionType as "
                          "interactionType,Zizezizidi_AssessmentItem_answer as answer from Zizezizidi_AssessmentItem");
}

QString rescoreRules(const ZvSqlDialect &)
{
    return QStringLiteral("select * from Zizezizidi_RUDRuleItem");
}

QString rescoreMaterials(const ZvSqlDialect &)
{
    return QStringLiteral("select Zizezizidi_RUDMaterial_guid,FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid from "
                          "Zizezizidi_RUDMaterial");
}

QString rescoreSheet(const ZvSqlDialect &d)
{
    return "select " + d.top(1) + "* from " + d.table("Zizezizidi_ASIResponse")
           + " where FK_Examination_Student_ASIResponse_Guid=? order by Zizezizidi_ASIResponse_createdTime desc"
           + d.limit(1);
}

QString rescoreAnswers(const ZvSqlDialect &)
{
    return QStringLiteral("select * from Zizezizidi_ASIResponseItem where FK_Zizezizidi_ASIResponse_ASIResponseItem_Guid=?");
}

QString rescoreFile(const ZvSqlDialect &d)
{
    return "select " + d.top(1) + "* from CMS_File where FK_Zizezizidi_ASIResponseItem_File_Guid=? and CMS_File_size>0"
           + d.limit(1);
}

QString rescoreAnswerUpdate(const ZvSqlDialect &)
{
    return QStringLiteral("update Zizezizidi_ASIResponseItem set Zizezizidi_ASIResponseItem_rUDReport=?,"
                          "Zizezizidi_ASIResponseItem_score=? where Zizezizidi_ASIResponseItem_guid=?");
}

QString rescoreSheetUpdate(const ZvSqlDialect &)
{
    return QStringLiteral("update Zizezizidi_ASIResponse set Zizezizidi_ASIResponse_resultScore=? where "
                          "Zizezizidi_ASIResponse_guid=?");
}

QString rescoreCandidateUpdate(const ZvSqlDialect &)
{
    return QStringLiteral("update Examination_Student set Examination_Student_RuRA_WEB_Security_User_dbstate=4,"
                          "Examination_Student_score=? where Examination_Student_guid=?");
}

static QString waiting(const ZvSqlDialect &d, const QString &column)
{
    return "select Examination_Student_guid,Examination_Student_asiresponseURL from " + d.table("Examination_Student")
           + " where Examination_Student_inceptASIRes=1 and Examination_Student_RuRA_WEB_Security_User_dbstate=10 and "
           + column + "=?";
}

QString rescoreWaitingByCode(const ZvSqlDialect &d)
{
    return waiting(d, QStringLiteral("Examination_Student_RuRA_WEB_Security_User_code"));
}

QString rescoreWaitingOfSchool(const ZvSqlDialect &d)
{
    return waiting(d, QStringLiteral("FK_Examination_School_Student_Guid"));
}

QString rescoreSchoolOfCode(const ZvSqlDialect &d)
{
    return "select " + d.top(1) + "Examination_School_guid from Examination_School where Examination_School_schoolCode=?"
           + d.limit(1);
}

QString rescoreSchoolsOfCounty(const ZvSqlDialect &)
{
    return QStringLiteral("select Examination_School_guid from Examination_School where FK_Examination_County_School_Guid "
                          "in (select Examination_County_guid from Examination_County where Examination_County_countyCode=?)");
}

QString rescoreSchoolsOfCity(const ZvSqlDialect &)
{
    return QStringLiteral("select Examination_School_guid from Examination_School where FK_Examination_City_School_Guid "
                          "in (select Examination_City_guid from Examination_City where Examination_City_cityCode=?)");
}

} // namespace ZvCentralStatements
