// The exam document printer: password cards saved on the desktop, the resit
// and exam-site forms printed through a print preview, and admission tickets
// rendered three to a page into images (web/1.jpg, 2.jpg ...) that the preview
// prints one per printer page. Each document is a template of img/ followed
// by blocks made from the page's XML, read by position; texts from the XML
// are HTML-escaped. Made for one print call and never shown itself. GUI
// thread; page loads and the preview run local event loops.
#pragma once

#include "tzvprintexamdialog.h"

#include <QString>

class QDomElement;
class QPrintPreviewDialog;
class QPrinter;
class QWebView;

class ZvPrintexamDialog : public TZvprintexamDialog
{
    Q_OBJECT

public:
    explicit ZvPrintexamDialog(QWidget *parent = nullptr);
    ~ZvPrintexamDialog() override;

    void printpasswdhtml(const QString &xml) override;
    void printbukao(const QString &xml) override;
    void printexamroom(const QString &xml) override;
    void Printstudent(const QString &xml) override;

    // Saves html as web/<name>; false when the file cannot be written.
    bool savecontenttohtml(const QString &html, const QString &name);
    // Loads web/<name> into the view and runs the print preview.
    bool printhtml(const QString &name);

    // Documents after their template text (null when nothing is to be built).
    static QString passwdBlocks(const QString &xml);
    static QString bukaoBlocks(const QString &xml);
    static QString examroomBlocks(const QString &xml);
    // One admission ticket of a student element with 8 children.
    static QString ticket(const QDomElement &student, const QString &title);

    // Runs a preview whose paintRequested is connected; exec() by default.
    using PreviewRunner = void (*)(QPrintPreviewDialog *preview);
    static void setPreviewRunner(PreviewRunner runner);

    // The longest a page load is waited for.
    static constexpr int loadLimitMs = 30000;

    int pagecount = 0;
    QWebView *webView = nullptr;

public slots:
    void printPreview(QPrinter *printer);
    void savehtmltoimage(QString n);
    void plotPic(QPrinter *printer);

private:
    bool loadPage(const QString &path);
    void runPreview(QPrinter *printer, QWidget *parent, void (ZvPrintexamDialog::*paint)(QPrinter *));
};
