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
