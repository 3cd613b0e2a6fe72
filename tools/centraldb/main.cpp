// zvcentraldb: makes the central databases of the exam service in a MariaDB
// server (tests and benchmarks).
#include "centralfixture.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // QImage's JPEG writer needs the GUI application (offscreen is enough).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Drops, makes and fills the central databases in a MariaDB server:\n"
        "  <prefix>jc    base database: Examination_AdminUser, _City, _County, _School,\n"
        "                _SchoolUser, _MachineRoom, _ExamBatch, Zizezizidi_ASIResponseItem\n"
        "  <prefix>dc    current-exam database: Examination_Paper and _ExamCode (as in jc),\n"
        "                Examination_Student (photos as JPEG, and\n"
        "                as Base64 rows of CMS_Image named by Examination_Student_pictureGuid;\n"
        "                every tenth candidate's pictureGuid has no row)\n"
        "  <prefix>lsjc, <prefix>lsdc   history databases, copies of the two\n"
        "  <prefix>tk    question bank: Zizezizidi_Assessment (--papers per administrator),\n"
        "                _AssessmentItem (--questions choice questions of types 1-3, --operation-answers\n"
        "                operation questions of type 26 and score 10, each with 4 zvip sub-questions\n"
        "                of type 7), _Option, CMS_Image\n"
        "                (content Base64; the second question and every third from the eighth\n"
        "                show their picture twice as\n"
        "                \"/appcode/AssessmentItemImage/<guid>.jpg\", the first option its\n"
        "                picture as \"appcode/AssessmentItemImage/<guid>\"), _RUDMaterial,\n"
        "                _RUDRuleItem\n"
        "  <prefix>as    answer store \"store1\": Zizezizidi_ASIResponse, _ASIResponseItem,\n"
        "                CMS_File for every fifth candidate (state 10, inceptASIRes 1): the first\n"
        "                --choice-answers choice questions and every zvip question answered\n"
        "Keys: guid primary keys (char(36)), indexes on the codes and foreign keys.\n"
        "Data (seeded, the same on every run): 2 cities (codes 01, 02) of 2 counties\n"
        "(0101, 0102, 0201, 0202), one administrator per city (code = city code),\n"
        "--schools schools per county (codes county code +\n"
        "6 digits); county 0101 holds two schools named \"明德中学\", county 0102 a school\n"
        "\"育才中学,北校\", county 0201 \"O'Neil外国语学校\"; the last school of 0202 has no\n"
        "school user; the second school of each county borrows the first one's\n"
        "application sheet (its Examination_ApplySheet_borrow holds the lender's sheet guid); 2 rooms per school, 3 batches from 2014-05-20 09:00; --students\n"
        "candidates (codes of 10 digits with leading zeros, dealt round the schools,\n"
        "sex 0, 1, 2 or NULL, every tenth without photo, school key\n"
        "FK_Examination_School_Student_Guid, city key FK_Examination_City_Student_Guid).\n"
        "The maintenance tool reaches these databases through the ODBC driver name\n"
        "\"SQL SERVER\" (the MariaDB driver in tests): its statements render in the MariaDB\n"
        "form (limit n, no dbo., X.Y, cast(x as char(38)), concat()) when the server's\n"
        "@@version names MariaDB, else in the SQL Server form.\n"
        "The password is read from $ZV_MYSQL_PASSWORD. The database user needs\ncreate/drop rights on the prefix (tests: zvtest%)."));
    parser.addHelpOption();
    const QCommandLineOption host("host", "MariaDB host (default 127.0.0.1).", "host", "127.0.0.1");
    const QCommandLineOption port("port", "MariaDB port (default $ZV_MYSQL_PORT or 3306).", "port",
                                  qEnvironmentVariable("ZV_MYSQL_PORT", "3306"));
    const QCommandLineOption user("user", "User (default $ZV_MYSQL_USER).", "user", qEnvironmentVariable("ZV_MYSQL_USER"));
    const QCommandLineOption prefix("prefix", "Database name prefix (default zvtest_c).", "prefix", "zvtest_c");
    const QCommandLineOption schools("schools", "Schools per county, at least 2 (default 3).", "n", "3");
    const QCommandLineOption students("students", "Candidates in all (default 2400).", "n", "2400");
    const QCommandLineOption first("first-school", "Further candidates of the first school (default 0).", "n", "0");
    const QCommandLineOption city("first-city", "Further candidates of the first city, one block per school (default 0).",
                                  "n", "0");
    const QCommandLineOption photo("photo-bytes", "About this many bytes per photo, 0 for none (default 20000).", "n",
                                   "20000");
    const QCommandLineOption papers("papers", "Papers per administrator (default 2).", "n", "2");
    const QCommandLineOption site("site", "The central stand-in's data folder to write the exam site's files into:\n"
                                  "AgentList/environment.xml, IoC.xml (object \"store1\": the answer store's\n"
                                  "connection text), papertactics.xml, examstate.xml, examcontrol.xml and\n"
                                  "document/config/<admin guid>/SchoolTime.xml, examcontrol/<admin guid>/\n"
                                  "examstate.xml, paperinfo.xml, Examknow.txt (the first administrator: batches\n"
                                  "bound to papers and active; the second: neither; owner-only files).",
                                  "folder");
    const QCommandLineOption questions("questions", "Choice questions per paper (default 5).", "n", "5");
    const QCommandLineOption choices("choice-answers", "Choice answers per sheet, 0-5 (default 5).", "n", "5");
    const QCommandLineOption operations("operation-answers",
                                        "zvip questions per paper, each answered on every sheet (default 1).", "n", "1");
    parser.addOptions({host, port, user, prefix, schools, students, first, city, photo, papers, questions, site, choices,
                       operations});
    parser.process(app);

    CentralFixtureOptions options;
    options.host = parser.value(host);
    options.port = parser.value(port).toInt();
    options.user = parser.value(user);
    // The password only from the environment: never on a command line.
    options.password = qEnvironmentVariable("ZV_MYSQL_PASSWORD");
    options.prefix = parser.value(prefix);
    options.schoolsPerCounty = parser.value(schools).toInt();
    options.students = parser.value(students).toInt();
    options.firstSchoolStudents = parser.value(first).toInt();
    options.firstCityStudents = parser.value(city).toInt();
    options.photoBytes = parser.value(photo).toInt();
    options.papers = parser.value(papers).toInt();
    options.questions = parser.value(questions).toInt();
    options.site = parser.value(site);
    options.choiceAnswers = qBound(0, parser.value(choices).toInt(), 5);
    options.operationAnswers = qMax(0, parser.value(operations).toInt());
    CentralFixture fixture(options);
    QTextStream out(stdout);
    if (!fixture.build()) {
        QTextStream(stderr) << "zvcentraldb: " << fixture.error() << "\n";
        return 1;
    }
    out << fixture.databases().join(' ') << "\n";
    return 0;
}
