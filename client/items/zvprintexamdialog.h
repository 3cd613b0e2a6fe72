// The exam document printer: password cards saved on the desktop, the resit
// and exam-site forms printed through a print preview, and admission tickets
// rendered three to a page into images (web/1.jpg, 2.jpg ...) that the preview
// prints one per printer page. Each document is a template of img/ followed
// by blocks made from the page's XML, read by position; texts from the XML
// are HTML-escaped. Made for one print call and never shown itself. GUI
// thread; page loads and the preview run local event loops.
#pragma once

#include "tzvprintexamdialog.h"

#include <QSize>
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
    // One admission ticket of a student element with 8 children, its photo
    // block given.
    static QString ticket(const QDomElement &student, const QString &title, const QString &photo);
    // The photo block of a ticket for the image element text: the photo
    // scaled to the ticket's box, taken from a data: URI or from the
    // server of the page (pageAddress); its empty place when the photo is
    // not taken (another server, too large, no image); "" without a photo.
    // serverLost: the page's server was found unreachable earlier in the
    // same print (then nothing is fetched), set when it is now.
    QString photoBlock(const QString &text, bool *serverLost) const;

    // The bytes and decoded pixels a photo may have; the largest image
    // kept (three times the ticket's 110 x 140 box); how long a photo
    // download may take.
    static constexpr int photoBytesLimit = 4 * 1024 * 1024;
    static constexpr qint64 photoPixelsLimit = 16 * 1024 * 1024;
    static constexpr QSize photoBox = QSize(330, 420);
    static constexpr int photoWaitMs = 15000;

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
