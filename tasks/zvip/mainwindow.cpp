#include "mainwindow.h"

#include "attributedialog.h"
#include "zvipwidgets_p.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <zvcrashguard.h>

class Ui_MainWindow
{
public:
    QWidget *centralWidget = nullptr;
    QLabel *label = nullptr;
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_2 = nullptr;

    void setupUi(QMainWindow *window)
    {
        window->setObjectName(QStringLiteral("MainWindow"));
        window->resize(363, 390);
        window->setWindowIcon(QIcon(QStringLiteral(":/image/Image/ip.ico")));
        centralWidget = new QWidget(window);
        centralWidget->setObjectName(QStringLiteral("centralWidget"));
        label = makeWidget<QLabel>(centralWidget, "label", QRect(5, 0, 361, 356));
        label->setStyleSheet(QStringLiteral("image: url(:/image/Image/ip1.png);"));
        pushButton = makeWidget<QPushButton>(centralWidget, "pushButton", QRect(24, 314, 84, 21), QStringLiteral("属性(P)"));
        pushButton->setStyleSheet(QString());
        pushButton_2 = makeWidget<QPushButton>(centralWidget, "pushButton_2", QRect(280, 360, 75, 23), QStringLiteral("关闭"));
        window->setCentralWidget(centralWidget);
        QMetaObject::connectSlotsByName(window);
    }
};

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_MainWindow)
{
    ui->setupUi(this);
    setFixedSize(363, 390);
    setWindowTitle(QStringLiteral("本地连接 状态"));
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::setpath(const QString &text)
{
    path = text;
}

void MainWindow::on_pushButton_clicked()
{
    zvGuardedVoid("MainWindow", "on_pushButton_clicked", [&] {
        // Parented to the window: hidden dialogs live until the window goes.
        auto *dialog = new AttributeDialog(this);
        dialog->setModal(true);
        dialog->setpath(path);
        dialog->show();
    });
}

void MainWindow::on_pushButton_2_clicked()
{
    close();
}
