// The form of the client's main window: the caption strip, the title tabs
// (captions and the tabs' tool bars) and the body tabs (the pages, with a
// collapsed tab bar). Applied once by the main window's constructor.
#pragma once

class QGridLayout;
class QGroupBox;
class QMainWindow;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;

class Ui_MainWindow
{
public:
    QWidget *centralwidget = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QGridLayout *topgridLayout = nullptr;
    QTabWidget *tabtitlebrowerWidget = nullptr;
    QGroupBox *topgroupBox = nullptr;
    QPushButton *closepushButton = nullptr;
    QPushButton *maxpushButton = nullptr;
    QPushButton *minpushButton = nullptr;
    QTabWidget *tabbrowerWidget = nullptr;

    void setupUi(QMainWindow *MainWindow);
    void retranslateUi(QMainWindow *MainWindow);

    // The title tabs' style sheet of the form (the window replaces it).
    static const char TitleStyle[];
};
