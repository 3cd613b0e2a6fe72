// One base database per school: the area slots find the administrator and
// the schools of a province, city, county or school; the common
// proxybase.db is copied for each school without a file and filled with the
// school's custom time, the school and its borrowers, users, rooms,
// candidates (state reset) and photos. A school's file is made under a
// temporary name and takes its own name only when the school succeeded: a
// central read that fails fails the school, so a file that exists is whole.
#include "tzvcustomservicedialog.h"

#include "tzvcustomservicedialogform.h"
#include "tzvexamination_machineroom.h"
#include "tzvschool.h"
#include "tzvschooluser.h"
#include "tzvstudent.h"
#include "zvcentralquery.h"
#include "zvcentralstatements.h"
#include "zvcommon.h"
#include "zvsyncsql.h"

#include <QCheckBox>
#include <QDebug>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextEdit>

namespace {

const int kStudentBatch = 1000; // rows per commit beyond this many
const int kPhotoChunk = 200;
const int kSchoolTimeMs = 30000;
const int kSexUnknown = 2; // as the room's records hold a sex that is neither 0 nor 1

// A candidate whose sex the central row leaves NULL keeps it unknown.
void keepUnknownSex(QMap<int, QVariantMap> &students)
{
    for (QVariantMap &row : students)
        for (auto it = row.begin(); it != row.end(); ++it)
            if (it.key().compare(QLatin1String("Examination_Student_sex"), Qt::CaseInsensitive) == 0
                && it.value().isNull())
                it.value() = kSexUnknown;
}

} // namespace

void TZVCustomServiceDialog::areagenerate(int kind, const QString &missing)
{
    runaction([this, kind, missing] {
        inputcode = ui->xuehaolineEdit->text().trimmed();
        ZvCentralQuery base(ui->sqllineEdit->text().trimmed());
        base.methodname = QStringLiteral("areagenerate");
        QMap<int, QVariantMap> admins;
        if (!centralrows(base, ZvCentralStatements::areaAdmin(base.dialect(), kind), {inputcode}, admins))
            return;
        const QVariantMap row = admins.value(1);
        adminguid = row.isEmpty() ? QString() : row.first().toString();
        if (adminguid.isEmpty()) {
            say(missing);
            return;
        }
        const QString query = ZvCentralStatements::areaSchools(base.dialect(), kind);
        if (kind == 0)
            qDebug().noquote() << "sqlstr:" << '"' + query + '"';
        makebasedbforschools(query, {kind == 0 ? adminguid : inputcode});
    });
}

void TZVCustomServiceDialog::MadePaperToprovinceFun()
{
    areagenerate(0, QStringLiteral("请确认输入的超级管理员帐号正确"));
}

void TZVCustomServiceDialog::MadePaperToCityFun()
{
    areagenerate(1, QStringLiteral("请确认输入的地市帐号正确"));
}

void TZVCustomServiceDialog::MadePaperToCountyFun()
{
    areagenerate(2, QStringLiteral("请确认输入的区县帐号正确"));
}

void TZVCustomServiceDialog::MadePaperToSchoolFun()
{
    areagenerate(3, QStringLiteral("请确认输入的学校帐号正确"));
}

bool TZVCustomServiceDialog::makebasedbforschools(const QString &query, const QVariantList &binds)
{
    say(query);
    ZvCentralQuery base(ui->sqllineEdit->text().trimmed());
    base.methodname = QStringLiteral("makebasedbforschools");
    QMap<int, QVariantMap> schools;
    if (!centralrows(base, query, binds, schools))
        return false;
    if (schools.isEmpty()) {
        say(QStringLiteral("查询为空"));
        return false;
    }
    if (!mainwindow) {
        say(QStringLiteral("主窗口对象为空"));
        return false;
    }
    exportschoolaccounts();
    if (!accountsfault.isEmpty()) {
        say(accountsfault);
        return false;
    }
    if (!makebasedb(QStringLiteral("db"))) {
        say(QStringLiteral("生成基础库失败"));
        return false;
    }
    schooltimeindex.clear();
    schooltimes = QDomDocument();
    schooltimesread = false;
    // A school code names a file in the program folder: a plain name only.
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Za-z_-]{1,64}$"));
    for (const QVariantMap &school : schools) {
        const QString guid = school.value("Examination_School_guid").toString();
        const QString code = school.value("Examination_School_schoolCode").toString();
        const QString rowtext = guid + "," + code;
        if (guid.isEmpty() || code.isEmpty() || guid.contains(',') || code.contains(',')) {
            say(QStringLiteral("数据长度错误:") + rowtext);
            continue;
        }
        const QString target = appdir + code + ".db";
        if (QFile::exists(target)) {
            say(code + QStringLiteral("数据库已存在,未重新生成"));
            continue;
        }
        const QString building = target + ".tmp";
        QFile::remove(building);
        if (!plain.match(code).hasMatch() || !QFile::copy(appdir + "proxybase.db", building)) {
            say(QStringLiteral("拷贝数据库出错:") + rowtext);
            continue;
        }
        QString name = schoolaccounts.value(code).value("name");
        if (name.isEmpty())
            name = rowtext;
        say(QStringLiteral("开始生成:") + name);
        const bool made = makeschooldata(guid, building) && QFile::rename(building, target);
        if (!made)
            QFile::remove(building);
        say((made ? QStringLiteral("生成成功:") : QStringLiteral("生成失败:")) + name);
        say(QStringLiteral("下载验证信息结束"));
    }
    return true;
}

bool TZVCustomServiceDialog::makeschooldata(QString schoolguid, QString path)
{
    try {
        return fillschooldata(schoolguid, path);
    } catch (...) {
        qDebug() << "异常了";
        return false;
    }
}

bool TZVCustomServiceDialog::fillschooldata(const QString &schoolguid, const QString &path)
{
    const QString file = path.startsWith(appdir) ? path.mid(appdir.size()) : path;
    ZvSyncSql local(file);

    // Custom exam times: SchoolTime.xml once per run.
    if (!schooltimesread) {
        schooltimesread = true;
        tzvSchool reader;
        const QString reply = reader.httpgetdata(ui->kaowu_lineEdit->text() + "document/config/" + adminguid
                                                     + "/SchoolTime.xml",
                                                 QString(), 0, kSchoolTimeMs);
        if (!schooltimes.setContent(reply)) {
            schooltimes = QDomDocument();
            say(QStringLiteral("下载自定义时间失败"));
        }
        const QDomNodeList children = schooltimes.documentElement().childNodes();
        for (int i = 0; i < children.size(); ++i)
            schooltimeindex.insert(children.at(i).toElement().attribute("guid").toLower(), i);
    }
    if (schooltimeindex.contains(schoolguid.toLower())) {
        QDomDocument doc;
        QDomElement root = doc.createElement("doc");
        doc.appendChild(root);
        root.appendChild(
            doc.importNode(schooltimes.documentElement().childNodes().at(schooltimeindex.value(schoolguid.toLower())),
                           true));
        if (!local.run({{QStringLiteral("insert into Examination_examrtactics(examstate) values (?)"), {doc.toString(1)}}},
                       "makeschooldata")) {
            say(QStringLiteral("插入时间出错了") + path);
            return false;
        }
        say(path + QStringLiteral("已添加自定义时间,"));
    }

    ZvCentralQuery base(ui->sqllineEdit->text().trimmed());
    base.methodname = QStringLiteral("makeschooldata");
    const QString schoolSql = ZvCentralStatements::schoolAndBorrowers(base.dialect());
    say(schoolSql);
    QMap<int, QVariantMap> schools;
    if (!centralrows(base, schoolSql, {schoolguid, schoolguid}, schools))
        return false;
    tzvSchool school;
    if (!writecentralrows(school, schools, file))
        return false;
    QVariantList schoollist;
    for (const QVariantMap &row : schools)
        schoollist << row.value("Examination_School_guid").toString();

    const QString userSql = ZvCentralStatements::rowsOf(base.dialect(), QStringLiteral("Examination_SchoolUser"),
                                                        QStringLiteral("FK_Examination_School_SchoolUser_Guid"),
                                                        schoollist.size());
    say(userSql);
    QMap<int, QVariantMap> users;
    if (!centralrows(base, userSql, schoollist, users))
        return false;
    tzvSchoolUser user;
    if (!writecentralrows(user, users, file))
        return false;
    QMap<int, QVariantMap> rooms;
    if (!centralrows(base,
                     ZvCentralStatements::rowsOf(base.dialect(), QStringLiteral("Examination_MachineRoom"),
                                                 QStringLiteral("FK_Examination_School_MachineRoom_Guid"),
                                                 schoollist.size()),
                     schoollist, rooms))
        return false;
    tzvExamination_MachineRoom room;
    if (!writecentralrows(room, rooms, file))
        return false;

    ZvCentralQuery current(ui->dclineEdit->text().trimmed());
    current.methodname = QStringLiteral("makeschooldata");
    QMap<int, QVariantMap> students;
    if (!centralrows(current, ZvCentralStatements::schoolStudents(current.dialect(), schoollist.size()), schoollist,
                     students))
        return false;
    if (students.isEmpty()) {
        say(QStringLiteral("学生数据为0"));
        ZvCommon::DeleteFileIfExists(path);
        return false;
    }
    say(QStringLiteral("学生总人数:") + QString::number(students.size()));
    keepUnknownSex(students);
    tzvStudent student;
    if (!writecentralrows(student, students, file, kStudentBatch)) {
        say(QStringLiteral("导入学生出错"));
        return false;
    }
    QString select = QStringLiteral("select Examination_Student_guid from Examination_Student ");
    if (ui->checkBox_stustate->isChecked())
        select += QStringLiteral(" where Examination_Student_dbstate<>4");
    const QString reset = student.Resetstubyguid(select);
    say(reset);
    if (!student.updatesql(reset.toUtf8())) {
        say(QStringLiteral("导入学生出错"));
        return false;
    }

    // Photos, read in chunks and written one transaction per chunk.
    QStringList photos;
    for (const QVariantMap &row : students) {
        const QString guid = row.value("Examination_Student_pictureGuid").toString();
        if (!guid.isEmpty())
            photos << guid;
    }
    for (int from = 0; from < photos.size(); from += kPhotoChunk) {
        const QStringList chunk = photos.mid(from, kPhotoChunk);
        QVariantList binds;
        for (const QString &guid : chunk)
            binds << guid;
        QMap<int, QVariantMap> rows;
        if (!centralrows(current,
                         "select CMS_Image_guid,CMS_Image_fileName,CMS_Image_content from CMS_Image where CMS_Image_guid in ("
                             + ZvCentralStatements::markers(binds.size()) + ")",
                         binds, rows))
            return false;
        QMap<QString, QVariantMap> found;
        for (const QVariantMap &row : qAsConst(rows))
            found.insert(row.value("CMS_Image_guid").toString().toLower(), row);
        QList<ZvBoundSql> writes;
        for (const QString &guid : chunk) {
            const QVariantMap row = found.value(guid.toLower());
            if (row.isEmpty()) {
                say(QStringLiteral("找不到学生照片") + guid);
                continue;
            }
            writes << ZvBoundSql{QStringLiteral("insert into CMS_Image(CMS_Image_guid,CMS_Image_fileName,"
                                                "CMS_Image_content) values (?,?,?)"),
                                 {guid, row.value("CMS_Image_fileName").toString(),
                                  row.value("CMS_Image_content").toByteArray()}};
        }
        if (!writes.isEmpty() && !local.run(writes, "makeschooldata"))
            return false;
    }

    compactfile(file);
    say(QStringLiteral("相片生成结束"));
    return true;
}
