// SQL text literals. Every text value that goes into a statement kept as text
// (the record statements, the standby journal) passes through zvSqlQuote;
// numbers are written from numeric types, never from outside text.
#pragma once

#include <QString>

// The value as one SQL text literal: in single quotes, each "'" doubled.
// zvSqlQuote("O'Brien") == "'O''Brien'".
QString zvSqlQuote(const QString &text);
