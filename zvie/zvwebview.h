// The page area: loads typed addresses and the home page in their normalised
// form, records them in the history section of the answer document, shows the
// local pages the page object names, and hands its address to the dialogs.
#pragma once

#include <QDomNode>
#include <QUrl>
#include <QWebView>

class MainWindow;
class QNetworkAccessManager;
class ZvWebPage;

class ZvWebView : public QWebView
{
    Q_OBJECT
public:
    explicit ZvWebView(QWidget *parent = nullptr);
    ~ZvWebView() override;

    void setmainwindow(MainWindow *window) { m_window = window; }
    ZvWebPage *webpage() const { return m_page; }
    QNetworkAccessManager *networkmanager() const { return m_manager; }

    // The address as recorded and loaded: lower case, "http://" in front
    // unless it has it or holds "https://", "/" at the end.
    static QString normalised(const QUrl &address);

signals:
    void LinkUrl(QUrl address);
    void pageurl(QUrl address);
    void collectionpage_url(QUrl address);
    void setpageurl(QUrl address);
    void countminus();
    void countplus();

public slots:
    void handleHomePage();
    void handleBack();
    void handleForward();
    void handleLoadNewPage(QUrl address);
    void on_webView_linkClicked(QUrl address);
    void savehtml();
    void collectionpage();
    void setPageurl();
    void openpage(QString path);
    void adjustLocation();
    void setpath(QString root);
    void refeshpage();
    void copywindows();

private:
    MainWindow *m_window = nullptr;
    QString m_docFolder;
    QDomNode m_root;
    ZvWebPage *m_page = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
};
