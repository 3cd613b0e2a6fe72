#include "zvcentralstatements.h"

namespace ZvCentralStatements {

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

} // namespace ZvCentralStatements
