// The central databases of the exam service, made and filled in a MariaDB
// server for tests and benchmarks: the base database (areas, schools,
// school users, rooms, batches), the current-exam database (candidates with
// photos) and the two history databases (a copy of both), with guid primary
// keys and indexes on the foreign keys the maintenance tool filters by.
// The data is seeded and repeatable.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct CentralFixtureOptions
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 3306;
    QString user;
    QString password;
    QString prefix = QStringLiteral("zvtest_c"); // database names: prefix + jc, dc, lsjc, lsdc
    int schoolsPerCounty = 3;                      // at least 2 (one county holds two schools of one name)
    int students = 2400;                           // candidates in all
    int photoBytes = 20000;                        // about this size per JPEG photo; 0: no photos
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
    // history exam.
    QStringList databases() const;

private:
    bool exec(QSqlDatabase &db, const QString &sql);
    bool schema(const QString &base, const QString &exam);
    bool fill();

    CentralFixtureOptions m_options;
    QString m_connection;
    QString m_error;
};
