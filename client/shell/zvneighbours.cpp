#include "zvneighbours.h"

#include "mainwindow.h"
#include "zvproxylinkhooks.h"

#include <QCloseEvent>

StudentDialog::StudentDialog(QWidget *parent) : QDialog(parent) {}
void StudentDialog::inidata(const QString &text, const QString &)
{
    questionText = text;
    show();
}
void StudentDialog::changetime(QString) {}
void StudentDialog::rollingpaper(QWebPage *) {}
void StudentDialog::closebutton() {}
void StudentDialog::unenablebutton(bool) {}

TeacherDialog::TeacherDialog(QWidget *parent) : QDialog(parent) {}

testDialog::testDialog(QWidget *parent) : QDialog(parent) {}

namespace {
testDialog::Factory appPagesFactory = nullptr;
}

void testDialog::setFactory(Factory factory)
{
    appPagesFactory = factory;
}

testDialog *testDialog::create(QWidget *parent)
{
    return appPagesFactory ? appPagesFactory(parent) : new testDialog(parent);
}

void testDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    if (mainwindow)
        mainwindow->loadhomepage();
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
Tprogressview::Tprogressview(QWidget *parent) : QDialog(parent) {}

void Tprogressview::inidata()
{
    text.clear();
    value = 0;
    show();
}

void Tprogressview::updateprocess(int step, const QString &stepText)
{
    text = QStringLiteral("正在") + stepText + QStringLiteral(",请稍候.....");
    if (value + step <= 100)
        value += step;
    show();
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
