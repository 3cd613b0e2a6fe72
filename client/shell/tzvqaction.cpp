#include "tzvqaction.h"

#include "mainwindow.h"
#include "tzvdropdownmenu.h"
#include "tzvgeneraldialog.h"
#include "zvcommon.h"
#include "zvcookiejar.h"
#include "zvcrashguard.h"
#include "zvprocess.h"

#include <QApplication>
#include <QDir>
#include <QFile>

tzvQAction::tzvQAction(QObject *parent)
    : QAction(parent)
{
}

void tzvQAction::OpenWebPage()
{
    zvGuardedVoid("tzvQAction", "OpenWebPage", [&] {
        if (!mainWindow)
            return;
        TZVgeneralDialog *messages = mainWindow->messageDialog;
        if (type == QLatin1String("0")) {
            if (url.isEmpty() && mainWindow->toolMenu)
                mainWindow->toolMenu->SetWebisite();
            else
                mainWindow->addpage(url);
        } else if (type == QLatin1String("1")) {
            if (QFile::exists(programPath))
                ZvProcess::startDetached(programPath, QStringList());
            else if (messages)
                messages->showcodemessage(19, QString(), false, 0, 0);
        } else if (type == QLatin1String("2")) {
            if (commonInstance->cookieJar)
                commonInstance->cookieJar->clearAllCookies();
            ZvCommon::deleteDir(appPath + "cache");
            QDir().rmdir(appPath + "cache");
            if (mainWindow->examState < 1) {
                if (messages)
                    messages->showcodemessage(2, QString(), false, 0, 0);
                QApplication::quit();
            }
        } else if (type == QLatin1String("3") || type == QLatin1String("addapp")) {
            // The application dialog's pages come with the question bank;
            // the address settings stand in for both.
            if (mainWindow->toolMenu)
                mainWindow->toolMenu->SetWebisite();
        } else if (type == QLatin1String("4")) {
            const QString proxy = appPath + "zvproxy.exe";
            ZvProcess::startDetached(proxy, QStringList());
        } else if (type == QLatin1String("5")) {
            // The environment check belongs to the operation worker.
            if (messages)
                messages->showcodemessage(20, QString(), false, 0, 0);
        }
    });
}
