// The student panel's form, its preparation for a question, the window
// behaviour, the watch over the opened documents and the tool buttons.
#include "studentdialog.h"

#include "mainwindow.h"
#include "tzvgeneraldialog.h"
#include "tzvopencommonobject.h"
#include "tzvpageclass.h"
#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvdrives.h"
#include "zvexamwebpage.h"
#include "zvitemplaces.h"
#include "zvwebview.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebFrame>

namespace {

const char kClass[] = "StudentDialog";

const char kButtonStyle[] =
    "QPushButton{background-color: rgb(205, 245, 245);border-radius:5px;}QPushButton:hover{background-color: "
    "rgb(230,230, 230);border-radius:5px;}QPushButton:pressed{background-color: qlineargradient(spread:pad, x1:0, "
    "y1:1, x2:0, y2:0, stop:0 rgba(0,203, 254, 255), stop:1 rgba(0, 181, 246, 255));border-radius:5px;}";

QPushButton *button(QWidget *parent, const char *name, const QRect &geometry, const char *caption)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    b->setText(QString::fromUtf8(caption));
    return b;
}

QGroupBox *bar(QWidget *parent, const char *name)
{
    auto *box = new QGroupBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setTitle(QString());
    return box;
}

} // namespace

void Ui_StudentDialog::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("StudentDialog"));
    dialog->resize(654, 531);
    // Shorter than its own 500 pixels only beside an item window on a small screen.
    dialog->setMinimumSize(ZvItemPlaces::PanelWidth, ZvItemPlaces::ShortestPanel);
    dialog->setMaximumSize(2000, 2000);
    dialog->setSizeGripEnabled(false);
    dialog->setStyleSheet(QString());

    tigangroup = bar(dialog, "tigangroup");
    tigangroup->setGeometry(9, 9, 420, 456);
    verticalLayout = new QVBoxLayout(tigangroup);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    tigantextEdit = new QTextEdit(tigangroup);
    tigantextEdit->setObjectName(QStringLiteral("tigantextEdit"));
    tigantextEdit->setMinimumHeight(100);
    tigantextEdit->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    tigantextEdit->setPlaceholderText(QString());
    verticalLayout->addWidget(tigantextEdit);

    scrollArea = new QScrollArea(tigangroup);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setMinimumHeight(40);
    scrollArea->setWidgetResizable(true);
    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setGeometry(0, 0, 416, 140);
    verticalLayout_2 = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout->addWidget(scrollArea);

    grouplibBox = bar(tigangroup, "grouplibBox");
    grouplibBox->setMinimumSize(400, 50);
    libsurebtn = button(grouplibBox, "libsurebtn", QRect(130, 10, 79, 28), "结束实验");
    libcancleBtn = button(grouplibBox, "libcancleBtn", QRect(220, 10, 79, 28), "放弃实验");
    pushButton = button(grouplibBox, "pushButton", QRect(40, 10, 79, 28), "刷新视频");
    verticalLayout->addWidget(grouplibBox);

    groupBox_3 = bar(tigangroup, "groupBox_3");
    groupBox_3->setFixedHeight(35);
    typewritingbtn = button(groupBox_3, "typewritingbtn", QRect(2, 3, 41, 30), "显示输入法");
    viewdoc = button(groupBox_3, "viewdoc", QRect(40, 2, 40, 30), "显示文档");
    pushButton_dir = button(groupBox_3, "pushButton_dir", QRect(80, 3, 80, 30), "打开文件夹");
    sureButton = button(groupBox_3, "sureButton", QRect(246, 3, 65, 30), "结束作答");
    sureButton_2 = button(groupBox_3, "sureButton_2", QRect(322, 3, 65, 30), "放弃保存");
    verticalLayout->addWidget(groupBox_3);

    groupBox = bar(tigangroup, "groupBox");
    groupBox->setFixedHeight(35);
    openresource = button(groupBox, "openresource", QRect(0, 0, 79, 28), "附加资源");
    submitdoc = button(groupBox, "submitdoc", QRect(87, 0, 79, 28), "上传素材");
    submitdoc_2 = button(groupBox, "submitdoc_2", QRect(300, 4, 79, 28), "放弃保存");
    verticalLayout->addWidget(groupBox);
}

ZvStudentDialog::ZvStudentDialog(QWidget *parent)
    : StudentDialog(parent)
    , ui(new Ui_StudentDialog)
{
    zvGuardedVoid(kClass, "StudentDialog", [&] {
        ui->setupUi(this);
        contentlayout()->addWidget(ui->tigangroup);
        settitletext(QStringLiteral("操作要求"));
        setWindowTitle(QStringLiteral("操作要求"));
        ui->tigangroup->setStyleSheet(QLatin1String(kButtonStyle));
        ui->groupBox_3->hide();
        ui->groupBox->hide();
        ui->pushButton->hide();
        ui->openresource->hide();

        tiganview = new ZvWebView(ui->scrollAreaWidgetContents);
        tiganview->setObjectName(QStringLiteral("tiganview"));
        tiganview->setContextMenuPolicy(Qt::NoContextMenu);
        ui->verticalLayout_2->addWidget(tiganview);

        showtitlebuttons(true, true, false, false);
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);

        const QList<QPair<QPushButton *, void (ZvStudentDialog::*)()>> buttonSlots{
            {ui->sureButton, &ZvStudentDialog::on_sureButton_clicked},
            {ui->sureButton_2, &ZvStudentDialog::on_sureButton_2_clicked},
            {ui->submitdoc, &ZvStudentDialog::on_submitdoc_clicked},
            {ui->submitdoc_2, &ZvStudentDialog::on_submitdoc_2_clicked},
            {ui->libsurebtn, &ZvStudentDialog::on_libsurebtn_clicked},
            {ui->libcancleBtn, &ZvStudentDialog::on_libcancleBtn_clicked},
            {ui->pushButton, &ZvStudentDialog::on_pushButton_clicked},
            {ui->pushButton_dir, &ZvStudentDialog::on_pushButton_dir_clicked},
            {ui->openresource, &ZvStudentDialog::on_openresource_clicked},
            {ui->typewritingbtn, &ZvStudentDialog::on_typewritingbtn_clicked},
            {ui->viewdoc, &ZvStudentDialog::on_viewdoc_clicked},
        };
        for (const auto &entry : buttonSlots)
            connect(entry.first, &QPushButton::clicked, this, entry.second);

        m_saveGrace = new QTimer(this);
        m_saveGrace->setSingleShot(true);
        connect(m_saveGrace, &QTimer::timeout, this, &ZvStudentDialog::saveGraceOver);
    });
}

ZvStudentDialog::~ZvStudentDialog()
{
    // The view reports its stopped load while it goes: no longer to us.
    if (tiganview)
        disconnect(tiganview, nullptr, this, nullptr);
    delete ui;
}

void ZvStudentDialog::install()
{
    StudentDialog::setFactory([](QWidget *parent) -> StudentDialog * { return new ZvStudentDialog(parent); });
}

// --- helpers over the page and its context ---------------------------------

ZvExamWebPage *ZvStudentDialog::examPage() const
{
    return qobject_cast<ZvExamWebPage *>(page.data());
}

TZVOpenCommonObject *ZvStudentDialog::worker() const
{
    ZvExamWebPage *p = examPage();
    return p ? p->worker : nullptr;
}

Tprogressview *ZvStudentDialog::progress() const
{
    ZvExamWebPage *p = examPage();
    return p && p->pagecontext ? p->pagecontext->progressDialog : nullptr;
}

TZVgeneralDialog *ZvStudentDialog::messages() const
{
    ZvExamWebPage *p = examPage();
    if (p && p->pagecontext && p->pagecontext->messageDialog)
        return p->pagecontext->messageDialog;
    return p && p->mainWindow ? p->mainWindow->messageDialog : nullptr;
}

void ZvStudentDialog::step(int by, const QString &text) const
{
    if (Tprogressview *dialog = progress())
        dialog->updateprocess(by, text);
}

void ZvStudentDialog::hideProgress() const
{
    if (Tprogressview *dialog = progress())
        dialog->hidewindow();
}

void ZvStudentDialog::showMainWindow() const
{
    ZvExamWebPage *p = examPage();
    if (p && p->mainWindow)
        p->mainWindow->show();
}

void ZvStudentDialog::setScreenBarActive(bool active) const
{
    ZvExamWebPage *p = examPage();
    if (p && p->pagecontext && p->pagecontext->screenBar)
        p->pagecontext->screenBar->setactive(active);
}

void ZvStudentDialog::renewProgress() const
{
    ZvExamWebPage *p = examPage();
    if (p && p->pagecontext)
        p->pagecontext->createnewprodlg();
}

void ZvStudentDialog::sendCommand(const QString &command) const
{
    if (ZvExamWebPage *p = examPage())
        p->Controlslotcommand(command);
}

bool ZvStudentDialog::readPage(const QString &script, QString &value) const
{
    ZvExamWebPage *p = examPage();
    return p && p->getjsvalue(script, value);
}

void ZvStudentDialog::runPage(const QString &script) const
{
    if (ZvExamWebPage *p = examPage())
        p->runScript(script);
}

QString ZvStudentDialog::showCode(int code, const QString &arg, bool cancel) const
{
    TZVgeneralDialog *dialog = messages();
    if (!dialog)
        return QStringLiteral("error");
    dialog->showcodemessage(code, arg, cancel, 0, 0);
    return dialog->retstr;
}

void ZvStudentDialog::stopWatch()
{
    if (checktimer)
        checktimer->stop();
}

// --- preparation ------------------------------------------------------------

bool ZvStudentDialog::isPageAddress(const QString &stem)
{
    const QString scheme = QUrl(stem.trimmed()).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file")
           || scheme == QLatin1String("qrc");
}

void ZvStudentDialog::showStem()
{
    QString html = ui->tigantextEdit->document()->toHtml();
    html.replace(QLatin1String("font-size:9pt"), QLatin1String("font-size:15pt"));
    tiganview->setHtml(html, QUrl());
}

void ZvStudentDialog::inidata(const QString &stem, const QString &kind)
{
    zvGuardedVoid(kClass, "inidata", [&] {
        canfinish = true;
        ui->tigantextEdit->setText(stem);
        allopened = false;
        ui->tigangroup->show();
        ui->typewritingbtn->hide();
        ui->viewdoc->hide();
        if (timelabel)
            timelabel->hide();
        tiganview->hide();
        ui->tigantextEdit->hide();
        ui->pushButton_dir->hide();

        m_mode = kind == QLatin1String("lib") ? Mode::Lab : kind.isEmpty() ? Mode::Operation : Mode::Material;
        if (kind == QLatin1String("lib")) {
            ui->groupBox->hide();
            ui->groupBox_3->hide();
            ui->grouplibBox->show();
            ui->scrollArea->setGeometry(0, 0, 400, 450);
            tiganview->setGeometry(0, 0, 390, 400);
            tiganview->show();
            // A lab item's title page is an address; an oral-English item's
            // requirement is the question's text.
            if (isPageAddress(stem)) {
                openliburl(stem);
            } else {
                disconnect(tiganview, &QWebView::loadFinished, this, &ZvStudentDialog::SetPageAnswer);
                showStem();
            }
        } else if (kind.isEmpty()) {
            ui->scrollArea->setGeometry(0, 0, 400, 450);
            tiganview->setGeometry(0, 0, 390, 400);
            tiganview->show();
            showStem();
            ui->groupBox->hide();
            ui->grouplibBox->hide();
            ui->groupBox_3->show();
        } else {
            ui->groupBox_3->hide();
            ui->grouplibBox->hide();
            ui->groupBox->show();
        }

        if (ZvExamWebPage *p = examPage()) {
            if (p->examFlag && timelabel)
                timelabel->show();
            if (TZVOpenCommonObject *w = p->worker) {
                if (w->autoOpen == 1) {
                    ui->pushButton_dir->show();
                    if (!checktimer) {
                        checktimer = new QTimer(this);
                        connect(checktimer, &QTimer::timeout, this, &ZvStudentDialog::checkFileOpenstate);
                    }
                    checktimer->stop();
                    checktimer->start(3000);
                }
                if (w->assessType == 1)
                    ui->pushButton_dir->show();
            }
        }

        show();
        // Its own place at the bottom right; beside a lab or oral-English
        // window, where it leaves the requirement clear.
        if (kind == QLatin1String("lib") && labDialog)
            setGeometry(labDialog->places().panel);
        else
            setGeometry(ZvItemPlaces::ownPanel(ZvItemPlaces::availableArea()));
        showNormal();
        if (isMinimized())
            showNormal();
    });
}

// --- the watch over the opened documents -------------------------------------

void ZvStudentDialog::checkFileOpenstate()
{
    zvGuardedVoid(kClass, "checkFileOpenstate", [&] {
        ZvExamWebPage *p = examPage();
        TZVOpenCommonObject *w = worker();
        if (!p || !w)
            return;
        const ZvAxObject *component = p->assessComponent;
        auto inUse = [component](const QString &name) {
            // An answer that is not a bool counts as false.
            return component && component->dynamicCall("fileisused(const QString&)", {name}).toBool();
        };
        const QString key = p->sheetItemId;
        if (w->autoOpen == 1 && !allopened) {
            if (w->docNames.isEmpty()) {
                allopened = inUse(QString());
                w->resultMap.insert(key, QStringLiteral("1"));
            } else {
                int opened = 0;
                for (int i = 0; i < w->docNames.size(); ++i) {
                    QVariantMap entry = w->docNames.at(i).toMap();
                    const QString docKey = key + entry.value(QStringLiteral("AAMname")).toString();
                    if (entry.value(QStringLiteral("open")).toBool() || w->resultMap.value(docKey) == QLatin1String("1")) {
                        ++opened;
                        continue;
                    }
                    const QStringList names =
                        entry.value(QStringLiteral("docname")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
                    for (const QString &name : names) {
                        if (inUse(name)) {
                            entry.insert(QStringLiteral("open"), QStringLiteral("true"));
                            w->docNames[i] = entry;
                            w->resultMap.insert(docKey, QStringLiteral("1"));
                            break;
                        }
                    }
                }
                if (opened == w->docNames.size())
                    allopened = true;
            }
        }
        if (allopened)
            stopWatch();
    });
}

// --- clock, application window, title bar, keys -------------------------------

void ZvStudentDialog::changetime(QString text)
{
    zvGuardedVoid(kClass, "changetime", [&] {
        if (!isVisible())
            return;
        if (timelabel)
            timelabel->setText(text);
        if (page)
            sendCommand(QStringLiteral("appisvisible"));
    });
}

void ZvStudentDialog::showviewdocbtnvisible()
{
    zvGuardedVoid(kClass, "showviewdocbtnvisible", [&] {
        TZVOpenCommonObject *w = worker();
        if (!w)
            return;
        if (w->message == QLatin1String("+ERROR")) {
            ui->viewdoc->setEnabled(false);
            return;
        }
        if (ui->viewdoc->isEnabled())
            return;
        setScreenBarActive(true);
        hideProgress();
        sendCommand(QStringLiteral("viewsoft"));
        ui->viewdoc->setEnabled(true);
        ui->sureButton_2->setEnabled(true);
    });
}

bool ZvStudentDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The frame moves the window by its title bar; the event still reaches
    // the title bar.
    TZVParentDialog::eventFilter(watched, event);
    return false;
}

void ZvStudentDialog::keyPressEvent(QKeyEvent *event)
{
    // No key reaches the panel.
    event->accept();
}

void ZvStudentDialog::reject()
{
    // Escape does not close the panel.
}

void ZvStudentDialog::closebutton()
{
    on_sureButton_clicked();
}

// --- tool buttons -------------------------------------------------------------

void ZvStudentDialog::on_pushButton_dir_clicked()
{
    zvGuardedVoid(kClass, "on_pushButton_dir_clicked", [&] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(ZvDrives::map(QStringLiteral("x:/doc/"))));
    });
}

void ZvStudentDialog::on_openresource_clicked()
{
    zvGuardedVoid(kClass, "on_openresource_clicked", [&] {
        // No Windows explorer here: the desktop's handler opens the folder.
        QDesktopServices::openUrl(QUrl::fromLocalFile(ZvDrives::map(QStringLiteral("x:/resource/"))));
    });
}

void ZvStudentDialog::on_typewritingbtn_clicked()
{
    zvGuardedVoid(kClass, "on_typewritingbtn_clicked", [&] { commonInstance->showLangpenel(); });
}

void ZvStudentDialog::on_viewdoc_clicked()
{
    zvGuardedVoid(kClass, "on_viewdoc_clicked", [&] {
        ui->viewdoc->setEnabled(false);
        if (page)
            sendCommand(QStringLiteral("viewsoft"));
    });
}
