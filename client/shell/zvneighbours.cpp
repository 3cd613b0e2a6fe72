#include "zvneighbours.h"

#include "mainwindow.h"
#include "zvproxylinkhooks.h"

#include <QCloseEvent>

StudentDialog::StudentDialog(QWidget *parent) : QDialog(parent) {}
void StudentDialog::changetime(QString) {}
void StudentDialog::rollingpaper(QWebPage *) {}
void StudentDialog::closebutton() {}
void StudentDialog::unenablebutton(bool) {}

TeacherDialog::TeacherDialog(QWidget *parent) : QDialog(parent) {}

testDialog::testDialog(QWidget *parent) : QDialog(parent) {}

void testDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    if (mainWindow)
        mainWindow->loadhomepage();
}

TZVLibroomdlg::TZVLibroomdlg(QWidget *parent) : QDialog(parent) {}
scexamDialog::scexamDialog(QWidget *parent) : QDialog(parent) {}
TZvshowscreenDialog::TZvshowscreenDialog(QWidget *parent) : QDialog(parent) {}
TexamtimeviewDialog::TexamtimeviewDialog(QWidget *parent) : QDialog(parent) {}
TZVDownListDialog::TZVDownListDialog(QWidget *parent) : QDialog(parent) {}
void TZVDownListDialog::inidata(const QString &, const QString &) {}
void TZVDownListDialog::savefiletolocal(const QByteArray &, int, const QString &) {}
void TZVDownListDialog::savelisttoxml() {}

ZvProxyLinkHooks &zvProxyLinkHooks()
{
    static ZvProxyLinkHooks hooks;
    return hooks;
}
Tprogressview::Tprogressview(QWidget *parent) : QDialog(parent) {}

TzvConfigType::TzvConfigType(QObject *parent) : QObject(parent) {}

bool TzvConfigType::checkprodllverion(int version)
{
    return mainWindow && version <= mainWindow->dllVersion;
}

TZVGetproxyip::TZVGetproxyip(QObject *parent) : QThread(parent) {}

TZVGetproxyip::~TZVGetproxyip()
{
    exit(0);
    wait();
}

void TZVGetproxyip::GetNewProxy()
{
    // No proxy list yet: nothing to announce.
}

void TZVGetproxyip::run()
{
    exec();
}
