// The maintenance tool's statements on the central databases, each written
// once and rendered in the dialect of the connection it runs on. Values are
// "?" parameters bound by the caller, in the order noted.
#pragma once

#include "zvsqldialect.h"

#include <QString>

namespace ZvCentralStatements {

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
