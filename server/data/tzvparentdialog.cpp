#include "tzvparentdialog.h"
#include "ui_tzvparentdialog.h"

#include "zvcrashguard.h"

#include <QGridLayout>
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

TZVParentDialog::TZVParentDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::TZVParentDialog)
{
    zvGuardedVoid("TZVParentDialog", "TZVParentDialog", [&] {
        initDialogResources();
        ui->setupUi(this);
        // No window-type bits: given a parent, the frame becomes a child widget.
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        ui->templatetopgroupBox->installEventFilter(this);

        auto *titlegrid = new QGridLayout(ui->templatetopgroupBox);
        titlegrid->setContentsMargins(10, 0, 0, 0);
        titlegrid->addWidget(ui->titlelabel, 1, 1, 1, 3);
        titlegrid->addWidget(ui->minpushButton, 1, 4);
        titlegrid->addWidget(ui->maxpushButton, 1, 5);
        titlegrid->addWidget(ui->closepushButton, 1, 7);

        ui->minpushButton->hide();
        ui->maxpushButton->hide();
        ui->closepushButton->hide();
        ui->imglabel->hide();
    });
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
    Q_UNUSED(extra)
    zvGuardedVoid("TZVParentDialog", "showtitlebuttons", [&] {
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
