// The package tool's pack feeds the server: ZVProxyZip packs a server folder
// (web files, script libraries, the program) into the data.db beside it, and
// ZVProxy, started from that folder, serves the packed pages.
#include "mainzipwindow.h"
#include "zvapptestenv.h"
#include "zvtest.h"
#include "zvtestfiles.h"
#include "zvproxytest.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>

#include <csignal>
#include <memory>

namespace {

using ZvTest::httpGet;

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(path, target))
            return false;
    }
    return true;
}

using ZvTest::readFile;

} // namespace

class tst_PackageTool : public QObject
{
    Q_OBJECT
private slots:
    void testPackedContentIsServed()
    {
        ZvAppTestEnv env;
        QVERIFY(env.prepareServerFolder(true));
        const QString program = appdir;
        const QString shipped = QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath();
        QVERIFY(QFile::copy(shipped + "/libVornatik.so", program + "libVornatik.so"));

        // The server folder to pack.
        const QString source = env.socketDir.path() + "/server/";
        QVERIFY(copyTree(ZvTest::sourceDir() + "/server/web/content", source));
        QVERIFY(copyTree(ZvTest::sourceDir() + "/resources/dialogs", source));
        for (const char *library : {"angular", "bootstrap", "bootstrap-ui", "blockUI"}) {
            QFile stub(source + "zvproxydata/" + library + "/" + library + ".js");
            QVERIFY(QDir().mkpath(QFileInfo(stub).path()) && stub.open(QIODevice::WriteOnly));
            stub.write("/* library */");
        }
        QVERIFY(QFile::copy(shipped + "/ZVProxy", source + "ZVProxy"));
        // Marks that tell the packed files from those of the folder's first package.
        for (const char *page : {"zvproxydata/login.html", "zvproxydata/css/main.css"}) {
            QFile file(source + page);
            QVERIFY(file.open(QIODevice::Append));
            file.write("\n<!-- packed -->\n");
        }

        QStringList shown;
        const auto savedBox = MainZipWindow::messagebox;
        MainZipWindow::messagebox = [&shown](QWidget *, const QString &, const QString &text) { shown << text; };
        {
            MainZipWindow tool;
            tool.loadconverdll();
            tool.setmode("zip");
            tool.lineEdit->setText(source);
            QTest::mouseClick(tool.pushButton_4, Qt::LeftButton);
        }
        MainZipWindow::messagebox = savedBox;
        appdir = program;
        QCOMPARE(shown, QStringList{QString::fromUtf8("更新完成")});

        QProcess server;
        QVERIFY(ZvTest::startProxy(server, ZvTest::built(ZV_PROXY_PROGRAM)));
        QTRY_VERIFY_WITH_TIMEOUT(httpGet(env.httpPort, "/login.html").contains("<!-- packed -->"), 20000);
        // Served from the package, not from files on disk.
        QVERIFY(!QFile::exists(program + "zvproxydata/css/main.css"));
        QCOMPARE(httpGet(env.httpPort, "/css/main.css"), readFile(source + "zvproxydata/css/main.css"));
        QCOMPARE(httpGet(env.httpPort, "/js/ajax.js"), readFile(source + "zvproxydata/js/ajax.js"));
        QVERIFY(ZvTest::stopProxy(server, 15000));
    }
};

ZV_TEST(tst_PackageTool)
#include "tst_packagetool.moc"
