#include "centralfixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVector>

#include <algorithm>

namespace {

const char *const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "欧阳", "司马"};
const char *const kGiven[] = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "涛"};

QString guid(QRandomGenerator &random)
{
    // Seeded, so that a fixture is the same on every run.
    QByteArray bytes(16, 0);
    for (char &b : bytes)
        b = char(random.bounded(256));
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

// A noisy portrait-sized JPEG of about the given size.
QByteArray photo(QRandomGenerator &random, int bytes)
{
    QImage image(240, 320, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(120 + random.bounded(60), 100 + random.bounded(60), 90 + random.bounded(60)));
    QByteArray jpeg;
    for (int quality = 95; quality >= 5; quality -= 10) {
        jpeg.clear();
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", quality);
        if (jpeg.size() <= bytes)
            break;
    }
    return jpeg;
}

struct Insert
{
    QSqlQuery query;
    bool ok = true;
    QString error;
    Insert(QSqlDatabase &db, const QString &sql)
        : query(db)
    {
        ok = query.prepare(sql);
        if (!ok)
            error = query.lastError().text();
    }
    void row(const QVariantList &values)
    {
        if (!ok)
            return;
        for (const QVariant &v : values)
            query.addBindValue(v);
        ok = query.exec();
        if (!ok)
            error = query.lastError().text();
    }
};

} // namespace

CentralFixture::CentralFixture(const CentralFixtureOptions &options)
    : m_options(options)
    , m_connection(QStringLiteral("zvcentraldb-%1").arg(quintptr(this)))
{
}

CentralFixture::~CentralFixture()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

QStringList CentralFixture::databases() const
{
    const QString p = m_options.prefix;
    return {p + "jc", p + "dc", p + "lsjc", p + "lsdc", p + "tk", p + "as"};
}

bool CentralFixture::exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    m_error = query.lastError().text() + " (" + sql.left(120) + ")";
    return false;
}

bool CentralFixture::schema(const QString &base, const QString &exam)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QString g = QStringLiteral("char(36) not null");
    const QStringList statements = {
        "create table " + base + ".Examination_AdminUser (Examination_AdminUser_guid " + g
            + " primary key, Examination_AdminUser_RuRA_WEB_Security_User_code varchar(50),"
              " Examination_AdminUser_name varchar(100), index (Examination_AdminUser_RuRA_WEB_Security_User_code))",
        "create table " + base + ".RuRA_WEB_Security_User (RuRA_WEB_Security_User_guid " + g
            + " primary key, RuRA_WEB_Security_User_code varchar(50), RuRA_WEB_Security_User_name varchar(100),"
              " RuRA_WEB_Security_User_pass varchar(50), index (RuRA_WEB_Security_User_code))",
        "create table " + base + ".Examination_ApplySheet (Examination_ApplySheet_guid " + g
            + " primary key, Examination_ApplySheet_borrow varchar(38), FK_Examination_School_ApplySheet_Guid char(36),"
              " FK_Examination_School_ApplySheet_BorrowGuid char(36), index (FK_Examination_School_ApplySheet_Guid))",
        "create table " + base + ".Examination_Paper (Examination_Paper_guid " + g
            + " primary key, Examination_Paper_examBatchGuid char(36), Examination_Paper_assessmentGuid char(36),"
              " index (Examination_Paper_examBatchGuid), index (Examination_Paper_assessmentGuid))",
        "create table " + base + ".Examination_Softcfg (Examination_Softcfg_guid " + g
            + " primary key, Examination_Softcfg_name varchar(100), Examination_Softcfg_version varchar(20),"
              " FK_Examination_AdminUser_Softcfg_Guid char(36), index (FK_Examination_AdminUser_Softcfg_Guid))",
        "create table " + base + ".Examination_ExamCode (Examination_ExamCode_guid " + g
            + " primary key, Examination_ExamCode_code varchar(50), FK_Examination_AdminUser_ExamCode_Guid char(36),"
              " index (FK_Examination_AdminUser_ExamCode_Guid))",
        "create table " + base + ".Examination_City (Examination_City_guid " + g
            + " primary key, Examination_City_cityCode varchar(20), Examination_City_cityName varchar(100),"
              " FK_Examination_AdminUser_City_Guid char(36), index (Examination_City_cityCode),"
              " index (FK_Examination_AdminUser_City_Guid))",
        "create table " + base + ".Examination_County (Examination_County_guid " + g
            + " primary key, Examination_County_countyCode varchar(20), Examination_County_countyName varchar(100),"
              " FK_Examination_City_County_Guid char(36), index (Examination_County_countyCode),"
              " index (FK_Examination_City_County_Guid))",
        "create table " + base + ".Examination_School (Examination_School_guid " + g
            + " primary key, Examination_School_schoolCode varchar(20), Examination_School_schoolName varchar(100),"
              " FK_Examination_County_School_Guid char(36), FK_Examination_City_School_Guid char(36),"
              " index (Examination_School_schoolCode), index (FK_Examination_County_School_Guid),"
              " index (FK_Examination_City_School_Guid))",
        "create table " + base + ".Examination_SchoolUser (Examination_SchoolUser_guid " + g
            + " primary key, Examination_SchoolUser_RuRA_WEB_Security_User_code varchar(50),"
              " Examination_SchoolUser_RuRA_WEB_Security_User_pass varchar(50),"
              " FK_Examination_School_SchoolUser_Guid char(36), index (FK_Examination_School_SchoolUser_Guid))",
        "create table " + base + ".Examination_MachineRoom (Examination_MachineRoom_guid " + g
            + " primary key, Examination_MachineRoom_roomName varchar(100),"
              " FK_Examination_School_MachineRoom_Guid char(36), index (FK_Examination_School_MachineRoom_Guid))",
        "create table " + base + ".Examination_ExamBatch (Examination_ExamBatch_guid " + g
            + " primary key, Examination_ExamBatch_name varchar(100), Examination_ExamBatch_startTime datetime,"
              " Examination_ExamBatch_endTime datetime, Examination_ExamBatch_number int,"
              " Examination_ExamBatch_stucount int, Examination_ExamBatch_dbstate int, Examination_ExamBatch_activate int,"
              " Examination_ExamBatch_assessmentguid varchar(400), FK_Examination_AdminUser_ExamBatch_Guid char(36),"
              " index (FK_Examination_AdminUser_ExamBatch_Guid))",
        "create table " + base + ".Zizezizidi_ASIResponseItem (Zizezizidi_ASIResponseItem_guid " + g
            + " primary key, Zizezizidi_ASIResponse_assessmentItemScore varchar(20),"
              " Zizezizidi_ASIResponse_answerGuids int)",
        "create table " + exam + ".Examination_Student (Examination_Student_guid " + g
            + " primary key, Examination_Student_RuRA_WEB_Security_User_name varchar(50),"
              " Examination_Student_RuRA_WEB_Security_User_code varchar(20),"
              " Examination_Student_RuRA_WEB_Security_User_pass varchar(50), Examination_Student_sex int,"
              " Examination_Student_photo mediumblob, Examination_Student_pictureGuid varchar(36),"
              " Examination_Student_examBatchGuid char(36),"
              " Examination_Student_RuRA_WEB_Security_User_dbstate int, Examination_Student_inceptASIRes int,"
              " Examination_Student_score varchar(20), Examination_Student_asiresponseURL varchar(50),"
              " FK_Examination_MachineRoom_Student_Guid char(36), FK_Examination_School_Student_Guid char(36),"
              " FK_Examination_City_Student_Guid char(36), index (Examination_Student_RuRA_WEB_Security_User_code),"
              " index (FK_Examination_School_Student_Guid), index (Examination_Student_examBatchGuid),"
              " index (FK_Examination_MachineRoom_Student_Guid))",
        "create table " + exam + ".Examination_Paper (Examination_Paper_guid " + g
            + " primary key, Examination_Paper_examBatchGuid char(36), Examination_Paper_assessmentGuid char(36),"
              " index (Examination_Paper_examBatchGuid), index (Examination_Paper_assessmentGuid))",
        "create table " + exam + ".Examination_ExamCode (Examination_ExamCode_guid " + g
            + " primary key, Examination_ExamCode_code varchar(50), FK_Examination_AdminUser_ExamCode_Guid char(36),"
              " index (FK_Examination_AdminUser_ExamCode_Guid))",
        "create table " + exam + ".CMS_Image (CMS_Image_guid " + g
            + " primary key, CMS_Image_fileName varchar(100), CMS_Image_content mediumtext)",
    };
    return std::all_of(statements.cbegin(), statements.cend(), [&](const QString &sql) { return exec(db, sql); });
}

bool CentralFixture::bankschema(const QString &bank, const QString &store)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QString g = QStringLiteral("char(36) not null");
    const QStringList statements = {
        "create table " + bank + ".Zizezizidi_Assessment (Zizezizidi_Assessment_guid " + g
            + " primary key, Zizezizidi_Assessment_name varchar(100), Zizezizidi_Assessment_description text,"
              " Zizezizidi_Assessment_dbstate int, FK_RuRA_WEB_Security_User_Assessment_Guid char(36),"
              " index (FK_RuRA_WEB_Security_User_Assessment_Guid))",
        "create table " + bank + ".Zizezizidi_AssessmentItem (Zizezizidi_AssessmentItem_guid " + g
            + " primary key, Zizezizidi_AssessmentItem_content text, Zizezizidi_AssessmentItem_interactionType int,"
              " Zizezizidi_AssessmentItem_answer varchar(100), Zizezizidi_AssessmentItem_score varchar(20),"
              " FK_Zizezizidi_Assessment_AssessmentItem_Guid char(36), FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid"
              " char(36), index (FK_Zizezizidi_Assessment_AssessmentItem_Guid),"
              " index (FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid))",
        "create table " + bank + ".Zizezizidi_Option (Zizezizidi_Option_guid " + g
            + " primary key, Zizezizidi_Option_content text, Zizezizidi_Option_sequence int,"
              " FK_Zizezizidi_AssessmentItem_Option_Guid char(36), index (FK_Zizezizidi_AssessmentItem_Option_Guid))",
        "create table " + bank + ".CMS_Image (CMS_Image_guid " + g
            + " primary key, CMS_Image_fileName varchar(100), CMS_Image_content mediumblob,"
              " FK_Zizezizidi_Option_Image_Guid char(36), index (FK_Zizezizidi_Option_Image_Guid))",
        "create table " + bank + ".Zizezizidi_RUDMaterial (Zizezizidi_RUDMaterial_guid " + g
            + " primary key, Zizezizidi_RUDMaterial_fileName varchar(100), Zizezizidi_RUDMaterial_content mediumtext,"
              " FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid char(36),"
              " index (FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid))",
        "create table " + bank + ".Zizezizidi_RUDRuleItem (Zizezizidi_RUDRuleItem_guid " + g
            + " primary key, Zizezizidi_RUDRuleItem_args varchar(100), Zizezizidi_RUDRuleItem_argv varchar(200),"
              " Zizezizidi_RUDRuleItem_weight int, FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid char(36),"
              " index (FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid))",
        "create table " + store + ".Zizezizidi_ASIResponse (Zizezizidi_ASIResponse_guid " + g
            + " primary key, Zizezizidi_ASIResponse_assessmentItemGuid text, Zizezizidi_ASIResponse_answerGuids text,"
              " Zizezizidi_ASIResponse_createdTime datetime, Zizezizidi_ASIResponse_resultScore varchar(400),"
              " FK_Examination_Student_ASIResponse_Guid char(36), index (FK_Examination_Student_ASIResponse_Guid))",
        "create table " + store + ".Zizezizidi_ASIResponseItem (Zizezizidi_ASIResponseItem_guid " + g
            + " primary key, Zizezizidi_ASIResponseItem_score varchar(20), Zizezizidi_ASIResponseItem_rUDReport text,"
              " FK_Zizezizidi_ASIResponse_ASIResponseItem_Guid char(36), Zizezizidi_ASIResponseItem_assessmentItemGuid"
              " char(36), index (FK_Zizezizidi_ASIResponse_ASIResponseItem_Guid))",
        "create table " + store + ".CMS_File (CMS_File_guid " + g
            + " primary key, CMS_File_fileName varchar(100), CMS_File_content mediumtext,"
              " CMS_File_size int, FK_Zizezizidi_ASIResponseItem_File_Guid char(36), index (FK_Zizezizidi_ASIResponseItem_File_Guid))",
    };
    return std::all_of(statements.cbegin(), statements.cend(), [&](const QString &sql) { return exec(db, sql); });
}

QString CentralFixture::odbc(const QString &database) const
{
    return "server=" + m_options.host + ";port=" + QString::number(m_options.port) + ";database=" + database
           + ";uid=" + m_options.user + ";pwd=" + m_options.password;
}

bool CentralFixture::insert(const QString &table, int columns, const QVector<QVariantList> &rows)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QStringList marks;
    for (int i = 0; i < columns; ++i)
        marks << "?";
    Insert statement(db, "insert into " + table + " values (" + marks.join(',') + ")");
    for (const QVariantList &row : rows)
        statement.row(row);
    if (!statement.ok)
        m_error = table + ": " + statement.error;
    return statement.ok;
}

bool CentralFixture::writesite(const QVector<QVariantList> &admins, const QVector<QVariantList> &schools)
{
    if (m_options.site.isEmpty())
        return true;
    auto write = [this](const QString &relative, const QString &text) {
        const QString path = m_options.site + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_error = "cannot write " + path;
            return false;
        }
        // The IoC file holds the answer store's connection text.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(text.toUtf8());
        return true;
    };
    const QString environment = QStringLiteral(
        "<root>\n"
        " <soft name=\"zvip\" windowclass=\"Qt5QWindowIcon\" comstr=\"\" regcommand=\"\" appid=\"26\" modulename=\"AAMIP\""
        " wintitle=\"本地连接 状态\" appext=\"xml\" softtitle=\"网络设置\" description=\"网络设置\"/>\n"
        " <soft name=\"zvie\" windowclass=\"Qt5QWindowIcon\" comstr=\"\" regcommand=\"\" appid=\"8\" modulename=\"zvie\""
        " wintitle=\"诺维JQ\" appext=\"xml\" softtitle=\"浏览器\" description=\"浏览器与邮件\"/>\n"
        " <soft name=\"zvwrite\" windowclass=\"Qt5QWindowIcon\" comstr=\"\" regcommand=\"\" appid=\"9\" modulename=\"zvwrite\""
        " wintitle=\"打字测试\" appext=\"da\" softtitle=\"打字\" description=\"打字测试\"/>\n"
        "</root>\n");
    const QString ioc = "<configuration>\n <objects>\n  <object name=\"store1\">\n   <constructor-arg>\n"
                        "    <value type=\"System.String\">"
                        + odbc(databases().at(5)).toHtmlEscaped()
                        + "</value>\n   </constructor-arg>\n  </object>\n </objects>\n</configuration>\n";
    const QString tactics = QStringLiteral("<tactics>\n <item attrtype=\"1\" score=\"2\"/>\n"
                                           " <item attrtype=\"2\" score=\"3\"/>\n <item attrtype=\"3\" score=\"1\"/>\n"
                                           " <item attrtype=\"26\" score=\"10\"/>\n <end/>\n</tactics>\n");
    const QString examstate = QStringLiteral("<doc>\n <assess>1</assess>\n <backdata>1</backdata>\n"
                                             " <examtime>90</examtime>\n</doc>\n");
    const QString control = QStringLiteral("<doc>\n <allowreexam>1</allowreexam>\n <monitor>1</monitor>\n</doc>\n");
    if (!write("AgentList/environment.xml", environment) || !write("AgentList/IoC.xml", ioc)
        || !write("AgentList/papertactics.xml", tactics) || !write("AgentList/examstate.xml", examstate)
        || !write("AgentList/examcontrol.xml", control))
        return false;
    // The exam-control files of each administrator: the first binds its
    // batches to papers and has its batches active, the second does neither.
    for (int a = 0; a < admins.size(); ++a) {
        const QString folder = "examcontrol/" + admins.at(a).at(0).toString() + "/";
        const QString state = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<examstate>\n"
                                             " <timecotrol>1</timecotrol>\n <examtime>60</examtime>\n"
                                             " <startTime>2014-05-20 09:00:00</startTime>\n"
                                             " <endTime>2014-05-20 10:00:00</endTime>\n"
                                             " <BatchActive>%1</BatchActive>\n <retake>1</retake>\n</examstate>\n")
                                  .arg(a == 0 ? 1 : 0);
        QString entries;
        for (int p = 0; p < 6; ++p)
            entries += QStringLiteral("%1{\"guid\":\"%2\"}").arg(p ? "," : "").arg(p);
        const QString info = QStringLiteral("{\"pt\":{\"title\":\"%1\",\"papermechanism\":%2},\"paperInfolist\":[%3],"
                                            "\"papermodulegrouplist\":[{\"interactiontype\":1,\"sigqscore\":3},"
                                            "{\"interactiontype\":\"26\",\"sigqscore\":\"10\"}]}")
                                 .arg(admins.at(a).at(2).toString())
                                 .arg(a == 0 ? 1 : 0)
                                 .arg(entries);
        const QString know = QStringLiteral("考生须知：\n1. 凭准考证入场。\n2. 独立完成考试，不得交谈。\n"
                                            "3. 考试结束前不得离开考场。\n4. 遇到问题举手示意监考老师。\n"
                                            "5. 交卷后请立即离开考场，保持安静。\n6. 请勿携带任何电子设备进入考场。\n");
        if (!write(folder + "examstate.xml", state) || !write(folder + "paperinfo.xml", info)
            || !write(folder + "Examknow.txt", know))
            return false;
    }
    // One SchoolTime.xml per administrator: an entry per school of its city.
    for (const QVariantList &admin : admins) {
        QString text = QStringLiteral("<schools>\n");
        for (const QVariantList &school : schools) {
            if (school.at(5).toString() != admin.at(0).toString())
                continue;
            text += " <school guid=\"" + school.at(0).toString().toUpper() + "\" name=\""
                    + school.at(2).toString().toHtmlEscaped()
                    + "\">\n  <starttime>2014-05-21 09:00:00</starttime>\n  <endtime>2014-05-21 10:30:00</endtime>\n"
                      " </school>\n";
        }
        if (!write("document/config/" + admin.at(0).toString() + "/SchoolTime.xml", text + "</schools>\n"))
            return false;
    }
    return true;
}

bool CentralFixture::build()
{
    if (m_options.schoolsPerCounty < 2 || m_options.students < 0 || m_options.firstSchoolStudents < 0
        || m_options.firstCityStudents < 0) {
        m_error = QStringLiteral("schools per county must be at least 2, candidate counts not negative");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connection);
    db.setHostName(m_options.host);
    db.setPort(m_options.port);
    db.setUserName(m_options.user);
    db.setPassword(m_options.password);
    if (!db.open()) {
        m_error = db.lastError().text();
        return false;
    }
    for (const QString &name : databases()) {
        if (!exec(db, "drop database if exists " + name)
            || !exec(db, "create database " + name + " character set utf8mb4"))
            return false;
    }
    const QStringList names = databases();
    return schema(names.at(0), names.at(1)) && schema(names.at(2), names.at(3))
           && bankschema(names.at(4), names.at(5)) && fill();
}

bool CentralFixture::fill()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QRandomGenerator random(20140520);
    const QStringList names = databases();
    const QStringList cities = {"临江市", "云岭市"};
    const QStringList counties = {"城东区", "城西县"};

    struct School
    {
        QString guid, city, county;
        QVector<QString> rooms;
    };
    QVector<School> schools;
    QVector<QString> batches;
    QVector<QByteArray> photos;
    for (int i = 0; m_options.photoBytes > 0 && i < 16; ++i)
        photos << photo(random, m_options.photoBytes);

    // The same rows go into the base and the history base database.
    QVector<QVariantList> admins, users, cityRows, countyRows, schoolRows, userRows, sheetRows, roomRows, batchRows,
        paperRows, softRows, codeRows;
    for (int c = 0; c < cities.size(); ++c) {
        const QString admin = guid(random);
        const QString cityCode = QStringLiteral("%1").arg(c + 1, 2, 10, QChar('0'));
        admins << QVariantList{admin, cityCode, cities.at(c) + "管理员"};
        users << QVariantList{admin, cityCode, cities.at(c) + "管理员", QStringLiteral("251937")};
        softRows << QVariantList{guid(random), QStringLiteral("zvip"), QStringLiteral("1.0"), admin}
                 << QVariantList{guid(random), QStringLiteral("zvwrite"), QStringLiteral("1.0"), admin};
        codeRows << QVariantList{guid(random), QStringLiteral("2014%1").arg(c + 1, 4, 10, QChar('0')), admin};
        const QString city = guid(random);
        cityRows << QVariantList{city, cityCode, cities.at(c), admin};
        for (int k = 0; k < counties.size(); ++k) {
            const QString county = guid(random);
            const QString countyCode = cityCode + QStringLiteral("%1").arg(k + 1, 2, 10, QChar('0'));
            countyRows << QVariantList{county, countyCode, cities.at(c).left(2) + counties.at(k), city};
            for (int s = 0; s < m_options.schoolsPerCounty; ++s) {
                School school{guid(random), city, county, {}};
                const QString code = countyCode + QStringLiteral("%1").arg(s + 1, 6, 10, QChar('0'));
                QString name = cities.at(c).left(2) + counties.at(k).left(2) + QStringLiteral("第%1中学").arg(s + 1);
                if (c == 0 && k == 0 && s < 2)
                    name = QStringLiteral("明德中学"); // two schools of one name in one county
                else if (c == 0 && k == 1 && s == 0)
                    name = QStringLiteral("育才中学,北校");
                else if (c == 1 && k == 0 && s == 0)
                    name = QStringLiteral("O'Neil外国语学校");
                schoolRows << QVariantList{school.guid, code, name, county, city, admin};
                // The last school of the second city has no user.
                if (!(c == cities.size() - 1 && k == counties.size() - 1 && s == m_options.schoolsPerCounty - 1))
                    userRows << QVariantList{guid(random), code,
                                             QStringLiteral("%1").arg(random.bounded(1000000), 6, 10, QChar('0')),
                                             school.guid};
                // Every school has its application sheet; the second one
                // of each county borrows the first one's.
                // borrow: the guid of the lender's sheet.
                const bool borrowed = s == 1;
                sheetRows << QVariantList{guid(random), borrowed ? sheetRows.last().first() : QVariant(QString()),
                                          school.guid, borrowed ? schools.last().guid : QString()};
                for (int r = 0; r < 2; ++r) {
                    school.rooms << guid(random);
                    roomRows << QVariantList{school.rooms.last(), QStringLiteral("第%1考场").arg(r + 1), school.guid};
                }
                schools << school;
            }
        }
    }

    // The question bank: papers of each administrator, each with the choice
    // questions (four options, pictures), an operation question with four
    // zvip sub-questions, its material and its rules.
    QVector<QVariantList> assessments, items, options, images, materials, rules;
    QVector<QVector<QString>> paperItems; // question guids per paper, in order
    QVector<QString> itemAnswers;
    for (const QVariantList &admin : admins) {
        for (int p = 0; p < m_options.papers; ++p) {
            const QString paper = guid(random);
            assessments << QVariantList{paper, admin.at(2).toString() + QStringLiteral("试卷%1").arg(p + 1), QString(), 1,
                                        admin.at(0)};
            QVector<QString> questions;
            for (int q = 0; q < m_options.questions; ++q) {
                const QString item = guid(random);
                const int type = q < 3 ? 1 : q == 3 ? 2 : 3;
                const QString answer = type == 2 ? QStringLiteral("A,C") : QString(QChar('A' + q % 4));
                QString content = QStringLiteral("第%1题：下列说法正确的是？").arg(q + 1);
                // The second question (and every third one from the
                // eighth) shows its picture twice, as the exported pages
                // reference it.
                if ((q == 1 || (q > 5 && q % 3 == 1)) && !photos.isEmpty()) {
                    const QString image = guid(random);
                    images << QVariantList{image, QStringLiteral("item.jpg"), photos.at(1).toBase64(), item};
                    const QString tag = "<img src=\"/appcode/AssessmentItemImage/" + image + ".jpg\"/>";
                    content += tag + tag;
                }
                items << QVariantList{item, content, type, answer, QStringLiteral("2"), paper, QString()};
                questions << item;
                for (int o = 0; o < 4; ++o) {
                    const QString option = guid(random);
                    QString text = QStringLiteral("选项%1").arg(QChar('A' + o));
                    if (q == 0 && o == 0 && !photos.isEmpty()) {
                        const QString image = guid(random);
                        images << QVariantList{image, QStringLiteral("option.jpg"), photos.first().toBase64(), option};
                        text += "<img src=\"appcode/AssessmentItemImage/" + image + "\"/>";
                    }
                    options << QVariantList{option, text, o + 1, item};
                }
            }
            for (int o = 0; o < m_options.operationAnswers; ++o) {
                const QString operation = guid(random);
                items << QVariantList{operation, QStringLiteral("设置本地连接的IP地址和子网掩码"), 26, QString(),
                                      QStringLiteral("10"), paper, QString()};
                questions << operation;
                for (int sub = 0; sub < 4; ++sub)
                    items << QVariantList{guid(random), QStringLiteral("小题%1").arg(sub + 1), 7, QString(),
                                          QStringLiteral("2.5"), paper, operation};
                materials << QVariantList{guid(random), QStringLiteral("answer.xml"),
                                          QStringLiteral("<ipset><ip>192.168.1.10</ip></ipset>"), operation};
                rules << QVariantList{guid(random), QStringLiteral("ipset/Ipaddress"), QStringLiteral("192.168.1.10"),
                                      3, operation}
                      << QVariantList{guid(random), QStringLiteral("ipset/mask"), QStringLiteral("255.255.255.0"), 1,
                                      operation};
            }
            paperItems << questions;
        }
    }

    const QDateTime start(QDate(2014, 5, 20), QTime(9, 0));
    for (int b = 0; b < 3; ++b) {
        batches << guid(random);
        batchRows << QVariantList{batches.last(), QStringLiteral("第%1场").arg(b + 1), start.addSecs(b * 7200),
                                  start.addSecs(b * 7200 + 5400), b + 1, 0, 1, b == 0 ? 1 : 0, QString(),
                                  admins.first().first()};
        paperRows << QVariantList{guid(random), batches.last(), assessments.at(b % assessments.size()).first()};
    }

    // Candidates, and the answer sheets of every fifth one in the store.
    QVector<QVariantList> students, sheets, answers, files, portraits;
    // The first school's own candidates, then the first city's in one block
    // per school (every tenth of each without photo), then all schools' in
    // turn.
    const int firstCity = m_options.firstSchoolStudents + m_options.firstCityStudents;
    const int citySchools = schools.size() / cities.size();
    QVector<QByteArray> encoded;
    for (const QByteArray &bytes : photos)
        encoded << bytes.toBase64();
    for (int i = 0; i < m_options.students + firstCity; ++i) {
        const int inCity = i - m_options.firstSchoolStudents;
        const int dealt = i - firstCity;
        int index = 0;
        if (dealt >= 0)
            index = dealt % schools.size();
        else if (inCity >= 0)
            index = int(qint64(inCity) * citySchools / m_options.firstCityStudents);
        const School &school = schools.at(index);
        const QString name = QString::fromUtf8(kSurnames[i % 12]) + QString::fromUtf8(kGiven[(i / 12) % 15]);
        const QVariant sex = i % 7 == 6 ? QVariant(QVariant::Int) : QVariant(i % 3 == 2 ? 2 : i % 2);
        const QVariant picture = photos.isEmpty() || i % 10 == 9 ? QVariant(QVariant::ByteArray)
                                                                 : QVariant(photos.at(i % photos.size()));
        const QString student = guid(random);
        const int batch = i % batches.size();
        const bool answered = i % 5 == 0;
        // The photo again as a Base64 CMS_Image row; every tenth candidate
        // names a picture that has no row.
        const QString portrait = photos.isEmpty() ? QString() : guid(random);
        if (!picture.isNull())
            portraits << QVariantList{portrait, portrait + ".jpg", encoded.at(i % photos.size())};
        students << QVariantList{student, name, QStringLiteral("%1").arg(i + 1, 10, 10, QChar('0')),
                                 QStringLiteral("%1").arg(random.bounded(1000000), 6, 10, QChar('0')), sex, picture,
                                 portrait, batches.at(batch), answered ? 10 : 0, answered ? 1 : 0, QString(),
                                 QStringLiteral("store1"), school.rooms.at(i % 2), school.guid, school.city};
        if (!answered)
            continue;
        const QVector<QString> &questions = paperItems.at(batch % paperItems.size());
        const QString sheet = guid(random);
        // Keys A, B, C, "A,C", A (true/false), then the zvip question
        // (scores 2, 2, 2, 3, 1, 10): the first answer is right for every
        // other sheet, " b " matches its key, the multiple choice cycles
        // through "A|C", "C|A" and the wrong "A|A".
        const int k = i / 5;
        const QStringList multiple = {"A|C", "C|A", "A|A"};
        // The first choiceAnswers choice questions, then the operation questions.
        const QStringList operations = QStringList(questions.toList()).mid(m_options.questions);
        const int choices = qMin(m_options.choiceAnswers, m_options.questions);
        const QStringList asked = QStringList(questions.toList()).mid(0, choices) + operations;
        QStringList given = QStringList({k % 2 == 0 ? "A" : "D", " b ", "C", multiple.at(k % 3), "A"})
                                .mid(0, choices);
        for (int o = 0; o < operations.size(); ++o)
            given << QString();
        // An older sheet that must not be scored.
        sheets << QVariantList{guid(random), asked.join(','), "D,D,D,D,D,", start.addSecs(batch * 7200), QString(),
                               student};
        sheets << QVariantList{sheet, asked.join(','), given.join(','), start.addSecs(batch * 7200 + 3600), QString(),
                               student};
        for (const QString &operation : operations) {
            const QString item = guid(random);
            // Stored lower-cased: answers match their questions without case.
            answers << QVariantList{item, QString(), QString(), sheet, operation.toLower()};
            // zvip's document: address right for every third sheet, mask always.
            const QByteArray document =
                QStringLiteral("<data><ipset><a>192.168.1.%1</a><b>255.255.255.0</b></ipset></data>")
                    .arg(k % 3 == 0 ? 10 : 11)
                    .toUtf8();
            files << QVariantList{guid(random), QStringLiteral("answer.xml"), QString::fromLatin1(document.toBase64()),
                                  document.size(), item};
        }
    }
    // Stored in reverse so that the order of codes comes from the queries.
    std::reverse(students.begin(), students.end());

    if (!db.transaction()) {
        m_error = db.lastError().text();
        return false;
    }
    bool ok = true;
    for (int history = 0; ok && history < 2; ++history) {
        const QString base = names.at(history * 2) + ".";
        const QString exam = names.at(history * 2 + 1) + ".";
        ok = insert(base + "Examination_AdminUser", 3, admins) && insert(base + "RuRA_WEB_Security_User", 4, users)
             && insert(base + "Examination_City", 4, cityRows) && insert(base + "Examination_County", 4, countyRows)
             && insert(base + "Examination_School", 5, [&] {
                    QVector<QVariantList> rows;
                    for (const QVariantList &row : schoolRows)
                        rows << row.mid(0, 5);
                    return rows;
                }())
             && insert(base + "Examination_SchoolUser", 4, userRows)
             && insert(base + "Examination_ApplySheet", 4, sheetRows)
             && insert(base + "Examination_MachineRoom", 3, roomRows)
             && insert(base + "Examination_ExamBatch", 10, batchRows) && insert(base + "Examination_Paper", 3, paperRows)
             && insert(base + "Examination_Softcfg", 4, softRows) && insert(base + "Examination_ExamCode", 3, codeRows)
             && insert(base + "Zizezizidi_ASIResponseItem", 3,
                       {{guid(random), "0.0", 1}, {guid(random), "10.0", 1}})
             && insert(exam + "Examination_Paper", 3, paperRows) && insert(exam + "Examination_ExamCode", 3, codeRows)
             && insert(exam + "Examination_Student", 15, students) && insert(exam + "CMS_Image", 3, portraits);
    }
    const QString bank = names.at(4) + ".";
    const QString store = names.at(5) + ".";
    ok = ok && insert(bank + "Zizezizidi_Assessment", 5, assessments)
         && insert(bank + "Zizezizidi_AssessmentItem", 7, items) && insert(bank + "Zizezizidi_Option", 4, options)
         && insert(bank + "CMS_Image", 4, images) && insert(bank + "Zizezizidi_RUDMaterial", 4, materials)
         && insert(bank + "Zizezizidi_RUDRuleItem", 5, rules) && insert(store + "Zizezizidi_ASIResponse", 6, sheets)
         && insert(store + "Zizezizidi_ASIResponseItem", 5, answers) && insert(store + "CMS_File", 5, files);
    if (!ok || !db.commit()) {
        if (ok)
            m_error = db.lastError().text();
        db.rollback();
        return false;
    }
    return writesite(admins, schoolRows);
}
