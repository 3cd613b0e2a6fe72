// The record base class of the room server. A subclass declares one Qt
// property per column of its table and sets `tablename`; this class walks the
// properties (index 1 upwards, so after objectName come guid, dbstate, then
// the subclass's own) to read rows of the keyed SQLite files into maps, to
// build and run insert and update statements (journalled for a standby
// server), to move values between properties, XML and row maps, and it
// carries the synchronous HTTP call to the central exam service.
//
// Column of a property: the property name itself when it contains "FK_",
// else tablename + "_" + property name. Rows read back are keyed by property
// name again. A record object is used by one thread at a time.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomNode>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class MainWindow;
class tzvexamroomstudent;
class TzvSqlitectrol;
class TZVDataBaseCtrol;
class QMetaProperty;

class tzvmodelparent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString guid READ GETguid WRITE setguid)
    Q_PROPERTY(int dbstate READ GETdbstate WRITE SETdbstate)

public:
    explicit tzvmodelparent(QObject *parent = nullptr);
    ~tzvmodelparent() override;

    Q_INVOKABLE QString GETguid();
    Q_INVOKABLE void setguid(QString value);
    Q_INVOKABLE int GETdbstate();
    Q_INVOKABLE void SETdbstate(int value);

    // Request entry points of the web server; the base answers "ERR".
    virtual QString GetPagedata(QMap<QString, QString> &params);
    virtual QString UpdateTodb(QMap<QString, QString> &params);

    // Reads on the keyed SQLite file `databasename` (empty: proxy.db). A
    // read that fails sets `readfailed` (its user clears it).
    void Getobj(QString sql);
    void Getobjectlist(QString sql);
    float Getcount(QString sql);
    QString Getobjliststr(QString sql, int form);

    // Walks over `resultlist`; each row in turn becomes `currentmap`.
    bool Getguidmap(QMap<QString, QVariantMap> &out);
    bool Getkeymap(QString column, QMap<QString, QVariantMap> &out);
    bool Initguidmap();
    bool Initkeymap(QString column);
    bool Getguidvaluemap(QString column);
    bool Getlistmap(QString column);

    QString Createguid();

    // Called by the table-object pool when a record is given back: forgets
    // the rows, database name, page kind and links of its last user.
    void resetforpool();

    // Statement builders and writes. addsql, updatesql(sql, where),
    // updatearrsql and Sqltran on proxy.db are journalled for the standby
    // server inside their own transaction (ZvSqlJournal), under the rules of
    // WriteBackdatatoMessage.
    QString addsqlgroup();
    QString updategroup();
    bool addsql(QString &sql);
    bool updatesql(QString &sql, QString &where);
    bool updatesql(QByteArray sql);
    bool updatearrsql(const QByteArray &data, QString sql);
    bool Sqltran(QMap<int, QString> &statements);
    bool commitBigData(const QByteArray &text);
    // A ready UTF-8 text of statements in one immediate transaction, all or
    // none, without the pause of commitBigData; on proxy.db journalled for
    // the standby server like Sqltran.
    bool commitimmediate(const QByteArray &text);
    bool Insertmaplist(int batchsize);
    bool Maplisttosql();
    // Journals sql as one entry; a bare picture name ("<code>.jpg") or
    // answer-database name becomes a file entry (ZvJournalEntry).
    QString WriteBackdatatoMessage(QString sql);
    bool Encryptdatabase();

    // The same over a QtSql connection (`dbtype`, connection text in
    // `databasename`); never journalled.
    bool Sqltrandb(QMap<int, QString> statements);
    bool updatesqldb(QString &sql, QString &where);
    bool addsqldb(QString &sql);
    void Getobjdb(QString sql);
    void Getobjectlistdb(QString sql);
    void GetobjectALLlistdb(QString sql);
    QString Getobjliststrdb(QString sql, int columns);
    double Getcountdb(QString sql);

    // Conversions between the properties and XML, row maps and texts.
    bool appendstrtoxml(QDomNode &root);
    void appendstrtoxml(QDomNode parent, QString name, QString text);
    bool xmltoobj();
    bool maptoobj();
    bool FindValuFromVarintMap(QString key, QVariant &value, QVariantMap &map);
    bool FindValuFromVarintMap(QString key, QString &value, QMap<QString, QString> &map);
    void Strtobase64(QString &text);
    void GetdataFrombase64(QString &text);
    bool Getguidsstr(QString &column);

    // Synchronous HTTP call (post 1: form POST, else GET; timeout in ms,
    // 0 or less: none). Runs its own event loop on the calling thread.
    QByteArray httpgetarrdata(QString url, QString data, int post, int timeout);
    QString httpgetdata(QString url, QString data, int post, int timeout);

    // Links set by the web server on a pooled record; not owned.
    QByteArray *requestdata = nullptr;
    MainWindow *mainwindow = nullptr;

    QString datapath;
    QString tablename;
    QString dbtype;
    QString pagekind;
    QString guid;
    int dbstate = 0;
    QString errtext;
    QString serveraddress;
    QDomDocument doc;
    QDomNode rootnode;
    QString statustext;
    TzvSqlitectrol *sqlitectrl = nullptr; // owned; created on first use
    TZVDataBaseCtrol *dbctrl = nullptr;   // child of this record; created on first use
    QVariantMap currentmap;
    QMap<QString, QVariantMap> keymap;
    QMap<QString, QMap<QString, QVariantMap>> groupmap;
    QMap<int, QMap<int, QVariantMap>> listmap;
    QMap<int, QString> sqlmap;
    QString guidsstr;
    // Lists handed to an operation that takes the record: guids joined by
    // "," in the first, answers joined by "||" in the second. Nothing of
    // this class reads them.
    QString liststr1;
    QString liststr2;
    QMap<int, QVariantMap> resultlist;
    QMap<int, QVariantMap>::iterator resultit;
    QVariantMap::const_iterator valueit;
    QString databasename;
    tzvexamroomstudent *student = nullptr; // not owned
    bool journalon = true;
    bool readfailed = false;

private:
    TzvSqlitectrol *sqlite(const char *method, bool withTable);
    TZVDataBaseCtrol *qtsql();
    void takeStatus();
    bool runStatement(const char *method, const QString &sql);
    // True when a write now is journalled: main server, journal switch on,
    // backdata enabled, the database proxy.db.
    bool journalApplies() const;
    // Runs write on ctrl with the standby journal as its write log when it
    // applies; a done write turns the journal switch on again.
    bool journalled(TzvSqlitectrol *ctrl, const std::function<bool()> &write);
    void walkRows(const std::function<void()> &onRow);
};
