#include "mainwindowform.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

const char Ui_MainWindow::TitleStyle[] =
    "QTabBar::close-button{\n"
    "background-image: url(:/new/prefix1/img/deltab.png);\n"
    "}\n"
    "QTabBar::close-button:hover{\n"
    "background-image: url(:/new/prefix1/img/deltabhover.png);\n"
    "}\n"
    "QTabBar::tab{\n"
    "width:165px;\n"
    "height:60px;\n"
    "border-top-left-radius: 0px;\n"
    "border-top-right-radius: 0px;\n"
    "min-width: 50px;\n"
    "padding-bottom:0px;\n"
    "padding-left:10px;\n"
    "padding-right:5px;\n"
    "padding-top:2px;\n"
    "margin-bottom:1px;\n"
    "margin-left:1px;\n"
    "margin-right:0px;\n"
    "border-top: 1px solid #008caf;\n"
    "border-left: 1px solid #008caf;\n"
    "border-right: 1px solid #008caf;\n"
    "}\n"
    "QTabBar::tab:!selected{\n"
    "margin-top: 1px;\n"
    "height:22px;\n"
    "background-color: rgb(218,227,236);\n"
    "border-top: 1px solid #b2b9a7;\n"
    "border-left: 1px solid #b2b9a7;\n"
    "border-right: 1px solid #b2b9a7;\n"
    "}\n"
    "QTabBar::tab:selected{\n"
    "background-color: rgb(242,253,255);\n"
    "}\n"
    "QTabWidget::pane{\n"
    "/* The tab widget frame */\n"
    "background-color: rgb(147,188,245);\n"
    "}";

void Ui_MainWindow::setupUi(QMainWindow *MainWindow)
{
    if (MainWindow->objectName().isEmpty())
        MainWindow->setObjectName(QStringLiteral("MainWindow"));
    MainWindow->setWindowModality(Qt::NonModal);
    MainWindow->resize(1259, 470);
    MainWindow->setWindowOpacity(1.0);
    MainWindow->setIconSize(QSize(64, 64));
    MainWindow->setDocumentMode(false);
    MainWindow->setStyleSheet(QStringLiteral(".MainWindow {\n\tbackground-color: rgb(217,231,235);\n}"));

    centralwidget = new QWidget(MainWindow);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    centralwidget->setStyleSheet(QString());
    verticalLayout = new QVBoxLayout(centralwidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(1, 1, 1, 1);
    topgridLayout = new QGridLayout();
    topgridLayout->setObjectName(QStringLiteral("topgridLayout"));
    topgridLayout->setSpacing(0);

    tabtitlebrowerWidget = new QTabWidget(centralwidget);
    tabtitlebrowerWidget->setObjectName(QStringLiteral("tabtitlebrowerWidget"));
    // No wider than a school screen of 1024 pixels leaves it.
    tabtitlebrowerWidget->setMinimumSize(QSize(0, 0));
    tabtitlebrowerWidget->setMaximumSize(QSize(16777215, 75));
    tabtitlebrowerWidget->setStyleSheet(QString::fromLatin1(TitleStyle));
    tabtitlebrowerWidget->setUsesScrollButtons(false);
    tabtitlebrowerWidget->setDocumentMode(false);
    tabtitlebrowerWidget->setTabsClosable(true);
    topgridLayout->addWidget(tabtitlebrowerWidget, 1, 0, 1, 1);

    topgroupBox = new QGroupBox(centralwidget);
    topgroupBox->setObjectName(QStringLiteral("topgroupBox"));
    topgroupBox->setMinimumSize(QSize(0, 20));
    topgroupBox->setMaximumSize(QSize(16777215, 20));
    topgroupBox->setStyleSheet(QStringLiteral("border:0px;"));
    closepushButton = new QPushButton(topgroupBox);
    closepushButton->setObjectName(QStringLiteral("closepushButton"));
    closepushButton->setGeometry(QRect(330, 0, 28, 28));
    closepushButton->setMinimumSize(QSize(28, 24));
    closepushButton->setMaximumSize(QSize(16, 16777215));
    closepushButton->setStyleSheet(QString());
    maxpushButton = new QPushButton(topgroupBox);
    maxpushButton->setObjectName(QStringLiteral("maxpushButton"));
    maxpushButton->setGeometry(QRect(250, 0, 75, 28));
    maxpushButton->setMinimumSize(QSize(28, 24));
    minpushButton = new QPushButton(topgroupBox);
    minpushButton->setObjectName(QStringLiteral("minpushButton"));
    minpushButton->setGeometry(QRect(410, 0, 75, 28));
    minpushButton->setMinimumSize(QSize(28, 24));
    topgridLayout->addWidget(topgroupBox, 0, 0, 1, 1);
    verticalLayout->addLayout(topgridLayout);

    tabbrowerWidget = new QTabWidget(centralwidget);
    tabbrowerWidget->setObjectName(QStringLiteral("tabbrowerWidget"));
    tabbrowerWidget->setMaximumSize(QSize(16777215, 16777215));
    tabbrowerWidget->setFocusPolicy(Qt::TabFocus);
    tabbrowerWidget->setContextMenuPolicy(Qt::DefaultContextMenu);
    tabbrowerWidget->setStyleSheet(QStringLiteral("QTabBar::tab {\n\twidth:0;\n\theight:0px;\n}"));
    tabbrowerWidget->setTabPosition(QTabWidget::South);
    tabbrowerWidget->setUsesScrollButtons(false);
    tabbrowerWidget->setDocumentMode(false);
    tabbrowerWidget->setTabsClosable(true);
    tabbrowerWidget->setMovable(false);
    verticalLayout->addWidget(tabbrowerWidget);

    MainWindow->setCentralWidget(centralwidget);
    retranslateUi(MainWindow);
    tabtitlebrowerWidget->setCurrentIndex(-1);
    tabbrowerWidget->setCurrentIndex(-1);
    QMetaObject::connectSlotsByName(MainWindow);
}

void Ui_MainWindow::retranslateUi(QMainWindow *MainWindow)
{
    MainWindow->setWindowTitle(QApplication::translate("MainWindow", "MainWindow", nullptr));
    MainWindow->setToolTip(QString());
    MainWindow->setWhatsThis(QString());
    MainWindow->setAccessibleName(QString());
    MainWindow->setAccessibleDescription(QString());
    topgroupBox->setTitle(QString());
    closepushButton->setText(QString());
    maxpushButton->setText(QString());
    minpushButton->setText(QString());
}
