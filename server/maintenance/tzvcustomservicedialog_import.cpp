// The student import: one school's .xls sheet (codes in A, names in B, sex
// in C, guids in D from row 2 to the first empty A cell) becomes proxybase.db
// with the school, its user, the room 机房一, the candidates and the batch
// 第一场次 timed from the exam state; a copy is saved where the operator
// chooses. 导入学生 and 导入EXCEL生成试卷 run the same import. A guid of
// column D names the candidate's answer database in the room: a sheet with
// a guid that is not of the guid's shape or repeats one is refused whole,
// and so is an import whose base database was not built.
#include "tzvcustomservicedialog.h"

#include "tzvcustomservicedialogform.h"
#include "tzvexambatch.h"
#include "tzvexamination_machineroom.h"
#include "tzvschool.h"
#include "tzvschooluser.h"
#include "tzvstudent.h"
#include "zvcommon.h"
#include "zvguid.h"
#include "zvsecurity.h"
#include "zvspreadsheet.h"
#include "zvsyncsql.h"

#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTextEdit>
#include <QUuid>

namespace {

QString newguid()
{
    return QUuid::createUuid().toString().toUpper();
}

} // namespace

bool TZVCustomServiceDialog::readsheet(ZvSpreadsheet &sheet, int columns, QList<QStringList> &rows)
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("打开对话框"), QStringLiteral("./"),
                                                      QStringLiteral("*.xls"));
    if (path.isEmpty())
        return false;
    if (!sheet.start()) {
        say(QStringLiteral("没有找到EXCEL应用程序"));
        return false;
    }
    sheet.setvisible(false);
    sheet.open(path);
    if (!sheet.workbook()) {
        say(QStringLiteral("excel 文件不存在"));
        sheet.quit();
        return false;
    }
    sheet.worksheet(1);
    for (int r = 2;; ++r) {
        const QString code = sheet.cell(r, 1);
        if (code.isEmpty())
            break;
        QStringList row{code};
        for (int c = 2; c <= columns; ++c)
            row << sheet.cell(r, c);
        rows << row;
    }
    sheet.close();
    sheet.quit();
    return true;
}

bool TZVCustomServiceDialog::checkguids(const QList<QStringList> &rows)
{
    QMap<QString, int> seen; // upper-cased guid without braces -> sheet row
    bool whole = true;
    for (int i = 0; i < rows.size(); ++i) {
        const QString guid = rows.at(i).value(3);
        const int line = i + 2; // data start at the sheet's row 2
        if (guid.isEmpty())
            continue;
        if (!zvIsGuidName(guid)) {
            say(QStringLiteral("第%1行学生GUID格式不正确").arg(line));
            whole = false;
            continue;
        }
        QString key = guid.toUpper();
        if (key.startsWith(QLatin1Char('{')))
            key = key.mid(1, key.size() - 2);
        if (seen.contains(key)) {
            say(QStringLiteral("第%1行学生GUID与第%2行重复").arg(line).arg(seen.value(key)));
            whole = false;
            continue;
        }
        seen.insert(key, line);
    }
    return whole;
}

void TZVCustomServiceDialog::importstudents()
{
    ui->textEdit->clear();
    if (ui->xuehaolineEdit->text().isEmpty()) {
        say(QStringLiteral("请输入学校登录帐号"));
        return;
    }
    if (ui->passwdlineEdit->text().isEmpty()) {
        say(QStringLiteral("请输入学校名称"));
        return;
    }
    const QString account = ui->xuehaolineEdit->text().trimmed();
    const QString schoolname = ui->passwdlineEdit->text().trimmed();
    say(QStringLiteral("开始加载EXCEL数据"));
    QList<QStringList> rows;
    ZvXlsSheet sheet;
    // Columns E and F are read and not stored.
    if (!readsheet(sheet, 6, rows))
        return;
    const QString refused = QStringLiteral("导入失败,未保存文件");
    if (!checkguids(rows)) {
        say(refused);
        return;
    }
    QMap<int, QString> statements;
    tzvSchool school;
    school.setguid(newguid());
    school.setProperty("schoolCode", account);
    school.setProperty("schoolName", schoolname);
    school.setProperty("reExam", 0);
    statements.insert(1, school.addsqlgroup());
    tzvSchoolUser user;
    user.setguid(newguid());
    user.setProperty("RuRA_WEB_Security_User_code", account);
    user.setProperty("RuRA_WEB_Security_User_pass",
                     ZvSecurity::setting(QStringLiteral("maintenance/schoolpassword"), QStringLiteral("251937")));
    user.setProperty("RuRA_WEB_Security_User_name", schoolname);
    statements.insert(2, user.addsqlgroup());
    tzvExamination_MachineRoom room;
    room.setguid(newguid());
    room.setProperty("roomName", QStringLiteral("机房一"));
    statements.insert(3, room.addsqlgroup());
    statements.insert(4, QStringLiteral("delete from Examination_ExamBatch"));
    tzvStudent student;
    for (const QStringList &row : rows) {
        student.setguid(row.value(3).isEmpty() ? newguid() : row.value(3));
        student.setProperty("code", row.value(0));
        student.setProperty("name", row.value(1));
        const QString sex = row.value(2);
        student.setProperty("sex", sex == QStringLiteral("男") ? 0 : sex == QStringLiteral("女") ? 1 : 2);
        student.setProperty("pass", newguid().mid(1, 6));
        statements.insert(statements.size() + 1, student.addsqlgroup());
    }
    say(QStringLiteral("加载EXCEL数据完成"));
    say(QStringLiteral("开始加载试卷数据"));
    // Students without papers and questions are no import.
    if (!makebasedb(QStringLiteral("EXCEL"))) {
        say(QStringLiteral("生成基础库失败"));
        say(refused);
        return;
    }

    tzvExamBatch batch;
    batch.databasename = QStringLiteral("proxybase.db");
    if (!batch.Sqltran(statements)) {
        say(QStringLiteral("第一更新数据出错"));
        return;
    }
    batch.setguid(newguid());
    ZvSyncSql local(QStringLiteral("proxybase.db"));
    const QList<QVariantMap> tactics = local.rows({QStringLiteral("select * from Examination_examrtactics limit 1"), {}},
                                                  QStringLiteral("Examination_examrtactics"), "importstudents");
    if (tactics.isEmpty() || !tactics.first().contains("examstate")) {
        say(QStringLiteral("没找到examstate0"));
        return;
    }
    QDomDocument state;
    state.setContent(tactics.first().value("examstate").toString());
    const QDomElement root = state.documentElement();
    batch.setProperty("activate", 1);
    batch.setProperty("minute", root.firstChildElement("examtime").text().toInt());
    batch.setProperty("startTime", root.firstChildElement("startTime").text());
    batch.setProperty("endTime", root.firstChildElement("endTime").text());
    batch.SETdbstate(3);
    batch.setProperty("name", QStringLiteral("第一场次"));
    say(QStringLiteral("开始时间") + batch.property("startTime").toString());
    say(QStringLiteral("结束时间") + batch.property("endTime").toString());
    QMap<int, QString> second;
    second.insert(1, "update Examination_Student set Examination_Student_examBatchGuid='" + batch.GETguid()
                         + "',FK_Examination_MachineRoom_Student_Guid='" + room.GETguid() + "'");
    second.insert(2, batch.addsqlgroup());
    if (!batch.Sqltran(second)) {
        say(QStringLiteral("第二更新数据出错"));
        return;
    }
    say(QStringLiteral("操作完成"));
    const QString target = QFileDialog::getSaveFileName(this, QStringLiteral("保存对话框"), QStringLiteral("./"),
                                                        QStringLiteral("*.db"));
    if (target.isEmpty())
        return;
    if (QFile::copy(appdir + "proxybase.db", target))
        say(QStringLiteral("保存文件成功"));
    else
        say(QStringLiteral("保存文件失败数据文件位置为:") + appdir + "proxybase.db");
}

void TZVCustomServiceDialog::LoadstuactFun()
{
    runaction([this] { importstudents(); });
}

void TZVCustomServiceDialog::on_InputExcelbtn_clicked()
{
    runaction([this] { importstudents(); });
}
