#include "zvschooldb.h"

#include "zvdemopaper.h"
#include "zvkeyedfile_p.h"
#include "zvproxydb.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariantList>

namespace {

const char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString generatedGuid(const char *prefix, int n)
{
    // Fixed guids, so that a rerun writes the same rows.
    return QStringLiteral("%1-0000-4000-8000-%2").arg(QLatin1String(prefix)).arg(n, 12, 10, QLatin1Char('0'));
}

// The school's exam times.
const char kSchoolTimes[] = " <starttime>08:00</starttime>\n <endtime>17:30</endtime>\n"
                            " <morningtime>12:00</morningtime>\n <noontime>13:30</noontime>\n";
const char kOpenTimes[] = " <starttime>0</starttime>\n <endtime>0</endtime>\n"
                          " <morningtime>0</morningtime>\n <noontime>0</noontime>\n";

// The exam settings of the demo school with the four exam-time elements
// (open, for the school database's row to be copied into, or the school's
// own), the rule-drawn paper method the paper information below serves,
// scoring at the hand-in and the software list handed to the clients.
QString examState(const QString &folder, bool timed)
{
    QFile file(folder + QStringLiteral("/examcontrol/examstate.xml"));
    QString xml = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    if (xml.isEmpty())
        xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<examstate>\n</examstate>\n");
    xml.replace(QRegularExpression(QStringLiteral("<papermethod>[^<]*</papermethod>")),
                QStringLiteral("<papermethod>1</papermethod>"));
    xml.replace(QRegularExpression(QStringLiteral("<assess>[^<]*</assess>")), QStringLiteral("<assess>0</assess>"));
    if (!xml.contains(QLatin1String("<testenvironment>")))
        xml.replace(QStringLiteral("</examstate>"), QStringLiteral(" <testenvironment>1</testenvironment>\n</examstate>"));
    return xml.replace(QStringLiteral("</examstate>"),
                       QLatin1String(timed ? kSchoolTimes : kOpenTimes) + QStringLiteral("</examstate>"));
}

// paper.db in dir (ending in "/").
bool writePaper(const QString &folder, const QJsonObject &root, const ZvSchoolDb::Extra &extra, const QString &dir,
                bool timed, QString *error)
{
    const QString path = dir + QStringLiteral("proxy.db");
    if (!QDir().mkpath(dir) || !ZvProxyDb::create(path))
        return setError(error, QStringLiteral("cannot write ") + path);
    const QJsonObject paper = root.value(QStringLiteral("papers")).toArray().first().toObject();
    const QString paperGuid = paper.value(QStringLiteral("guid")).toString();
    const QDateTime now = QDateTime::currentDateTime();
    {
        ZvDemoRoom::KeyedFile db(path);
        db.run("begin");
        db.run("insert into Zizezizidi_Assessment (Zizezizidi_Assessment_guid, Zizezizidi_Assessment_title, "
               "Zizezizidi_Assessment_score, Zizezizidi_Assessment_minute, Zizezizidi_Assessment_updateTime, "
               "Zizezizidi_Assessment_description) values (?, ?, ?, ?, ?, ?)",
               {paperGuid, paper.value(QStringLiteral("title")).toString(), paper.value(QStringLiteral("score")).toInt(),
                paper.value(QStringLiteral("minute")).toInt(), paper.value(QStringLiteral("updatetime")).toString(),
                paper.value(QStringLiteral("description")).toString()});
        const QJsonArray batches = root.value(QStringLiteral("batches")).toArray();
        for (const QJsonValue &each : batches) {
            const QJsonObject batch = each.toObject();
            // Only the activated batch runs; the others are not held yet
            // (dbstate 0), so that the teacher starts them one by one.
            const bool running = batch.value(QStringLiteral("activate")).toBool();
            db.run("insert into Examination_ExamBatch (Examination_ExamBatch_guid, Examination_ExamBatch_number, "
                   "Examination_ExamBatch_name, Examination_ExamBatch_startTime, Examination_ExamBatch_endTime, "
                   "Examination_ExamBatch_minute, Examination_ExamBatch_activate, Examination_ExamBatch_dbstate, "
                   "Examination_ExamBatch_sign, Examination_ExamBatch_assessmentguid) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {batch.value(QStringLiteral("guid")).toString(), batch.value(QStringLiteral("number")).toInt(),
                    batch.value(QStringLiteral("name")).toString(),
                    running ? now.addDays(-1).toString(kTimeFormat) : batch.value(QStringLiteral("starttime")).toString(),
                    running ? now.addDays(30).toString(kTimeFormat) : batch.value(QStringLiteral("endtime")).toString(),
                    batch.value(QStringLiteral("minute")).toInt(), running ? 1 : 0, running ? 1 : 0,
                    batch.value(QStringLiteral("sign")).toString(), batch.value(QStringLiteral("paperguid")).toString()});
        }
        for (const QJsonValue &each : root.value(QStringLiteral("envirconfig")).toArray()) {
            const QJsonObject soft = each.toObject();
            db.run("insert into Examination_Softcfg (Examination_Softcfg_guid, Examination_Softcfg_name, "
                   "Examination_Softcfg_description, Examination_Softcfg_dbstate) values (?, ?, ?, ?)",
                   {soft.value(QStringLiteral("guid")).toString(), soft.value(QStringLiteral("name")).toString(),
                    soft.value(QStringLiteral("description")).toString(), soft.value(QStringLiteral("dbstate")).toInt()});
        }
        db.run("insert into Examination_examrtactics (examstate, paperinfo, examneedsknowtics) values (?, ?, ?)",
               {examState(folder, timed), ZvDemoRoom::paperInfo(paperGuid, paper.value(QStringLiteral("title")).toString()),
                QString::fromUtf8(readFile(folder + QStringLiteral("/examcontrol/Examknow.txt")))});
        for (int q = 1; q <= extra.questions; ++q) {
            const QString id = generatedGuid("E0000000", q);
            db.run("insert into Zizezizidi_AssessmentItem (Zizezizidi_AssessmentItem_guid, Zizezizidi_AssessmentItem_sortID, "
                   "Zizezizidi_AssessmentItem_title, Zizezizidi_AssessmentItem_interactionType, "
                   "Zizezizidi_AssessmentItem_content, Zizezizidi_AssessmentItem_answer, Zizezizidi_AssessmentItem_score, "
                   "FK_Zizezizidi_Assessment_AssessmentItem_Guid, Zizezizidi_AssessmentItem_metadataGuid, "
                   "Zizezizidi_AssessmentItem_keys) values (?, ?, ?, 1, ?, 'A', 1, ?, ?, ?)",
                   {id, 100 + q, QStringLiteral("选择题 %1").arg(q), QStringLiteral("<p>第 %1 题</p>").arg(q), paperGuid,
                    paperGuid, ZvDemoRoom::knowledgePoint()});
            for (int o = 1; o <= 4; ++o)
                db.run("insert into Zizezizidi_Option (Zizezizidi_Option_guid, Zizezizidi_Option_iD, "
                       "Zizezizidi_Option_content, FK_Zizezizidi_AssessmentItem_Option_Guid) values (?, ?, ?, ?)",
                       {id + QLatin1Char('-') + QString::number(o), o, QStringLiteral("选项 %1").arg(o), id});
        }
        db.run("commit");
        if (!db.ok())
            return setError(error, db.error);
    }
    // The questions, the exam code and the paper made the active one.
    if (!ZvDemoRoom::writeDemoPaper(dir, paperGuid, error))
        return false;
    QFile::remove(dir + QStringLiteral("paper.db"));
    return QFile::rename(path, dir + QStringLiteral("paper.db")) || setError(error, QStringLiteral("cannot rename"));
}

bool writeSchool(const QString &folder, const QJsonObject &root, const ZvSchoolDb::Extra &extra, const QString &path,
                 QString *error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !ZvProxyDb::create(path))
        return setError(error, QStringLiteral("cannot write ") + path);
    const QJsonObject school = root.value(QStringLiteral("school")).toObject();
    const QString schoolGuid = school.value(QStringLiteral("guid")).toString();
    ZvDemoRoom::KeyedFile db(path);
    db.run("begin");
    db.run("insert into Examination_School (Examination_School_guid, Examination_School_schoolCode, "
           "Examination_School_schoolName, Examination_School_reExam) values (?, ?, ?, ?)",
           {schoolGuid, school.value(QStringLiteral("code")).toString(), school.value(QStringLiteral("name")).toString(),
            school.value(QStringLiteral("reexam")).toInt()});
    QHash<QString, QString> roomOfBatch;
    QString running; // the activated batch, which the generated candidates join
    for (const QJsonValue &each : root.value(QStringLiteral("batches")).toArray()) {
        const QJsonObject batch = each.toObject();
        roomOfBatch.insert(batch.value(QStringLiteral("guid")).toString(), batch.value(QStringLiteral("roomguid")).toString());
        if (batch.value(QStringLiteral("activate")).toBool())
            running = batch.value(QStringLiteral("guid")).toString();
    }
    for (const QJsonValue &each : root.value(QStringLiteral("rooms")).toArray()) {
        const QJsonObject room = each.toObject();
        db.run("insert into Examination_MachineRoom (Examination_MachineRoom_guid, Examination_MachineRoom_sign, "
               "Examination_MachineRoom_standbySign, Examination_MachineRoom_roomName, "
               "Examination_MachineRoom_machineCount, Examination_MachineRoom_createDate, "
               "Examination_MachineRoom_teaMachineGuid, Examination_MachineRoom_standbyMachineGuid, "
               "FK_Examination_School_MachineRoom_Guid) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {room.value(QStringLiteral("guid")).toString(), room.value(QStringLiteral("sign")).toString(),
                room.value(QStringLiteral("standbysign")).toString(), room.value(QStringLiteral("name")).toString(),
                room.value(QStringLiteral("machinecount")).toInt(), room.value(QStringLiteral("createdate")).toString(),
                room.value(QStringLiteral("teamachineguid")).toString(),
                room.value(QStringLiteral("standbymachineguid")).toString(), schoolGuid});
    }
    db.run("insert into Examination_examrtactics (examstate) values (?)",
           {QStringLiteral("<examstate>\n") + QLatin1String(kSchoolTimes) + QStringLiteral("</examstate>")});
    auto student = [&](const QString &guid, const QString &code, const QString &name, const QString &identity, int sex,
                       const QString &pass, const QString &batch, const QString &photoGuid, const QByteArray &photo) {
        db.run("insert into Examination_Student (Examination_Student_guid, Examination_Student_code, "
               "Examination_Student_name, Examination_Student_identity, Examination_Student_sex, Examination_Student_pass, "
               "Examination_Student_examBatchGuid, Examination_Student_pictureGuid, "
               "FK_Examination_MachineRoom_Student_Guid, FK_Examination_School_Student_Guid) "
               "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {guid, code, name, identity, sex, pass, batch, photoGuid, roomOfBatch.value(batch), schoolGuid});
        if (!photoGuid.isEmpty() && !photo.isEmpty())
            db.run("insert into CMS_Image (CMS_Image_guid, CMS_Image_fileName, CMS_Image_size, CMS_Image_content) "
                   "values (?, ?, ?, ?)",
                   {photoGuid, photoGuid + QStringLiteral(".jpg"), photo.size(), photo});
    };
    for (const QJsonValue &each : root.value(QStringLiteral("students")).toArray()) {
        const QJsonObject s = each.toObject();
        const QString photoFile = s.value(QStringLiteral("photo")).toString();
        const QByteArray bytes =
            photoFile.contains(QLatin1String("..")) ? QByteArray() : readFile(folder + QLatin1Char('/') + photoFile);
        student(s.value(QStringLiteral("guid")).toString(), s.value(QStringLiteral("code")).toString(),
                s.value(QStringLiteral("name")).toString(), s.value(QStringLiteral("identity")).toString(),
                s.value(QStringLiteral("sex")).toInt(), s.value(QStringLiteral("pass")).toString(),
                s.value(QStringLiteral("batchguid")).toString(), s.value(QStringLiteral("photoguid")).toString(), bytes);
    }
    QByteArray photo(extra.photobytes, '\0');
    for (int i = 0; i < photo.size(); ++i)
        photo[i] = char((i * 131 + 7) & 0xff);
    for (int n = 1; n <= extra.students; ++n)
        student(generatedGuid("C0000000", n), QStringLiteral("9%1").arg(n, 7, 10, QLatin1Char('0')),
                QStringLiteral("考生%1").arg(n), QString(), 1 + n % 2, QStringLiteral("%1").arg(100000 + n), running,
                generatedGuid("D0000000", n), photo);
    db.run("commit");
    return db.ok() || setError(error, db.error);
}

} // namespace

QString ZvSchoolDb::schoolFile(const QString &folder)
{
    QFile file(folder + QStringLiteral("/school.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QString admin = root.value(QStringLiteral("school")).toObject().value(QStringLiteral("adminguid")).toString();
    const QString account =
        root.value(QStringLiteral("rooms")).toArray().first().toObject().value(QStringLiteral("username")).toString();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9\\-]+$"));
    if (!plain.match(admin).hasMatch() || !plain.match(account).hasMatch())
        return QString();
    return folder + QStringLiteral("/document/config/") + admin + QLatin1Char('/') + account + QStringLiteral(".db");
}

namespace {

bool readRoot(const QString &folder, QJsonObject *root, QString *error)
{
    QFile file(folder + QStringLiteral("/school.json"));
    if (!file.open(QIODevice::ReadOnly))
        return setError(error, QStringLiteral("cannot read school.json in ") + folder);
    *root = QJsonDocument::fromJson(file.readAll()).object();
    if (root->value(QStringLiteral("papers")).toArray().isEmpty())
        return setError(error, QStringLiteral("school.json has no paper"));
    return true;
}

} // namespace

bool ZvSchoolDb::write(const QString &folder, const Extra &extra, QString *error)
{
    QJsonObject root;
    if (!readRoot(folder, &root, error))
        return false;
    const QString school = schoolFile(folder);
    if (school.isEmpty())
        return setError(error, QStringLiteral("school.json names no admin guid or room account"));
    return writePaper(folder, root, extra, folder + QStringLiteral("/document/"), false, error)
           && writeSchool(folder, root, extra, school, error);
}

bool ZvSchoolDb::writeImport(const QString &folder, const QString &file, QString *error)
{
    QJsonObject root;
    if (!readRoot(folder, &root, error))
        return false;
    QTemporaryDir work;
    const QString paper = work.path() + QStringLiteral("/paper.db");
    const QString school = work.path() + QStringLiteral("/school.db");
    if (!work.isValid() || !writePaper(folder, root, Extra(), work.path() + QLatin1Char('/'), true, error)
        || !writeSchool(folder, root, Extra(), school, error))
        return false;
    const QJsonObject room = root.value(QStringLiteral("rooms")).toArray().first().toObject();
    const QString schoolGuid = root.value(QStringLiteral("school")).toObject().value(QStringLiteral("guid")).toString();
    {
        ZvDemoRoom::KeyedFile db(paper);
        db.attach(school, "school");
        db.run("begin");
        for (const char *copy : {"insert into main.Examination_MachineRoom select * from school.Examination_MachineRoom",
                                 "insert into main.Examination_School select * from school.Examination_School",
                                 "insert into main.Examination_Student select * from school.Examination_Student",
                                 "insert into main.CMS_Image select * from school.CMS_Image"})
            db.run(copy);
        db.run("insert into Examination_SchoolUser (Examination_SchoolUser_guid, "
               "Examination_SchoolUser_RuRA_WEB_Security_User_code, Examination_SchoolUser_RuRA_WEB_Security_User_pass, "
               "FK_Examination_School_SchoolUser_Guid) values (?, ?, ?, ?)",
               {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                room.value(QStringLiteral("username")).toString(), room.value(QStringLiteral("password")).toString(),
                schoolGuid});
        db.run("commit");
        if (!db.ok())
            return setError(error, db.error);
    }
    QFile::remove(file);
    return QFile::copy(paper, file) || setError(error, QStringLiteral("cannot write ") + file);
}
