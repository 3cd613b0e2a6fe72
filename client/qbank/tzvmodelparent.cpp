#include "tzvmodelparent.h"

#include "tzvsqlitectrol.h"
#include "zvcrashguard.h"
#include "zvcommon.h"

#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QMetaProperty>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {
const char *const kClassName = "tzvmodelparent";
}

tzvmodelparent::tzvmodelparent(QObject *parent)
    : QObject(parent)
{
    objlistpos = objlist.end();
    objmappos = objmap.end();
}

tzvmodelparent::~tzvmodelparent() = default;

QString tzvmodelparent::GetPagedata()
{
    return QStringLiteral("ERRGetPagedata");
}

QString tzvmodelparent::UpdateTodb()
{
    return QStringLiteral("ERRUpdateTodb");
}

QString tzvmodelparent::quoted(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

QList<int> tzvmodelparent::propertyIndexes() const
{
    QList<int> indexes;
    const QMetaObject *meta = metaObject();
    for (int i = 1; i < meta->propertyCount(); ++i)
        indexes << i;
    return indexes;
}

QString tzvmodelparent::literal(const QVariant &value, const char *typeName)
{
    const QString text = value.toString();
    const QByteArray type(typeName ? typeName : "");
    if (type.isEmpty() || type == "QString")
        return quoted(text);
    return text;
}

QString tzvmodelparent::valueText(int index) const
{
    const QMetaProperty property = metaObject()->property(index);
    return literal(property.read(this), property.typeName());
}

QString tzvmodelparent::insertWith(const QStringList &values) const
{
    QStringList names;
    for (int i : propertyIndexes())
        names << QString::fromLatin1(metaObject()->property(i).name());
    return QStringLiteral("insert into ") + tablename + QLatin1Char('(') + names.join(QLatin1Char(','))
           + QStringLiteral(") values (") + values.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString tzvmodelparent::addsqlgroup()
{
    return zvGuarded(kClassName, "addsqlgroup", QString(), [&] {
        QStringList values;
        for (int i : propertyIndexes())
            values << valueText(i);
        return insertWith(values);
    });
}

QString tzvmodelparent::xmltosql(QDomNode from)
{
    return zvGuarded(kClassName, "xmltosql", QString(), [&] {
        QStringList values;
        for (int i : propertyIndexes()) {
            const QMetaProperty property = metaObject()->property(i);
            const QString name = QString::fromLatin1(property.name());
            QString text;
            for (QDomNode child = from.firstChild(); !child.isNull(); child = child.nextSibling()) {
                if (child.isElement() && child.nodeName().compare(name, Qt::CaseInsensitive) == 0) {
                    text = child.toElement().text();
                    from.removeChild(child);
                    break;
                }
            }
            values << literal(text, property.typeName());
        }
        return insertWith(values);
    });
}

QString tzvmodelparent::prefixmaptosql()
{
    return zvGuarded(kClassName, "prefixmaptosql", QString(), [&] {
        QStringList values;
        for (int i : propertyIndexes()) {
            const QMetaProperty property = metaObject()->property(i);
            const QString key = tablename + QLatin1Char('_') + QString::fromLatin1(property.name());
            if (!objmap.contains(key))
                objmap.insert(key, QString());
            values << literal(objmap.value(key), property.typeName());
        }
        return insertWith(values);
    });
}

QString tzvmodelparent::maptosql()
{
    return zvGuarded(kClassName, "maptosql", QString(), [&] {
        QStringList values;
        for (int i : propertyIndexes()) {
            const QMetaProperty property = metaObject()->property(i);
            const QString key = QString::fromLatin1(property.name());
            if (!objmap.contains(key))
                objmap.insert(key, QString());
            values << literal(objmap.value(key), property.typeName());
        }
        return insertWith(values);
    });
}

QString tzvmodelparent::updategroup()
{
    return zvGuarded(kClassName, "updategroup", QString(), [&] {
        QStringList pairs;
        for (int i : propertyIndexes()) {
            const QString name = QString::fromLatin1(metaObject()->property(i).name());
            if (name == QLatin1String("guid"))
                continue;
            const QString column = name.contains(QLatin1String("FK_")) ? name : tablename + QLatin1Char('_') + name;
            pairs << column + QLatin1Char('=') + valueText(i);
        }
        return QStringLiteral("update ") + tablename + QStringLiteral(" set ") + pairs.join(QLatin1Char(','));
    });
}

bool tzvmodelparent::xmltoobj()
{
    return zvGuarded(kClassName, "xmltoobj", false, [&] {
        node = doc.documentElement();
        for (int i : propertyIndexes()) {
            QMetaProperty property = metaObject()->property(i);
            const QString name = QString::fromLatin1(property.name());
            QDomNode found;
            for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
                if (child.nodeName().compare(name, Qt::CaseInsensitive) == 0) {
                    found = child;
                    break;
                }
            }
            if (!found.isNull())
                property.write(this, found.toElement().text());
            else if (property.userType() == QMetaType::QString)
                property.write(this, QString());
            else
                property.write(this, 0);
        }
        return true;
    });
}

bool tzvmodelparent::maptoobj()
{
    try {
        for (int i : propertyIndexes()) {
            QMetaProperty property = metaObject()->property(i);
            const QString name = QString::fromLatin1(property.name());
            const auto found = objmap.constFind(name);
            if (found == objmap.constEnd()) {
                if (property.userType() == QMetaType::QString)
                    property.write(this, QString());
                else
                    property.write(this, 0);
            } else if (found->userType() == QMetaType::QDateTime) {
                property.write(this, found->toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            } else {
                property.write(this, *found);
            }
        }
        return true;
    } catch (...) {
        qDebug() << "有错误";
        return false;
    }
}

TzvSqlitectrol *tzvmodelparent::control(const char *methodName, bool withTable)
{
    if (!sqlctrl)
        sqlctrl = new TzvSqlitectrol(TzvSqlitectrol::Form::Client, this);
    sqlctrl->methodname = QString::fromLatin1(methodName);
    if (!dbname.isEmpty())
        sqlctrl->dbname = dbname;
    if (withTable)
        sqlctrl->tablename = tablename;
    return sqlctrl;
}

void tzvmodelparent::takeState()
{
    if (sqlctrl)
        statetext = sqlctrl->statetext;
}

void tzvmodelparent::Getobjectlist(QString &where)
{
    Getobjectlist(where, QVariantList());
}

void tzvmodelparent::Getobjectlist(QString &where, const QVariantList &binds)
{
    zvGuardedVoid(kClassName, "Getobjectlist", [&] {
        objlist.clear();
        where = (selectfields.isEmpty() ? QStringLiteral("select * from ")
                                        : QStringLiteral("select ") + selectfields + QStringLiteral(" from "))
                + tablename + QLatin1Char(' ') + where;
        selectfields.clear();
        TzvSqlitectrol *ctrl = control("Getobjectlist", true);
        if (!ctrl->queryobjlist(where, binds, objlist))
            objlist.clear();
        takeState();
    });
}

void tzvmodelparent::Getobjectlist(const QString &statement)
{
    zvGuardedVoid(kClassName, "Getobjectlist", [&] {
        objlist.clear();
        TzvSqlitectrol *ctrl = control("Getobjectlist", true);
        if (!ctrl->queryobjlist(statement, objlist))
            objlist.clear();
        takeState();
    });
}

QString tzvmodelparent::Getobjliststr(QString statement, int mode)
{
    return Getobjliststr(statement, mode, QVariantList());
}

QString tzvmodelparent::Getobjliststr(const QString &statement, int mode, const QVariantList &binds)
{
    return zvGuarded(kClassName, "Getobjliststr", QString(), [&] {
        QString column = QStringLiteral(",");
        QString row = QStringLiteral(",");
        switch (mode) {
        case 2: row = QStringLiteral("||"); break;
        case 3: row = QStringLiteral("|"); break;
        case 98: column = row = QStringLiteral("/"); break;
        case 99: column = QStringLiteral("#"); row = QStringLiteral("|"); break;
        default: break;
        }
        TzvSqlitectrol *ctrl = control("Getobjliststr", true);
        const QString text = ctrl->readquery(statement, binds, column, row);
        takeState();
        return text;
    });
}

float tzvmodelparent::Getcount(QString where)
{
    return zvGuarded(kClassName, "Getcount", 0.0f, [&] {
        TzvSqlitectrol *ctrl = control("Getcount", false);
        const float count = ctrl->querycount(QStringLiteral("select count(1) from ") + tablename + QLatin1Char(' ') + where);
        takeState();
        return count;
    });
}

void tzvmodelparent::Getobj(QString &where)
{
    zvGuardedVoid(kClassName, "Getobj", [&] {
        objmap.clear();
        where = (selectfields.isEmpty() ? QStringLiteral("select * from ")
                                        : QStringLiteral("select ") + selectfields + QStringLiteral(" from "))
                + tablename + QLatin1Char(' ') + where;
        selectfields.clear();
        TzvSqlitectrol *ctrl = control("Getobj", true);
        if (!ctrl->queryobj(where, objmap))
            objmap.clear();
        takeState();
    });
}

bool tzvmodelparent::addsql(QString &statement)
{
    return zvGuarded(kClassName, "addsql", false, [&] {
        if (statement.isEmpty())
            statement = addsqlgroup();
        const bool ok = control("addsql", false)->execsql(statement);
        takeState();
        return ok;
    });
}

bool tzvmodelparent::updatesql(QString &statement, QString &where)
{
    return zvGuarded(kClassName, "updatesql", false, [&] {
        if (statement.isEmpty()) {
            statement = updategroup() + QLatin1Char(' ') + where;
            where = statement;
        }
        qDebug() << statement;
        const bool ok = control("updatesql", false)->execsql(statement);
        takeState();
        return ok;
    });
}

bool tzvmodelparent::updatesql(const char *text, QString statement)
{
    return zvGuarded(kClassName, "updatesql", false, [&] {
        qDebug() << statement;
        const QByteArray blob(text ? text : "");
        const bool ok = control("updatesql", false)->writeblob(blob, statement.toLatin1());
        takeState();
        return ok;
    });
}

bool tzvmodelparent::deletesql(QString where)
{
    return zvGuarded(kClassName, "deletesql", false, [&] {
        QString statement = where.isEmpty()
                                ? QStringLiteral("delete from ") + tablename + QStringLiteral(" where ") + tablename
                                      + QStringLiteral("_guid=") + quoted(guid.toUpper())
                                : QStringLiteral("delete from ") + tablename + QStringLiteral(" where ") + where;
        QString unused;
        return updatesql(statement, unused);
    });
}

bool tzvmodelparent::Sqltran(QMap<int, QString> statements)
{
    const bool ok = zvGuarded(kClassName, "Sqltran", false, [&] {
        QMap<int, QString> numbered;
        for (int k = 1; statements.contains(k); ++k)
            numbered.insert(k, statements.value(k));
        const bool done = control("Sqltran", false)->execimmediate(numbered);
        takeState();
        return done;
    });
    sqlmap.clear();
    return ok;
}

bool tzvmodelparent::Sqlunsafetran(QMap<int, QString> statements)
{
    const bool ok = zvGuarded(kClassName, "Sqlunsafetran", false, [&] {
        QMap<int, QString> numbered;
        for (int k = 1; statements.contains(k); ++k)
            numbered.insert(k, statements.value(k));
        const bool done = control("Sqlunsafetran", false)->execsqllist(numbered);
        takeState();
        return done;
    });
    sqlmap.clear();
    return ok;
}

bool tzvmodelparent::Maplisttosql()
{
    return zvGuarded(kClassName, "Maplisttosql", false, [&] {
        sqlmap.clear();
        int number = 0;
        for (objlistpos = objlist.begin(); objlistpos != objlist.end(); ++objlistpos) {
            objmap = objlistpos.value();
            maptoobj();
            sqlmap.insert(++number, addsqlgroup());
        }
        return true;
    });
}

bool tzvmodelparent::Insertmaplist(int n)
{
    return zvGuarded(kClassName, "Insertmaplist", false, [&] {
        const int step = qMax(1, n);
        sqlmap.clear();
        int inBatch = 0;
        for (int row = 1; objlist.contains(row); ++row) {
            objmap = objlist.value(row);
            maptoobj();
            sqlmap.insert(++inBatch, addsqlgroup());
            if (inBatch == step) {
                if (!Sqltran(sqlmap))
                    return false;
                inBatch = 0;
            }
        }
        if (inBatch > 0 && !Sqltran(sqlmap))
            return false;
        return true;
    });
}

bool tzvmodelparent::Getguidsstr(QString column)
{
    return zvGuarded(kClassName, "Getguidsstr", false, [&] {
        if (column.isEmpty())
            column = QStringLiteral("guid");
        guidsstr.clear();
        for (auto it = objlist.constBegin(); it != objlist.constEnd(); ++it) {
            if (it->contains(column))
                guidsstr += QLatin1Char('\'') + it->value(column).toString() + QStringLiteral("',");
        }
        guidsstr.chop(1);
        guidsstr.remove(QStringLiteral("'',"));
        return true;
    });
}

bool tzvmodelparent::Getkeymap(QString column, QMap<QString, QVariantMap> &out)
{
    return zvGuarded(kClassName, "Getkeymap", false, [&] {
        out.clear();
        for (auto it = objlist.constBegin(); it != objlist.constEnd(); ++it) {
            if (it->contains(column))
                out.insert(it->value(column).toString(), *it);
        }
        return true;
    });
}

bool tzvmodelparent::Getlistmap(QString column)
{
    return zvGuarded(kClassName, "Getlistmap", false, [&] {
        keylistmap.clear();
        for (auto it = objlist.constBegin(); it != objlist.constEnd(); ++it) {
            if (it->contains(column) && it->contains(QStringLiteral("guid")))
                keylistmap[it->value(column).toString()].insert(it->value(QStringLiteral("guid")).toString(), *it);
        }
        return true;
    });
}

bool tzvmodelparent::Getintkeymap(QString column)
{
    return zvGuarded(kClassName, "Getintkeymap", false, [&] {
        intkeymap.clear();
        for (auto it = objlist.constBegin(); it != objlist.constEnd(); ++it) {
            if (!it->contains(column))
                continue;
            QMap<int, QVariantMap> &group = intkeymap[it->value(column).toInt()];
            group.insert(group.size() + 1, *it);
        }
        return true;
    });
}

bool tzvmodelparent::FindValuFromStrMap(QString key, QString &out, QMap<QString, QString> &map)
{
    const auto found = map.constFind(key);
    out = found == map.constEnd() ? QString() : found.value();
    return found != map.constEnd();
}

void tzvmodelparent::FindValuFromObjmap(QString key, QString &out)
{
    objmappos = objmap.find(key);
    out = objmappos == objmap.end() ? QString() : objmappos.value().toString();
}

void tzvmodelparent::GetdataFrombase64(QString &text)
{
    text = QString::fromUtf8(QByteArray::fromBase64(text.toLatin1()));
}

void tzvmodelparent::Strtobase64(QString &text)
{
    text = QString::fromLatin1(text.toUtf8().toBase64());
}

QByteArray tzvmodelparent::httpgetarrdata(QString url, QString data, int post, int timeout)
{
    return zvGuarded(kClassName, "httpgetarrdata", QByteArray(), [&] {
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(url)};
        QNetworkReply *reply;
        if (post == 1) {
            const QByteArray body = data.toLatin1();
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
            request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
            reply = manager.post(request, body);
        } else {
            reply = manager.get(request);
        }
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (timeout >= 1)
            timer.start(timeout);
        if (!reply->isFinished())
            loop.exec();
        QByteArray body;
        if (reply->isFinished() && reply->error() == QNetworkReply::NoError)
            body = reply->readAll();
        if (!reply->isFinished())
            reply->abort();
        delete reply;
        return body;
    });
}

QString tzvmodelparent::httpgetdata(QString url, QString data, int post, int timeout)
{
    try {
        return QString::fromUtf8(httpgetarrdata(url, data, post, timeout));
    } catch (...) {
        return QStringLiteral("ERR");
    }
}

bool tzvmodelparent::Encryptdatabase()
{
    return zvGuarded(kClassName, "Encryptdatabase", false, [&] {
        TzvSqlitectrol ctrl(TzvSqlitectrol::Form::Client, nullptr);
        const QString name = dbname.isEmpty() ? QStringLiteral("monitoring.db") : dbname;
        return ctrl.rekeydatabase(QString(), appPath + name);
    });
}
