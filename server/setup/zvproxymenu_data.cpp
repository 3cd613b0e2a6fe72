// The room menu's data actions: a standby takes over as the room's
// management machine (changemain), the room's exam data are cleared
// (cleardatabase), and candidates whose answer paper was uploaded are put
// back to new (studefaultActionfun). Each asks first and reports through the
// main window's message dialog. GUI thread; database calls open, use and
// close proxy.db through the data access layer.
#include "zvproxymenu.h"

#include "tzvexamroomstudent.h"
#include "tzvgeneraldialog.h"
#include "tzvproxybasenetworkinfo.h"
#include "tzvsqlitectrol.h"
#include "zvsqlcipher.h"
#include "tzvstudent.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvsetuphost.h"
#include "zvsqltext.h"
#include "zvstandbylink.h"
#include "zvwebroom.h"

#include <QAction>
#include <QDir>
#include <QFile>

namespace {

// Shows message `code` (OK button only, modal).
void say(ZvSetupHost *host, int code)
{
    host->messagedialog()->showcodemessage(code, QString(), false, 0, 0);
}

// Asks with message `code`; only OK counts as yes (closing is a no).
bool ask(ZvSetupHost *host, int code, bool withCancel = false, int kind = 0)
{
    TZVgeneralDialog *dialog = host->messagedialog();
    dialog->retstr.clear();
    dialog->showcodemessage(code, QString(), withCancel, 0, kind);
    return dialog->retstr == QLatin1String("ok");
}

// The answer database of a candidate when it lies in zvproxydata/db/;
// empty for any other path.
QString answerDatabase(const QString &dbpath)
{
    const QString folder = QDir::cleanPath(appdir + QStringLiteral("zvproxydata/db")) + QLatin1Char('/');
    const QString path = QDir::cleanPath(appdir + dbpath);
    if (!path.startsWith(folder) || path.size() == folder.size() || path.mid(folder.size()).contains(QLatin1Char('/')))
        return QString();
    return path;
}

} // namespace

void Zvproxymenu::changemain()
{
    if (!host)
        return;
    TZVProxyBaseNetWorkInfo *record = host->settingsrecord();
    const QString managerip = record->getmanagerip();
    if (ZvStandbyLink::request(managerip, QStringLiteral("backserver/connect.ashx"), 5000) == "+OK") {
        say(host, 5);
        return;
    }
    if (!ask(host, 6))
        return;
    tzvmodelparent reader(nullptr);
    reader.databasename = QStringLiteral("proxy.db");
    if (int(reader.Getcount(QStringLiteral("select count(1) from Examination_Student"))) < 1) {
        say(host, 7);
        return;
    }
    isbackserver = false;
    record->setmanagerip(QString());
    if (!record->Writeclientxml(appdir + QStringLiteral("client.xml"))) {
        // Not saved: the server goes on as the standby it still is.
        record->setmanagerip(managerip);
        isbackserver = true;
        say(host, 9);
        return;
    }
    ZvCommon::deleteDir(appdir + QStringLiteral("zvproxydata/dbback"));
    say(host, 8);
    host->exitapp();
}

void Zvproxymenu::cleardatabase()
{
    if (!host)
        return;
    tzvsyndata *sync = host->syncobject();
    const QStringList counts =
        sync ? sync->Getobjliststr(QStringLiteral("select (select count(1) from Examination_Student where "
                                                  "Examination_Student_dbstate=1) as zaikao,(select count(1) from "
                                                  "RuRA_Message_Message) as daishangchuan"),
                                   1)
                   .split(QLatin1Char(','))
             : QStringList();
    if (counts.size() != 2) {
        say(host, 10);
        return;
    }
    if (counts.at(0).toInt() > 0) {
        say(host, 11);
        return;
    }
    if (counts.at(1).toInt() > 0) {
        say(host, 12);
        return;
    }
    if (!ask(host, 13, true, 2))
        return;
    QString error;
    if (!host->Clearbasedata(error, 1)) {
        say(host, 15);
        return;
    }
    setactionenabled(syncaction, false);
    QFile::remove(appdir + QStringLiteral("client.xml"));
    say(host, 14);
    host->exitapp();
}

void Zvproxymenu::studefaultActionfun()
{
    if (!host || !ask(host, 20))
        return;
    // The candidates read, the table reset, then their answer databases and
    // their states in memory, all under the room-load lock: no load or
    // re-exam move changes them in between (a candidate admitted meanwhile
    // would lose the paper it started on).
    int outcome = 16;
    tzvsyndata::underloadlock([&] {
        TzvSqlitectrol reader(TzvSqlitectrol::defaultForm(), nullptr);
        reader.databasename = QStringLiteral("proxy.db");
        QMap<int, QVariantMap> rows;
        if (!reader.queryobjlist(QStringLiteral("select Examination_Student_code from Examination_Student where "
                                                "Examination_Student_dbstate=?1"),
                                 {4}, rows)) {
            outcome = 18;
            return;
        }
        QStringList codes;
        for (const QVariantMap &row : qAsConst(rows))
            codes << row.first().toString();
        if (codes.isEmpty())
            return;
        // The table first, in one journalled transaction (the journal keeps
        // statements as text: each code through the one quoting function).
        QStringList quoted;
        for (const QString &code : qAsConst(codes))
            quoted << zvSqlQuote(code);
        tzvStudent student(nullptr);
        student.databasename = QStringLiteral("proxy.db");
        const QString reset = student.Resetstubycode(quoted.join(QLatin1Char(',')))
                              + QStringLiteral(" and Examination_Student_dbstate=4");
        if (!student.commitimmediate(reset.toUtf8())) {
            outcome = 18;
            return;
        }
        const QSharedPointer<const ZvWebRoom> room = ZvWebRoom::room();
        for (const QString &code : qAsConst(codes)) {
            const ZvRoomStudent entry = room->student(code);
            if (!entry)
                continue;
            const QString answers = answerDatabase(entry->dbpath);
            if (!answers.isEmpty())
                ZvSqlCipher::removeDatabase(answers);
            entry->Setstate(0);
        }
    });
    say(host, outcome);
}
