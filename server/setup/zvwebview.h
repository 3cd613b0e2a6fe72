// The web view of the set-up and teacher pages with its page object. The
// page publishes itself as the window object "zvplus" to the set-up pages
// (files under the program's zvproxydata/) and to the teacher pages of this
// server or of its management machine; other origins get nothing. GUI
// thread only; page scripts call the slots synchronously.
#pragma once

#include <QUrl>
#include <QWebPage>
#include <QWebView>

class ZvSetupHost;

class ZvWebPage : public QWebPage
{
    Q_OBJECT

public:
    // `parent` must be the owning ZvWebView.
    explicit ZvWebPage(QObject *parent = nullptr);

    ZvSetupHost *mainwindow = nullptr; // the main window; not owned

    // True for the pages "zvplus" is published to.
    bool trustedpage(const QUrl &url) const;
    // True for the set-up pages (files under zvproxydata/).
    static bool setuppage(const QUrl &url);

signals:
    void openlink(QUrl burl);
    void loadlink(QUrl url);

public slots:
    void openlinkpro(QUrl url);
    void loadlinkpro(QUrl url);
    void loadobject();
    void loadurl(QString url);
    QString getservertype();
    void savehtml();
    QString loadsoftname();
    QString getserversion();

protected:
    QWebPage *createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request,
                                 NavigationType type) override;
    QString userAgentForUrl(const QUrl &url) const override;

private:
    QWebView *view() const;
};

class ZvWebView : public QWebView
{
    Q_OBJECT

public:
    explicit ZvWebView(QWidget *parent = nullptr);
    ~ZvWebView() override;

    ZvWebPage *webpage = nullptr; // child
    int lastprogress = 0;

public slots:
    void loadProgress(int progress);
};
