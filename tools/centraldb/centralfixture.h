// The central databases of the exam service, made and filled in a MariaDB
// server for tests and benchmarks: the base database (areas, administrators,
// schools, school users, application sheets, rooms, batches, papers,
// software and exam codes), the current-exam database (candidates with
// photos), the two history databases (a copy of both), the question bank
// (papers, questions with sub-questions, options, pictures, materials,
// rules) and one answer store (answer sheets, answers, files), with guid
// primary keys and indexes on the foreign keys the maintenance tool filters
// by; and the exam site's files (AgentList/ and document/config/) in a data
// folder of the central stand-in. The data is seeded and repeatable.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

struct CentralFixtureOptions
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 3306;
    QString user;
    QString password;
    QString prefix = QStringLiteral("zvtest_c"); // database names: prefix + jc, dc, lsjc, lsdc, tk, as
    int schoolsPerCounty = 3;                      // at least 2 (one county holds two schools of one name)
    int students = 2400;                           // candidates dealt round the schools
    int firstSchoolStudents = 0;                   // further candidates of the first school
    int firstCityStudents = 0;                     // further candidates of the first city, a block per school
    int photoBytes = 20000;                        // about this size per JPEG photo; 0: no photos
    int papers = 2;                                // papers per administrator
    int questions = 5;                             // choice questions per paper
    int choiceAnswers = 5;                         // choice answers per sheet (0-5)
    int operationAnswers = 1;                      // zvip questions per paper, answered on every sheet
    QString site;                                  // the stand-in's data folder for the site files; empty: none
};

class CentralFixture
{
public:
    explicit CentralFixture(const CentralFixtureOptions &options);
    ~CentralFixture();

    // Drops and makes the four databases and fills them; false with error().
    bool build();
    QString error() const { return m_error; }

    // The database names in the order base, current exam, history base,
    // history exam, question bank, answer store.
    QStringList databases() const;

private:
    bool exec(QSqlDatabase &db, const QString &sql);
    bool schema(const QString &base, const QString &exam);
    bool bankschema(const QString &bank, const QString &store);
    bool fill();
    bool insert(const QString &table, int columns, const QVector<QVariantList> &rows);
    bool writesite(const QVector<QVariantList> &admins, const QVector<QVariantList> &schools);
    QString odbc(const QString &database) const;

    CentralFixtureOptions m_options;
    QString m_connection;
    QString m_error;
};
