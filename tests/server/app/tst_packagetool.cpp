// The package tool's pack feeds the server: ZVProxyZip packs a server folder
// (web files, script libraries, the program) into the data.db beside it, and
// ZVProxy, started from that folder, serves the packed pages.
#include "mainzipwindow.h"
#include "zvapptestenv.h"
#include "zvpackagetooltest.h"
#include "zvtest.h"
#include "zvtestfiles.h"
#include "zvproxytest.h"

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

        // The server folder to pack; marks tell the packed files from those
        // of the folder's first package.
        const QString source = env.socketDir.path() + "/server/";
        QVERIFY(ZvPackageToolTest::writeServerSource(source, {"zvproxydata/login.html", "zvproxydata/css/main.css"},
                                                "\n<!-- packed -->\n"));
        const QStringList shown = ZvPackageToolTest::packWithTool(source, program);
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
