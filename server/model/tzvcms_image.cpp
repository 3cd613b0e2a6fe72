#include "tzvcms_image.h"

#include "tzvsqlitectrol.h"
#include "zvcrashguard.h"
#include "zvsqltext.h"

#include <QThread>

#include <sqlite3.h>

namespace {

const char kClass[] = "TZVCMS_Image";
const int kBusyPauseMs = 10;

QVariant cellValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
    case SQLITE_NULL:
        return QString();
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    }
}

} // namespace

TZVCMS_Image::TZVCMS_Image(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("CMS_Image");
}

void TZVCMS_Image::SETcontent(QVariant value)
{
    const QByteArray bytes =
        value.userType() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
    content = QString::fromLatin1(bytes.toBase64());
}

QByteArray TZVCMS_Image::contentbytes() const
{
    return QByteArray::fromBase64(content.toLatin1());
}

void TZVCMS_Image::Getimagelist(QString sql)
{
    zvGuardedVoid(kClass, "Getimagelist", [&] {
        resultlist.clear();
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.methodname = QStringLiteral("Getimagelist");
        sqlite.databasename = databasename;
        if (!sqlite.opendatabase()) {
            statustext = sqlite.statustext;
            sqlite.Logerror(sqlite.databasename, QString());
            return;
        }
        sqlite3_stmt *stmt = nullptr;
        int rc = sqlite3_prepare_v2(sqlite.db, sql.toUtf8().constData(), -1, &stmt, nullptr);
        const QString prefix = tablename + QLatin1Char('_');
        QMap<int, QVariantMap> rows;
        while (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_BUSY) {
            rc = stmt ? sqlite3_step(stmt) : SQLITE_DONE;
            if (rc == SQLITE_BUSY) {
                QThread::msleep(kBusyPauseMs);
                sqlite3_reset(stmt);
                rows.clear();
                continue;
            }
            if (rc != SQLITE_ROW)
                break;
            QVariantMap row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                // Keys as the base class forms them: the table prefix removed.
                QString key = QString::fromUtf8(sqlite3_column_name(stmt, c));
                if (!key.startsWith(QLatin1String("FK_")))
                    key.remove(prefix);
                row.insert(key, cellValue(stmt, c));
            }
            rows.insert(rows.size() + 1, row);
        }
        if (rc != SQLITE_DONE) {
            statustext = QString::fromUtf8(sqlite3_errmsg(sqlite.db));
            rows.clear();
        }
        sqlite3_finalize(stmt);
        sqlite.closedatabase(2);
        if (rc != SQLITE_DONE)
            sqlite.Logerror(sqlite.databasename, sql);
        resultlist = rows;
    });
}

bool TZVCMS_Image::addimagesql()
{
    return zvGuarded(kClass, "addimagesql", false, [&] {
        const QStringList columns = {
            QStringLiteral("CMS_Image_guid"), QStringLiteral("CMS_Image_dbstate"),
            QStringLiteral("CMS_Image_fileName"), QStringLiteral("CMS_Image_size"),
            QStringLiteral("CMS_Image_content"), QStringLiteral("CMS_Image_updateTime"),
            QStringLiteral("FK_CMS_Comment_Image_Guid"), QStringLiteral("FK_CMS_Article_Image_Guid"),
            QStringLiteral("FK_Zizezizidi_Option_Image_Guid"), QStringLiteral("FK_Zizezizidi_AssessmentItem_Image_Guid")};
        const QStringList values = {
            zvSqlQuote(GETguid()),
            QString::number(dbstate),
            zvSqlQuote(fileName),
            QString::number(size),
            // Hex digits only: a blob literal no content can break out of.
            QStringLiteral("X'") + QString::fromLatin1(contentbytes().toHex()) + QLatin1Char('\''),
            zvSqlQuote(updateTime),
            zvSqlQuote(FK_CMS_Comment_Image_Guid),
            zvSqlQuote(FK_CMS_Article_Image_Guid),
            zvSqlQuote(FK_Zizezizidi_Option_Image_Guid),
            zvSqlQuote(FK_Zizezizidi_AssessmentItem_Image_Guid)};
        QString sql = QStringLiteral("insert into CMS_Image(") + columns.join(QLatin1Char(','))
                      + QStringLiteral(") values (") + values.join(QLatin1Char(',')) + QLatin1Char(')');
        return addsql(sql);
    });
}
