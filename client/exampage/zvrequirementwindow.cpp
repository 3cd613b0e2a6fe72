#include "zvrequirementwindow.h"

#include "zvcrashguard.h"
#include "zvitemplaces.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebView>

namespace {

const char ButtonStyle[] =
    "background:#2CB8D4; background:-moz-linear-gradient( top, #31C7E5, #28ACC7); "
    "background:-webkit-gradient(linear, left top, left bottom, from(#31c7e5), to(#28acc7));";

QPushButton *button(QGroupBox *box, const char *name, int x, const QString &text)
{
    auto *b = new QPushButton(box);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, 5, 75, 23);
    b->setText(text);
    return b;
}

} // namespace

void Ui_scexamDialog::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("scexamDialog"));
    dialog->resize(ZvRequirementWindow::Width, ZvRequirementWindow::Height);
    dialog->setMinimumSize(ZvRequirementWindow::Width, ZvRequirementWindow::Height);
    dialog->setMaximumSize(ZvRequirementWindow::Width, ZvRequirementWindow::Height);
    dialog->setWindowTitle(QStringLiteral("操作要求"));
    horizontalLayout = new QHBoxLayout(dialog);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    tigangroup = new QGroupBox(dialog);
    tigangroup->setObjectName(QStringLiteral("tigangroup"));
    verticalLayout = new QVBoxLayout(tigangroup);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    webView = new QWebView(tigangroup);
    webView->setObjectName(QStringLiteral("webView"));
    webView->setUrl(QUrl(QStringLiteral("about:blank")));
    verticalLayout->addWidget(webView);
    groupBox = new QGroupBox(tigangroup);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setMinimumSize(500, 30);
    verticalLayout->addWidget(groupBox);
    horizontalLayout->addWidget(tigangroup);
    pushButton = button(groupBox, "pushButton", 370, QStringLiteral("结束作答"));
    pushButton_2 = button(groupBox, "pushButton_2", 60, QStringLiteral("显示文档"));
    pushButton_3 = button(groupBox, "pushButton_3", 210, QStringLiteral("放弃作答"));
    pushButton->setStyleSheet(QString::fromLatin1(ButtonStyle));
    pushButton_2->setStyleSheet(QString::fromLatin1(ButtonStyle));
    QMetaObject::connectSlotsByName(dialog);
}

Qt::WindowFlags ZvRequirementWindow::ownFlags()
{
    // The exam application keeps the keyboard: the window never takes it.
    return Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint
           | Qt::WindowDoesNotAcceptFocus;
}

ZvRequirementWindow::ZvRequirementWindow(QWidget *parent)
    : scexamDialog(parent)
    , ui(new Ui_scexamDialog)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("操作要求"));
    ui->pushButton_2->hide();
    setWindowFlags(ownFlags());
    // Shown and raised without taking the focus from the exam application.
    setAttribute(Qt::WA_ShowWithoutActivating);
    stayOnTopTimer = new QTimer(this);
    connect(stayOnTopTimer, &QTimer::timeout, this, &ZvRequirementWindow::timerdosomething);
    ui->tigangroup->show();
}

ZvRequirementWindow::~ZvRequirementWindow()
{
    delete ui;
}

void ZvRequirementWindow::downpage(const QString &url, int, int)
{
    zvGuardedVoid("scexamDialog", "downpage()", [&] {
        ui->webView->load(QUrl(url));
        const QRect area = ZvItemPlaces::availableArea();
        // 538 x 400 at the bottom right, one column clear of the right edge
        // and 41 rows clear of the bottom.
        setGeometry(QRect(QPoint(area.right() - Width, area.bottom() - 440),
                          QPoint(area.right() - 1, area.bottom() - 41)));
        resize(Width, Height);
        setWindowFlags(ownFlags());
        if (!isVisible())
            show();
        stayOnTopTimer->start(1000);
    });
}

void ZvRequirementWindow::timerdosomething()
{
    zvGuardedVoid("scexamDialog", "timerdosomething()", [&] {
        if (isMinimized())
            return;
        // Back to the top of the stacking order; raise() does not activate.
        raise();
        show();
    });
}

void ZvRequirementWindow::restartTimer()
{
    stayOnTopTimer->start(1000);
}

void ZvRequirementWindow::stopTimer()
{
    stayOnTopTimer->stop();
}

void ZvRequirementWindow::closeEvent(QCloseEvent *event)
{
    // Only the bridge closes the window.
    event->ignore();
}

void ZvRequirementWindow::reject()
{
    // Esc does nothing.
}

void ZvRequirementWindow::on_pushButton_clicked()
{
    zvGuardedVoid("scexamDialog", "on_pushButton_clicked()", [&] {
        stayOnTopTimer->stop();
        emit closefile(true);
    });
}

void ZvRequirementWindow::on_pushButton_2_clicked()
{
    // "显示文档" is hidden and does nothing.
}

void ZvRequirementWindow::on_pushButton_3_clicked()
{
    zvGuardedVoid("scexamDialog", "on_pushButton_3_clicked()", [&] {
        stayOnTopTimer->stop();
        emit closefile(false);
    });
}
