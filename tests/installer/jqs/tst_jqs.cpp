// JQS: the version and folder tables, an install of a small payload into a
// chosen folder (settings file, desktop entry, the client started), the
// order of the checks (nothing ended or removed for a refused folder),
// failures shown, the old installation's file list, and the developer tools.
#include "jqsinstall.h"
#include "tform1.h"
#include "zvdirdata.h"
#include "zvtest.h"
#include "zvtestfiles.h"
#include "zvtestroom.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>
#include <unistd.h>

namespace {

using Tree = QMap<QString, QByteArray>;

Tree snapshot(const QString &root)
{
    Tree tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        tree.insert(path.mid(root.size() + 1), it.fileInfo().isDir()
                                                   ? QByteArray("<folder>")
                                                   : (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()));
    }
    return tree;
}

constexpr auto &writeFile = ZvTest::writeFileAndFolder;

// The body of a GET (empty when no reply came within 2 s).
QByteArray httpGet(const QString &url)
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    done.wait(2000);
    return reply->readAll();
}

// A relay on 127.0.0.1 in front of a server port that keeps what passed
// each way: what a client asked and what the server sent it.
class Relay : public QObject
{
public:
    explicit Relay(quint16 target)
    {
        listener.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&listener, &QTcpServer::newConnection, this, [this, target] {
            while (QTcpSocket *client = listener.nextPendingConnection()) {
                auto *server = new QTcpSocket(client); // goes with the client's socket
                server->connectToHost(QHostAddress::LocalHost, target);
                if (!server->waitForConnected(5000)) {
                    client->close();
                    continue;
                }
                QObject::connect(client, &QTcpSocket::readyRead, server, [this, client, server] {
                    const QByteArray bytes = client->readAll();
                    asked += bytes;
                    server->write(bytes);
                });
                QObject::connect(server, &QTcpSocket::readyRead, client, [this, client, server] {
                    const QByteArray bytes = server->readAll();
                    served += bytes;
                    client->write(bytes);
                });
                QObject::connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
                QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                if (client->bytesAvailable() > 0)
                    emit client->readyRead();
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(listener.serverPort()); }

    QTcpServer listener;
    QByteArray asked;
    QByteArray served;
};

using ZvTest::readFile;

} // namespace

class TstJqs : public QObject
{
    Q_OBJECT
private:
    QScopedPointer<QTemporaryDir> work;
    QStringList messages;
    QStringList questions;
    QStringList ended;
    bool answer = false;
    qint64 freeSpace = 100000;
    QMap<QByteArray, QByteArray> savedEnv;

    QString root() const { return work->path(); }

    void setEnv(const char *name, const QString &value)
    {
        if (!savedEnv.contains(name))
            savedEnv.insert(name, qgetenv(name));
        qputenv(name, value.toLocal8Bit());
    }

    // The client tree the payload carries: a stand-in JQ that notes its start.
    void makeClient(const QString &folder)
    {
        QVERIFY(writeFile(folder + "/JQ", "#!/bin/sh\necho started >> \"$(dirname \"$0\")/started.txt\"\n"));
        QFile::setPermissions(folder + "/JQ", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(writeFile(folder + "/config/app.xml", "<apps/>"));
        QVERIFY(writeFile(folder + QString::fromUtf8("/web/考试说明.htm"), QString::fromUtf8("说明").toUtf8()));
        QVERIFY(writeFile(folder + "/cache/data7/entry", "cached"));
        QVERIFY(writeFile(folder + "/empty.dat", QByteArray()));
        QVERIFY(QDir().mkpath(folder + "/log"));
    }

    void writePayload(const QString &client)
    {
        QByteArray payload;
        QVERIFY(ZvDirData::packPayload(client, &payload));
        QVERIFY(writeFile(root() + "/app/jq.payload", payload));
    }

private slots:
    void init()
    {
        work.reset(new QTemporaryDir);
        setEnv("HOME", root() + "/home");
        setEnv("XDG_CONFIG_HOME", root() + "/home/.config");
        setEnv("ZV_DRIVES", root() + "/drives");
        setEnv("ZV_APPDIR", root() + "/app");
        QDir().mkpath(root() + "/drives/c");
        QDir().mkpath(root() + "/app");
        messages.clear();
        questions.clear();
        ended.clear();
        answer = false;
        freeSpace = 100000;
        TForm1::messagebox = [this](QWidget *, const QString &caption, const QString &text) {
            messages << caption + "|" + text;
        };
        TForm1::question = [this](QWidget *, const QString &, const QString &text) {
            questions << text;
            return answer;
        };
        TForm1::endprogram = [this](const QString &name) { ended << name; };
        JqsInstall::freeMb = [this](const QString &) { return freeSpace; };
    }

    void cleanup()
    {
        for (auto it = savedEnv.cbegin(); it != savedEnv.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key());
            else
                qputenv(it.key(), it.value());
        }
        savedEnv.clear();
    }

    void testVersionTable_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("newer");
        QTest::newRow("V2.30") << "V2.30" << true;
        QTest::newRow("V2.29") << "V2.29" << false;
        QTest::newRow("V3.0") << "V3.0" << true;
        QTest::newRow("2.30 without v") << "2.30" << true;
        QTest::newRow("V2.3") << "V2.3" << false;
        QTest::newRow("v10.1 lower case") << "v10.1" << true;
        QTest::newRow("V2.29.1") << "V2.29.1" << true;
        QTest::newRow("nothing recorded") << "" << false;
        QTest::newRow("not a version") << "beta" << false;
    }
    void testVersionTable()
    {
        QFETCH(QString, installed);
        QFETCH(bool, newer);
        QCOMPARE(JqsInstall::isNewerInstalled(installed), newer);
    }

    void testFolderTable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<QString>("message");
        const QString illegal = QString::fromUtf8("所选目录存在非法字符,请重新选择安装目录");
        QTest::newRow("drive path") << "c:\\jq" << qint64(100000) << "";
        QTest::newRow("doubled backslashes") << "c:\\\\jq\\\\" << qint64(100000) << "";
        QTest::newRow("blank inside a name") << "c:\\program files\\jq" << qint64(100000) << "";
        QTest::newRow("absolute path") << "/ROOT/target/jq" << qint64(100000) << "";
        QTest::newRow("drive missing") << "q:\\jq" << qint64(100000)
                                       << QString::fromUtf8("必须安装在现有磁盘分区,请更换目录");
        QTest::newRow("relative path") << "jq/here" << qint64(100000)
                                       << QString::fromUtf8("磁盘路径不正确,请更换目录");
        QTest::newRow("colon inside") << "c:\\a:b" << qint64(100000) << illegal;
        QTest::newRow("doubled colon") << "c::\\jq" << qint64(100000) << illegal;
        QTest::newRow("star") << "c:\\a*b" << qint64(100000) << illegal;
        QTest::newRow("question mark in absolute path") << "/ROOT/a?b" << qint64(100000) << illegal;
        QTest::newRow("eleven parts, 30 characters") << "c:\\aaaaaaaaa\\b\\c\\d\\e\\f\\g\\h\\i\\j" << qint64(100000)
                                                     << "";
        QTest::newRow("eleven parts, 31 characters") << "c:\\aaaaaaaaaa\\b\\c\\d\\e\\f\\g\\h\\i\\j" << qint64(100000)
                                                     << QString::fromUtf8("目录路径过长请重新选择,请更换目录");
        QTest::newRow("149 MB free") << "c:\\jq" << qint64(149) << QString::fromUtf8("磁盘空间不足,请更换盘符");
        QTest::newRow("150 MB free") << "c:\\jq" << qint64(150) << "";
    }
    void testFolderTable()
    {
        QFETCH(QString, path);
        QFETCH(qint64, free);
        QFETCH(QString, message);
        freeSpace = free;
        path.replace("/ROOT", root());
        QCOMPARE(JqsInstall::validateTarget(path), message);
    }

    void testReadOnlyFolderIsRefused()
    {
        if (::geteuid() == 0)
            QSKIP("the super-user may write anywhere");
        QDir().mkpath(root() + "/locked");
        QFile::setPermissions(root() + "/locked", QFile::ReadOwner | QFile::ExeOwner);
        QCOMPARE(JqsInstall::validateTarget(root() + "/locked/jq"),
                 QString::fromUtf8("所选目录没有写入权限,请更换目录"));
        QFile::setPermissions(root() + "/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void testPathsOfTheInstall_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("c:\\jq") << "c:\\jq" << "/DRIVES/c/jq/zvbrower" << "c:\\jq\\";
        QTest::newRow("trailing backslash") << "c:\\jq\\" << "/DRIVES/c/jq/zvbrower" << "c:\\jq\\";
        QTest::newRow("doubled") << "c:\\\\jq" << "/DRIVES/c/jq/zvbrower" << "c:\\jq\\";
        QTest::newRow("one letter") << "d:\\x" << "/DRIVES/d/x/zvbrower" << "d:\\x\\";
        QTest::newRow("absolute") << " /opt//jq " << "/opt/jq/zvbrower" << "/opt/jq/";
    }
    void testPathsOfTheInstall()
    {
        QFETCH(QString, typed);
        QFETCH(QString, folder);
        QFETCH(QString, recorded);
        folder.replace("/DRIVES", root() + "/drives");
        QCOMPARE(JqsInstall::installDir(typed), folder);
        QCOMPARE(JqsInstall::recordedPath(typed), recorded);
    }

    void testInstallsIntoTheChosenFolder()
    {
        makeClient(root() + "/client");
        writePayload(root() + "/client/");
        TForm1 form;
        QVERIFY(!form.quitting());
        QCOMPARE(form.Edit1->text(), QString("c:\\jq"));
        form.Edit1->setText(root() + "/target/jq");
        form.Edit1Change();
        QVERIFY(form.cxButton1->isEnabled());
        QSignalSpy done(&form, &TForm1::done);
        form.show();
        QTest::mouseClick(form.cxButton1, Qt::LeftButton);
        QVERIFY(form.Panel2->isVisible());
        QVERIFY(done.wait(20000));
        QCOMPARE(done.first().first().toBool(), true);
        QVERIFY(messages.isEmpty());
        QCOMPARE(ended, (QStringList{"jq.exe", "zvie.exe", "zverr.exe"}));
        // Nothing of the staging is left beside the client.
        QCOMPARE(QDir(root() + "/target/jq").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"zvbrower"});

        const QString installed = root() + "/target/jq/zvbrower";
        QCOMPARE(form.FInstallDir, installed);
        Tree tree = snapshot(installed);
        for (const char *extra : {"IMG01.jpg", "IMG02.jpg", "IMG03.jpg", "logo.ico", "started.txt"})
            tree.remove(extra);
        QCOMPARE(tree, snapshot(root() + "/client"));
        QCOMPARE(form.ProgressBar1->value(), 100);
        QVERIFY(!QPixmap(installed + "/IMG02.jpg").isNull());
        // Programs are executable again; other files are not.
        QVERIFY(QFileInfo(installed + "/JQ").isExecutable());
        QVERIFY(!QFileInfo(installed + "/config/app.xml").isExecutable());

        QSettings settings(root() + "/home/.config/zvjqbrower.ini", QSettings::IniFormat);
        QCOMPARE(settings.value("version").toString(), QString("V2.29"));
        QCOMPARE(settings.value("path").toString(), root() + "/target/jq/");
        QVERIFY(!settings.value("lasttime").toString().isEmpty());

        const QString entry = QString::fromUtf8(readFile(root() + QString::fromUtf8("/home/Desktop/诺维JQ.desktop")));
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(entry.contains("Exec=\"" + installed + "/JQ\"\n"));
        QVERIFY(entry.contains("Icon=" + installed + "/logo.ico\n"));
        QVERIFY(QFileInfo(installed + "/logo.ico").size() > 0);

        // The stand-in client was started from its folder.
        QTRY_COMPARE_WITH_TIMEOUT(readFile(installed + "/started.txt"), QByteArray("started\n"), 10000);
    }

    // JQS with the payload the build puts into its program folder installs
    // into an empty folder; the installed JQ, given the room's address as a
    // school gives it, opens the demo room's login page.
    void testBuiltPayloadInstallsAClientThatOpensTheRoom()
    {
        const QString jqsFolder = QFileInfo(ZvTest::built(ZV_JQS_PROGRAM)).absolutePath();
        QVERIFY(QFileInfo(jqsFolder + "/jq.payload").size() > 0);
        setEnv("ZV_APPDIR", jqsFolder);
        ZvTestRoom room(httpGet);
        const QString failure = room.start(QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath() + "/data.db");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        TForm1 form;
        QVERIFY(!form.quitting());
        form.Edit1->setText(root() + "/school/jq");
        form.Edit1Change();
        form.cxstart->setChecked(false);
        QSignalSpy done(&form, &TForm1::done);
        QTest::mouseClick(form.cxButton1, Qt::LeftButton);
        QVERIFY(done.wait(60000));
        QVERIFY2(done.first().first().toBool(), qPrintable(messages.join("; ")));
        const QString installed = root() + "/school/jq/zvbrower";
        QVERIFY(QFileInfo(installed + "/JQ").isExecutable());
        QCOMPARE(readFile(installed + "/config/app.xml"), readFile(jqsFolder + "/../JQ/config/app.xml"));

        Relay relay(room.port);
        QByteArray apps = readFile(installed + "/config/app.xml");
        QVERIFY(apps.contains("url=\"http://127.0.0.1/\""));
        apps.replace("url=\"http://127.0.0.1/\"", "url=\"" + relay.url().toUtf8() + "\"");
        QVERIFY(writeFile(installed + "/config/app.xml", apps));
        QTemporaryDir sockets; // the client's one-per-machine channel, for this run only
        QProcess jq;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("ZV_APPDIR");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TMPDIR", sockets.path());
        jq.setProcessEnvironment(env);
        jq.setWorkingDirectory(installed);
        jq.start(installed + "/JQ", QStringList());
        QVERIFY(jq.waitForStarted(10000));
        auto stop = qScopeGuard([&jq] {
            jq.terminate(); // the supervisor ends its client
            if (!jq.waitForFinished(30000))
                jq.kill();
            jq.waitForFinished(10000);
        });
        // The page came from the room and the client went on to load its script.
        QTRY_VERIFY2_WITH_TIMEOUT(relay.asked.contains("GET /js/login.js"), qPrintable(QString::fromUtf8(relay.asked)),
                                  60000);
        QVERIFY(relay.served.contains("id=\"loginform\""));
    }

    void testRefusedFolderEndsAndRemovesNothing()
    {
        const QString old = root() + "/old/zvbrower";
        QVERIFY(writeFile(old + "/ie.dll", "old library"));
        QVERIFY(writeFile(old + "/config/files.xml", "<files><file place=\"\\\" name=\"ie\" type=\".dll\"/></files>"));
        QVERIFY(JqsInstall::writeInstallInfo("V2.20", root() + "/old/"));
        makeClient(root() + "/client");
        writePayload(root() + "/client/");
        TForm1 form;
        QCOMPARE(form.FOldPath, root() + "/old/");
        form.Edit1->setText("c:\\a*b");
        form.cxButton1Click();
        QCOMPARE(messages, QStringList{QString::fromUtf8("温馨提示|请选择正确的安装路径")});
        QCOMPARE(form.Label1->text(), QString::fromUtf8("所选目录存在非法字符,请重新选择安装目录"));
        QVERIFY(ended.isEmpty());
        QCOMPARE(readFile(old + "/ie.dll"), QByteArray("old library"));
        QVERIFY(form.Panel1->isVisibleTo(&form));

        // A usable folder then removes the old listed files, keeps the rest.
        messages.clear();
        form.Edit1->setText(root() + "/new");
        QSignalSpy done(&form, &TForm1::done);
        form.cxstart->setChecked(false);
        form.cxButton1Click();
        QVERIFY(done.wait(20000));
        QVERIFY(!QFileInfo::exists(old + "/ie.dll"));
        QVERIFY(QFileInfo::exists(old + "/config/files.xml"));
        QVERIFY(!QFileInfo::exists(root() + "/new/zvbrower/started.txt"));
    }

    void testReinstallOverACacheDropsTheNewCache()
    {
        QVERIFY(writeFile(root() + "/same/zvbrower/cache/old", "x"));
        // The old list names a file the new client brings again and one it does not.
        QVERIFY(writeFile(root() + "/same/zvbrower/config/app.xml", "<old/>"));
        QVERIFY(writeFile(root() + "/same/zvbrower/old.dll", "x"));
        QVERIFY(writeFile(root() + "/same/zvbrower/config/files.xml",
                          "<files><file place=\"\\config\\\" name=\"app\" type=\".xml\"/>"
                          "<file place=\"\\\" name=\"old\" type=\".dll\"/></files>"));
        QVERIFY(JqsInstall::writeInstallInfo("V2.29", root() + "/same/"));
        makeClient(root() + "/client");
        QVERIFY(writeFile(root() + "/client/config/files.xml", "<files/>"));
        writePayload(root() + "/client/");
        TForm1 form;
        QCOMPARE(form.Edit1->text(), root() + "/same/");
        QVERIFY(form.Label1->text().isEmpty());
        form.cxstart->setChecked(false);
        QSignalSpy done(&form, &TForm1::done);
        form.cxButton1Click();
        QVERIFY(done.wait(20000));
        QVERIFY(!QFileInfo::exists(root() + "/same/zvbrower/cache"));
        QCOMPARE(readFile(root() + "/same/zvbrower/config/app.xml"), QByteArray("<apps/>"));
        QVERIFY(!QFileInfo::exists(root() + "/same/zvbrower/old.dll"));
    }

    void testFailedInstallLeavesTheInstalledClient_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("message");
        const QString damaged = QString::fromUtf8("温馨提示|安装文件已损坏,请重新下载安装程序");
        const QString busy = QString::fromUtf8("温馨提示|安装目录有文件被占用请清空安装目录后重试");
        const QByteArray root = "D:\\jq\\zvbrower\\";
        QTest::newRow("missing payload") << QByteArray() << damaged;
        QTest::newRow("not zlib") << QByteArray("garbage") << damaged;
        QByteArray escape;
        escape += QByteArray("\x0f\0\0\0", 4) + root + QByteArray("\x0a\0\0\0", 4) + "..\\x.txt\0\0" + QByteArray(8, '\0');
        QTest::newRow("record leaves the folder") << ZvDirData::CompressStream(escape) << damaged;
        // A good payload whose stream is cut in the middle of a later record.
        QTest::newRow("cut payload") << QByteArray("cut") << damaged;
        // The payload is whole but a file of it cannot replace the old client's.
        QTest::newRow("file cannot be replaced") << QByteArray("blocked") << busy;
    }
    void testFailedInstallLeavesTheInstalledClient()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, message);
        // An installed client, recorded in the settings file.
        const QString installed = root() + "/target/zvbrower";
        makeClient(installed);
        QVERIFY(writeFile(installed + "/JQ", "#!/bin/sh\necho old client\n"));
        QVERIFY(writeFile(installed + "/config/files.xml",
                          "<files><file place=\"\\\" name=\"JQ\" type=\"\"/></files>"));
        QVERIFY(writeFile(installed + "/user.txt", "kept"));
        QVERIFY(JqsInstall::writeInstallInfo("V2.20", root() + "/target/"));
        makeClient(root() + "/client");
        QVERIFY(writeFile(root() + "/client/z/more.bin", QByteArray(100000, 'm')));
        if (payload == "cut" || payload == "blocked") {
            if (payload == "blocked")
                QVERIFY(writeFile(root() + "/client/zz", "a file where the old client has a folder"));
            QByteArray records;
            QBuffer buffer(&records);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(ZvDirData::PackDirToStream(root() + "/client/", &buffer));
            payload = ZvDirData::CompressStream(payload == "cut" ? records.left(records.size() - 5000) : records);
            QVERIFY(writeFile(installed + "/zz/inside.txt", "old folder"));
        }
        if (!payload.isEmpty())
            QVERIFY(writeFile(root() + "/app/jq.payload", payload));
        const Tree before = snapshot(root() + "/target");
        const QByteArray settings = readFile(JqsInstall::settingsFile());

        TForm1 form;
        QCOMPARE(form.Edit1->text(), root() + "/target/");
        QSignalSpy done(&form, &TForm1::done);
        form.cxButton1Click();
        QVERIFY(done.wait(20000));
        QCOMPARE(done.first().first().toBool(), false);
        QCOMPARE(messages, QStringList{message});
        // The old client is whole, still recorded, and no half-written folder is left.
        QCOMPARE(snapshot(root() + "/target"), before);
        QCOMPARE(readFile(JqsInstall::settingsFile()), settings);
        QVERIFY(!QFileInfo::exists(root() + "/x.txt"));
        QVERIFY(!QFileInfo::exists(root() + QString::fromUtf8("/home/Desktop/诺维JQ.desktop")));
        // A payload that cannot be read ends no running client.
        if (message.endsWith(QString::fromUtf8("请重新下载安装程序")))
            QVERIFY(ended.isEmpty());
        // The old client still starts.
        QProcess old;
        old.start(installed + "/JQ", QStringList());
        QVERIFY(old.waitForFinished(10000));
        QCOMPARE(old.readAllStandardOutput(), QByteArray("old client\n"));
    }

    void testNewerInstalledClientIsKeptUnlessTheUserAgrees_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("agree");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("quits");
        QTest::newRow("V3.0, keep") << "V3.0" << false << true << true;
        QTest::newRow("V3.0, overwrite") << "V3.0" << true << true << false;
        QTest::newRow("V2.29") << "V2.29" << false << false << false;
    }
    void testNewerInstalledClientIsKeptUnlessTheUserAgrees()
    {
        QFETCH(QString, installed);
        QFETCH(bool, agree);
        QFETCH(bool, asked);
        QFETCH(bool, quits);
        QVERIFY(JqsInstall::writeInstallInfo(installed, "c:\\jq\\"));
        answer = agree;
        TForm1 form;
        QCOMPARE(!questions.isEmpty(), asked);
        QCOMPARE(form.quitting(), quits);
    }

    void testOldFileListStaysInsideTheOldFolder()
    {
        const QString old = root() + "/old/zvbrower";
        QVERIFY(writeFile(old + "/ie.dll", "x"));
        QVERIFY(writeFile(old + "/sub/a.txt", "x"));
        QVERIFY(writeFile(old + "/keep.txt", "x"));
        QVERIFY(writeFile(root() + "/old/outside.txt", "x"));
        QVERIFY(writeFile(old + "/config/files.xml",
                          "<files><file place=\"\\\" name=\"ie\" type=\".dll\"/>"
                          "<file place=\"\\sub\\\" name=\"a\" type=\".txt\"/>"
                          "<file place=\"\\..\\\" name=\"outside\" type=\".txt\"/>"
                          "<file place=\"/\" name=\"..\" type=\"/..\"/></files>"));
        JqsInstall::removeOldInstall(old);
        QVERIFY(!QFileInfo::exists(old + "/ie.dll"));
        QVERIFY(!QFileInfo::exists(old + "/sub/a.txt"));
        QVERIFY(QFileInfo::exists(old + "/keep.txt"));
        QVERIFY(QFileInfo::exists(root() + "/old/outside.txt"));
    }

    void testMemoTextRoundTrip()
    {
        TForm1 form;
        QVERIFY(form.Button[7]->isHidden());
        form.Memo1->setPlainText(QString::fromUtf8("考试 text"));
        form.memoEncode();
        const QString encoded = form.Memo1->toPlainText();
        QVERIFY(encoded != QString::fromUtf8("考试 text"));
        form.memoDecode();
        QCOMPARE(form.Memo1->toPlainText(), encoded + "\n" + QString::fromUtf8("考试 text"));
    }

    void testUpdateFilesRoundTrip()
    {
        TForm1 form;
        QVERIFY(writeFile(root() + "/in/a.db", "first"));
        QVERIFY(writeFile(root() + "/in/sub/b.bin", QByteArray(1000, 'z')));
        QVERIFY(writeFile(root() + "/in/noext", ""));
        QDir().mkpath(root() + "/packed");
        QDir().mkpath(root() + "/back");
        QVERIFY(form.convertUpdateFiles(root() + "/in/", root() + "/packed/", true));
        QCOMPARE(readFile(root() + "/packed/a.txt"), ZvDirData::CompressWithSize("first"));
        QVERIFY(QFileInfo::exists(root() + "/packed/.txt"));
        QVERIFY(form.convertUpdateFiles(root() + "/packed/", root() + "/back/", false));
        QCOMPARE(readFile(root() + "/back/a.txt"), QByteArray("first"));
        QCOMPARE(readFile(root() + "/back/b.txt"), QByteArray(1000, 'z'));
        // A file that is not an update file stops the run.
        QVERIFY(writeFile(root() + "/packed/zz.txt", "not an update file"));
        QVERIFY(!form.convertUpdateFiles(root() + "/packed/", root() + "/back/", false));
    }

    void testMaterialPackages()
    {
        TForm1 form;
        QVERIFY(writeFile(root() + "/tt/a.txt", "a"));
        QVERIFY(writeFile(root() + QString::fromUtf8("/tt/图/b.png"), "b"));
        QVERIFY(form.packMaterial(root() + "/tt", root() + "/tt.da", true));
        QVERIFY(readFile(root() + "/tt.da").endsWith("\r\n"));
        QVERIFY(form.unpackMaterial(root() + "/tt.da", root() + "/out/"));
        QCOMPARE(snapshot(root() + "/out"), snapshot(root() + "/tt"));
        QVERIFY(writeFile(root() + "/bad.da", QByteArray("bm90IHpsaWI=")));
        QString decoded;
        QVERIFY(!form.unpackMaterial(root() + "/bad.da", root() + "/out2/", &decoded));
        QCOMPARE(decoded, QString("not zlib"));
    }
};

ZV_TEST(TstJqs)
#include "tst_jqs.moc"
