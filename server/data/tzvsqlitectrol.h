// Access to the keyed SQLite files of the room server, the exam client and
// the package tool. Every operation opens (or, in the room server, takes an
// idle) connection, keys it, does its work and closes it again (the room
// server keeps it idle for the next operation on the file). Results come
// back as texts or as row maps keyed by property names. Failures write one
// report file under log/.
//
// One object is used by one thread at a time; different objects on different
// threads may share a file (SQLite's file locks arbitrate, busy files are
// retried with pauses). A statement text holding a zero byte is refused
// whole. A key change waits for the operations of this process on the file
// and holds them off until it is done. In the room server, writes through
// execsql and exectranimmediate to one file that meet share one transaction
// and one commit, each in a savepoint of its own with its own outcome, and
// each caller returns once that commit is on disk. The three deliverables
// differ in a few details, chosen by Form (see setDefaultForm).
#pragma once

#include <QDomDocument>
#include <QDomNode>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct ZvGroupedWrite;

// What a write leaves beside its statements in the same transaction, and
// does once they are committed or undone (the room server's standby
// journal). Called on the writing thread with the file's write lock held.
class TzvSqliteWriteLog
{
public:
    virtual ~TzvSqliteWriteLog() = default;
    // After the statements ran, before the commit; done holds the statements
    // that ran. A code other than SQLITE_OK undoes the write (SQLITE_BUSY
    // inside exectran starts it over).
    virtual int record(sqlite3 *db, const QByteArray &done) = 0;
    virtual void committed() = 0;
    // Also called when record was not; may be called twice.
    virtual void rolledBack() = 0;
};

class TzvSqlitectrol : public QObject
{
    Q_OBJECT
public:
    // Server: ZVProxy; Client: JQ ("monitoring.db", no ".bak" rule, reports
    // without switch, lower-case row keys); Zip: ZVProxyZip (program folder
    // taken at each call).
    enum class Form { Server, Client, Zip };

    explicit TzvSqlitectrol(QObject *parent = nullptr);
    TzvSqlitectrol(Form form, QObject *parent);
    ~TzvSqlitectrol() override;

    // The form new objects take; a program's entry sets it once, before threads start.
    static void setDefaultForm(Form form);
    static Form defaultForm();
    Form form() const { return m_form; }

    // Whole-file work on the file at path (renaming another file over it,
    // writing it anew; with copy, reading its bytes): run alone at the
    // file's gate, after this process's idle connections to it are closed
    // and its write-ahead log is folded into it and removed, so the file
    // holds the whole database and no log of the old file can be applied to
    // a new one. Operations of work's own thread on the file pass the gate
    // and keep no connection. False without running work when the log could
    // not be folded in within waitMs, or, unless copy, when another process
    // has it open (its log would meet the new file); else work's answer. A
    // copy while another process has the log open leaves it in place.
    static bool wholeFile(const QString &path, const std::function<bool()> &work, int waitMs = 10000,
                          bool copy = false);
    // Closes every connection this process keeps idle, so that it has no
    // file open that another process wants alone.
    static void closeIdleConnections();

    // Opening, reading and reports.
    bool opendatabase();
    bool opendatabase(const QString &mode) { Q_UNUSED(mode) return opendatabase(); }
    void closedatabase(int mode);
    void gettable(const QString &sql);
    bool tabletomaps(const QString &table, QMap<int, QVariantMap> &out);
    QString readquery(const QString &sql, const QString &fieldSep, const QString &rowSep);
    QString querymoredataretstr(const QString &sql, int columns, const QString &sep);
    QString querydianxianretstr(const QString &sql);
    QString querymoreretstr(const QString &sql, const QString &rowSep);
    bool queryobjlist(const QString &sql, QMap<int, QVariantMap> &out);
    bool queryobj(const QString &sql, QVariantMap &out);
    float querycount(const QString &sql);
    // Bound forms of the reads: sql carries the placeholders ?1, ?2 ... and
    // binds their values (integers bound as integers, floating-point numbers
    // as reals, anything else as text). Rows and texts as the plain forms.
    bool queryobjlist(const QString &sql, const QVariantList &binds, QMap<int, QVariantMap> &out);
    QString readquery(const QString &sql, const QVariantList &binds, const QString &fieldSep,
                      const QString &rowSep);
    void WriteSqlErrorLog(const QString &name, const QString &sql);
    void Logerror(const QString &name, const QString &sql);

    // Writes, transactions and keys.
    bool execsql(const QString &sql);
    bool writeblob(const QByteArray &blob, const QByteArray &statement);
    bool exectran(const QByteArray &statements);
    bool execimmediate(const QMap<int, QString> &statements);
    // The statements in one immediate transaction, all or none: the write
    // lock is taken first (a busy file waits only there, with short pauses,
    // and no pause comes before the first try), and with a write log the
    // transaction carries its record. False with the report written when a
    // statement or the commit fails; nothing of the text stays.
    bool exectranimmediate(const QByteArray &statements);
    bool execunsafetran(const QMap<int, QString> &statements);
    bool execsqllist(const QMap<int, QString> &statements) { return execunsafetran(statements); }
    // True when no commit of this process to the file that failed on the
    // disk is left that a recovery of its log could still take as
    // committed: one left is made void first (one try). Until then a read
    // does not tell what a later start will find.
    bool settleFailedCommit();
    // Key changes hold the file's write lock throughout and answer the real
    // outcome. Putting a key on or taking it off writes an owner-only copy
    // beside the file and renames it over the file; a copy left by a kill is
    // removed at the next open. A new key on a keyed file is put on in place.
    // Done only when a new connection afterwards opens the file with the new
    // key and no longer with the old one; changekey reports a change that did
    // not happen (statustext "更换密钥失败", resultcode the SQLite result of
    // the step that failed, the report names why and the key that opens the
    // file now).
    bool rekeydatabase(const QString &key, const QString &path);
    bool changekey(const QString &newkey, const QString &path);
    bool changekey(const QString &unused, const QString &newkey, const QString &path)
    {
        Q_UNUSED(unused)
        return changekey(newkey, path);
    }

    int opencode = 0;
    sqlite3 *db = nullptr; // open only during an operation
    // Not owned. While set, execsql, writeblob and exectran run inside one
    // transaction together with it.
    TzvSqliteWriteLog *writelog = nullptr;
    QString databasename;
    QString tablename;
    QString sparetext;
    QDomDocument sparedoc;
    QDomNode sparenode;
    int spareint = 0;
    QString batchtext;
    QString statustext;
    QString resulttext;
    QStringList resultlist;
    QStringList sparelist;
    QString logswitch;
    QString methodname;
    QString keytext; // passphrase; the raw key derived from it keys every open
    QString sparekey;
    char **resulttable = nullptr; // owned by SQLite, freed by closedatabase(2)
    int rowcount = 0;
    int columncount = 0;
    int resultcode = 0;
    char *errormessage = nullptr; // owned by SQLite
    // The last read (the reads above, plain or bound) failed: the file did
    // not open or the query did not run; its report is written.
    bool readfailed = false;

    // The client's names for the same members.
    QString &dbname = databasename;
    QString &statetext = statustext;

private:
    struct FileHold; // the process's gate of the open file, held while db is open

    // Opens the file and reads sql into the result table; on failure closes,
    // writes the report (openName names the file when it does not open) and
    // gives false. On success the connection is closed, the table kept.
    bool readtable(const QString &sql, const QString &openName);
    // The bound read: the column names and the rows' cells (a null QVariant
    // for NULL); on failure the report is written and false given.
    bool readbound(const QString &sql, const QVariantList &binds, const QString &openName,
                   QStringList &columns, QList<QVariantList> &rows);
    // The file's path: databasename (proxy.db or monitoring.db when empty)
    // in the program folder, or as given when it names an existing file.
    QString filePath();
    int openFlags() const;
    bool keyedFile() const;
    // The room server's proxy.db: write-ahead logging.
    bool writesAhead() const;
    // The room server's answer databases (path: the file's) keep their
    // rollback journal between transactions (ZvSqlCipher::keepJournal).
    bool keepsJournal(const QString &path) const;
    // Open flags and key: idle connections and write groups are matched by it.
    QByteArray connectionTag() const;
    bool groupable(const QByteArray &text);
    int writeInGroup(const QByteArray &text, bool allOrNone, bool *openFailed);
    void runGroup(const std::vector<ZvGroupedWrite *> &batch);
    bool runGroupedWrite(ZvGroupedWrite *write);
    // Opens and keys the file, holding its gate shared (reads) or alone
    // (writes: this process's readers and writers of the file wait in the
    // gate instead of meeting a busy file and pausing). fresh: a new
    // connection even when an idle one is at hand.
    bool openFile(bool alone, bool fresh = false);
    QString appFolder() const;
    QString rowKey(const QString &column, const QString &table) const;
    QString joinRows(const QString &fieldSep, const QString &rowSep) const;
    int runBusy(const QByteArray &sql, int pauseMs);
    int execOnce(const QByteArray &sql);
    void freeError();
    bool refuseZeroByte(const QByteArray &text);
    bool openForWrite();
    bool reopenIfReplaced();
    int runAutocommit(const QByteArray &text);
    int runInTransaction(const QByteArray &text);
    int runBlob(const QByteArray &blob, const QByteArray &statement);
    int commitWrite(const QByteArray &done);
    void rollbackWrite();
    void overwriteFailedCommit(int rc);
    QString replaceKey(const QString &path, const QString &from, const QString &to, int *code);

    Form m_form;
    std::unique_ptr<FileHold> m_hold;
    // The open connection goes back among the idle ones at the close
    // (server form, opened by this class's own operations).
    bool m_keep = false;
    QString m_file;   // the file's gate key
    QByteArray m_tag; // open flags and key of the connection
    qint64 m_inode = -1; // of the file a taken idle connection was checked to have open
    QString m_pathName; // program folder and databasename when m_path was resolved
    QString m_path;
};
