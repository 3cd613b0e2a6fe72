#include "tzvschool.h"
#include "tzvschooluser.h"
#include "zvmodelfixture.h"

#include <QDirIterator>

namespace {
const char kImport[] = "import.db";
} // namespace

// The school lookups by code and the administrator check of a data import.
class TstTzvSchool : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        QVERIFY(fixture->exec(QStringLiteral(
            "insert into Examination_School(Examination_School_guid,Examination_School_schoolCode,"
            "Examination_School_schoolName) values ('G1','S01','一中'),('G2','O''K','二中');")));
    }

    void schoolByCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("name");
        QTest::newRow("known") << "S01" << "G1" << "一中";
        QTest::newRow("code with a quote") << "O'K" << "G2" << "二中";
        QTest::newRow("unknown") << "S99" << "" << "";
        QTest::newRow("injection") << "x' or '1'='1" << "" << "";
    }

    void schoolByCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, guid);
        QFETCH(QString, name);
        tzvSchool school;
        QCOMPARE(school.Getobjliststr(tzvSchool::guidsql(code), 1), guid);
        QCOMPARE(school.Getobjliststr(tzvSchool::namesql(code), 1), name);
        school.Getobj(tzvSchool::rowsql(code));
        QVERIFY(school.maptoobj());
        QCOMPARE(school.GETguid(), guid);
        QCOMPARE(school.GETschoolName(), name);
    }

    void administratorCheck_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("count");
        QTest::newRow("right") << "admin" << "p'w" << 1;
        QTest::newRow("wrong password") << "admin" << "pw" << 0;
        QTest::newRow("injection in the password") << "admin" << "' or '1'='1" << 0;
        QTest::newRow("injection in the code") << "x' or 1=1 --" << "" << 0;
    }

    void administratorCheck()
    {
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(int, count);
        QVERIFY(fixture->makeDb(QString::fromLatin1(kImport)));
        tzvSchoolUser user;
        user.SETRuRA_WEB_Security_User_code(QStringLiteral("admin"));
        user.SETRuRA_WEB_Security_User_pass(QStringLiteral("p'w"));
        user.databasename = QString::fromLatin1(kImport);
        QString sql;
        QVERIFY(user.addsql(sql));
        QCOMPARE(tzvSchoolUser::Countadmin(QString::fromLatin1(kImport), code, password), count);
    }

    void failedStatementsLogNoPassword()
    {
        QVERIFY(fixture->makeDb(QString::fromLatin1(kImport)));
        QVERIFY(fixture->exec(QStringLiteral("drop table Examination_SchoolUser;"), QString::fromLatin1(kImport)));
        QVERIFY(QDir().mkpath(fixture->path(QStringLiteral("log")))); // reports land here
        const QString secret = QStringLiteral("Secret-4711");
        QCOMPARE(tzvSchoolUser::Countadmin(QString::fromLatin1(kImport), QStringLiteral("admin"), secret), 0);
        QCOMPARE(tzvSchoolUser::Countadmin(QStringLiteral("missing.db"), QStringLiteral("admin"), secret), 0);
        tzvSchoolUser user;
        user.databasename = QString::fromLatin1(kImport);
        user.SETRuRA_WEB_Security_User_pass(secret);
        QString sql;
        QVERIFY(!user.addsql(sql));
        QDirIterator files(fixture->path(QString()), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(secret.toUtf8()), qPrintable(file.fileName()));
        }
    }

private:
    QScopedPointer<ZvModelFixture> fixture;
};

ZV_TEST(TstTzvSchool)
#include "tst_tzvschool.moc"
