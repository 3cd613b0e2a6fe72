#include "zvneighbours.h"

#include "mainwindow.h"
#include "zvproxylinkhooks.h"
#include "zvdrives.h"
#include "zvwebpage.h"
#include "zvwebview.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>
#include <QWebHistory>

// The factory hook of a class whose real form a higher library installs:
// setFactory keeps the factory, create makes the real form, or this least
// form while none is installed.
#define ZV_FACTORY_HOOK(Class, Parent)                                                                      \
    namespace {                                                                                             \
    Class::Factory Class##Factory = nullptr;                                                                \
    }                                                                                                       \
    void Class::setFactory(Factory factory) { Class##Factory = factory; }                                   \
    Class *Class::create(Parent *parent) { return Class##Factory ? Class##Factory(parent) : new Class(parent); }

StudentDialog::StudentDialog(QWidget *parent) : TZVParentDialog(parent) {}

ZV_FACTORY_HOOK(StudentDialog, QWidget)

TeacherDialog::TeacherDialog(QWidget *parent)
    : QDialog(parent)
    , tasses(new Tasses(this))
{
}

ZV_FACTORY_HOOK(TeacherDialog, QWidget)

void TeacherDialog::inidata(const QString &)
{
    tasses->mode = mode;
    tasses->points.clear();
    tasses->xmltolist(assessxml);
}

void TeacherDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    if (page && page->mainWindow)
        page->mainWindow->show();
}

testDialog::testDialog(QWidget *parent) : QDialog(parent) {}

ZV_FACTORY_HOOK(testDialog, QWidget)

void testDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    if (mainwindow)
        mainwindow->loadhomepage();
}

ClickToFlash::ClickToFlash(QWidget *parent) : QWidget(parent) {}

TZVLibroomdlg::TZVLibroomdlg(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    webview = new ZvWebView(this);
    webview->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(webview);
}

ZV_FACTORY_HOOK(TZVLibroomdlg, QWidget)

QString TZVLibroomdlg::soundFilePath(const QString &name)
{
    const QString base = QDir::cleanPath(ZvDrives::map(QStringLiteral("c:/myexam")));
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String("..") || name == QLatin1String("."))
        return QString();
    const QString path = QDir::cleanPath(base + QStringLiteral("/wav/") + name + QStringLiteral(".wav"));
    return path.startsWith(base + QStringLiteral("/wav/")) ? path : QString();
}

ZvItemPlaces::Places TZVLibroomdlg::places() const
{
    const QRect area = ZvItemPlaces::availableArea();
    // The frame around the client area, known once the window was shown.
    const QSize frame = frameGeometry().size() - geometry().size();
    return ZvItemPlaces::beside(area, ZvItemPlaces::itemSize(libkind) + frame);
}

QString TZVLibroomdlg::GetAssessXmlFromMap(QString key)
{
    return assessmap.value(key);
}

void TZVLibroomdlg::openlibpage()
{
    setWindowTitle(libkind == QLatin1String("english") ? QStringLiteral("口语练习") : QStringLiteral("实验操作"));
    setFixedSize(ZvItemPlaces::itemSize(libkind));
    move(places().item);
    webview->triggerPageAction(QWebPage::Stop);
    webview->history()->clear();
    disconnect(webview, &QWebView::loadFinished, this, &TZVLibroomdlg::loaded);
    connect(webview, &QWebView::loadFinished, this, &TZVLibroomdlg::loaded);
    webview->load(QUrl(pageurl));
}

void TZVLibroomdlg::loaded(bool)
{
    showNormal();
}

void TZVLibroomdlg::startSound()
{
    ZvWebPage *page = webview->webPage();
    page->stopaudio(1);
    const QString path = soundFilePath(itemname);
    if (path.isEmpty())
        return;
    if (QFileInfo::exists(path))
        QFile::remove(path);
    page->startrecord(path);
}

void TZVLibroomdlg::StopSound(QString mode)
{
    webview->webPage()->stopaudio(mode.toInt());
}
scexamDialog::scexamDialog(QWidget *parent) : QDialog(parent) {}
void scexamDialog::downpage(const QString &, int, int) {}

ZV_FACTORY_HOOK(scexamDialog, QWidget)
TZvshowscreenDialog::TZvshowscreenDialog(QWidget *parent) : QDialog(parent) {}

ZV_FACTORY_HOOK(TZvshowscreenDialog, QWidget)
TexamtimeviewDialog::TexamtimeviewDialog(QWidget *parent) : TZVParentDialog(parent) {}

ZV_FACTORY_HOOK(TexamtimeviewDialog, QWidget)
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

ZV_FACTORY_HOOK(Tprogressview, QWidget)

TzvConfigType::TzvConfigType(QObject *parent) : QObject(parent) {}

ZV_FACTORY_HOOK(TzvConfigType, QObject)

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
