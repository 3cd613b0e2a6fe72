#include "zvneighbours.h"

#include "mainwindow.h"
#include "zvproxylinkhooks.h"
#include "zvdrives.h"
#include "zvwebpage.h"
#include "zvwebview.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QTableWidget>
#include <QTextEdit>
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
    , asses(new Tasses(this))
{
    setWindowTitle(QStringLiteral("教师评测"));
    auto *layout = new QVBoxLayout(this);
    stemEdit = new QTextEdit(this);
    stemEdit->setReadOnly(true);
    layout->addWidget(stemEdit);
    standardGroup = new QGroupBox(QStringLiteral("知识点"), this);
    auto *standardLayout = new QVBoxLayout(standardGroup);
    knowledgeCombo = new QComboBox(standardGroup);
    knowledgeList = new QListWidget(standardGroup);
    standardLayout->addWidget(knowledgeCombo);
    standardLayout->addWidget(knowledgeList);
    layout->addWidget(standardGroup);
    labGroup = new QGroupBox(QStringLiteral("实验评测"), this);
    labGroup->hide();
    layout->addWidget(labGroup);
    pointTable = new QTableWidget(0, 7, this);
    pointTable->setHorizontalHeaderLabels({QStringLiteral("选项"), QStringLiteral("测评点"), QStringLiteral("参数"),
                                           QStringLiteral("答案"), QStringLiteral("伪测评表达式"),
                                           QStringLiteral("权重"), QStringLiteral("题型")});
    layout->addWidget(pointTable);
    connect(knowledgeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        knowledgeList->clear();
        QDomDocument document;
        document.setContent(knowledgeXml);
        int i = 0;
        for (QDomElement category = document.documentElement().firstChildElement(); !category.isNull();
             category = category.nextSiblingElement(), ++i) {
            if (i != index)
                continue;
            for (QDomElement point = category.firstChildElement(); !point.isNull();
                 point = point.nextSiblingElement())
                knowledgeList->addItem(point.attribute(QStringLiteral("name")));
        }
    });
}

void TeacherDialog::inidata(const QString &text)
{
    const bool lib = mode == QLatin1String("lib");
    labGroup->setVisible(lib);
    standardGroup->setVisible(!lib);
    stemEdit->setHtml(text);
    knowledgeCombo->blockSignals(true);
    knowledgeCombo->clear();
    knowledgeList->clear();
    QDomDocument knowledge;
    knowledge.setContent(knowledgeXml);
    for (QDomElement category = knowledge.documentElement().firstChildElement(); !category.isNull();
         category = category.nextSiblingElement())
        knowledgeCombo->addItem(category.attribute(QStringLiteral("name")));
    knowledgeCombo->blockSignals(false);
    if (knowledgeCombo->count() > 0) {
        knowledgeCombo->setCurrentIndex(-1);
        knowledgeCombo->setCurrentIndex(0);
    }
    asses->mode = mode;
    asses->points.clear();
    asses->xmltolist(assessXml);
    asses->listtotable(pointTable);
    if (pointTable->rowCount() > 0)
        pointTable->selectRow(0);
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

QString TZVLibroomdlg::GetAssessXmlFromMap(QString key)
{
    return assessmap.value(key);
}

void TZVLibroomdlg::openlibpage()
{
    if (libkind == QLatin1String("english")) {
        setWindowTitle(QStringLiteral("口语练习"));
        setFixedSize(960, 600);
    } else {
        setWindowTitle(QStringLiteral("实验操作"));
        setFixedSize(915, 590);
    }
    move(20, 40);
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
