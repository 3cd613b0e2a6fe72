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
#include "zvtestfiles.h"
#include "zvtextcoding.h"
#include "zvwebpage.h"
#include "zvwebview.h"

#include <QCheckBox>
#include <QDialog>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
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

using ZvTest::readFile;

using ZvTest::writeFile;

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

// The page with its navigation decision callable from the test.
class OpenPage : public ZvWebPage
{
public:
    using ZvWebPage::ZvWebPage;
    using ZvWebPage::acceptNavigationRequest;
};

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

    void testClickedLinkIsRecordedOnSecondPassOnly()
    {
        start();
        auto *page = new OpenPage(view());
        page->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
        page->setpath(QStringLiteral("X:"));
        QSignalSpy posted(page, &ZvWebPage::postpage);
        QSignalSpy clicked(page, &QWebPage::linkClicked);
        const QByteArray before = answer();
        const QNetworkRequest inbox(QUrl::fromLocalFile(resource() + QStringLiteral("/mail.zvmail.com/list.htm")));
        QVERIFY(!page->acceptNavigationRequest(page->mainFrame(), inbox, QWebPage::NavigationTypeLinkClicked));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(answer(), before);
        QVERIFY(page->acceptNavigationRequest(page->mainFrame(), inbox, QWebPage::NavigationTypeOther));
        QCOMPARE(ZvAnswerFile::section(window->answerdocument(), ZvAnswerFile::Inbox).childNodes().count(), 1);
        QVERIFY(answer() != before);
        const QNetworkRequest site(QUrl(QStringLiteral("http://www.zvportal.com/")));
        QVERIFY(!page->acceptNavigationRequest(page->mainFrame(), site, QWebPage::NavigationTypeLinkClicked));
        QCOMPARE(posted.count(), 0);
        QVERIFY(page->acceptNavigationRequest(page->mainFrame(), site, QWebPage::NavigationTypeOther));
        QCOMPARE(posted.count(), 1);
        QCOMPARE(posted.first().first().toString(), resource() + QStringLiteral("/www.zvportal.com/index.htm"));
        delete page;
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

    // --- Internet options --------------------------------------------------

    void testHomePageThroughTheOptionsDialog()
    {
        start();
        typeAddress(QStringLiteral("www.zvportal.com"));
        QVERIFY(waitForPage(resource() + QStringLiteral("/www.zvportal.com/index.htm")));
        QAction *options = menuEntry(QStringLiteral("Internet 选项(&O)"));
        QVERIFY(options);
        options->trigger();
        QDialog *dialog = window->setting()->dialog();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Internet属性"));
        QCOMPARE(dialog->size(), QSize(400, 450));
        auto *tabs = dialog->findChild<QTabWidget *>();
        QCOMPARE(tabs->count(), 7);
        QCOMPARE(tabs->tabText(0), QStringLiteral("常规"));
        QCOMPARE(tabs->tabText(6), QStringLiteral("高级"));
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("homepage"));
        auto button = [dialog](const QString &text) {
            for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
                if (b->text() == text)
                    return b;
            }
            return static_cast<QPushButton *>(nullptr);
        };
        // The current page is shown in its drive form.
        button(QStringLiteral("使用当前页(C)"))->click();
        QCOMPARE(field->text(), QStringLiteral("file:///X:/resource/www.zvportal.com/index.htm"));
        button(QStringLiteral("使用空白页(B)"))->click();
        QCOMPARE(field->text(), QStringLiteral("about:blank"));
        button(QStringLiteral("使用默认页"))->click();
        QCOMPARE(field->text(), ZvSetting::defaultHomePage());
        // 应用 and 取消 record nothing; the field keeps its text.
        field->setText(QStringLiteral("WWW.ZvSearch.com"));
        const QByteArray before = answer();
        button(QStringLiteral("应用"))->click();
        button(QStringLiteral("取消"))->click();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(answer(), before);
        options->trigger();
        QCOMPARE(field->text(), QStringLiteral("WWW.ZvSearch.com"));
        button(QStringLiteral("确定"))->click();
        QVERIFY(!dialog->isVisible());
        compareAnswer(QStringLiteral("homepage.xml"));
        // The home button loads it in the normalised form and records that.
        QTest::mouseClick(window->addressbar()->findChild<QPushButton *>(QStringLiteral("home")), Qt::LeftButton);
        QVERIFY(waitForPage(resource() + QStringLiteral("/www.zvsearch.com/index.htm")));
        compareAnswer(QStringLiteral("homepage-loaded.xml"));
    }

    // --- favourites --------------------------------------------------------

    void testFavouritesAddedReplacedAndDeleted()
    {
        start();
        typeAddress(QStringLiteral("www.zvportal.com"));
        QVERIFY(waitForPage(resource() + QStringLiteral("/www.zvportal.com/index.htm")));
        Zvcollection *favourites = window->collection();
        QDialog *add = favourites->adddialog();
        auto *name = add->findChild<QLineEdit *>(QStringLiteral("name"));
        auto *ok = add->findChild<QPushButton *>(QStringLiteral("ok"));
        QAction *addEntry = menuEntry(QStringLiteral("添加到收藏夹(&A)"));

        addEntry->trigger();
        QVERIFY(add->isVisible());
        QCOMPARE(add->windowTitle(), QStringLiteral("添加到收藏夹"));
        QCOMPARE(name->text(), QStringLiteral("书签"));
        name->setText(QStringLiteral("门户"));
        ok->click();
        QVERIFY(!add->isVisible());

        // The same name again, answered No: a second favourite.
        typeAddress(QStringLiteral("www.zvsearch.com"));
        QVERIFY(waitForPage(resource() + QStringLiteral("/www.zvsearch.com/index.htm")));
        addEntry->trigger();
        name->setText(QStringLiteral("门户"));
        int asked = 0;
        answerNextMessageBox(QMessageBox::No, &asked);
        ok->click();
        QCOMPARE(asked, 1);

        // A third time, answered No then Yes: the second one is replaced.
        typeAddress(QStringLiteral("mail.zvmail.com"));
        QVERIFY(waitForPage(resource() + QStringLiteral("/mail.zvmail.com/index.htm")));
        addEntry->trigger();
        name->setText(QStringLiteral("门户"));
        asked = 0;
        answerNextMessageBox(QMessageBox::No, &asked);
        QTimer::singleShot(0, [&asked] { answerNextMessageBox(QMessageBox::Yes, &asked); });
        ok->click();
        QCOMPARE(asked, 2);

        // Cancel records nothing; the default name "书签" is kept as it is.
        addEntry->trigger();
        const QByteArray before = answer();
        add->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
        QCOMPARE(answer(), before);
        addEntry->trigger();
        ok->click();
        compareAnswer(QStringLiteral("favourites-added.xml"));

        // Organise: the list shows the names; delete the first "门户".
        QAction *organise = menuEntry(QStringLiteral("整理收藏夹(&O)"));
        organise->trigger();
        organise->trigger(); // opened twice: one click still deletes once
        QDialog *dialog = favourites->organisedialog();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("整理收藏夹"));
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("list"));
        QCOMPARE(list->count(), 3);
        list->setCurrentRow(0);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("currentname"))->text(), QStringLiteral("门户"));
        auto *remove = dialog->findChild<QPushButton *>(QStringLiteral("delete"));
        asked = 0;
        answerNextMessageBox(QMessageBox::No, &asked);
        remove->click();
        QCOMPARE(asked, 1);
        QCOMPARE(list->count(), 3);
        answerNextMessageBox(QMessageBox::Yes, &asked);
        remove->click();
        QCOMPARE(asked, 2);
        QCOMPARE(list->count(), 2);
        compareAnswer(QStringLiteral("favourites-deleted.xml"));
        dialog->findChild<QPushButton *>(QStringLiteral("close"))->click();
        QVERIFY(!dialog->isVisible());
    }

    void testFavouriteAddressIsStripped_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("site page") << QStringLiteral("file:///X:/resource/site/index.htm") << QStringLiteral("site/index.htm");
        QTest::newRow("web address") << QStringLiteral("http://www.a.com/") << QStringLiteral("http://www.a.com/");
    }

    void testFavouriteAddressIsStripped()
    {
        QFETCH(QString, address);
        QFETCH(QString, recorded);
        start();
        QCOMPARE(window->collection()->recordedAddress(address), recorded);
        const QString local = QUrl::fromLocalFile(resource() + QStringLiteral("/site/index.htm")).toString();
        QCOMPARE(window->collection()->recordedAddress(local), QStringLiteral("site/index.htm"));
    }

    // --- menu bar ----------------------------------------------------------

    void testMenuBarHasTheBrowsersMenus()
    {
        start();
        QMenuBar *bar = window->menuBar();
        QStringList lines;
        int menus = 0, submenus = 0, entries = 0, separators = 0, checkable = 0;
        std::function<void(QMenu *, int)> walk = [&](QMenu *menu, int depth) {
            for (QAction *action : menu->actions()) {
                const QString indent(depth * 2, QLatin1Char(' '));
                if (action->isSeparator()) {
                    ++separators;
                    lines << indent + QStringLiteral("----");
                } else if (action->menu()) {
                    ++submenus;
                    lines << indent + action->text() + QLatin1Char(':');
                    walk(action->menu(), depth + 1);
                } else {
                    ++entries;
                    checkable += action->isCheckable() ? 1 : 0;
                    QVERIFY(action->shortcut().isEmpty());
                    lines << indent + action->text() + (action->isCheckable() ? QStringLiteral(" [x]") : QString());
                }
            }
        };
        for (QAction *top : bar->actions()) {
            ++menus;
            lines << top->text();
            walk(top->menu(), 1);
        }
        QCOMPARE(menus, 6);
        QCOMPARE(submenus, 10);
        QCOMPARE(entries, 77);
        QCOMPARE(separators, 16);
        QCOMPARE(checkable, 5);
        QCOMPARE(window->menu()->items().size(), 93);
        const QString expected = QString::fromUtf8(readFile(golden(QStringLiteral("menus.txt"))));
        QCOMPARE(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'), expected);
    }

    void testOnlyTheFourEntriesAreWired()
    {
        start();
        ZvMenu *menu = window->menu();
        QSignalSpy save(menu, &ZvMenu::pushsavebutton);
        QSignalSpy setting(menu, &ZvMenu::pushsettingbutton);
        QSignalSpy add(menu, &ZvMenu::pushcollectionaddbutton);
        QSignalSpy organise(menu, &ZvMenu::pusharrangementbutton);
        const QByteArray before = answer();
        // Every inert entry, the checkable ones toggling their own mark only.
        const QStringList wired{QStringLiteral("另存为(&A)"), QStringLiteral("Internet 选项(&O)"),
                                QStringLiteral("添加到收藏夹(&A)"), QStringLiteral("整理收藏夹(&O)")};
        for (QObject *item : menu->items()) {
            auto *action = qobject_cast<QAction *>(item);
            if (!action || wired.contains(action->text()))
                continue;
            const bool checked = action->isChecked();
            action->trigger();
            QCOMPARE(action->isChecked(), action->isCheckable() ? !checked : false);
        }
        QCOMPARE(save.count() + setting.count() + add.count() + organise.count(), 0);
        QVERIFY(window->addressbar()->isVisible());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(answer(), before);

        menuEntry(QStringLiteral("添加到收藏夹(&A)"))->trigger();
        window->collection()->adddialog()->close();
        menuEntry(QStringLiteral("整理收藏夹(&O)"))->trigger();
        window->collection()->organisedialog()->close();
        menuEntry(QStringLiteral("Internet 选项(&O)"))->trigger();
        window->setting()->dialog()->close();
        QCOMPARE(add.count(), 1);
        QCOMPARE(organise.count(), 1);
        QCOMPARE(setting.count(), 1);
        // 另存为 asks for a file name; cancelled, nothing is written.
        QTimer::singleShot(0, [] {
            QWidget *dialog = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((dialog = QApplication::activeModalWidget()), Wait);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("保存"));
            dialog->close();
        });
        menuEntry(QStringLiteral("另存为(&A)"))->trigger();
        QCOMPARE(save.count(), 1);
    }

    void testSaveAsWritesThePageOnScreen()
    {
        start();
        typeAddress(QStringLiteral("www.zvportal.com"));
        const QString page = resource() + QStringLiteral("/www.zvportal.com/index.htm");
        QVERIFY(waitForPage(page));
        const QString target = drive(QStringLiteral("doc/portal.html"));
        QTimer::singleShot(0, [target] {
            QFileDialog *dialog = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())), Wait);
            QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("网页文件 (*.html)")});
            dialog->selectFile(target);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        menuEntry(QStringLiteral("另存为(&A)"))->trigger();
        QCOMPARE(readFile(target), readFile(page) + "\n");
        QCOMPARE(window->savehtml()->lastcodec()->name(), QByteArray("UTF-8"));
    }

    // --- address bar -------------------------------------------------------

    void testAddressBarSteps()
    {
        ZvAddressBar bar;
        QSignalSpy go(&bar, &ZvAddressBar::go);
        for (const char *text : {"http://a/", "http://a/", "file:///x/resource/a/index.htm", "HTTP://x/", "http://b/", "http://b/"})
            bar.change(QLatin1String(text));
        QCOMPARE(bar.position(), 4);
        QCOMPARE(bar.count(), 4);
        bar.countminus();
        QCOMPARE(bar.position(), 2);
        QCOMPARE(bar.field()->text(), QStringLiteral("http://a/"));
        bar.countminus(); // not above 3: stays
        QCOMPARE(bar.position(), 2);
        bar.countplus();
        QCOMPARE(bar.position(), 4);
        QCOMPARE(bar.field()->text(), QStringLiteral("http://b/"));
        bar.countplus(); // would pass the count
        QCOMPARE(bar.position(), 4);
        bar.countminus();
        bar.change(QStringLiteral("https://x/"));
        QCOMPARE(bar.position(), 3);
        QCOMPARE(bar.count(), 3);
        QCOMPARE(bar.addresses().last(), QStringLiteral("https://x/"));
        QCOMPARE(bar.addresses().size(), 5);
        bar.field()->clear();
        QTest::keyClick(bar.field(), Qt::Key_Return);
        QCOMPARE(go.count(), 1);
        QVERIFY(go.first().first().toUrl().isEmpty());
    }

    void testBackAndForwardStepTheAddressBar()
    {
        start();
        QSignalSpy minus(view(), &ZvWebView::countminus);
        QSignalSpy plus(view(), &ZvWebView::countplus);
        QTest::mouseClick(window->addressbar()->findChild<QPushButton *>(QStringLiteral("back")), Qt::LeftButton);
        QTest::mouseClick(window->addressbar()->findChild<QPushButton *>(QStringLiteral("forward")), Qt::LeftButton);
        QCOMPARE(minus.count(), 1);
        QCOMPARE(plus.count(), 1);
        // A typed address is reported once, a clicked link on both of its passes.
        typeAddress(QStringLiteral("www.zvportal.com"));
        QVERIFY(waitForPage(resource() + QStringLiteral("/www.zvportal.com/index.htm")));
        clickElement(QStringLiteral("#mail"));
        QVERIFY(waitForPage(resource() + QStringLiteral("/mail.zvmail.com/index.htm")));
        typeAddress(QStringLiteral("www.zvsearch.com"));
        QVERIFY(waitForPage(resource() + QStringLiteral("/www.zvsearch.com/index.htm")));
        QCOMPARE(window->addressbar()->addresses(),
                 QStringList({QStringLiteral("http://www.zvportal.com/"), QStringLiteral("http://mail.zvmail.com/"),
                              QStringLiteral("http://mail.zvmail.com/"), QStringLiteral("http://www.zvsearch.com/")}));
        QTest::mouseClick(window->addressbar()->findChild<QPushButton *>(QStringLiteral("back")), Qt::LeftButton);
        QVERIFY(waitForPage(resource() + QStringLiteral("/mail.zvmail.com/index.htm")));
        QCOMPARE(window->addressbar()->field()->text(), QStringLiteral("http://mail.zvmail.com/"));
        QTest::mouseClick(window->addressbar()->findChild<QPushButton *>(QStringLiteral("forward")), Qt::LeftButton);
        QVERIFY(waitForPage(resource() + QStringLiteral("/www.zvsearch.com/index.htm")));
        QCOMPARE(window->addressbar()->field()->text(), QStringLiteral("http://www.zvsearch.com/"));
    }

    // --- proxy settings and saving ------------------------------------------

    void testProxySettingsAreReadOnceTheRootIsKnown()
    {
        QVERIFY(writeFile(drive(QStringLiteral("doc/zvproxy.ini")),
                          "[Proxy]\nsetHostName=proxy.zv\nsetPort=65537\nsetUset=user\nsetPassword=secret\n"));
        start();
        const QNetworkProxy proxy = view()->networkmanager()->proxy();
        QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
        QCOMPARE(proxy.hostName(), QStringLiteral("proxy.zv"));
        QCOMPARE(int(proxy.port()), 1); // the low 16 bits
        QCOMPARE(proxy.user(), QStringLiteral("user"));
        QCOMPARE(proxy.password(), QStringLiteral("secret"));
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("h"), 1));
        delete window;
        window = nullptr;
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    }

    void testMissingProxySettingsGiveAnEmptyHttpProxy()
    {
        start();
        const QNetworkProxy proxy = view()->networkmanager()->proxy();
        QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
        QVERIFY(proxy.hostName().isEmpty());
        QCOMPARE(int(proxy.port()), 0);
        Zvproxy idle;
        idle.clearproxy();
        QVERIFY(!idle.proxy());
    }

    void testSavedPageKeepsItsCharset_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("declared gb2312") << (QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                                                       "</head><body>") + gb(QStringLiteral("中文")) + "</body></html>");
        QTest::newRow("undeclared bytes") << QByteArray("<html><body>\xe9\xff\x80 x</body></html>");
    }

    void testSavedPageKeepsItsCharset()
    {
        QFETCH(QByteArray, page);
        const QString source = drive(QStringLiteral("doc/page.htm"));
        QVERIFY(writeFile(source, page));
        const QString target = drive(QStringLiteral("doc/saved.html"));
        QVERIFY(writeFile(target, "an older file that is longer than the page saved over it ........................"));
        ZvSavaHtml saver;
        saver.savepage(QUrl::fromLocalFile(source), target);
        QCOMPARE(readFile(target), page + "\n");
    }

    // --- text coding ---------------------------------------------------------

    void testTextCoding()
    {
        QCOMPARE(ZvTextCoding::urlEncode(QByteArray("a b-c")), QByteArray("a+b%2Dc"));
        QCOMPARE(ZvTextCoding::urlEncode(QByteArray("\xd6")), QByteArray("%D6"));
        QCOMPARE(ZvTextCoding::urlDecode(QByteArray("a+b%2Dc")), QByteArray("a b-c"));
        QCOMPARE(ZvTextCoding::urlDecode(QByteArray("a%4")), QByteArray("a%4"));
        QCOMPARE(ZvTextCoding::hexPairToByte("4G"), (unsigned char)0xFF);
        QCOMPARE(ZvTextCoding::hexPairToByte("G4"), (unsigned char)0xF4);
        const QByteArray ansi = gb(QStringLiteral("中"));
        const QByteArray utf8 = QStringLiteral("中").toUtf8();
        QCOMPARE(ZvTextCoding::ansiToUtf8(ansi), utf8);
        QCOMPARE(ZvTextCoding::utf8ToAnsi(utf8), ansi);
        QCOMPARE(ZvTextCoding::utf8ToAnsi(QByteArray("a") + utf8 + "b"), QByteArray("a") + ansi + "b");
        QCOMPARE(ZvTextCoding::utf8ToAnsi(QStringLiteral("a\u0e01b").toUtf8()), QByteArray("a?b"));
        QCOMPARE(ZvTextCoding::urlDecodeUtf8ToAnsi(QByteArray("%E4%B8%AD+x")), ansi + " x");
        QCOMPARE(ZvTextCoding::urlEncodeAnsiAsUtf8(ansi), QByteArray("%E4%B8%AD"));
    }

    // --- the program ---------------------------------------------------------

    void testProgramStartsOnTheExamDrive()
    {
        QVERIFY(QDir(drive(QStringLiteral("doc"))).removeRecursively());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZV_DRIVES"), drives->path());
        program.setProcessEnvironment(env);
        program.start(ZvTest::built(ZV_ZVIE_PROGRAM), QStringList());
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(answerPath()), Wait);
        QElapsedTimer clock;
        clock.start();
        bool sent = false;
        while (!sent && program.state() != QProcess::NotRunning && clock.elapsed() < Wait) {
            sent = ZvWindowLink::send(QStringLiteral("诺维JQ"), "close");
            if (!sent)
                QTest::qWait(50);
        }
        QVERIFY(sent);
        QVERIFY(program.waitForFinished(Wait));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        compareAnswer(QStringLiteral("blank.xml"));
    }

    void testWindowLayout()
    {
        start();
        QCOMPARE(window->windowTitle(), QStringLiteral("诺维JQ"));
        QCOMPARE(window->size(), QSize(680, 480));
        QCOMPARE(window->addressbar()->height(), 22);
        QVERIFY(window->addressbar()->geometry().bottom() < view()->geometry().top());
        QVERIFY(frame()->toPlainText().isEmpty());
        QVERIFY(!QUrl(view()->url()).isLocalFile());
        QVERIFY(!window->windowIcon().isNull());
    }
};

ZV_TEST(TestZvie)
#include "tst_zvie.moc"
