// zvie on a temporary exam drive (ZV_DRIVES) holding the demo sites of
// zvie/sites: the window is driven as a candidate drives it (typed addresses,
// clicks on links and buttons of the pages, the menu entries and the dialogs),
// and the answer file is compared byte for byte with the files in
// tests/data/zvie (GB2312, as zvie writes it).
#include "mainwindow.h"
#include "zvaddressbar.h"
#include "zvanswerfile.h"
#include "zvcollection.h"
#include "zvmenu.h"
#include "zvproxy.h"
#include "zvresource.h"
#include "zvsavahtml.h"
#include "zvsetting.h"
#include "zvtest.h"
#include "zvtextcoding.h"
#include "zvwebpage.h"
#include "zvwebview.h"

#include <QCheckBox>
#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <zvwindowlink.h>

namespace {

const int Wait = 15000;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray gb(const QString &text)
{
    return QTextCodec::codecForName("GB2312")->fromUnicode(text);
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

QString golden(const QString &name)
{
    return ZvTest::dataPath(QStringLiteral("zvie/") + name);
}

// Answers the next message box that opens with the given button.
void answerNextMessageBox(QMessageBox::StandardButton button, int *asked)
{
    QTimer::singleShot(0, [button, asked] {
        QMessageBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())), Wait);
        ++*asked;
        box->button(button)->click();
    });
}

} // namespace

class TestZvie : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *drives = nullptr;
    MainWindow *window = nullptr;

    QString drive(const QString &relative) const { return drives->path() + QStringLiteral("/x/") + relative; }
    QString answerPath() const { return drive(QStringLiteral("doc/answer.xml")); }
    QByteArray answer() const { return readFile(answerPath()); }
    QString resource() const { return drive(QStringLiteral("resource")); }

    MainWindow *start()
    {
        window = new MainWindow;
        window->setrootpath(QStringLiteral("X:"));
        window->show();
        return window;
    }

    ZvWebView *view() const { return window->webview(); }
    QWebFrame *frame() const { return view()->page()->mainFrame(); }

    void typeAddress(const QString &text)
    {
        QLineEdit *field = window->addressbar()->field();
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    bool waitForPage(const QString &localFile)
    {
        const QUrl wanted = QUrl::fromLocalFile(localFile);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < Wait) {
            if (view()->url().adjusted(QUrl::RemoveQuery) == wanted && !frame()->findFirstElement(QStringLiteral("body")).isNull())
                return true;
            QTest::qWait(20);
        }
        qWarning() << "showing" << view()->url() << "instead of" << wanted;
        return false;
    }

    // A real mouse click in the middle of the element.
    void clickElement(const QString &selector)
    {
        const QWebElement element = frame()->findFirstElement(selector);
        QVERIFY2(!element.isNull(), qPrintable(selector));
        const QPoint at = element.geometry().center() - frame()->scrollPosition();
        QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, at);
    }

    void setValue(const QString &id, const QString &value)
    {
        QWebElement element = frame()->findFirstElement(QLatin1Char('#') + id);
        QVERIFY2(!element.isNull(), qPrintable(id));
        element.evaluateJavaScript(QStringLiteral("this.value = %1;").arg(jsString(value)));
    }

    static QString jsString(const QString &text)
    {
        QString out = QStringLiteral("\"");
        for (const QChar c : text)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        return out + QLatin1Char('"');
    }

    // ZV_UPDATE_GOLDEN=1 rewrites the expected files from this run (then
    // check them by eye before committing).
    void compareAnswer(const QString &goldenName)
    {
        if (qEnvironmentVariableIsSet("ZV_UPDATE_GOLDEN"))
            writeFile(golden(goldenName), answer());
        const QByteArray expected = readFile(golden(goldenName));
        QVERIFY2(!expected.isEmpty(), qPrintable(goldenName));
        const QByteArray actual = answer();
        if (actual != expected)
            qWarning().noquote() << "answer.xml:\n" << QTextCodec::codecForName("GB2312")->toUnicode(actual);
        QCOMPARE(actual, expected);
    }

    QAction *menuEntry(const QString &text) const
    {
        for (QObject *item : window->menu()->items()) {
            auto *action = qobject_cast<QAction *>(item);
            if (action && action->text() == text)
                return action;
        }
        return nullptr;
    }

private slots:
    void init()
    {
        drives = new QTemporaryDir;
        qputenv("ZV_DRIVES", drives->path().toLocal8Bit());
        QVERIFY(QDir().mkpath(drive(QStringLiteral("doc"))));
        QVERIFY(copyTree(ZvTest::sourceDir() + QStringLiteral("/zvie/sites/resource"), resource()));
    }

    void cleanup()
    {
        delete window;
        window = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!widget->parentWidget())
                widget->deleteLater();
        }
        QTest::qWait(0);
        delete drives;
    }

    // --- answer file -------------------------------------------------------

    void testMissingFileGivesBlankLayout()
    {
        QVERIFY(QDir(drive(QStringLiteral("doc"))).removeRecursively());
        start();
        QVERIFY(QFileInfo(drive(QStringLiteral("doc"))).isDir());
        compareAnswer(QStringLiteral("blank.xml"));
    }

    void testUnusableFileIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not xml") << QByteArray("<data><zvsetting>");
        QTest::newRow("five sections") << QByteArray("<data><a/><b/><c/><d/><e/></data>");
        QTest::newRow("seven sections") << QByteArray("<data><a/><b/><c/><d/><e/><f/><g/></data>");
    }

    void testUnusableFileIsReplaced()
    {
        QFETCH(QByteArray, content);
        QVERIFY(writeFile(answerPath(), content));
        start();
        compareAnswer(QStringLiteral("blank.xml"));
    }

    void testSixSectionsOfAnyNameAreKept()
    {
        const QByteArray content = gb(QStringLiteral(
            "<root><s><homepage homepage=\"http://旧主页/\"/></s><f><page name=\"收藏\" url=\"a/index.htm\"/></f>"
            "<q/><h/><m><email/></m><i/></root>"));
        QVERIFY(writeFile(answerPath(), content));
        start();
        QCOMPARE(answer(), content); // not rewritten at start
        // Recording uses the sections by position, and Chinese values survive.
        typeAddress(QStringLiteral("www.zvportal.com"));
        QVERIFY(waitForPage(resource() + QStringLiteral("/www.zvportal.com/index.htm")));
        compareAnswer(QStringLiteral("anynames.xml"));
    }

    // --- navigation --------------------------------------------------------

    void testTypedAddressShowsItsSite()
    {
        start();
        typeAddress(QStringLiteral("WWW.ZvPortal.COM"));
        QVERIFY(waitForPage(resource() + QStringLiteral("/www.zvportal.com/index.htm")));
        QCOMPARE(view()->title(), QStringLiteral("诺维门户"));
        QCOMPARE(window->addressbar()->field()->text(), QStringLiteral("http://www.zvportal.com/"));
        // A link to another site goes through the same mapping.
        clickElement(QStringLiteral("#mail"));
        QVERIFY(waitForPage(resource() + QStringLiteral("/mail.zvmail.com/index.htm")));
        QCOMPARE(view()->title(), QStringLiteral("诺维邮箱"));
        compareAnswer(QStringLiteral("portal.xml"));
    }

    void testSiteNamesAreFoundWithoutCase()
    {
        QVERIFY(QDir().rename(resource() + QStringLiteral("/www.zvportal.com"), resource() + QStringLiteral("/WWW.ZvPortal.com")));
        QVERIFY(QFile::rename(resource() + QStringLiteral("/WWW.ZvPortal.com/index.htm"),
                              resource() + QStringLiteral("/WWW.ZvPortal.com/Index.HTM")));
        start();
        typeAddress(QStringLiteral("www.zvportal.com"));
        QVERIFY(waitForPage(resource() + QStringLiteral("/WWW.ZvPortal.com/Index.HTM")));
    }

    void testMissingOrRefusedSiteShowsNotFound_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("missing site") << QStringLiteral("www.nosuchsite.com");
        QTest::newRow("file in a site") << QStringLiteral("http://www.zvportal.com/news.htm");
        QTest::newRow("dot dot") << QStringLiteral("http://www.zvportal.com/../../doc/");
        QTest::newRow("encoded dot dot") << QStringLiteral("http://www.zvportal.com/%2e%2e/%2E%2E/doc/");
        QTest::newRow("encoded slash") << QStringLiteral("http://www.zvportal.com/..%2f..%2fdoc/");
    }

    void testMissingOrRefusedSiteShowsNotFound()
    {
        QFETCH(QString, address);
        // A page outside the resource folder that a path could reach.
        QVERIFY(writeFile(drive(QStringLiteral("doc/index.htm")), "<html><title>secret</title></html>"));
        start();
        typeAddress(address);
        QVERIFY(waitForPage(resource() + QStringLiteral("/404.htm")));
        QCOMPARE(view()->title(), QStringLiteral("Not_Find"));
        QCOMPARE(readFile(resource() + QStringLiteral("/404.htm")),
                 QByteArray("<html><head><title>Not_Find</title></head><body><center><img src=\"404.jpg\"></center></body></html>"));
        QCOMPARE(readFile(resource() + QStringLiteral("/404.jpg")), readFile(QStringLiteral(":/Image/Image/404.jpg")));
        QVERIFY(!readFile(resource() + QStringLiteral("/404.jpg")).isEmpty());
    }

    void testResourceNamesStayInside_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("safe");
        QTest::newRow("site") << QStringLiteral("www.a.com/index.htm") << true;
        QTest::newRow("chinese") << QStringLiteral("www.zvsearch.com/考试.htm") << true;
        QTest::newRow("parent") << QStringLiteral("a/../../x") << false;
        QTest::newRow("parent at end") << QStringLiteral("a/..") << false;
        QTest::newRow("encoded dot") << QStringLiteral("a/%2E%2e/x") << false;
        QTest::newRow("encoded slash") << QStringLiteral("a%2Fb") << false;
        QTest::newRow("encoded percent") << QStringLiteral("a/%252e%252e/b") << false;
        QTest::newRow("backslash") << QStringLiteral("a\\..\\b") << false;
    }

    void testResourceNamesStayInside()
    {
        QFETCH(QString, relative);
        QFETCH(bool, safe);
        QCOMPARE(ZvResource::isSafe(relative), safe);
        if (!safe)
            QVERIFY(ZvResource::find(resource(), relative).isEmpty());
    }

    void testLinkOutOfTheFolderIsNotFollowed()
    {
        // A symbolic link inside a site that points outside the resource folder.
        QVERIFY(writeFile(drive(QStringLiteral("doc/index.htm")), "<html><title>secret</title></html>"));
        QVERIFY(QFile::link(drive(QStringLiteral("doc")), resource() + QStringLiteral("/www.out.com")));
        QVERIFY(ZvResource::find(resource(), QStringLiteral("www.out.com/index.htm")).isEmpty());
        QVERIFY(!ZvResource::find(resource(), QStringLiteral("www.zvportal.com/index.htm")).isEmpty());
    }

    // --- typed addresses ---------------------------------------------------

    void testTypedAddressIsNormalised_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("no scheme") << QStringLiteral("www.ZV.com") << QStringLiteral("http://www.zv.com/");
        QTest::newRow("path and query lower-cased") << QStringLiteral("http://A.com/Path?Q=X")
                                                    << QStringLiteral("http://a.com/path?q=x/");
        QTest::newRow("https") << QStringLiteral("https://a.com") << QStringLiteral("https://a.com/");
        QTest::newRow("other scheme") << QStringLiteral("ftp://a.com/") << QStringLiteral("http://ftp://a.com/");
        QTest::newRow("https inside") << QStringLiteral("xhttps://a.com") << QStringLiteral("xhttps://a.com/");
        QTest::newRow("final slash kept") << QStringLiteral("http://a.com/") << QStringLiteral("http://a.com/");
        QTest::newRow("empty") << QString() << QStringLiteral("http://");
        QTest::newRow("blank page") << QStringLiteral("about:blank") << QStringLiteral("http://about:blank/");
    }

    void testTypedAddressIsNormalised()
    {
        QFETCH(QString, typed);
        QFETCH(QString, recorded);
        QCOMPARE(ZvWebView::normalised(QUrl(typed)), recorded);
    }

    void testTypedAddressesAreRecordedOnce()
    {
        start();
        for (const QString &typed : {QStringLiteral("www.ZVportal.com"), QStringLiteral("http://www.zvportal.com/"),
                                     QStringLiteral("www.nosuchsite.com/"), QStringLiteral("WWW.NOSUCHSITE.COM")}) {
            typeAddress(typed);
            QTest::qWait(50);
        }
        QVERIFY(waitForPage(resource() + QStringLiteral("/404.htm")));
        compareAnswer(QStringLiteral("typed.xml"));
    }

    // --- search ------------------------------------------------------------

    void testSearchShowsResultAndIsRecordedOnce()
    {
        start();
        typeAddress(QStringLiteral("www.zvsearch.com"));
        const QString site = resource() + QStringLiteral("/www.zvsearch.com/");
        for (const QString &words : {QStringLiteral("考试"), QStringLiteral("考试"), QStringLiteral("exam")}) {
            QVERIFY(waitForPage(site + QStringLiteral("index.htm")));
            setValue(QStringLiteral("wd"), words);
            clickElement(QStringLiteral("#go"));
            QVERIFY(waitForPage(site + words + QStringLiteral(".htm")));
            QTRY_VERIFY2_WITH_TIMEOUT(view()->title().startsWith(words), qPrintable(view()->title()), Wait);
            view()->back();
        }
        compareAnswer(QStringLiteral("search.xml"));
    }

    void testSearchWordsCannotLeaveTheFolder()
    {
        start();
        typeAddress(QStringLiteral("www.zvsearch.com"));
        QVERIFY(waitForPage(resource() + QStringLiteral("/www.zvsearch.com/index.htm")));
        setValue(QStringLiteral("wd"), QStringLiteral("../../doc/answer"));
        clickElement(QStringLiteral("#go"));
        QVERIFY(waitForPage(resource() + QStringLiteral("/404.htm")));
    }

    // --- web mail ----------------------------------------------------------

    void testInboxAndSentMailAreRecorded()
    {
        start();
        typeAddress(QStringLiteral("mail.zvmail.com"));
        const QString site = resource() + QStringLiteral("/mail.zvmail.com/");
        QVERIFY(waitForPage(site + QStringLiteral("index.htm")));
        clickElement(QStringLiteral("#inbox"));
        QVERIFY(waitForPage(site + QStringLiteral("list.htm")));
        view()->back();
        QVERIFY(waitForPage(site + QStringLiteral("index.htm")));
        clickElement(QStringLiteral("#inbox"));
        QVERIFY(waitForPage(site + QStringLiteral("list.htm")));
        QCOMPARE(ZvAnswerFile::section(window->answerdocument(), ZvAnswerFile::Inbox).childNodes().count(), 1);

        for (const QString &subject : {QStringLiteral("第一封"), QStringLiteral("会议通知")}) {
            view()->load(QUrl::fromLocalFile(site + QStringLiteral("write.htm")));
            QVERIFY(waitForPage(site + QStringLiteral("write.htm")));
            setValue(QStringLiteral("theremail"), QStringLiteral("teacher@zvmail.com"));
            setValue(QStringLiteral("fileemail"), QStringLiteral("a=b&c.doc"));
            setValue(QStringLiteral("captionemail"), subject);
            setValue(QStringLiteral("textemail"), QStringLiteral("明天 9:00 开会, 50% 到场"));
            clickElement(QStringLiteral("#send"));
            QVERIFY(waitForPage(site + QStringLiteral("ok.htm")));
        }
        compareAnswer(QStringLiteral("mail.xml"));
    }

    void testMailFieldsAreTakenByName()
    {
        start();
        const QString site = resource() + QStringLiteral("/mail.zvmail.com/");
        const QString ok = QUrl::fromLocalFile(site + QStringLiteral("ok.htm")).toString();
        // Fields in another order, one more field, "+" kept as the decoder keeps it.
        view()->load(QUrl(ok + QStringLiteral("?textemail=1+1%3D2&extra=x&captionemail=%E4%B8%AD&theremail=t%40zv.com"
                                              "&fileemail=&souemail=s%40zv.com")));
        QVERIFY(waitForPage(site + QStringLiteral("ok.htm")));
        const QDomElement email = ZvAnswerFile::section(window->answerdocument(), ZvAnswerFile::Email).firstChildElement();
        QCOMPARE(email.attribute(QStringLiteral("souemail")), QStringLiteral("s@zv.com"));
        QCOMPARE(email.attribute(QStringLiteral("theremail")), QStringLiteral("t@zv.com"));
        QCOMPARE(email.attribute(QStringLiteral("fileemail")), QString());
        QCOMPARE(email.attribute(QStringLiteral("captionemail")), QStringLiteral("中"));
        QCOMPARE(email.attribute(QStringLiteral("textemail")), QStringLiteral("1+1=2"));

        // A short query (a field missing) records nothing.
        const QByteArray before = answer();
        view()->load(QUrl(ok + QStringLiteral("?souemail=a&theremail=b&fileemail=c&captionemail=%")));
        QVERIFY(waitForPage(site + QStringLiteral("ok.htm")));
        QTest::qWait(100);
        QCOMPARE(answer(), before);
        QCOMPARE(email.attribute(QStringLiteral("souemail")), QStringLiteral("s@zv.com"));
    }

    void testFormValueDecoder_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("plain percent") << QStringLiteral("a%41b") << QStringLiteral("aAb");
        QTest::newRow("utf-8") << QStringLiteral("%E4%B8%AD") << QStringLiteral("中");
        QTest::newRow("bad low digit") << QStringLiteral("%4G") << QStringLiteral("?");
        QTest::newRow("plus kept") << QStringLiteral("1+1") << QStringLiteral("1+1");
        QTest::newRow("percent at end") << QStringLiteral("ab%") << QStringLiteral("ab%");
        QTest::newRow("one digit at end") << QStringLiteral("ab%4") << QStringLiteral("ab%4");
    }

    void testFormValueDecoder()
    {
        QFETCH(QString, value);
        QFETCH(QString, decoded);
        QCOMPARE(ZvWebPage::decodeFormValue(value), decoded);
    }

    // --- zvplus ------------------------------------------------------------

    void testZvplusOnlyOnSitePages()
    {
        start();
        typeAddress(QStringLiteral("www.zvportal.com"));
        QVERIFY(waitForPage(resource() + QStringLiteral("/www.zvportal.com/index.htm")));
        QCOMPARE(frame()->evaluateJavaScript(QStringLiteral("typeof zvplus")).toString(), QStringLiteral("object"));
        const QString outside = drive(QStringLiteral("doc/outside.htm"));
        QVERIFY(writeFile(outside, "<html><body>outside</body></html>"));
        view()->load(QUrl::fromLocalFile(outside));
        QVERIFY(waitForPage(outside));
        QCOMPARE(frame()->evaluateJavaScript(QStringLiteral("typeof zvplus")).toString(), QStringLiteral("undefined"));
    }
};

ZV_TEST(TestZvie)
#include "tst_zvie.moc"
