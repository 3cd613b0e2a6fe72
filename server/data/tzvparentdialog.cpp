#include "tzvparentdialog.h"
#include "ui_tzvparentdialog.h"

#include "zvcrashguard.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QMouseEvent>
#include <QWindow>

// The button pictures live in this static library's resources.
static void initDialogResources()
{
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(zvdialogs);
        done = true;
    }
}

namespace {

TZVParentDialog::Variant dialogVariant = TZVParentDialog::Variant::Server;

const char clientTitleStyle[] =
    "background-color: rgba(255, 255, 255, 0);\ncolor: rgb(255, 255, 255);\nfont: 14px \"微软雅黑\";";

} // namespace

void TZVParentDialog::setVariant(Variant variant)
{
    dialogVariant = variant;
}

TZVParentDialog::Variant TZVParentDialog::variant()
{
    return dialogVariant;
}

TZVParentDialog::TZVParentDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::TZVParentDialog)
    , formvariant(dialogVariant)
{
    zvGuardedVoid("TZVParentDialog", "TZVParentDialog", [&] {
        initDialogResources();
        ui->setupUi(this);
        // No window-type bits: given a parent, the frame becomes a child widget.
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        ui->templatetopgroupBox->installEventFilter(this);

        titlegrid = new QGridLayout(ui->templatetopgroupBox);
        titlegrid->setContentsMargins(10, 0, 0, 0);
        if (formvariant == Variant::Client) {
            setupclientform();
        } else {
            titlegrid->addWidget(ui->titlelabel, 1, 1, 1, 3);
            titlegrid->addWidget(ui->minpushButton, 1, 4);
            titlegrid->addWidget(ui->maxpushButton, 1, 5);
            titlegrid->addWidget(ui->closepushButton, 1, 7);
        }

        // The title bar's buttons answer the mouse only: a key typed for
        // another window never closes a frame it did not see open.
        for (QPushButton *button : {ui->minpushButton, ui->maxpushButton, ui->closepushButton})
            button->setFocusPolicy(Qt::NoFocus);
        ui->minpushButton->hide();
        ui->maxpushButton->hide();
        ui->closepushButton->hide();
        ui->imglabel->hide();
    });
}

QVBoxLayout *TZVParentDialog::contentlayout() const
{
    return ui->zvcontentverticalLayout;
}

void TZVParentDialog::settitletext(const QString &text)
{
    ui->titlelabel->setText(text);
}

// The client's form values over the shared form, and its title-bar grid.
void TZVParentDialog::setupclientform()
{
    setStyleSheet(QStringLiteral(
        "background: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 rgba(70, 160, 225, 255),"
        "stop:1 rgba(50, 128, 191, 255));border-radius:3px;"));
    ui->verticalLayout->setSpacing(0);
    ui->verticalLayout->setContentsMargins(3, 0, 3, 3);
    ui->templatetopgroupBox->setStyleSheet(QStringLiteral("border:0px"));
    ui->templatetopgroupBox->setFlat(false);
    ui->templatetopgroupBox->setAlignment(Qt::AlignLeft);
    ui->titlelabel->setGeometry(60, 10, 30, 30);
    ui->titlelabel->setMinimumSize(0, 0);
    ui->titlelabel->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ui->titlelabel->setText(QStringLiteral("标题"));
    ui->imglabel->setGeometry(9, 4, 41, 31);
    ui->imglabel->setFixedSize(41, 31);
    const struct { QPushButton *button; int x; } buttons[] = {
        {ui->maxpushButton, 497}, {ui->closepushButton, 527}, {ui->minpushButton, 463}};
    for (const auto &b : buttons) {
        b.button->setGeometry(b.x, 10, 28, 28);
        b.button->setMinimumSize(28, 28);
        b.button->setMaximumSize(20, 20);
    }
    timelabel = new QLabel(ui->templatetopgroupBox);
    timelabel->setObjectName(QStringLiteral("timelabel"));
    timelabel->setGeometry(200, 10, 100, 28);
    timelabel->setMinimumSize(28, 28);
    timelabel->setMaximumSize(100, 28);
    QFont font;
    font.setFamily(QStringLiteral("微软雅黑"));
    font.setBold(false);
    font.setItalic(false);
    font.setWeight(QFont::Normal);
    timelabel->setFont(font);
    timelabel->setStyleSheet(QString::fromUtf8(clientTitleStyle));
    timelabel->setText(QStringLiteral("00:00:00"));
    ui->templatecontentgroupBox->setStyleSheet(QStringLiteral(
        "border-color: rgb(128, 128, 128);\nborder:1px;\nbackground-color:rgb(255,255,255);"));

    titlegrid->addWidget(ui->imglabel, 1, 1);
    titlegrid->addWidget(ui->titlelabel, 1, 2);
    titlegrid->addWidget(timelabel, 1, 6);
    titlegrid->addWidget(ui->minpushButton, 1, 10);
    titlegrid->addWidget(ui->maxpushButton, 1, 11);
    titlegrid->addWidget(ui->closepushButton, 1, 12);
    timelabel->hide();
}

TZVParentDialog::~TZVParentDialog()
{
    delete ui;
}

bool TZVParentDialog::eventFilter(QObject *watched, QEvent *event)
{
    return zvGuarded("TZVParentDialog", "eventFilter", false, [&] {
        if (watched != ui->templatetopgroupBox || event->type() != QEvent::MouseButtonPress)
            return false;
        const QPoint pos = static_cast<QMouseEvent *>(event)->pos();
        if (pos.x() < 0 || pos.y() < 0 || pos.x() > width() - 1 || pos.y() > 29)
            return false;
        // The window system moves the window as if its caption were dragged.
        if (QWindow *handle = window()->windowHandle())
            handle->startSystemMove();
        return true;
    });
}

void TZVParentDialog::showtitlebuttons(bool extra, bool min, bool max, bool close)
{
    zvGuardedVoid("TZVParentDialog", "showtitlebuttons", [&] {
        if (timelabel)
            timelabel->setVisible(extra);
        ui->minpushButton->setVisible(min);
        ui->maxpushButton->setVisible(max);
        ui->closepushButton->setVisible(close);
    });
}

void TZVParentDialog::on_minpushButton_clicked()
{
    zvGuardedVoid("TZVParentDialog", "on_minpushButton_clicked", [&] { showMinimized(); });
}

void TZVParentDialog::on_maxpushButton_clicked()
{
    zvGuardedVoid("TZVParentDialog", "on_maxpushButton_clicked", [&] {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    });
}
