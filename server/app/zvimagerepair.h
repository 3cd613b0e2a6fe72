// The image content repair tool: pictures of CMS_Image whose content is
// still raw bytes are rewritten as their Base64 text, one row at a time;
// rows already holding Base64 text are left as they are (running the tool
// twice changes nothing more). Every row is reported through log. GUI
// thread (the developer button); the database is reached over QtSql.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace ZvImageRepair {

// Whether content is already the Base64 text of some bytes.
bool isBase64Text(const QByteArray &content);

// Repairs the table on the connection (kind "MSSQL", "MYSQL" ...); returns
// the number of rows rewritten.
int run(const QString &kind, const QString &connection, const std::function<void(const QString &)> &log);

} // namespace ZvImageRepair
