#include "zvtest.h"
#include "zvapptestenv.h"

#include "tzvaboutdialog.h"
#include "ui_tzvaboutdialog.h"

#include <QDir>
#include <QTimer>
#include <QWebFrame>
#include <QWebView>
#include <functional>
#include <memory>

namespace {

struct Seen {
    QString ver;
    QSize size;
    bool fixed = false;
    Qt::ContextMenuPolicy menu = Qt::DefaultContextMenu;
    QString text;
};

// Opens the box and, once the page shows `expected` (or after `patience`
// ms), records what the box shows and closes it.
Seen openAbout(const QString &version, const QString &expected, int patience)
{
    tzvAboutDialog dlg;
    Seen seen;
    QElapsedTimer clock;
    auto *poll = new QTimer(&dlg);
    QObject::connect(poll, &QTimer::timeout, &dlg, [&] {
        if (!dlg.isVisible())
            return;
        QWebFrame *frame = dlg.ui->webView->page()->mainFrame();
        seen.ver = frame->evaluateJavaScript("var e = document.getElementById('ver'); e ? e.textContent : null")
                       .toString();
        if (seen.ver != expected && clock.elapsed() < patience)
            return;
        poll->stop();
        seen.size = dlg.size();
        seen.fixed = dlg.minimumSize() == dlg.maximumSize();
        seen.menu = dlg.ui->webView->contextMenuPolicy();
        seen.text = frame->toPlainText();
        dlg.close();
    });
    clock.start();
    poll->start(20);
    dlg.showabout(version);
    return seen;
}

} // namespace

class tst_tzvAboutDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;

    void installPage()
    {
        QVERIFY(QDir().mkpath(appdir + "web"));
        QVERIFY(QFile::copy(ZvTest::sourceDir() + "/server/app/resources/web/testagent.html",
                            appdir + "web/testagent.html"));
    }

private slots:
    void init() { env.reset(new ZvAppTestEnv); }
    void cleanup() { env.reset(); }

    void testPageReceivesVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("program version") << "1.76";
        QTest::newRow("text with spaces and Chinese") << "1.76 正式版";
    }

    void testPageReceivesVersion()
    {
        QFETCH(QString, version);
        installPage();
        const Seen seen = openAbout(version, version, 10000);
        QCOMPARE(seen.ver, version);
        QCOMPARE(seen.size, QSize(740, 387));
        QVERIFY(seen.fixed);
        QCOMPARE(seen.menu, Qt::NoContextMenu);
    }

    void testOpeningTwiceShowsPageAfresh()
    {
        installPage();
        QCOMPARE(openAbout("1.75", "1.75", 10000).ver, QString("1.75"));
        QCOMPARE(openAbout("1.76", "1.76", 10000).ver, QString("1.76"));
    }

    void testMissingPageOpensEmptyAndCloses()
    {
        const Seen seen = openAbout("1.76", "never", 1000);
        QVERIFY(seen.ver.isEmpty());
        QVERIFY(seen.text.trimmed().isEmpty());
        QCOMPARE(seen.size, QSize(740, 387));
    }

    void testFramedWindowWithCloseButtonOnly()
    {
        tzvAboutDialog dlg;
        QCOMPARE(dlg.windowTitle(), QString("关于"));
        QVERIFY(dlg.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(dlg.windowFlags() & Qt::FramelessWindowHint));
        QVERIFY(!(dlg.windowFlags() & Qt::WindowMinMaxButtonsHint));
        QCOMPARE(dlg.ui->webView->url(), QUrl("about:blank"));
    }
};

ZV_TEST(tst_tzvAboutDialog)
#include "tst_tzvaboutdialog.moc"
