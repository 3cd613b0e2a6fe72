#include "zvtoolactions.h"

#include "mainwindow.h"
#include "tsoftversion.h"
#include "tzvgeneraldialog.h"
#include "tzvopencommonobject.h"
#include "zvapppagesdialog.h"
#include "zvcommon.h"
#include "zvcrashguard.h"

#include <QGuiApplication>
#include <QScreen>

#include <memory>

namespace {

// Half the width of the primary screen's available area.
int halfScreenWidth()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() / 2 : 0;
}

void placeDialog(ZvAppPagesDialog *dialog, const QString &page, const QString &title, int y, int height)
{
    dialog->pagename = page;
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    dialog->setFixedSize(650, height);
    dialog->setGeometry(halfScreenWidth() - 300, y, 650, height);
}

} // namespace

static void initExamPageResources()
{
    // The list of supported applications is a resource of the exam page.
    Q_INIT_RESOURCE(zvexampage);
}

ZvToolAction::ZvToolAction(QObject *parent)
    : tzvQAction(parent)
{
}

void ZvToolAction::install()
{
    initExamPageResources();
    tzvQAction::setFactory([](QObject *parent) -> tzvQAction * { return new ZvToolAction(parent); });
}

ZvAppPagesDialog *ZvToolAction::pagesDialog() const
{
    return mainwindow ? qobject_cast<ZvAppPagesDialog *>(mainwindow->appPageDialog) : nullptr;
}

void ZvToolAction::showmessage(int code, const QString &text) const
{
    if (mainwindow && mainwindow->messageDialog)
        mainwindow->messageDialog->showcodemessage(code, text, false, 0, 0);
}

void ZvToolAction::openconfigpage()
{
    zvGuardedVoid("tzvQAction", "openconfigpage", [&] {
        ZvAppPagesDialog *dialog = pagesDialog();
        if (!dialog)
            return;
        placeDialog(dialog, QStringLiteral("config"), QStringLiteral("配置访问地址"), 200, 230);
        dialog->savepagefromtemplate(dialog->showtable());
    });
}

void ZvToolAction::openapppage()
{
    zvGuardedVoid("tzvQAction", "openapppage", [&] {
        ZvAppPagesDialog *dialog = pagesDialog();
        if (!dialog)
            return;
        // While the dialog is open the page keeps the toggles made so far;
        // once it is closed the file may hold addresses stored by appclient.
        if (dialog->isHidden())
            dialog->readdocument();
        placeDialog(dialog, QStringLiteral("app"), QStringLiteral("添加应用"), 100, 600);
        dialog->savepagefromtemplate(dialog->GetContentFromXml());
    });
}

void ZvToolAction::checkmodule()
{
    zvGuardedVoid("tzvQAction", "checkmodule", [&] {
        TSoftversion list;
        list.loadxmltolist(QString::fromUtf8(
            ZvCommon::getByteArrayFromFile(QStringLiteral(":/new/prefix1/img/environment.xml"))));
        if (list.softlist.isEmpty()) {
            showmessage(1, QString());
            return;
        }
        // An entry without a module name names no application (the list has
        // entries without a description).
        const int index = modulename.isEmpty() ? -1 : list.indexofnetworkname(modulename);
        if (index < 0) {
            showmessage(20, QString());
            return;
        }
        const TSoftversion *entry = list.softlist.at(index);
        std::unique_ptr<TZVOpenCommonObject> worker(TZVOpenCommonObject::create());
        worker->appid = entry->appid;
        worker->appname = entry->name;
        worker->windowclass = entry->windowclass;
        worker->comstr = entry->comstr;
        worker->regcommand = entry->regcommand;
        worker->assessComponent = mainwindow ? mainwindow->assessComponent : nullptr;
        worker->Controlcommand(QStringLiteral("checkapp"));
        const QString reply = worker->resultText;
        worker.reset();
        if (reply == QLatin1String("OK"))
            showmessage(-1, modulename + QStringLiteral("安装正确"));
        else
            showmessage(-1, reply);
    });
}
