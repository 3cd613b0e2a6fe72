// The maintenance tool's statements on the central databases, each written
// once and rendered in the dialect of the connection it runs on. Values are
// "?" parameters bound by the caller, in the order noted.
#pragma once

#include "zvsqldialect.h"

#include <QString>

class ZvCentralQuery;

namespace ZvCentralStatements {

// The log line of a central statement that failed on query: the driver's
// text and the statement.
QString failure(const ZvCentralQuery &query, const QString &sql);

// code, name, pass of every school with its user's password (none: NULL).
QString schoolAccounts(const ZvSqlDialect &d);
// The first school with the code (? = code).
QString schoolByCode(const ZvSqlDialect &d);
// The schools of a county with the county's name (? = county code).
QString schoolsOfCounty(const ZvSqlDialect &d);
// The schools of a city with county and city names (? = city code).
QString schoolsOfCity(const ZvSqlDialect &d);
// One school's candidates of the history databases jc (rooms, batches,
// schools) and dc (candidates), in code order (? = school guid). jc and dc
// must be plain database names (ZvSqlDialect::isDatabaseName).
QString admissionCards(const ZvSqlDialect &d, const QString &jc, const QString &dc);
// The answers the server marking reads (no parameter).
QString serverMarking(const ZvSqlDialect &d);

// "?,?,...": n markers for an in-list; "NULL" (matches nothing) for none.
QString markers(int n);
// The base-database reads, each bound with the administrator guid (? = admin).
QString adminByCode(const ZvSqlDialect &d); // ? = account code
QString softwareConfig(const ZvSqlDialect &d);
QString examBatches(const ZvSqlDialect &d);
QString examCode(const ZvSqlDialect &d);
QString activePapers(const ZvSqlDialect &d);
// The paper of each of n batches (? = batch guids).
QString batchPapers(const ZvSqlDialect &d, int n);
// The pictures of the questions and options of n papers (? = the paper guids, twice).
QString paperPictures(const ZvSqlDialect &d, int n);
// The administrator of an area (? = the account or code) and the schools
// of the area as guid, code and name by code (? = administrator guid for a
// province, else the code). Kinds: 0 province, 1 city, 2 county, 3 school.
QString areaAdmin(const ZvSqlDialect &d, int kind);
QString areaSchools(const ZvSqlDialect &d, int kind);
// A school and the schools that borrow one of its sheets (? = school guid, twice).
QString schoolAndBorrowers(const ZvSqlDialect &d);
// The candidates of n schools with their login data (? = school guids).
QString schoolStudents(const ZvSqlDialect &d, int n);
// Rows of table whose foreign key is one of n guids (? = the guids).
QString rowsOf(const ZvSqlDialect &d, const QString &table, const QString &key, int n);

} // namespace ZvCentralStatements

// Re-scoring of stored answers; "?" values in the order noted.
namespace ZvCentralStatements {

// guid, interactionType, answer of every question of the bank.
QString rescoreQuestions(const ZvSqlDialect &d);
// Every rule item of the bank.
QString rescoreRules(const ZvSqlDialect &d);
// guid and question guid of every material of the bank.
QString rescoreMaterials(const ZvSqlDialect &d);
// The newest sheet of a candidate (? = candidate guid).
QString rescoreSheet(const ZvSqlDialect &d);
// The answers of a sheet (? = sheet guid).
QString rescoreAnswers(const ZvSqlDialect &d);
// The first stored file of an answer with content (? = answer guid).
QString rescoreFile(const ZvSqlDialect &d);
// ? = report, score, answer guid.
QString rescoreAnswerUpdate(const ZvSqlDialect &d);
// ? = score list, sheet guid.
QString rescoreSheetUpdate(const ZvSqlDialect &d);
// State 4 and the total (? = total, candidate guid).
QString rescoreCandidateUpdate(const ZvSqlDialect &d);
// guid and answer store of the waiting candidates with an account code (? = code).
QString rescoreWaitingByCode(const ZvSqlDialect &d);
// The same for a school (? = school guid).
QString rescoreWaitingOfSchool(const ZvSqlDialect &d);
// School guids: the first of a school code, those of a county code, of a city code.
QString rescoreSchoolOfCode(const ZvSqlDialect &d);
QString rescoreSchoolsOfCounty(const ZvSqlDialect &d);
QString rescoreSchoolsOfCity(const ZvSqlDialect &d);

} // namespace ZvCentralStatements
