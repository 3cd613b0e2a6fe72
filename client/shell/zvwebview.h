// The web view of a tab, with its own page; keeps the last load progress.
#pragma once

#include <QWebView>

class TZVLibroomdlg;
class ZvWebPage;

class ZvWebView : public QWebView
{
    Q_OBJECT

public:
    explicit ZvWebView(QWidget *parent = nullptr);
    ~ZvWebView() override;

    ZvWebPage *webPage() const { return m_page; }
    int progress() const { return m_progress; }

    // The lab window that shows this view; null for every other view.
    TZVLibroomdlg *libdialog = nullptr;

private:
    ZvWebPage *m_page; // child
    int m_progress = 0;
};
