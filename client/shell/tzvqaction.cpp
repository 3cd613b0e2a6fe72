#include "tzvqaction.h"

#include "mainwindow.h"
#include "tzvgeneraldialog.h"
#include "zvcommon.h"
#include "zvcookiejar.h"
#include "zvcrashguard.h"
#include "zvprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {
tzvQAction::Factory actionFactory = nullptr;
}

void (*tzvQAction::quitClient)() = &QCoreApplication::quit;

tzvQAction::tzvQAction(QObject *parent)
    : QAction(parent)
{
}

void tzvQAction::setFactory(Factory factory)
{
    actionFactory = factory;
}

tzvQAction *tzvQAction::create(QObject *parent)
{
    return actionFactory ? actionFactory(parent) : new tzvQAction(parent);
}

bool tzvQAction::startprogram(const QString &path)
{
    return ZvProcess::startDetached(path, QStringList{QString()});
}

void tzvQAction::OpenWebPage()
{
    zvGuardedVoid("tzvQAction", "OpenWebPage", [&] {
        if (!mainwindow)
            return;
        TZVgeneralDialog *messages = mainwindow->messageDialog;
        if (apptype == QLatin1String("0")) {
            if (url.isEmpty())
                openconfigpage();
            else
                mainwindow->addpage(url);
        } else if (apptype == QLatin1String("1")) {
            if (!programpath.isEmpty() && QFile::exists(programpath))
                startprogram(programpath);
            else if (messages)
                messages->showcodemessage(19, QString(), false, 0, 0);
        } else if (apptype == QLatin1String("2")) {
            if (commonInstance->cookieJar)
                commonInstance->cookieJar->clearAllCookies();
            ZvCommon::deleteDir(appPath + "cache");
            QDir().rmdir(appPath + "cache"); // deleteDir leaves the folder itself
            if (mainwindow->examState < 1) {
                if (messages)
                    messages->showcodemessage(2, QString(), false, 0, 0);
                quitClient();
            }
        } else if (apptype == QLatin1String("3")) {
            openconfigpage();
        } else if (apptype == QLatin1String("4")) {
            // A fixed program of the client's folder; a failed start shows nothing.
            programpath = appPath + "zvproxy.exe";
            startprogram(programpath);
        } else if (apptype == QLatin1String("addapp")) {
            openapppage();
        } else if (apptype == QLatin1String("5")) {
            checkmodule();
        }
    });
}
