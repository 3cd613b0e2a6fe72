// The standby chain: the endpoints under /backserver/ that a standby server
// calls on its main server. Job threads.
//
// Every path answers only a request that carries the room's standby secret
// (ZvStandbyLink); connect.ashx records the caller as the room's standby,
// and every other path answers only that recorded address. Anything else
// gets no reply here (the engine's 404).
//
// The full copy of proxy.db (/downdb?name=proxy.db) empties the journal and
// reads the database under the journal gate, so every write is either in
// the copy or in the journal files that follow it. /downfile sends a photo
// that a file entry of the journal names (ZvJournalEntry).
#include "chttpdispatch_p.h"

#include "zvcommon.h"
#include "zvjournalentry.h"
#include "zvjournalgate.h"
#include "zvstandbylink.h"
#include "zvstandbystate.h"
#include "zvsyncworkers.h"
#include "zvwebroom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Journal files handed out by one /proxysql.
const int kJournalBatch = 52;

QString journalFolder()
{
    return appdir + QStringLiteral("back/");
}

// Files of the journal folder with the suffix, in name order.
QStringList journalFiles(const QString &suffix)
{
    QStringList files;
    ZvCommon::GetFilelist(journalFolder(), files, suffix, 0);
    files.sort();
    return files;
}

// The next batch of the journal, set aside (".bak") until the standby
// releases it (removesqlfile) or gives it back (recoverfile). While a batch
// is out, it is the one handed out again: a standby whose reply was lost (or
// whose request the network layer sent twice) gets it once more instead of
// the batch after it.
QByteArray proxysql()
{
    QByteArray reply("+OK");
    const QStringList out = journalFiles(QStringLiteral("bak"));
    if (!out.isEmpty()) {
        for (const QString &path : out.mid(0, kJournalBatch)) {
            QByteArray text;
            if (!ZvCommon::getByteFromFile(path, text))
                continue;
            const int nul = text.indexOf('\0');
            reply += nul >= 0 ? text.left(nul) : text;
        }
        return reply;
    }
    int handed = 0;
    for (const QString &path : journalFiles(QStringLiteral("db"))) {
        if (handed == kJournalBatch)
            break;
        QByteArray text;
        if (!ZvCommon::getByteFromFile(path, text))
            continue;
        const int nul = text.indexOf('\0');
        reply += nul >= 0 ? text.left(nul) : text;
        QFile::rename(path, path + QStringLiteral(".bak"));
        ++handed;
    }
    return reply;
}

void removeHanded()
{
    for (const QString &path : journalFiles(QStringLiteral("bak")))
        QFile::remove(path);
}

void recoverHanded()
{
    for (const QString &path : journalFiles(QStringLiteral("bak")))
        QFile::rename(path, path.left(path.lastIndexOf(QLatin1Char('.'))));
}

// "proxy.db", or an answer database: an upper-case guid and ".db". Nothing
// else, so a name can never leave its folder.
bool isDatabaseName(const QString &name)
{
    return name == QLatin1String("proxy.db") || ZvJournalEntry::isAnswerDatabaseName(name);
}

void downdb(CHttpIoContext *c, const ZvDispatch &d)
{
    const QString name = CHttpIoContext::paramvalue(d.queryParams, QStringLiteral("name"));
    if (!isDatabaseName(name)) {
        c->HttpSendError("404", "NOT FOUND", d.keepalive);
        return;
    }
    QByteArray bytes;
    bool read = false;
    QString path;
    if (name == QLatin1String("proxy.db")) {
        path = appdir + name;
        // The copy starts where the journal ends: no write is in both.
        const ZvJournalGate::Cut cut;
        for (const QString &file : journalFiles(QStringLiteral("*")))
            QFile::remove(file);
        read = ZvJournalGate::dropPending(path) && ZvJournalGate::readDatabase(path, &bytes);
    } else {
        path = appdir + QStringLiteral("zvproxydata/db/") + name;
        read = ZvJournalGate::readDatabase(path, &bytes);
    }
    if (!read) {
        c->HttpSendError("404", "NOT FOUND", d.keepalive);
        return;
    }
    // Taken off the changed list before the send: a change after this read
    // lists the file again, and the reply may already let the connection
    // run its next request.
    if (tzvFileBack *worker = tzvFileBack::serverinstance())
        worker->removechangedfile(path);
    c->HttpSendFileBytes(QStringLiteral("db"), bytes, d.keepalive);
}

// A file that a file entry of the journal names ("pic/<photo>"): the
// standby copies it while it replays the journal.
void downfile(CHttpIoContext *c, const ZvDispatch &d)
{
    const QString name = CHttpIoContext::paramvalue(d.queryParams, QStringLiteral("name"));
    QByteArray bytes;
    if (!name.startsWith(QLatin1String("pic/")) || !ZvJournalEntry::isFileName(name)
        || !ZvCommon::getByteFromFile(appdir + QStringLiteral("zvproxydata/") + name, bytes)) {
        c->HttpSendError("404", "NOT FOUND", d.keepalive);
        return;
    }
    c->HttpSendFileBytes(QStringLiteral("jpg"), bytes, d.keepalive);
}

QString fileList(const QString &kind)
{
    tzvFileBack *worker = tzvFileBack::serverinstance();
    return worker ? worker->GetUpdatefilename(kind) : QStringLiteral("+OK");
}

} // namespace

void zvStandbyChain(CHttpIoContext *c, ZvDispatch &d)
{
    if (!ZvStandbyLink::accepts(d.head))
        return;
    const QString caller = QString::fromUtf8(c->GetIp());
    if (d.target.contains("connect.ashx")) {
        ZvStandbyState::contact(caller, ZvWebRoom::serverTime());
        c->HttpSendstr("+OK", d.keepalive);
        return;
    }
    const QString standby = ZvStandbyState::address();
    if (standby.isEmpty() || standby != caller)
        return;
    if (d.target.contains("proxysyntime")) {
        QString time;
        ZvCommon::getStrFromFile(appdir + QStringLiteral("config/clearrecordtime.da"), time);
        c->HttpSendstr((QStringLiteral("+OK") + time).toUtf8(), d.keepalive);
    } else if (d.target.contains("/removesqlfile")) {
        removeHanded();
        c->HttpSendstr("+OK", d.keepalive);
    } else if (d.target.contains("/recoverfile")) {
        recoverHanded();
        c->HttpSendstr("+OK", d.keepalive);
    } else if (d.target.contains("/proxysql")) {
        c->HttpSendstr(proxysql(), d.keepalive);
    } else if (d.target.contains("/studentFilelist")) {
        c->HttpSendstr(fileList(QStringLiteral("UpdateMap")).toUtf8(), d.keepalive);
    } else if (d.target.contains("/studentAlllist")) {
        c->HttpSendstr(fileList(QStringLiteral("AllList")).toUtf8(), d.keepalive);
    } else if (d.target.contains("/downdb")) {
        downdb(c, d);
    } else if (d.target.contains("/downfile")) {
        downfile(c, d);
    }
    // Any other path under /backserver/: no reply.
}
