// AppCode/DownSchoolDate/SavaReexamine: a room asks for re-exams of
// handed-in candidates. Form fields sid (school guid), stucodes (codes
// joined by ","), mid (room guid). "+OK" when the school and room are the
// demo school's and every code is one of its students; otherwise "-ERR"
// and the reason.
#include "centraldata.h"
#include "centralserver.h"

namespace {

CentralReply saveReexamine(const CentralRequest &request, const CentralData &data)
{
    const QMap<QString, QString> form = request.form();
    const QString school = data.school().value(QStringLiteral("guid")).toString();
    if (form.value(QStringLiteral("sid")).compare(school, Qt::CaseInsensitive) != 0)
        return CentralReply::error(QStringLiteral("学校不存在"));
    if (data.find(QStringLiteral("rooms"), QStringLiteral("guid"), form.value(QStringLiteral("mid"))).isEmpty())
        return CentralReply::error(QStringLiteral("考场不存在"));
    const QString codes = form.value(QStringLiteral("stucodes"));
    if (codes.isEmpty())
        return CentralReply::error(QStringLiteral("没有重考学生"));
    for (const QString &code : codes.split(QLatin1Char(','))) {
        if (data.find(QStringLiteral("students"), QStringLiteral("code"), code).isEmpty())
            return CentralReply::error(QStringLiteral("学生不存在:") + code);
    }
    return CentralReply::ok(QString());
}

} // namespace

void addReexamRoutes(CentralServer &server)
{
    server.addRoute(QStringLiteral("AppCode/DownSchoolDate/SavaReexamine"), saveReexamine);
}
