// The application pages dialog: one web view showing either the address
// configuration page (web/config.html) or the add-application page
// (web/app.html), both made from their template with generated HTML put in
// place of the placeholder and written to web/config1.html or web/app1.html.
// The dialog is published to the page as "zvapp"; the page toggles
// applications or stores addresses in the document of config/app.xml held
// here, and closing writes that document back whole (temporary file, then
// rename), rebuilds the tool menu and reloads the home page.
// Every value from the file is HTML-escaped before it reaches a page.
// GUI thread only.
#pragma once

#include "zvneighbours.h"

#include <QDomDocument>
#include <QDomNode>
#include <QString>

class QVBoxLayout;
class QWebView;

struct ZvAppPagesForm
{
    QVBoxLayout *verticalLayout = nullptr;
    QWebView *webView = nullptr;
    void setupUi(QDialog *dialog);
};

class ZvAppPagesDialog : public testDialog
{
    Q_OBJECT

public:
    explicit ZvAppPagesDialog(QWidget *parent = nullptr);
    ~ZvAppPagesDialog() override;

    // Makes the application pages dialog the one the main window creates.
    static void install();

    // Makes and shows the page for pagename from its template.
    void savepagefromtemplate(const QString &html);
    // Reads config/app.xml into doc again (empty document when it cannot).
    void readdocument();

    QDomDocument doc;
    QDomNode node;
    QString pagename;
    ZvAppPagesForm *ui; // owned

public slots:
    QString GetContentFromXml();
    void showwindow();
    QString showtable();
    void UpdateUrl(QString text);
    void changeApp(QString id);
    void loadobj();
    void closewindow();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool writedocument();
};
