#include "zvneighbours.h"

#include "mainwindow.h"
#include "zvproxylinkhooks.h"

#include <QCloseEvent>

StudentDialog::StudentDialog(QWidget *parent) : TZVParentDialog(parent) {}

namespace {
StudentDialog::Factory studentPanelFactory = nullptr;
Tprogressview::Factory progressFactory = nullptr;
}

void StudentDialog::setFactory(Factory factory)
{
    studentPanelFactory = factory;
}

StudentDialog *StudentDialog::create(QWidget *parent)
{
    return studentPanelFactory ? studentPanelFactory(parent) : new StudentDialog(parent);
}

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

namespace {
TZvshowscreenDialog::Factory screenBarFactory = nullptr;
}

void TZvshowscreenDialog::setFactory(Factory factory)
{
    screenBarFactory = factory;
}

TZvshowscreenDialog *TZvshowscreenDialog::create(QWidget *parent)
{
    return screenBarFactory ? screenBarFactory(parent) : new TZvshowscreenDialog(parent);
}
TexamtimeviewDialog::TexamtimeviewDialog(QWidget *parent) : QDialog(parent) {}

namespace {
TexamtimeviewDialog::Factory clockFactory = nullptr;
}

void TexamtimeviewDialog::setFactory(Factory factory)
{
    clockFactory = factory;
}

TexamtimeviewDialog *TexamtimeviewDialog::create(QWidget *parent)
{
    return clockFactory ? clockFactory(parent) : new TexamtimeviewDialog(parent);
}
TZVDownListDialog::TZVDownListDialog(QWidget *parent) : QDialog(parent) {}
void TZVDownListDialog::inidata(const QString &, const QString &) {}
void TZVDownListDialog::savefiletolocal(const QByteArray &, int, const QString &) {}
void TZVDownListDialog::savelisttoxml() {}

ZvProxyLinkHooks &zvProxyLinkHooks()
{
    static ZvProxyLinkHooks hooks;
    return hooks;
}
Tprogressview::Tprogressview(QWidget *parent) : TZVParentDialog(parent) {}

void Tprogressview::setFactory(Factory factory)
{
    progressFactory = factory;
}

Tprogressview *Tprogressview::create(QWidget *parent)
{
    return progressFactory ? progressFactory(parent) : new Tprogressview(parent);
}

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
