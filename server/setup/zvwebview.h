// The web view of the set-up and teacher pages with its page object. So far
// what the start-up needs: the page keeps its link to the main window; the
// page's functions for the set-up pages come with the set-up wizard.
#pragma once

#include <QWebPage>
#include <QWebView>

class MainWindow;

class ZvWebPage : public QWebPage
{
    Q_OBJECT

public:
    explicit ZvWebPage(QObject *parent = nullptr);

    MainWindow *mainwindow = nullptr; // not owned
};

class ZvWebView : public QWebView
{
    Q_OBJECT

public:
    explicit ZvWebView(QWidget *parent = nullptr);

    ZvWebPage *webpage = nullptr; // child
};
