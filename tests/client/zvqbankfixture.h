// A small keyed local question bank for the question-bank tests: the tables
// questioninfo and RUDRuleItem with a few questions of each kind.
#pragma once

#include "tzvsqlitectrol.h"

#include <QFile>
#include <QMap>
#include <QString>

namespace ZvQbankFixture {

// Runs statements on the keyed file at path (made when missing).
inline bool run(const QString &path, const QStringList &statements)
{
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    TzvSqlitectrol sql(TzvSqlitectrol::Form::Client, nullptr);
    sql.dbname = path;
    QMap<int, QString> list;
    for (const QString &statement : statements)
        list.insert(list.size() + 1, statement);
    return sql.execimmediate(list);
}

// Questions: type 3 (Q1, Q5 match difficulty 5, K1, May 2024; Q2 too easy,
// Q3 other knowledge point, Q4 after 23:00 of the last day), operation type
// 7 (O1 with points (1,2) and (3,4), O2 with (1,2), O3 without points, I1
// with (3,4) and another knowledge point), type 28 (N1).
inline bool writeBank(const QString &path)
{
    QFile::remove(path);
    QStringList statements{
        "create table questioninfo(guid text primary key, knowledgeguid text, zoneguid text, sensitometry integer,"
        " difficultypoint real, updatetime text, interactionType integer)",
        "create table RUDRuleItem(guid text primary key, SectionID integer, SectionDescription text, ItemID integer,"
        " ItemDescription text, weight integer, extend text, args text, argv text, fk_Question_Id text,"
        " pseudoevaluation text)",
    };
    auto question = [&](const char *id, const char *knowledge, double difficulty, const char *time, int type) {
        statements << QStringLiteral("insert into questioninfo values('%1','%2','Z',10,%3,'%4',%5)")
                          .arg(id, knowledge).arg(difficulty).arg(time).arg(type);
    };
    question("Q1", "K1", 0.5, "2024-05-01 10:00:00", 3);
    question("Q2", "K1", 0.3, "2024-05-01 10:00:00", 3);
    question("Q3", "K2", 0.6, "2024-05-02 10:00:00", 3);
    question("Q4", "K1", 0.5, "2024-05-31 23:30:00", 3);
    question("Q5", "K1", 0.5, "2024-05-31 22:59:59", 3);
    question("O1", "K1", 0.5, "2024-05-03 08:00:00", 7);
    question("O2", "K1", 0.7, "2024-05-03 08:00:00", 7);
    question("O3", "K1", 0.7, "2024-05-03 08:00:00", 7);
    question("I1", "K9", 0.9, "2024-05-04 08:00:00", 7);
    question("N1", "K1", 0.5, "2024-05-05 08:00:00", 28);
    auto rule = [&](const char *id, int section, int item, const char *question) {
        statements << QStringLiteral("insert into RUDRuleItem values('%1',%2,'s',%3,'i',1,'','','','%4','')")
                          .arg(id).arg(section).arg(item).arg(question);
    };
    rule("R1", 1, 2, "O1");
    rule("R2", 3, 4, "O1");
    rule("R3", 5, 6, "O1");
    rule("R4", 1, 2, "O2");
    rule("R5", 3, 4, "I1");
    return run(path, statements);
}

} // namespace ZvQbankFixture
