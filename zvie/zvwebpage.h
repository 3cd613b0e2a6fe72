// The one page of the web view. It sees every navigation request first: web
// addresses are shown from the local copies of the simulated sites under the
// resource folder (a missing site gets the not-found page), the search engine
// and the web mail are played from there, and searches, the opened inbox and
// sent mails are recorded in the answer document.
#pragma once

#include <QString>
#include <QWebPage>

class MainWindow;

class ZvWebPage : public QWebPage
{
    Q_OBJECT
public:
    explicit ZvWebPage(QObject *parent = nullptr);

    // The host of the simulated search engine: the folder of its result pages
    // and the url of recorded searches.
    static QString searchHost();
    // Percent-decodes a form value as UTF-8 bytes; "+" stays "+".
    static QString decodeFormValue(const QString &value);

signals:
    void changeurl(QString address);
    void postpage(QString path);
    void urlChange(QString address);

public slots:
    void setpath(QString root);

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;

private:
    QString navigate(const QString &address);
    QString notFoundPage();
    void recordInbox();
    void recordMail(const QString &query);
    void recordSearch(const QString &words);
    bool isSitePage(const QUrl &url) const;
    void publishPlus();
    MainWindow *mainWindow() const;

    QObject *m_view = nullptr;
    QString m_docFolder;      // <root>/doc
    QString m_resourceFolder; // <root>/resource/
    QString m_resourceLocal;  // the resource folder on this machine, without final "/"
    QString m_resourceUrl;    // its local-file address, with final "/"
};
