#include "tzvschool.h"

#include "zvsqltext.h"

namespace {
QString byCode(const char *columns, const QString &code)
{
    return QStringLiteral("select ") + QLatin1String(columns)
           + QStringLiteral(" from Examination_School where Examination_School_schoolCode=") + zvSqlQuote(code);
}
} // namespace

tzvSchool::tzvSchool(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("Examination_School");
}

QString tzvSchool::guidsql(const QString &code)
{
    return byCode("Examination_School_guid", code);
}

QString tzvSchool::namesql(const QString &code)
{
    return byCode("Examination_School_schoolName", code);
}

QString tzvSchool::rowsql(const QString &code)
{
    return byCode("*", code);
}
