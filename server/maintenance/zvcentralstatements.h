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
