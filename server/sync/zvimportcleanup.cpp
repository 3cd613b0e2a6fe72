#include "zvimportcleanup.h"

#include "tzvexambatch.h"
#include "tzvexamstate.h"
#include "zvcommon.h"
#include "zvlocalreset.h"
#include "zvsqltext.h"

#include <QDomDocument>
#include <QFile>
#include <QStringList>

namespace {

// The chosen modules of papermodule.xml: group names, question types and
// item keys, read from the 1st, 3rd and 4th child of each module element.
struct Modules
{
    QString groups;     // each name followed by ","
    QStringList types;  // numbers
    QStringList keys;   // item keys; "[]" marks a module without keys
};

// False when the text is not a module list the deletions can trust.
bool readModules(const QString &text, Modules &modules)
{
    QDomDocument doc;
    if (!doc.setContent(text))
        return false;
    const QDomElement root = doc.documentElement();
    int count = 0;
    for (QDomElement module = root.firstChildElement(); !module.isNull(); module = module.nextSiblingElement()) {
        QStringList parts;
        for (QDomElement child = module.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            parts << child.text();
        while (parts.size() < 4)
            parts << QString();
        ++count;
        modules.groups += parts.at(0) + QLatin1Char(',');
        for (const QString &type : parts.at(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool number = false;
            const int value = type.trimmed().toInt(&number);
            if (!number)
                return false;
            modules.types << QString::number(value);
        }
        if (parts.at(3) != QLatin1String("[]"))
            modules.keys << parts.at(3).split(QLatin1Char(','));
    }
    return count > 0 && !modules.types.isEmpty();
}

QString quotedList(const QStringList &values)
{
    QStringList quoted;
    for (const QString &value : values)
        quoted << zvSqlQuote(value);
    return quoted.isEmpty() ? QStringLiteral("''") : quoted.join(QLatin1Char(','));
}

bool trimRoom(const ZvImportCleanup::Room &room)
{
    const QString name = zvSqlQuote(room.roomname);
    QMap<int, QString> statements;
    statements.insert(1, QStringLiteral("delete from Examination_MachineRoom where Examination_MachineRoom_roomName<>")
                             + name);
    statements.insert(2, QStringLiteral("delete from Examination_Student where FK_Examination_MachineRoom_Student_Guid "
                                        "not in (select Examination_MachineRoom_guid from Examination_MachineRoom "
                                        "where Examination_MachineRoom_roomName=")
                             + name + QLatin1Char(')'));
    statements.insert(3, QStringLiteral("update Examination_Student set Examination_Student_code="
                                        "trim(Examination_Student_code),Examination_Student_pass="
                                        "trim(Examination_Student_pass)"));
    tzvmodelparent writer(nullptr);
    writer.databasename = QStringLiteral("proxy.db");
    return writer.Sqltran(statements);
}

bool recountBatches()
{
    tzvExamBatch batch(nullptr);
    batch.databasename = QStringLiteral("proxy.db");
    const QString rows = batch.Getobjliststr(QStringLiteral("select Examination_Student_examBatchGuid,count(1) as ct  "
                                                            "from Examination_Student group by "
                                                            "Examination_Student_examBatchGuid"),
                                             2);
    QMap<int, QString> statements;
    for (const QString &row : rows.split(QStringLiteral("||"))) {
        const QStringList fields = row.split(QLatin1Char(','));
        if (fields.size() != 2)
            continue;
        statements.insert(statements.size() + 1,
                          QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_stucount=")
                              + QString::number(fields.at(1).toLongLong())
                              + QStringLiteral(" where Examination_ExamBatch_guid=") + zvSqlQuote(fields.at(0)));
    }
    return batch.Sqltran(statements);
}

// 0 when done, else the message code.
int trimModules()
{
    QString text;
    ZvCommon::getStrFromFile(appdir + QStringLiteral("papermodule.xml"), text);
    Modules modules;
    if (text.size() < 10 || !readModules(text, modules))
        return 110;
    tzvmodelparent writer(nullptr);
    writer.databasename = QStringLiteral("proxy.db");
    const QString items = QStringLiteral("delete from Zizezizidi_AssessmentItem where "
                                         "Zizezizidi_AssessmentItem_interactionType not in (")
                          + modules.types.join(QLatin1Char(',')) + QStringLiteral(");delete from Zizezizidi_AssessmentItem "
                                                                    "where Zizezizidi_AssessmentItem_interactionType<4 and "
                                                                    "FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid='' and "
                                                                    "Zizezizidi_AssessmentItem_keys not in (")
                          + quotedList(modules.keys) + QStringLiteral(");");
    if (!writer.commitBigData(items.toUtf8()))
        return 109;
    QString orphans = QStringLiteral("delete from Zizezizidi_AssessmentItem where "
                                     "FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid<>'' and "
                                     "FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid  not in (select DISTINCT "
                                     "Zizezizidi_AssessmentItem_guid  from Zizezizidi_AssessmentItem) ");
    QString where;
    if (!writer.updatesql(orphans, where))
        return 109;
    TZVExamState settings(nullptr);
    settings.databasename = QStringLiteral("proxy.db");
    settings.Getobj(QStringLiteral("select * from Examination_examrtactics limit 0,1 "));
    if (settings.currentmap.isEmpty())
        return 108;
    if (settings.Savepaperinfo(modules.groups) != QLatin1String("ok"))
        return 107;
    return 0;
}

} // namespace

namespace ZvImportCleanup {

bool run(const Room &room, const Hooks &hooks)
{
    const auto show = [&hooks](int code) {
        if (hooks.showcodemessage)
            hooks.showcodemessage(code);
    };
    tzvmodelparent reader(nullptr);
    reader.databasename = QStringLiteral("proxy.db");
    const QString imported = reader.Getobjliststr(QStringLiteral("select Examination_ExamCode_guid from Examination_ExamCode"), 1);
    if (!imported.isEmpty() && imported.compare(room.examcode, Qt::CaseInsensitive) != 0) {
        show(105);
        if (hooks.resetlocaldata)
            hooks.resetlocaldata();
        return false;
    }
    if (!trimRoom(room)) {
        show(106);
        return false;
    }
    if (!recountBatches()) {
        show(109);
        return false;
    }
    if (room.selectmodule == QLatin1String("1") && QFile::exists(appdir + QStringLiteral("papermodule.xml"))) {
        const int code = trimModules();
        if (code != 0) {
            show(code);
            return false;
        }
    }
    reader.updatesql(QByteArray("VACUUM"));
    studentcount = int(reader.Getcount(QStringLiteral("select count(1) from Examination_Student")));
    if (studentcount < 1) {
        show(10);
        return false;
    }
    const QString school = reader.Getobjliststr(QStringLiteral("select Examination_School_guid from Examination_School "
                                                               "where Examination_School_schoolCode=")
                                                    + zvSqlQuote(room.username),
                                                1);
    return !school.isEmpty();
}

} // namespace ZvImportCleanup
