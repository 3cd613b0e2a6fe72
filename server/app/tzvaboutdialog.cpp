#include "tzvaboutdialog.h"
#include "ui_tzvaboutdialog.h"

#include "zvcommon.h"
#include "zvcrashguard.h"

#include <QFile>
#include <QIcon>
#include <QTextCodec>
#include <QWebFrame>
#include <QWebPage>

tzvAboutDialog::tzvAboutDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::tzvAboutDialog)
{
    zvGuardedVoid("tzvAboutDialog", "tzvAboutDialog", [&] {
        ui->setupUi(this);
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
        setWindowIcon(QIcon(appdir + "logo.ico"));
        setWindowFlags(Qt::WindowCloseButtonHint);
        ui->webView->setContextMenuPolicy(Qt::NoContextMenu);
        connect(ui->webView->page()->mainFrame(), &QWebFrame::loadFinished, this,
                &tzvAboutDialog::loadOver);
    });
}

tzvAboutDialog::~tzvAboutDialog()
{
    delete ui;
}

void tzvAboutDialog::showabout(QString version)
{
    zvGuardedVoid("tzvAboutDialog", "showabout", [&] {
        this->version = version;
        // A missing page leaves the view empty instead of showing the
        // engine's load-error text.
        const QString page = appdir + "web/testagent.html";
        ui->webView->load(QFile::exists(page) ? QUrl::fromUserInput(page)
                                              : QUrl(QStringLiteral("about:blank")));
        setFixedSize(740, 387);
        exec();
    });
}

void tzvAboutDialog::loadOver()
{
    zvGuardedVoid("tzvAboutDialog", "loadOver", [&] {
        // Called whatever the load result; a page without setver ignores it.
        ui->webView->page()->mainFrame()->evaluateJavaScript("setver('" + version + "')");
    });
}
