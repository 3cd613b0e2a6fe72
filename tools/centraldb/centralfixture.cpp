#include "centralfixture.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVector>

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
    return {p + "jc", p + "dc", p + "lsjc", p + "lsdc"};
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
            + " primary key, Examination_AdminUser_code varchar(50), Examination_AdminUser_name varchar(100))",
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
              " Examination_ExamBatch_endTime datetime, FK_Examination_AdminUser_ExamBatch_Guid char(36),"
              " index (FK_Examination_AdminUser_ExamBatch_Guid))",
        "create table " + base + ".Zizezizidi_ASIResponseItem (Zizezizidi_ASIResponseItem_guid " + g
            + " primary key, Zizezizidi_ASIResponse_assessmentItemScore varchar(20),"
              " Zizezizidi_ASIResponse_answerGuids int)",
        "create table " + exam + ".Examination_Student (Examination_Student_guid " + g
            + " primary key, Examination_Student_RuRA_WEB_Security_User_name varchar(50),"
              " Examination_Student_RuRA_WEB_Security_User_code varchar(20),"
              " Examination_Student_RuRA_WEB_Security_User_pass varchar(50), Examination_Student_sex int,"
              " Examination_Student_photo mediumblob, Examination_Student_examBatchGuid char(36),"
              " Examination_Student_RuRA_WEB_Security_User_dbstate int, Examination_Student_inceptASIRes int,"
              " Examination_Student_score varchar(20), Examination_Student_asiresponseURL varchar(50),"
              " FK_Examination_MachineRoom_Student_Guid char(36), FK_Examination_School_Student_Guid char(36),"
              " FK_Examination_City_Student_Guid char(36), index (Examination_Student_RuRA_WEB_Security_User_code),"
              " index (FK_Examination_School_Student_Guid), index (Examination_Student_examBatchGuid),"
              " index (FK_Examination_MachineRoom_Student_Guid))",
    };
    for (const QString &sql : statements)
        if (!exec(db, sql))
            return false;
    return true;
}

bool CentralFixture::build()
{
    if (m_options.schoolsPerCounty < 2 || m_options.students < 0) {
        m_error = QStringLiteral("schools per county must be at least 2");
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
    return schema(names.at(0), names.at(1)) && schema(names.at(2), names.at(3)) && fill();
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
    QVector<QVariantList> admins, cityRows, countyRows, schoolRows, userRows, roomRows, batchRows;
    for (int c = 0; c < cities.size(); ++c) {
        const QString admin = guid(random);
        const QString cityCode = QStringLiteral("%1").arg(c + 1, 2, 10, QChar('0'));
        admins << QVariantList{admin, cityCode, cities.at(c) + "管理员"};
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
                schoolRows << QVariantList{school.guid, code, name, county, city};
                // The last school of the second city has no user.
                if (!(c == cities.size() - 1 && k == counties.size() - 1 && s == m_options.schoolsPerCounty - 1))
                    userRows << QVariantList{guid(random), code, QStringLiteral("%1").arg(random.bounded(1000000), 6, 10, QChar('0')),
                                             school.guid};
                for (int r = 0; r < 2; ++r) {
                    school.rooms << guid(random);
                    roomRows << QVariantList{school.rooms.last(), QStringLiteral("第%1考场").arg(r + 1), school.guid};
                }
                schools << school;
            }
        }
    }
    const QDateTime start(QDate(2014, 5, 20), QTime(9, 0));
    for (int b = 0; b < 3; ++b) {
        batches << guid(random);
        batchRows << QVariantList{batches.last(), QStringLiteral("第%1场").arg(b + 1), start.addSecs(b * 7200),
                                  start.addSecs(b * 7200 + 5400), admins.first().first()};
    }

    QVector<QVariantList> students;
    for (int i = 0; i < m_options.students; ++i) {
        const School &school = schools.at(i % schools.size());
        const QString name = QString::fromUtf8(kSurnames[i % 12]) + QString::fromUtf8(kGiven[(i / 12) % 15]);
        const QVariant sex = i % 7 == 6 ? QVariant(QVariant::Int) : QVariant(i % 3 == 2 ? 2 : i % 2);
        const QVariant picture = photos.isEmpty() || i % 10 == 9 ? QVariant(QVariant::ByteArray)
                                                                 : QVariant(photos.at(i % photos.size()));
        students << QVariantList{guid(random), name, QStringLiteral("%1").arg(i + 1, 10, 10, QChar('0')),
                                 QStringLiteral("%1").arg(random.bounded(1000000), 6, 10, QChar('0')), sex, picture,
                                 batches.at(i % batches.size()), 10, 1, QString(), QStringLiteral("store1"),
                                 school.rooms.at(i % 2), school.guid, school.city};
    }
    // Stored in reverse so that the order of codes comes from the queries.
    std::reverse(students.begin(), students.end());

    const struct
    {
        QString table;
        int columns;
        const QVector<QVariantList> *rows;
        bool exam;
    } tables[] = {
        {"Examination_AdminUser", 3, &admins, false},      {"Examination_City", 4, &cityRows, false},
        {"Examination_County", 4, &countyRows, false},     {"Examination_School", 5, &schoolRows, false},
        {"Examination_SchoolUser", 4, &userRows, false},   {"Examination_MachineRoom", 3, &roomRows, false},
        {"Examination_ExamBatch", 5, &batchRows, false},   {"Examination_Student", 14, &students, true},
    };
    const QVector<QVariantList> marks = {{guid(random), "0.0", 1}, {guid(random), "10.0", 1}};
    for (int history = 0; history < 2; ++history) {
        const QString base = names.at(history * 2);
        const QString exam = names.at(history * 2 + 1);
        if (!db.transaction()) {
            m_error = db.lastError().text();
            return false;
        }
        for (const auto &t : tables) {
            QStringList marksList;
            for (int i = 0; i < t.columns; ++i)
                marksList << "?";
            Insert insert(db, "insert into " + (t.exam ? exam : base) + "." + t.table + " values ("
                                  + marksList.join(',') + ")");
            for (const QVariantList &row : *t.rows)
                insert.row(row);
            if (!insert.ok) {
                m_error = t.table + ": " + insert.error;
                db.rollback();
                return false;
            }
        }
        Insert insert(db, "insert into " + base + ".Zizezizidi_ASIResponseItem values (?,?,?)");
        for (const QVariantList &row : marks)
            insert.row(row);
        if (!insert.ok || !db.commit()) {
            m_error = insert.error;
            db.rollback();
            return false;
        }
    }
    return true;
}
