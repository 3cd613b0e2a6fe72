// The exam client's record base class over its local question bank (the
// keyed SQLite file "monitoring.db" in the program folder). A record's Qt
// properties from index 1 on (guid first, then the subclass's in declaration
// order) are the table's columns; every statement runs through the record's
// own TzvSqlitectrol, which opens the file, keys it and closes it again.
//
// The features only read, and only through the bound forms of Getobjectlist
// and Getobjliststr: values from pages never enter a statement's text. The
// text builders (insert, update, delete) quote text values by doubling "'".
// One thread at a time per record; nothing is shared between records.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomNode>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class TzvSqlitectrol;

class tzvmodelparent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString guid READ GETguid WRITE setguid)

public:
    explicit tzvmodelparent(QObject *parent = nullptr);
    ~tzvmodelparent() override;

    Q_INVOKABLE QString GETguid() const { return guid.toUpper(); }
    Q_INVOKABLE void setguid(const QString &value) { guid = value; }

    virtual QString GetPagedata();
    virtual QString UpdateTodb();

    // Statement texts and property loaders.
    QString addsqlgroup();
    QString xmltosql(QDomNode node);
    QString prefixmaptosql();
    QString maptosql();
    QString updategroup();
    bool xmltoobj();
    bool maptoobj();

    // Reads. The where form replaces where by the statement it ran.
    void Getobjectlist(QString &where);
    void Getobjectlist(const QString &statement);
    // Bound where form: where carries "?" placeholders, binds their values.
    void Getobjectlist(QString &where, const QVariantList &binds);
    QString Getobjliststr(QString statement, int mode);
    QString Getobjliststr(const QString &statement, int mode, const QVariantList &binds);
    float Getcount(QString where);
    void Getobj(QString &where);

    // Writes and transactions.
    bool addsql(QString &statement);
    bool updatesql(QString &statement, QString &where);
    bool updatesql(const char *text, QString statement);
    bool deletesql(QString where);
    bool Sqltran(QMap<int, QString> statements);
    bool Sqlunsafetran(QMap<int, QString> statements);
    bool Maplisttosql();
    bool Insertmaplist(int n);

    // Utilities over objlist and objmap.
    bool Getguidsstr(QString column);
    bool Getkeymap(QString column, QMap<QString, QVariantMap> &out);
    bool Getlistmap(QString column);
    bool Getintkeymap(QString column);
    bool FindValuFromStrMap(QString key, QString &out, QMap<QString, QString> &map);
    void FindValuFromObjmap(QString key, QString &out);
    void GetdataFrombase64(QString &text);
    void Strtobase64(QString &text);
    QByteArray httpgetarrdata(QString url, QString data, int post, int timeout);
    QString httpgetdata(QString url, QString data, int post, int timeout);
    bool Encryptdatabase();

    // A text value as a quoted literal ("'" doubled).
    static QString quoted(const QString &text);

    QString tablename;
    QString guid;
    QDomDocument doc;
    QDomNode node;
    QString statetext;
    QString selectfields;
    TzvSqlitectrol *sqlctrl = nullptr; // child, made on first use
    QVariantMap objmap;
    QMap<int, QVariantMap> objlist;
    QMap<int, QVariantMap>::iterator objlistpos;
    QVariantMap::iterator objmappos;
    QMap<int, QString> sqlmap;
    QString guidsstr;
    QMap<QString, QMap<QString, QVariantMap>> keylistmap;
    QMap<int, QMap<int, QVariantMap>> intkeymap;
    QString dbname;

protected:
    // The record's access object, prepared for the operation methodName.
    TzvSqlitectrol *control(const char *methodName, bool withTable);
    void takeState();
    // The properties from index 1 on, and a property's value as SQL text.
    QList<int> propertyIndexes() const;
    QString valueText(int index) const;
    static QString literal(const QVariant &value, const char *typeName);
    QString insertWith(const QStringList &values) const;
};
