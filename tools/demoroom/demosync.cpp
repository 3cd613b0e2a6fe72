// zvdemosync <program folder>
//   The whole-database synchronisation of the room set up in the folder
//   (client.xml: the central service's address, the room account, its room
//   and admin guid), as 数据管理 → 同步数据 → 开始同步 runs it, without a
//   window: the set-up wizard of the room server itself on the offscreen
//   platform, its host standing in for the main window before the room
//   runs. proxy.db then holds the central service's school, room, batches
//   and paper. Every message the run shows is printed; exit code 0 after a
//   run that completed, 1 otherwise.
#include "tzvgeneraldialog.h"
#include "tzvproxybasenetworkinfo.h"
#include "zvcommon.h"
#include "zvimportcleanup.h"
#include "zvproxyflowdialog.h"
#include "zvsetuphost.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTextStream>
#include <QTimer>

namespace {

// The main window's part of a synchronisation in a room that is not served
// yet: its settings from client.xml, its messages answered and kept.
class DemoHost : public ZvSetupHost
{
public:
    // The accessors of the record are not const.
    mutable TZVProxyBaseNetWorkInfo record;
    TZVgeneralDialog dialog{nullptr};
    QStringList messages;

    TZVProxyBaseNetWorkInfo *settingsrecord() override { return &record; }
    TZVgeneralDialog *messagedialog() override { return &dialog; }
    QString lasterror() const override { return QString(); }
    QDateTime serverclock() const override { return QDateTime::currentDateTime(); }
    // The central service answers as its own node.
    QString nodeaddress() const override { return record.getserverip(); }
    QString schoolcode() const override { return record.getusername(); }
    QString versiontext() const override { return QString(); }
    int httpport() const override { return 0; }
    void setschoolguid(const QString &) override {}
    tzvsyndata *syncobject() override { return nullptr; }
    bool getservertime(const QString &, const QString &, const QString &) override { return false; }
    bool getagenturl(const QString &) override { return false; }
    bool cleanimportdata() override
    {
        ZvImportCleanup::Room room;
        room.examcode = record.getexamcode();
        room.roomname = record.getroomname();
        room.selectmodule = record.getselectmodule();
        room.username = record.getusername();
        ZvImportCleanup::Hooks hooks;
        hooks.showcodemessage = [this](int code) { dialog.showcodemessage(code, QString(), false, 0, 0); };
        hooks.resetlocaldata = [] {}; // nothing is served yet: nothing to reset
        return ZvImportCleanup::run(room, hooks);
    }
    bool Clearbasedata(QString &, int) override { return false; }
    void Loadpagehtml(TZVProxyBaseNetWorkInfo *, int) override {}
    void seturl(const QString &) override {}
    void setmenusenabled(bool) override {}
    void addtimetofunc() override {}
    void exitapp() override {}
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: zvdemosync <program folder>\n";
        return 1;
    }
    // The folder is the program folder of every path the run takes.
    qputenv("ZV_APPDIR", QDir(QString::fromLocal8Bit(argv[1])).absolutePath().toLocal8Bit());
    QApplication app(argc, argv);
    commoninstance->init();

    DemoHost host;
    if (host.record.Readclientxml(appdir + QStringLiteral("client.xml")) != QLatin1String("+OK")) {
        err << "zvdemosync: no room set up in " << appdir << "\n";
        return 1;
    }
    // Every message of the run is answered (确定) and kept.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&host] {
        if (host.dialog.isVisible()) {
            host.messages << host.dialog.textlabel->text();
            host.dialog.okclicked();
        }
    });
    answer.start(50);

    ZvproxyflowDialog wizard;
    wizard.mainwindow = &host;
    wizard.isrunning = true;
    wizard.showsyncpage();
    wizard.on_ptn_syndata_clicked();
    for (const QString &message : qAsConst(host.messages))
        err << message << "\n";
    if (!wizard.issuccess) {
        err << "zvdemosync: the synchronisation did not complete\n";
        return 1;
    }
    return 0;
}
