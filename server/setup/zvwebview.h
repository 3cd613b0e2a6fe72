// The web view of the set-up and teacher pages with its page object. The
// page publishes itself as the window object "zvplus" to the set-up pages
// (files under the program's zvproxydata/) and to the teacher pages of this
// server or of its management machine; other origins get nothing. The
// set-up steps (nextsetp, loginServer, setIpList, saveData) act only for
// the set-up pages, and not while one of them waits on the network. GUI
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
    // Step 2: the central-service login; "ERR" (the page told why) or the
    // address of step 3.
    QString loginServer(QString username, QString password, QString Url);
    // Step 3's end: the room by its exact name in machineinfo, the data
    // reset, client.xml, the teacher page and the room's services.
    void saveData(QString roomname, QString ip, QString manageip);
    // Step 1's end: the data source (0 online, else offline), then step 2.
    void nextsetp(int state);
    // Fills step 3's room and address lists.
    void setIpList();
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
    // True when the main frame shows a set-up page and no step waits.
    bool stepallowed() const;
    // Evaluates errormsg(text) in the main frame, text as a string literal.
    void errormsg(const QString &text);

    bool waiting = false; // a step waits on the network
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
