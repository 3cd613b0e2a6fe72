#include "zvdemoroom.h"

#include "zvdemopaper.h"
#include "zvkeyedfile_p.h"
#include "zvproxydb.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QUuid>
#include <QVariant>

namespace {

QString newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString clientXml(const QString &roomGuid, const QString &central)
{
    const ZvDemoRoom::Account account = ZvDemoRoom::teacher();
    const QStringList fields = {
        "username", account.code, "passwd", account.password, "proxyuuid", newGuid(),
        "servertime", QDateTime::currentDateTime().toString("yyyy-M-d h:m:s"),
        "machineinfo", "demo", "agenturl", "", "errdata", "", "readsign", "0",
        "examcode", ZvDemoRoom::examCode(), "servertype", "", "schoolstucount", "", "online", "",
        "serverip", central.isEmpty() ? QStringLiteral("http://127.0.0.1/") : central, "localip", "127.0.0.1", "roomname", "301机房",
        "roomguid", roomGuid, "managerip", "", "adminguid", ZvDemoRoom::adminGuid(), "overridefile", "0",
        "selectmodule", "0", "papermodule", "", "examlever", "1", "guid", newGuid(), "dbstate", "0"}; // dbstate 0: an online set-up
    QString xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n";
    for (int i = 0; i + 1 < fields.size(); i += 2)
        xml += " <" + fields[i] + ">" + fields[i + 1].toHtmlEscaped() + "</" + fields[i] + ">\n";
    return xml + "</doc>\n";
}

const char examStateXml[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<examstate>\n <timecotrol>0</timecotrol>\n"
    " <assess>1</assess>\n <showscore>1</showscore>\n <examtime>60</examtime>\n <maxaddtime>10</maxaddtime>\n <htmltitle>信息技术考试（演示）</htmltitle>\n"
    " <papermethod>1</papermethod>\n <modulenum>1</modulenum>\n <batchnumber>1</batchnumber>\n</examstate>\n";

} // namespace

namespace ZvDemoRoom {

QString adminGuid()
{
    return QStringLiteral("7A3F0C11-2B44-4E55-8D66-9E7788AA0B01");
}

QList<Candidate> candidates()
{
    // The first batch's students of the demo school at the central stand-in
    // (tools/central/demo/school.json), so that re-exams and scores name them there.
    return {{"A1000001-3333-4C44-8D55-2E66F77A8B01", "20260001", "123456", "王小明", 0},
            {"A1000002-3333-4C44-8D55-2E66F77A8B02", "20260002", "234567", "李华", 1},
            {"A1000003-3333-4C44-8D55-2E66F77A8B03", "20260003", "345678", "O'Neil 张", 0}};
}

QList<Candidate> secondBatchCandidates()
{
    return {{"A1000004-3333-4C44-8D55-2E66F77A8B04", "20260004", "456789", "赵敏", 1},
            {"A1000005-3333-4C44-8D55-2E66F77A8B05", "20260005", "567890", "陈刚", 0}};
}

Account teacher()
{
    // The room account of the demo school's room at the central stand-in
    // (tools/central/demo/school.json): its school code and room password.
    return {QStringLiteral("100001"), QStringLiteral("demo301")};
}

bool packContent(const QString &contentDir, const QString &packagePath, QString *error)
{
    const QDir content(contentDir);
    if (!content.exists())
        return setError(error, "no content folder: " + contentDir);
    QFile::remove(packagePath);
    KeyedFile package(packagePath);
    package.run("create table directory (filename text, content text, ftype text)");
    package.run("begin");
    const QDir base = QFileInfo(content.absolutePath()).dir();
    QDirIterator it(content.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
    QStringList names;
    while (it.hasNext())
        names << it.next();
    names.sort();
    for (const QString &path : qAsConst(names)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return setError(error, "cannot read " + path);
        package.run("insert into directory (filename, content, ftype) values (?, ?, '0')",
                    {base.relativeFilePath(path), QString::fromLatin1(file.readAll().toBase64())});
    }
    package.run("commit");
    if (!package.ok())
        return setError(error, package.error);
    return true;
}

bool writeDemoRoom(const QString &folder, int port, const QString &packagePath, QString *error,
                   const QString &central, int assess, int examMinutes)
{
    const QString dir = QDir(folder).absolutePath() + "/";
    if (!ZvProxyDb::create(dir + "proxy.db"))
        return setError(error, "cannot write proxy.db");
    // The stand-in's demo school, room and first batch (tools/central/demo/school.json).
    const QString school = QStringLiteral("5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10");
    const QString room = QStringLiteral("C4D2A1E0-1111-4A22-8B33-0C44D55E6F01");
    const QString batch = QStringLiteral("B7E1C2D3-2222-4B33-9C44-1D55E66F7A02");
    const QString paper = newGuid();
    const QString schoolCode = teacher().code;
    const QDateTime now = QDateTime::currentDateTime();
    const QString fmt = "yyyy-MM-dd HH:mm:ss";
    KeyedFile db(dir + "proxy.db");
    db.run("begin");
    db.run("insert into Examination_School (Examination_School_guid, Examination_School_schoolCode, "
           "Examination_School_schoolName) values (?, ?, ?)",
           {school, schoolCode, "示范实验中学"});
    db.run("insert into Examination_MachineRoom (Examination_MachineRoom_guid, Examination_MachineRoom_roomName, "
           "Examination_MachineRoom_machineCount, FK_Examination_School_MachineRoom_Guid) values (?, ?, ?, ?)",
           {room, "301机房", 40, school});
    db.run("insert into Zizezizidi_Assessment (Zizezizidi_Assessment_guid, Zizezizidi_Assessment_title, "
           "Zizezizidi_Assessment_score, Zizezizidi_Assessment_minute) values (?, ?, ?, ?)",
           {paper, "演示试卷", 100, 60});
    db.run("insert into Examination_ExamBatch (Examination_ExamBatch_guid, Examination_ExamBatch_number, "
           "Examination_ExamBatch_name, Examination_ExamBatch_startTime, Examination_ExamBatch_endTime, "
           "Examination_ExamBatch_minute, Examination_ExamBatch_activate, Examination_ExamBatch_dbstate, "
           "Examination_ExamBatch_stucount, Examination_ExamBatch_assessmentguid) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {batch, 1, "第一场", now.addSecs(-3600).toString(fmt), now.addSecs(6 * 3600).toString(fmt), 60, 1, 1,
            candidates().size(), paper});
    for (const Candidate &c : candidates()) {
        db.run("insert into Examination_Student (Examination_Student_guid, Examination_Student_code, "
               "Examination_Student_pass, Examination_Student_name, Examination_Student_sex, "
               "Examination_Student_examBatchGuid, FK_Examination_MachineRoom_Student_Guid, "
               "FK_Examination_School_Student_Guid) values (?, ?, ?, ?, ?, ?, ?, ?)",
               {c.guid, c.code, c.password, c.name, c.sex, batch, room, school});
    }
    db.run("insert into Examination_examrtactics (examstate, paperinfo, examneedsknowtics) values (?, ?, ?)",
           {QString::fromUtf8(examStateXml)
                .replace("<assess>1</assess>", "<assess>" + QString::number(assess) + "</assess>")
                .replace("<examtime>60</examtime>", "<examtime>" + QString::number(examMinutes) + "</examtime>"),
            paperInfo(paper, QStringLiteral("演示试卷")), "请遵守考场纪律，独立完成考试。"});
    db.run("commit");
    if (!db.ok())
        return setError(error, db.error);
    if (!writeDemoPaper(dir, paper, error))
        return false;

    QSaveFile xml(dir + "client.xml");
    if (!xml.open(QIODevice::WriteOnly))
        return setError(error, "cannot write client.xml");
    xml.write(clientXml(room, central).toUtf8());
    if (!xml.commit())
        return setError(error, "cannot write client.xml");
    QFile::setPermissions(dir + "client.xml", QFile::ReadOwner | QFile::WriteOwner);

    QFile portFile(dir + "serverport.txt");
    if (!portFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return setError(error, "cannot write serverport.txt");
    portFile.write(QByteArray::number(port));
    portFile.close();

    QFile::remove(dir + "data.db");
    if (!QFile::copy(packagePath, dir + "data.db"))
        return setError(error, "cannot copy the web content package " + packagePath);

    QSettings ini(dir + "config/security.ini", QSettings::IniFormat);
    if (ini.value("standby/secret").toString().isEmpty()
        && !writeStandbySecret(dir, QUuid::createUuid().toString(QUuid::Id128)))
        return setError(error, "cannot write config/security.ini");
    return true;
}

bool writeStandbySecret(const QString &folder, const QString &secret)
{
    const QString dir = QDir(folder).absolutePath() + "/config";
    if (!QDir().mkpath(dir))
        return false;
    QSettings ini(dir + "/security.ini", QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    ini.setValue("standby/secret", secret);
    ini.sync();
    QFile::setPermissions(dir + "/security.ini", QFile::ReadOwner | QFile::WriteOwner);
    return ini.status() == QSettings::NoError;
}

} // namespace ZvDemoRoom
