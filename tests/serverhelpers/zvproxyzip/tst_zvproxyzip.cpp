// ZVProxyZip: the folder-string library, the pack into data.db, and the
// update against the central stand-in: a program folder updated and the
// new server started; broken packages leave the old files and start the
// old server again. Runs with a private program folder (ZV_APPDIR).
#include "mainzipwindow.h"
#include "zipdownthread.h"
#include "zvcentralprocess.h"
#include "zvclassids.h"
#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvdirdata.h"
#include "zvdirrecords.h"
#include "zvpackagedb.h"
#include "zvprocess.h"
#include "zvsecurity.h"
#include "zvsqlcipher.h"
#include "zvtest.h"
#include "zvtestfiles.h"
#include "zvtestroom.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QGroupBox>
#include <QLineEdit>
#include <QNetworkReply>
#include <QProgressBar>
#include <QScopeGuard>
#include <QPushButton>
#include <QTemporaryDir>


#include <sqlite3.h>

#include <csignal>

namespace {

using Tree = QMap<QString, QByteArray>;

Tree snapshot(const QString &root)
{
    Tree tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        tree.insert(path.mid(root.size() + 1),
                    it.fileInfo().isDir() ? QByteArray("<folder>") : (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()));
    }
    return tree;
}

constexpr auto &writeFile = ZvTest::writeFileAndFolder;

using ZvTest::readFile;

// A new keyed package database with its table.
bool createPackage(const QString &path)
{
    QFile::remove(path);
    ZvSqlCipher::initLibrary();
    sqlite3 *db = nullptr;
    const bool done = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
                      && ZvSqlCipher::keyConnection(db, ZvSqlCipher::configuredKey()) == SQLITE_OK
                      && sqlite3_exec(db, "create table directory (filename text, content text, ftype text)", nullptr,
                                      nullptr, nullptr)
                             == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// A server stand-in: a script that notes its start in started.txt.
QByteArray serverScript(const QByteArray &mark)
{
    return "#!/bin/sh\necho " + mark + " >> \"$(dirname \"$0\")/started.txt\"\n";
}

// The update the kill tests run: the login page, a file in a folder the old
// installation lacks, a library folder, pages of which the old installation
// has the first kOldPages, and the server.
constexpr int kPages = 150;
constexpr int kOldPages = 100;

QString page(int i)
{
    return QString("zvproxydata/pages/p%1.html").arg(i, 3, 10, QChar('0'));
}

// The renames (and hard links) of that update's swap that touch its stage,
// as TstZvProxyZip::renamed() names them: one inside the stage before the
// first move and one after the last (the swap's record), and each entry
// kept aside where an old one stands and moved in, in the order of the
// package.
QStringList bigSwap()
{
    QStringList moves{"stage"};
    auto entry = [&moves](const QString &local, bool old) {
        if (old)
            moves << "aside " + local;
        moves << "in " + local;
    };
    entry("zvproxydata/login.html", true);
    entry("zvproxydata/fresh/new.html", false);
    entry("zvproxydata/angular", true);
    for (int i = 0; i < kPages; ++i)
        entry(page(i), i < kOldPages);
    entry("data.db", true);
    entry("ZVProxy", true);
    moves << "stage";
    return moves;
}

// The files and folders the removal of that update's stage takes after a
// complete swap: the backups of the old entries (login.html, the angular
// folder with its one file, the old pages, data.db, the server) with the
// folders holding them, the mark of the complete swap, the folders the
// staged rows left behind and the stage itself.
int bigRemovals()
{
    const int backups = 1 + 2 + kOldPages + 1 + 1;
    const int backupFolders = 3; // .old, .old/zvproxydata, .old/zvproxydata/pages
    const int stagedFolders = 3; // zvproxydata, zvproxydata/fresh, zvproxydata/pages
    return backups + backupFolders + 1 + stagedFolders + 1;
}

// A program that notes name in ran.txt beside itself.
QByteArray noteScript(const QByteArray &name)
{
    return "#!/bin/sh\necho " + name + " >> \"$(dirname \"$0\")/ran.txt\"\n";
}

// The processes running a file named program that lies in folder, or did
// before an update replaced it or moved it into a stage there.
QList<qint64> runningIn(const QString &folder, const QString &program)
{
    QList<qint64> pids;
    const QString base = QDir(folder).canonicalPath() + '/';
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QString exe = QFile::symLinkTarget("/proc/" + entry + "/exe");
        if (exe.endsWith(" (deleted)"))
            exe.chop(10);
        if (number && exe.startsWith(base) && QFileInfo(exe).fileName() == program)
            pids << pid;
    }
    return pids;
}

// The names whose entries differ between tree and expected (missing on
// either side included).
QStringList differing(const Tree &tree, const Tree &expected)
{
    QStringList names = tree.keys() + expected.keys();
    names.removeDuplicates();
    QStringList differ;
    for (const QString &name : qAsConst(names)) {
        if (tree.value(name, "<none>") != expected.value(name, "<none>"))
            differ << name;
    }
    differ.sort();
    return differ;
}

// The state letter of a process in /proc ('T' stopped), 0 when it is gone.
char processState(qint64 pid)
{
    const QByteArray stat = readFile(QString("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() ? 0 : stat.at(close + 2);
}

} // namespace

class TstZvProxyZip : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir sockets;
    QScopedPointer<QTemporaryDir> program; // the tool's program folder
    QScopedPointer<QTemporaryDir> central; // the stand-in's data folder
    ZvCentralProcess stand;
    QStringList messages;
    QStringList ended;
    QString savedAppdir;

    QString dir() const { return program->path() + "/"; }

    // The program folder's tree without what any run of the tool writes
    // besides the update (its network state, the package it fetched, the
    // traces of killed runs).
    Tree folderTree() const
    {
        Tree tree = snapshot(program->path());
        for (const QString &name : tree.keys()) {
            if (name == "network.txt" || name == "upprodata.db" || name == "log" || name.startsWith("log/"))
                tree.remove(name);
        }
        return tree;
    }

    // A server folder to pack: web files, the five library folders, the program.
    QString makeSource(const QString &root, const QByteArray &serverMark)
    {
        const QString s = root + "/";
        writeFile(s + "zvproxydata/login.html", QByteArray("<html>\0bin\xff\xfe</html>", 19));
        writeFile(s + "zvproxydata/a.html", "<p>a</p>");
        writeFile(s + "zvproxydata/UPPER.HTML", "not packed");
        writeFile(s + "zvproxydata/sub/deep.html", "not packed");
        writeFile(s + "zvproxydata/css/main.css", "body{}");
        writeFile(s + "zvproxydata/style/old.css", "p{}");
        writeFile(s + "zvproxydata/js/app.js", "var a = 1;");
        for (const char *name : {"angular", "bootstrap", "bootstrap-ui", "lhgdialog", "blockUI"})
            writeFile(s + "zvproxydata/" + name + "/" + name + ".js", QByteArray("lib ") + name);
        writeFile(s + QString::fromUtf8("zvproxydata/lhgdialog/皮肤/空.gif"), QByteArray());
        QDir().mkpath(s + "zvproxydata/angular/i18n");
        writeFile(s + "ZVProxy", serverScript(serverMark));
        return s;
    }

    // Packs source with the tool into data.db beside it (made fresh) and
    // answers that file's path.
    QString pack(const QString &source)
    {
        const QString package = dir() + "data.db";
        if (!createPackage(package))
            return QString();
        MainZipWindow window;
        window.loadconverdll();
        window.setmode("zip");
        window.lineEdit->setText(source);
        messages.clear();
        QTest::mouseClick(window.pushButton_4, Qt::LeftButton);
        appdir = dir();
        return messages == QStringList{QString::fromUtf8("温馨提示|更新完成")} ? package : QString();
    }

    void publish(const QString &package)
    {
        const QString target = central->path() + "/document/zvproxy/ZVUpproxydata.txt";
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        QVERIFY(QFile::copy(package, target));
    }

    // The old installation the update replaces.
    void makeOldFolder()
    {
        writeFile(dir() + "ZVProxy", serverScript("old"));
        QFile::setPermissions(dir() + "ZVProxy", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(dir() + "zvproxydata/angular/stale.js", "stale");
        writeFile(dir() + "zvproxydata/login.html", "old login");
        writeFile(dir() + "keep.txt", "kept");
        QFile::remove(dir() + "data.db");
        writeFile(dir() + "data.db", "old package");
        QFile::remove(dir() + "started.txt");
    }


    // Publishes the update of bigSwap() over an old installation with the
    // tool in it, answers the folder's tree before and after the update.
    void publishBigUpdate(const QString &package, Tree *old, Tree *updated)
    {
        makeOldFolder();
        for (int i = 0; i < kOldPages; ++i)
            QVERIFY(writeFile(dir() + page(i), "old page " + QByteArray::number(i)));
        const QString tool = dir() + "zvproxyzip-under-test";
        QVERIFY(QFile::copy(ZvTest::built(ZV_ZIP_PROGRAM), tool));
        QVERIFY(QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner));
        *old = snapshot(program->path());

        QVERIFY(createPackage(package));
        *updated = *old;
        {
            ZvPackageDb db(package);
            auto file = [&](const QString &name, const QByteArray &bytes) {
                updated->insert(name, bytes);
                return db.insert(name, bytes.toBase64(), "0");
            };
            QVERIFY(file("zvproxydata/login.html", "new login"));
            QVERIFY(file("zvproxydata/fresh/new.html", "new in a new folder"));
            updated->insert("zvproxydata/fresh", "<folder>");
            const QByteArray root = "D:\\exam\\angular";
            QVERIFY(db.insert("zvproxydata/angular",
                              ZvTest::packRecords(ZvTest::fileRecord(root, "a.js", "new a")
                                                  + ZvTest::fileRecord(root, "b.js", "new b")),
                              "1"));
            for (const QString &name : updated->keys()) {
                if (name.startsWith("zvproxydata/angular/"))
                    updated->remove(name);
            }
            updated->insert("zvproxydata/angular/a.js", "new a");
            updated->insert("zvproxydata/angular/b.js", "new b");
            for (int i = 0; i < kPages; ++i)
                QVERIFY(file(page(i), "new page " + QByteArray::number(i)));
            QVERIFY(db.insert("zvproxy.exe", serverScript("new").toBase64(), "0"));
            updated->insert("ZVProxy", serverScript("new"));
        }
        updated->insert("data.db", readFile(package));
        publish(package);
    }

    // Runs the tool from the program folder as a school does, killed right
    // after the kill-th rename that touches its stage, or with removal the
    // kill-th file or folder removed inside a stage; answers that rename,
    // or "removed".
    QString runKilled(int kill, const QString &log, bool removal = false)
    {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("ZV_APPDIR");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("LD_PRELOAD", ZvTest::built(ZV_RENAME_SHIM));
        environment.insert(removal ? "ZV_REMOVE_KILL" : "ZV_RENAME_KILL", QString::number(kill));
        environment.insert(removal ? "ZV_REMOVE_LOG" : "ZV_RENAME_LOG", log);
        // The preloaded file comes before the sanitizer's runtime in sanitized builds.
        const QString asan = environment.value("ASAN_OPTIONS");
        environment.insert("ASAN_OPTIONS", (asan.isEmpty() ? "" : asan + ":") + "verify_asan_link_order=0");
        run.setProcessEnvironment(environment);
        run.start(dir() + "zvproxyzip-under-test", {"unzip", stand.url(QString())});
        if (!run.waitForStarted(10000) || !run.waitForFinished(120000) || run.exitStatus() != QProcess::CrashExit) {
            run.kill();
            run.waitForFinished(10000);
            return "not killed: " + run.readAllStandardError();
        }
        const QList<QByteArray> lines = readFile(log).trimmed().split('\n');
        if (lines.size() != kill)
            return QString(removal ? "removals: %1" : "renames: %1").arg(lines.size());
        return removal ? QString("removed") : renamed(QString::fromUtf8(lines.last()));
    }

    // A logged rename as bigSwap() names it: "aside", "in" or "back" (out of
    // the backups) and the name under the program folder, or "stage".
    QString renamed(const QString &line) const
    {
        const QString root = QFileInfo(program->path()).canonicalFilePath() + "/";
        const QString from = line.section('\t', 0, 0), to = line.section('\t', 1);
        const bool fromStage = from.startsWith(root + "zvupdate-"), toStage = to.startsWith(root + "zvupdate-");
        if (fromStage && toStage)
            return "stage";
        if (!fromStage)
            return "aside " + from.mid(root.size());
        return (from.contains("/.old/") ? "back " : "in ") + to.mid(root.size());
    }

    // The old installation of the letter-case tests: the server, the tool
    // itself as ZVProxyZip, the progress window zvprocess, a page and a
    // library folder, and copies in another letter case that a faulty
    // update left beside them. The package, published, names them in its
    // rows as names gives (tool, progress window, page, library, server).
    // Answers the folder's tree before and after a whole update.
    void publishCaseUpdate(const QStringList &names, const QStringList &copies, Tree *old, Tree *updated)
    {
        makeOldFolder();
        const QString tool = dir() + "ZVProxyZip";
        QVERIFY(QFile::copy(ZvTest::built(ZV_ZIP_PROGRAM), tool));
        QVERIFY(writeFile(dir() + "zvprocess", noteScript("old zvprocess")));
        for (const QString &copy : copies)
            QVERIFY(writeFile(dir() + copy, "left by an earlier update"));
        const QFile::Permissions runnable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        for (const QString &name : QStringList{"ZVProxyZip", "zvprocess"} + copies) {
            if (!name.endsWith(".HTML"))
                QVERIFY(QFile::setPermissions(dir() + name, QFile::permissions(dir() + name) | runnable));
        }
        *old = snapshot(program->path());

        const QByteArray newTool = readFile(tool) + "\n#new tool\n";
        *updated = *old;
        updated->insert("ZVProxyZip", newTool);
        updated->insert("zvprocess", noteScript("new zvprocess"));
        updated->insert("zvproxydata/login.html", "new login");
        updated->remove("zvproxydata/angular/stale.js");
        updated->insert("zvproxydata/angular/a.js", "new a");
        updated->insert("ZVProxy", serverScript("new"));
        // A copy is the same file as the folder's on the packages' system.
        for (const QString &copy : copies) {
            for (const QString &name : old->keys()) {
                if (name != copy && name.compare(copy, Qt::CaseInsensitive) == 0)
                    updated->insert(copy, updated->value(name));
            }
        }
        const QString package = dir() + "case.db";
        QVERIFY(createPackage(package));
        {
            ZvPackageDb db(package);
            QVERIFY(db.insert(names.at(2), QByteArray("new login").toBase64(), "0"));
            QVERIFY(db.insert(names.at(3),
                              ZvTest::packRecords(ZvTest::fileRecord("D:\\exam\\angular", "a.js", "new a")), "1"));
            QVERIFY(db.insert(names.at(0), newTool.toBase64(), "0"));
            QVERIFY(db.insert(names.at(1), noteScript("new zvprocess").toBase64(), "0"));
            QVERIFY(db.insert(names.at(4), serverScript("new").toBase64(), "0"));
        }
        updated->insert("data.db", readFile(package));
        publish(package);
        QVERIFY(QFile::remove(package));
    }

    // The environment of a program run as a school runs it, with the
    // preloaded counter set up by shim (none when empty).
    static QProcessEnvironment schoolEnvironment(const QMap<QString, QString> &shim)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("ZV_APPDIR");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        if (!shim.isEmpty()) {
            environment.insert("LD_PRELOAD", ZvTest::built(ZV_RENAME_SHIM));
            const QString asan = environment.value("ASAN_OPTIONS");
            environment.insert("ASAN_OPTIONS", (asan.isEmpty() ? "" : asan + ":") + "verify_asan_link_order=0");
            for (auto it = shim.cbegin(); it != shim.cend(); ++it)
                environment.insert(it.key(), it.value());
        }
        return environment;
    }

    // The tool run again in window (in this process) while the service has
    // no package: it puts back what an update cut short left, then fails at
    // once; closing the window starts the folder's server.
    void runAgainWithoutPackage(MainZipWindow &window)
    {
        QFile::remove(central->path() + "/document/zvproxy/ZVUpproxydata.txt");
        window.loadconverdll();
        window.baseurl = stand.url(QString());
        QVERIFY(!window.updateproxy());
        QCOMPARE(window.errortext, QString::fromUtf8("网络异常获取文件验证码失败,请稍后重试。"));
    }

    // The tool of the folder run as a school runs it, the preloaded counter
    // set up by shim (none when empty).
    void startTool(QProcess &run, const QMap<QString, QString> &shim)
    {
        run.setProcessEnvironment(schoolEnvironment(shim));
        run.start(dir() + "ZVProxyZip", {"unzip", stand.url(QString())});
        QVERIFY2(run.waitForStarted(10000), "the tool does not start");
    }

private slots:
    void initTestCase()
    {
        qputenv("TMPDIR", sockets.path().toLocal8Bit());
        savedAppdir = appdir;
        ZvCommon::setVariant(ZvCommon::Variant::PackageTool);
        MainZipWindow::messagebox = [this](QWidget *, const QString &title, const QString &text) {
            messages << title + "|" + text;
        };
        MainZipWindow::endprogram = [this](const QString &name) { ended << name; };
        central.reset(new QTemporaryDir);
        QVERIFY(QFile::copy(ZvTest::sourceDir() + "/tools/central/demo/school.json", central->path() + "/school.json"));
        QVERIFY(stand.start({"--data", central->path()}));
    }

    void init()
    {
        program.reset(new QTemporaryDir);
        qputenv("ZV_APPDIR", program->path().toLocal8Bit());
        appdir = dir();
        QVERIFY(QFile::copy(ZvTest::built(ZV_VORNATIK), dir() + "libVornatik.so"));
        messages.clear();
        ended.clear();
    }

    void cleanupTestCase()
    {
        appdir = savedAppdir;
        ZvCommon::setVariant(ZvCommon::Variant::Server);
    }

    void testFolderStringCodec()
    {
        ZvAxObject press(ZvComObject::CreateComObjectFromDll(dir() + "Vornatik.dll", ZvClassIds::Vornatik));
        QVERIFY(!press.isNull());
        const QString source = makeSource(dir() + "src", "x") + "zvproxydata/lhgdialog";
        const QString key = ZvSecurity::vornatikKey();
        QCOMPARE(key.size(), 14);
        const QString text = press.dynamicCall("dirtostr(const QString&,const QString&)", {source, key}).toString();
        QVERIFY(text.contains("\r\n"));
        QVERIFY(text.split("\r\n").first().size() == 76 || text.size() < 76);
        QCOMPARE(press.dynamicCall("dirtostr(const QString&,const QString&)", {source, key + "x"}).toString(),
                 QString());
        const QString target = dir() + "out/";
        QCOMPARE(press.dynamicCall("strtodir(const QString&,const QString&,const QString&)", {text, target, "wrong"})
                     .toString(),
                 QString("+ERROR"));
        QVERIFY(!QFileInfo::exists(target));
        QString joined = text;
        joined.remove("\r\n");
        QCOMPARE(press.dynamicCall("strtodir(const QString&,const QString&,const QString&)", {joined, target, key})
                     .toString(),
                 QString("+OK"));
        QCOMPARE(snapshot(dir() + "out"), snapshot(source));
        QCOMPARE(press.dynamicCall("strtodir(const QString&,const QString&,const QString&)",
                                   {"bm90IHpsaWI=", dir() + "bad/", key})
                     .toString(),
                 QString("+ERROR"));
    }

    void testPackWritesTheRowsInOrder()
    {
        const QString source = makeSource(dir() + "src", "new");
        const QString package = pack(source);
        QVERIFY2(!package.isEmpty(), qPrintable(messages.join("; ")));
        ZvPackageDb db(package);
        QList<QVariantMap> rows;
        QVERIFY(db.rows(&rows));
        QStringList names, types;
        for (const QVariantMap &row : rows) {
            names << row.value("filename").toString();
            types << row.value("ftype").toString();
        }
        QCOMPARE(names, (QStringList{"zvproxydata/a.html", "zvproxydata/login.html", "zvproxydata/style/old.css",
                                     "zvproxydata/css/main.css", "zvproxydata/js/app.js", "zvproxydata/angular",
                                     "zvproxydata/bootstrap", "zvproxydata/bootstrap-ui", "zvproxydata/lhgdialog",
                                     "zvproxydata/blockUI", "zvproxy.exe"}));
        QCOMPARE(types, (QStringList{"0", "0", "0", "0", "0", "1", "1", "1", "1", "1", "0"}));
        // Raw bytes, NUL and non-UTF-8 bytes included.
        QCOMPARE(QByteArray::fromBase64(rows.at(1).value("content").toByteArray()),
                 readFile(source + "zvproxydata/login.html"));
        QCOMPARE(QByteArray::fromBase64(rows.last().value("content").toByteArray()), readFile(source + "ZVProxy"));
        QVERIFY(ZvDirData::unpackFolder(rows.at(8).value("content").toByteArray(), dir() + "lhg"));
        QCOMPARE(snapshot(dir() + "lhg"), snapshot(source + "zvproxydata/lhgdialog"));
        // Packing again gives the same rows.
        QVERIFY(!pack(source).isEmpty());
        ZvPackageDb again(package);
        QList<QVariantMap> second;
        QVERIFY(again.rows(&second));
        QCOMPARE(second.size(), rows.size());
    }

    void testZipModeShowsThePackControls()
    {
        MainZipWindow window;
        QVERIFY(window.loadconverdll());
        window.setmode("zip");
        QCOMPARE(window.windowTitle(), QString::fromUtf8("考试代理升级程序"));
        QCOMPARE(window.lineEdit->text(), dir());
        QCOMPARE(window.height(), 100);
        QVERIFY(window.groupBox_unzip->isHidden());
        QVERIFY(window.pushButton_4->isVisible());
        QVERIFY(!window.pushButton->isVisible());
        QVERIFY(!window.pushBtn_zip->isEnabled());
    }

    void testPackFailuresLeaveThePackage_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("lineText");
        QTest::addColumn<QStringList>("shown");
        const QString web = QString::fromUtf8("温馨提示|更新公共表网页出错");
        QTest::newRow("no zvproxydata") << "zvproxydata" << "zvproxydata目录不存在" << QStringList{web};
        QTest::newRow("folder does not exist") << "missing" << "zvproxydata目录不存在" << QStringList{web};
        QTest::newRow("program missing") << "ZVProxy" << ""
                                         << QStringList{QString::fromUtf8("提示|%1ZVProxy不存在"),
                                                        QString::fromUtf8("温馨提示|更新zvproxy.exe出错")};
        // Fails after the web rows were written: the transaction is rolled back.
        QTest::newRow("library name GBK cannot carry")
            << "unpackable" << "zvproxydata/lhgdialog压缩目录失败" << QStringList{web};
        QTest::newRow("no package table") << "table" << "无法写入数据库" << QStringList{web};
    }
    void testPackFailuresLeaveThePackage()
    {
        QFETCH(QString, change);
        QFETCH(QString, lineText);
        QFETCH(QStringList, shown);
        QString source = makeSource(dir() + "src", "new");
        // A good package from an earlier pack stands beside the tool.
        QVERIFY(!pack(source).isEmpty());
        if (change == "table")
            QVERIFY(writeFile(dir() + "data.db", "not a package"));
        const QByteArray before = readFile(dir() + "data.db");
        if (change == "missing")
            source = dir() + "nothing/";
        else if (change == "unpackable")
            QVERIFY(writeFile(source + QString::fromUtf8("zvproxydata/lhgdialog/\U0001F600.gif"), "x"));
        else if (change != "table")
            QFileInfo(source + change).isDir() ? QDir(source + change).removeRecursively() : QFile::remove(source + change);
        MainZipWindow window;
        window.loadconverdll();
        window.setmode("zip");
        window.lineEdit->setText(source);
        messages.clear();
        QTest::mouseClick(window.pushButton_4, Qt::LeftButton);
        appdir = dir();
        for (QString &text : shown)
            text.replace("%1", source);
        QCOMPARE(messages, shown);
        if (!lineText.isEmpty())
            QCOMPARE(window.lineEdit->text(),
                     (lineText.startsWith("zvproxydata") ? source : QString()) + lineText);
        QVERIFY(readFile(dir() + "data.db") == before);
    }

    // The folder the build ships, typed without its final "/", packs; the
    // room server started on that package serves the packed page.
    void testPackOfTheShippedFolderIsServed()
    {
        const QString shipped = QFileInfo(ZvTest::built(ZV_ZIP_PROGRAM)).absolutePath();
        QVERIFY(QProcess::execute("cp", {"-a", shipped + "/.", dir()}) == 0);
        QVERIFY(writeFile(dir() + "zvproxydata/login.html", "<html>packed login</html>"));
        MainZipWindow window;
        QVERIFY(window.loadconverdll());
        window.setmode("zip");
        window.lineEdit->setText(program->path());
        messages.clear();
        QTest::mouseClick(window.pushButton_4, Qt::LeftButton);
        appdir = dir();
        QCOMPARE(messages, QStringList{QString::fromUtf8("温馨提示|更新完成")});
        QList<QVariantMap> rows;
        {
            ZvPackageDb db(dir() + "data.db");
            QVERIFY(db.rows(&rows));
        }
        QStringList names;
        for (const QVariantMap &row : rows)
            names << row.value("filename").toString();
        QVERIFY2(names.contains("zvproxydata/login.html") && names.contains("zvproxydata/js/login.js")
                     && names.contains("zvproxydata/lhgdialog") && names.contains("zvproxy.exe"),
                 qPrintable(names.join(' ')));

        ZvTestRoom room([](const QString &url) { return ZvZip::httpget(url, 2000); });
        QString failure = room.start(dir() + "data.db");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Not on the room's disk: the page comes from the package.
        QFile::remove(room.dir.path() + "/zvproxydata/login.html");
        QCOMPARE(ZvZip::httpget(room.url("login.html"), 10000), QByteArray("<html>packed login</html>"));
    }

    void testUpdateReplacesTheProgramFolderAndStartsTheNewServer()
    {
        const QString package = pack(makeSource(dir() + "src", "new"));
        QVERIFY(!package.isEmpty());
        const QString packaged = dir() + "src/";
        publish(package);
        const QByteArray packageBytes = readFile(package);
        QDir(dir() + "src").removeRecursively();
        makeOldFolder();
        // A stale package on disk is replaced by a download.
        writeFile(dir() + "upprodata.db", "stale");

        MainZipWindow window;
        window.loadconverdll();
        window.baseurl = stand.url(QString());
        QVERIFY2(window.updateproxy(), qPrintable(window.errortext));
        QCOMPARE(ended, (QStringList{"zvproxy.exe", "zvprocess.exe", "JQ.exe"}));
        QCOMPARE(window.progressBar->value(), 100);
        QVERIFY(window.refetched);
        QCOMPARE(readFile(dir() + "data.db"), packageBytes);
        QCOMPARE(readFile(dir() + "zvproxydata/login.html"), QByteArray("<html>\0bin\xff\xfe</html>", 19));
        QVERIFY(!QFileInfo::exists(dir() + "zvproxydata/angular/stale.js"));
        QVERIFY(QFileInfo(dir() + "zvproxydata/angular/i18n").isDir());
        QCOMPARE(readFile(dir() + QString::fromUtf8("zvproxydata/lhgdialog/皮肤/空.gif")), QByteArray());
        QCOMPARE(readFile(dir() + "keep.txt"), QByteArray("kept"));
        QVERIFY(QFileInfo(dir() + "ZVProxy").isExecutable());
        QVERIFY(!QFileInfo::exists(dir() + "upprodata.db"));
        QCOMPARE(QDir(dir()).entryList({"zvupdate-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(dir() + "started.txt"), QByteArray("new\n"), 10000);
        QVERIFY(readFile(dir() + "network.txt") == "0");
        Q_UNUSED(packaged)
    }

    void testBrokenPackageLeavesTheOldServer_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown"); // the message box, if any
        const QString bad = QString::fromUtf8("升级文件出错,请稍后重试。");
        const QString unsafe = QString::fromUtf8("温馨提示|升级文件中的%2已损坏或不安全,程序文件未作更改,"
                                                 "请稍后单击\"手动升级\"按钮重新下载。");
        QTest::newRow("no package on the service") << "none" << QString::fromUtf8("网络异常获取文件验证码失败,请稍后重试。")
                                                   << QString();
        QTest::newRow("row leaving the folder") << "escape" << bad << QString();
        QTest::newRow("absolute row name") << "absolute" << bad << QString();
        QTest::newRow("folder text damaged") << "folder" << bad << QString(unsafe).replace("%2", "zvproxydata/angular");
        QTest::newRow("folder stream cut short") << "cut" << bad << QString(unsafe).replace("%2", "zvproxydata/angular");
        QTest::newRow("folder record with ..") << "dotdot" << bad << QString(unsafe).replace("%2", "zvproxydata/angular");
        QTest::newRow("file text not Base64") << "base64" << bad << QString(unsafe).replace("%2", "zvproxydata/new.html");
        QTest::newRow("no server program") << "noserver" << QString::fromUtf8("%1未找到代理主文件请重新下载。")
                                           << QString();
        QTest::newRow("not a package") << "garbage" << bad << QString();
    }
    void testBrokenPackageLeavesTheOldServer()
    {
        QFETCH(QString, broken);
        QFETCH(QString, error);
        QFETCH(QString, shown);
        const QString package = dir() + "broken.db";
        QFile::remove(central->path() + "/document/zvproxy/ZVUpproxydata.txt");
        if (broken == "garbage") {
            QVERIFY(writeFile(package, "this is not a database at all"));
            publish(package);
        } else if (broken != "none") {
            QVERIFY(createPackage(package));
            ZvPackageDb db(package);
            QVERIFY(db.insert("zvproxydata/new.html", broken == "base64" ? QByteArray("!not Base64!")
                                                                          : QByteArray("new").toBase64(),
                              "0"));
            if (broken == "escape")
                QVERIFY(db.insert("zvproxydata/../../evil.txt", QByteArray("x").toBase64(), "0"));
            if (broken == "absolute")
                QVERIFY(db.insert(dir() + "../evil.txt", QByteArray("x").toBase64(), "0"));
            if (broken == "folder")
                QVERIFY(db.insert("zvproxydata/angular", "bm90IHpsaWI=", "1"));
            const QByteArray root = "D:\\exam\\angular";
            const QByteArray whole = ZvTest::packRecords(ZvTest::fileRecord(root, "a.js", QByteArray(4000, 'a'))
                                                         + ZvTest::fileRecord(root, "b.js", "b"));
            if (broken == "cut")
                QVERIFY(db.insert("zvproxydata/angular", whole.left(whole.size() / 2), "1"));
            if (broken == "dotdot")
                QVERIFY(db.insert("zvproxydata/angular",
                                  ZvTest::packRecords(ZvTest::fileRecord(root, "a.js", "a")
                                                      + ZvTest::fileRecord(root + "\\..\\..", "evil.txt", "x")),
                                  "1"));
            if (broken != "noserver")
                QVERIFY(db.insert("zvproxy.exe", serverScript("new").toBase64(), "0"));
            publish(package);
        }
        makeOldFolder();
        const Tree before = snapshot(program->path());

        MainZipWindow window;
        window.loadconverdll();
        window.baseurl = stand.url(QString());
        QVERIFY(!window.updateproxy());
        QCOMPARE(window.errortext, QString(error).replace("%1", dir()));
        QCOMPARE(messages, shown.isEmpty() ? QStringList() : QStringList{shown});
        // The old server starts again once the user leaves the tool.
        QVERIFY(!QFileInfo::exists(dir() + "started.txt"));
        window.close();
        QTRY_COMPARE_WITH_TIMEOUT(readFile(dir() + "started.txt"), QByteArray("old\n"), 10000);
        Tree after = snapshot(program->path());
        after.remove("started.txt");
        after.remove("upprodata.db");
        after.remove("network.txt");
        QCOMPARE(after.keys(), before.keys());
        QCOMPARE(after, before);
        QVERIFY(!QFileInfo::exists(QFileInfo(program->path()).path() + "/evil.txt"));
        QVERIFY(!QFileInfo::exists(QFileInfo(program->path()).path() + "/exam/evil.txt"));
    }

    // The tool killed while its stage stands in the program folder (here at
    // the message about a damaged package): the next run removes the stage
    // and puts back a program file that a killed swap had moved aside, even
    // when that run fails early.
    void testStageLeftByAKillIsRemovedAtTheNextRun()
    {
        const QString package = dir() + "broken.db";
        QVERIFY(createPackage(package));
        {
            ZvPackageDb db(package);
            QVERIFY(db.insert("zvproxydata/angular", "bm90IHpsaWI=", "1"));
            QVERIFY(db.insert("zvproxy.exe", serverScript("new").toBase64(), "0"));
        }
        publish(package);
        makeOldFolder();
        const Tree before = snapshot(program->path());
        const QString tool = dir() + "ZVProxyZip";
        QVERIFY(QFile::copy(ZvTest::built(ZV_ZIP_PROGRAM), tool));
        QVERIFY(QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner));
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        run.setProcessEnvironment(environment);
        run.start(tool, {"unzip", stand.url(QString())});
        QVERIFY(run.waitForStarted(10000));
        const QStringList stages = {"zvupdate-*"};
        QTRY_COMPARE_WITH_TIMEOUT(QDir(dir()).entryList(stages, QDir::Dirs | QDir::Hidden).size(), 1, 20000);
        QVERIFY(::kill(pid_t(run.processId()), SIGKILL) == 0);
        QVERIFY(run.waitForFinished(10000));
        const QStringList left = QDir(dir()).entryList(stages, QDir::Dirs | QDir::Hidden);
        QCOMPARE(left.size(), 1);
        // What a kill inside the swap adds: login.html moved aside, the new one not yet in.
        QVERIFY(writeFile(dir() + left.first() + "/.old/zvproxydata/login.html", readFile(dir() + "zvproxydata/login.html")));
        QVERIFY(QFile::remove(dir() + "zvproxydata/login.html"));
        QFile::remove(tool);

        QFile::remove(central->path() + "/document/zvproxy/ZVUpproxydata.txt");
        MainZipWindow window;
        window.loadconverdll();
        window.baseurl = stand.url(QString());
        QVERIFY(!window.updateproxy());
        QCOMPARE(QDir(dir()).entryList(stages, QDir::Dirs | QDir::Hidden), QStringList());
        Tree after = snapshot(program->path());
        after.remove("upprodata.db");
        after.remove("network.txt");
        after.remove("log"); // the killed run's trace folder
        QCOMPARE(after.keys(), before.keys());
        QCOMPARE(after, before);
    }

    // A run killed at any moment of its swap (a power cut), or of the
    // removal of its stage after a complete swap (the new server ends the
    // tool as it starts), leaves, after the next run, the old installation
    // or the new one whole, and leaving the tool starts the server of that
    // version. The removal is killed at its first, middle and last but one
    // step, so that the mark of the complete swap is gone in some of them
    // whatever order the file system lists the stage in.
    void testUpdateKilledInItsSwapLeavesOneVersion_data()
    {
        QTest::addColumn<int>("kill");
        QTest::addColumn<int>("removal"); // the removal step killed at, 0: kill is a rename
        QTest::addColumn<int>("killAgain"); // the next run killed in its put-back, 0: not
        QTest::addColumn<QString>("againAt");
        QTest::addColumn<bool>("updated");
        const QStringList moves = bigSwap();
        const int midway = moves.indexOf("aside " + page(kOldPages / 2)) + 1;
        QTest::newRow("record written, nothing moved") << 1 << 0 << 0 << QString() << false;
        QTest::newRow("first file moved aside") << moves.indexOf("aside zvproxydata/login.html") + 1 << 0 << 0
                                                << QString() << false;
        QTest::newRow("midway, a page moved aside") << midway << 0 << 0 << QString() << false;
        QTest::newRow("server kept aside") << moves.indexOf("aside ZVProxy") + 1 << 0 << 0 << QString() << false;
        QTest::newRow("server moved in") << moves.indexOf("in ZVProxy") + 1 << 0 << 0 << QString() << false;
        QTest::newRow("swap recorded complete") << int(moves.size()) << 0 << 0 << QString() << true;
        QTest::newRow("killed again while putting back")
            << midway << 0 << 2 << "back " + page(kOldPages / 2 - 1) << false;
        const int removals = bigRemovals();
        QTest::newRow("removal, first step") << 0 << 1 << 0 << QString() << true;
        QTest::newRow("removal, midway") << 0 << removals / 2 << 0 << QString() << true;
        QTest::newRow("removal, all but the stage folder") << 0 << removals - 1 << 0 << QString() << true;
        QTest::newRow("removal, killed again in the next removal")
            << 0 << removals / 2 << 1 << QString("removed") << true;
    }
    void testUpdateKilledInItsSwapLeavesOneVersion()
    {
        QFETCH(int, kill);
        QFETCH(int, removal);
        QFETCH(int, killAgain);
        QFETCH(QString, againAt);
        QFETCH(bool, updated);
        QTemporaryDir work;
        Tree old, fresh;
        publishBigUpdate(work.path() + "/big.db", &old, &fresh);
        if (QTest::currentTestFailed())
            return;
        if (removal > 0) {
            QCOMPARE(runKilled(removal, work.path() + "/removals.txt", true), QString("removed"));
            // The stage's removal began once the swap was complete and the
            // new server started.
            QCOMPARE(readFile(dir() + "ZVProxy"), fresh.value("ZVProxy"));
            QTRY_COMPARE_WITH_TIMEOUT(readFile(dir() + "started.txt"), QByteArray("new\n"), 10000);
            QVERIFY(QFile::remove(dir() + "started.txt"));
        } else {
            QCOMPARE(runKilled(kill, work.path() + "/renames.txt"), bigSwap().at(kill - 1));
        }
        if (killAgain > 0)
            QCOMPARE(runKilled(killAgain, work.path() + "/again.txt", removal > 0), againAt);
        // Whenever the tool was killed, the school has a server of one
        // version to start.
        const QByteArray server = readFile(dir() + "ZVProxy");
        QVERIFY2(server == old.value("ZVProxy") || server == fresh.value("ZVProxy"),
                 server.isNull() ? "the folder holds no server" : server.constData());
        QVERIFY(QFileInfo(dir() + "ZVProxy").isExecutable());

        // The next run fails at once (the service has no package now).
        MainZipWindow window;
        runAgainWithoutPackage(window);
        QCOMPARE(QDir(dir()).entryList({"zvupdate-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        Tree after = snapshot(program->path());
        after.remove("upprodata.db");
        after.remove("network.txt");
        for (const QString &name : after.keys()) {
            if (name == "log" || name.startsWith("log/")) // the killed runs' traces
                after.remove(name);
        }
        const Tree &expected = updated ? fresh : old;
        QStringList differing;
        const QStringList names = after.keys() + expected.keys();
        for (const QString &name : QSet<QString>(names.begin(), names.end())) {
            if (after.value(name, "<none>") != expected.value(name, "<none>"))
                differing << name;
        }
        differing.sort();
        QVERIFY2(differing.isEmpty(), qPrintable(QString("%1 files differ: ").arg(differing.size())
                                                 + differing.mid(0, 4).join(", ")));
        window.close();
        QTRY_COMPARE_WITH_TIMEOUT(readFile(dir() + "started.txt"), QByteArray(updated ? "new\n" : "old\n"), 20000);
    }

    // Every program an update writes can run: the tool's own row
    // (ZVProxyZip.exe), a program the folder lacked (zvprocess.exe) and a
    // file that replaces an executable one; a page stays a page. The tool
    // the update wrote updates the folder again.
    void testUpdatedProgramsCanRun()
    {
        makeOldFolder();
        const QString tool = dir() + "ZVProxyZip";
        QVERIFY(QFile::copy(ZvTest::built(ZV_ZIP_PROGRAM), tool));
        QVERIFY(QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner));
        QVERIFY(writeFile(dir() + "tools/check", noteScript("old")));
        QVERIFY(QFile::setPermissions(dir() + "tools/check", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString package = dir() + "programs.db";
        QVERIFY(createPackage(package));
        {
            ZvPackageDb db(package);
            QVERIFY(db.insert("zvproxydata/login.html", QByteArray("new login").toBase64(), "0"));
            QVERIFY(db.insert("ZVProxyZip.exe", readFile(tool).toBase64(), "0"));
            QVERIFY(db.insert("zvprocess.exe", noteScript("zvprocess").toBase64(), "0"));
            QVERIFY(db.insert("tools/check", noteScript("check").toBase64(), "0"));
            QVERIFY(db.insert("zvproxy.exe", serverScript("new").toBase64(), "0"));
        }
        publish(package);
        // The tool run from the folder until the new server has started.
        auto update = [&](const QByteArray &started) {
            QProcess run;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.remove("ZV_APPDIR");
            environment.insert("QT_QPA_PLATFORM", "offscreen");
            run.setProcessEnvironment(environment);
            run.start(tool, {"unzip", stand.url(QString())});
            QVERIFY2(run.waitForStarted(10000), "the tool does not start");
            QTRY_COMPARE_WITH_TIMEOUT(readFile(dir() + "started.txt"), started, 60000);
            run.kill();
            run.waitForFinished(10000);
        };
        update("new\n");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(readFile(tool), readFile(ZvTest::built(ZV_ZIP_PROGRAM)));
        const QFile::Permissions runnable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        for (const char *program : {"ZVProxyZip", "zvprocess", "tools/check"})
            QVERIFY2((QFile::permissions(dir() + program) & runnable) == runnable, program);
        QCOMPARE(QFile::permissions(dir() + "zvproxydata/login.html") & runnable, QFile::Permissions());
        QCOMPARE(QProcess::execute(dir() + "zvprocess", {}), 0);
        QCOMPARE(QProcess::execute(dir() + "tools/check", {}), 0);
        QCOMPARE(readFile(dir() + "ran.txt"), QByteArray("zvprocess\n"));
        QCOMPARE(readFile(dir() + "tools/ran.txt"), QByteArray("check\n"));
        update("new\nnew\n");
    }

    // Rows that name the folder's files in another letter case (the
    // packages' system ignores case) replace those files under their own
    // names, programs executable, a page not, and write nothing beside
    // them; copies in another case that a faulty update left beside them
    // reach the new version too. The update succeeds: the new server starts.
    void testRowsInAnotherCaseUpdateTheFolderOwnFiles_data()
    {
        QTest::addColumn<QStringList>("names"); // tool, progress window, page, library, server
        QTest::addColumn<QStringList>("copies");
        QTest::newRow("lower case") << QStringList{"zvproxyzip.exe", "zvprocess.exe", "zvproxydata/login.html",
                                                   "zvproxydata/angular", "zvproxy.exe"}
                                    << QStringList();
        QTest::newRow("upper case") << QStringList{"ZVPROXYZIP.EXE", "ZVPROCESS.EXE", "ZVPROXYDATA/LOGIN.HTML",
                                                   "ZVPROXYDATA/ANGULAR", "ZVPROXY.EXE"}
                                    << QStringList();
        QTest::newRow("mixed case") << QStringList{"zvProxyZip.Exe", "ZvProcess.exe", "ZvProxyData/Login.Html",
                                                   "zvproxydata/Angular", "ZvProxy.exe"}
                                    << QStringList();
        QTest::newRow("copies in another case beside the files")
            << QStringList{"zvproxyzip.exe", "ZVPROCESS.EXE", "zvproxydata/LOGIN.HTML", "zvproxydata/angular",
                           "zvproxy.exe"}
            << QStringList{"zvproxyzip", "ZVPROCESS", "zvproxydata/LOGIN.HTML"};
    }
    void testRowsInAnotherCaseUpdateTheFolderOwnFiles()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, copies);
        Tree old, updated;
        publishCaseUpdate(names, copies, &old, &updated);
        if (QTest::currentTestFailed())
            return;
        QProcess run;
        startTool(run, {});
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(readFile(dir() + "started.txt"), QByteArray("new\n"), 60000);
        // The tool removes its stage once the new server is started.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(dir()).entryList({"zvupdate-*"}, QDir::AllEntries | QDir::Hidden),
                                  QStringList(), 20000);
        run.kill();
        run.waitForFinished(10000);
        updated.insert("started.txt", "new\n");
        const QStringList differ = differing(folderTree(), updated);
        QVERIFY2(differ.isEmpty(), qPrintable("differing: " + differ.join(", ")));
        const QFile::Permissions runnable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        for (const QString &name : QStringList{"ZVProxy", "ZVProxyZip", "zvprocess"})
            QVERIFY2((QFile::permissions(dir() + name) & runnable) == runnable, qPrintable(name));
        for (const QString &file : QStringList{"zvproxydata/login.html", "zvproxydata/angular/a.js"})
            QVERIFY2(!(QFile::permissions(dir() + file) & runnable), qPrintable(file));
        QCOMPARE(QProcess::execute(dir() + "zvprocess", {}), 0);
        QCOMPARE(readFile(dir() + "ran.txt"), QByteArray("new zvprocess\n"));
    }

    // Such an update killed in its swap, as the tool's old file is kept
    // aside or its new file is in, is put back whole by the next run: the
    // folder's own files are old again, nothing stands beside them, and
    // leaving the tool starts the old server.
    void testCutShortUpdateOfRowsInAnotherCaseGoesBackWhole_data()
    {
        QTest::addColumn<int>("move");
        QTest::newRow("killed as the tool's old file is kept aside") << 1;
        QTest::newRow("killed as the tool's new file is in") << 2;
    }
    void testCutShortUpdateOfRowsInAnotherCaseGoesBackWhole()
    {
        QFETCH(int, move);
        QTemporaryDir work;
        Tree old, updated;
        publishCaseUpdate({"ZVPROXYZIP.EXE", "ZvProcess.exe", "ZVPROXYDATA/Login.html", "ZVPROXYDATA/ANGULAR",
                           "ZVPROXY.EXE"},
                          {}, &old, &updated);
        if (QTest::currentTestFailed())
            return;
        QProcess run;
        startTool(run, {{"ZV_RENAME_MATCH", "/ZVProxyZip"},
                        {"ZV_RENAME_KILL", QString::number(move)},
                        {"ZV_RENAME_LOG", work.path() + "/moves.txt"}});
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(run.state() == QProcess::NotRunning || QFileInfo::exists(dir() + "started.txt"),
                                 120000);
        QVERIFY2(run.state() == QProcess::NotRunning && run.exitStatus() == QProcess::CrashExit,
                 "the tool was not cut short: no move touched its file ZVProxyZip");
        QCOMPARE(readFile(work.path() + "/moves.txt").count('\n'), move);

        // The next run fails at once (the service has no package now).
        MainZipWindow window;
        runAgainWithoutPackage(window);
        const QStringList differ = differing(folderTree(), old);
        QVERIFY2(differ.isEmpty(), qPrintable("differing: " + differ.join(", ")));
        window.close();
        QTRY_COMPARE_WITH_TIMEOUT(readFile(dir() + "started.txt"), QByteArray("old\n"), 20000);
    }

    // A room server started in its program folder after the update tool
    // was killed or stopped in its swap (at a move of the server or of the
    // tool's own file), or killed itself while it removed the stage it had
    // put back: the tool is gone, the folder is wholly old and one server
    // serves it as the old program; log.txt says once that the files were
    // put back. After a whole update the new server ends the tool and
    // serves as the new program.
    void testServerStartAfterACutShortUpdateServesOneVersion_data()
    {
        QTest::addColumn<QString>("file"); // whose moves the cut counts
        QTest::addColumn<int>("move"); // cut after 1: its old one kept aside, 2: its new one in; 0: not cut
        QTest::addColumn<bool>("stopped"); // the tool stopped there instead of killed
        QTest::addColumn<int>("removal"); // the first server killed at this removal in its stage, 0: not
        QTest::newRow("tool killed, old server kept aside") << "/ZVProxy" << 1 << false << 0;
        QTest::newRow("tool killed, new server in") << "/ZVProxy" << 2 << false << 0;
        QTest::newRow("tool stopped, its old file kept aside") << "/ZVProxyZip" << 1 << true << 0;
        QTest::newRow("tool stopped, its new file in") << "/ZVProxyZip" << 2 << true << 0;
        QTest::newRow("server killed removing the stage it put back") << "/ZVProxyZip" << 2 << false << 1;
        QTest::newRow("update whole") << QString() << 0 << false << 0;
    }
    void testServerStartAfterACutShortUpdateServesOneVersion()
    {
        QFETCH(QString, file);
        QFETCH(int, move);
        QFETCH(bool, stopped);
        QFETCH(int, removal);
        QTemporaryDir work;
        ZvTestRoom room([](const QString &url) { return ZvZip::httpget(url, 2000); });
        const QString shipped = QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath();
        const QString failure = room.start(shipped + "/data.db");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString folder = room.dir.path() + "/";
        const QByteArray oldServer = readFile(folder + "ZVProxy"), oldTool = readFile(folder + "ZVProxyZip");
        const QByteArray oldPackage = readFile(folder + "data.db");
        // The new version: the room's package with both programs, marked new.
        const QByteArray newServer = oldServer + "\n#new server\n", newTool = oldTool + "\n#new tool\n";
        const QString package = work.path() + "/update.db";
        QVERIFY(QFile::copy(folder + "data.db", package));
        {
            ZvPackageDb db(package);
            QVERIFY(db.insert("ZVProxyZip.exe", newTool.toBase64(), "0"));
            QVERIFY(db.insert("zvproxy.exe", newServer.toBase64(), "0"));
        }
        const QByteArray newPackage = readFile(package);
        QFile::remove(central->path() + "/document/zvproxy/ZVUpproxydata.txt");
        publish(package);

        QProcess tool, server;
        auto cleanup = qScopeGuard([&] {
            for (QProcess *one : {&tool, &server}) {
                one->kill();
                one->waitForFinished(10000);
            }
            for (const char *name : {"ZVProxyZip", "ZVProxy", "zvprocess"})
                ZvProcess::killByNameIn(name, folder);
        });
        // As the school's machine runs them, the preloaded counter set up by shim.
        auto environment = [](const QMap<QString, QString> &shim) {
            QProcessEnvironment env = schoolEnvironment(shim);
            env.insert("ZV_ROOM_CONFIRM", "1");
            env.insert("ZV_LINKPORT", QString::number(ZvTest::freePort()));
            return env;
        };
        QMap<QString, QString> cut;
        if (move > 0) {
            cut = {{"ZV_RENAME_MATCH", file},
                   {"ZV_RENAME_KILL", QString::number(move)},
                   {"ZV_RENAME_LOG", work.path() + "/moves.txt"}};
            if (stopped)
                cut.insert("ZV_RENAME_STOP", "1");
        }
        tool.setProcessEnvironment(environment(cut));
        tool.start(folder + "ZVProxyZip", {"unzip", stand.url(QString())});
        QVERIFY(tool.waitForStarted(10000));
        // The tool ends the room's server first.
        QTRY_COMPARE_WITH_TIMEOUT(room.server.state(), QProcess::NotRunning, 60000);
        if (stopped) {
            QTRY_COMPARE_WITH_TIMEOUT(processState(tool.processId()), 'T', 120000);
        } else if (move > 0) {
            QVERIFY(tool.waitForFinished(120000));
            QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
        }
        if (move > 0) {
            QCOMPARE(readFile(work.path() + "/moves.txt").count('\n'), move);
            // The school starts the server of the folder.
            auto start = [&](const QMap<QString, QString> &shim) {
                server.setProcessEnvironment(environment(shim));
                server.setWorkingDirectory(folder);
                server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                server.start(folder + "ZVProxy", QStringList());
                return server.waitForStarted(20000);
            };
            if (removal > 0) {
                QVERIFY2(start({{"ZV_REMOVE_KILL", QString::number(removal)},
                                {"ZV_REMOVE_LOG", work.path() + "/removals.txt"}}),
                         "the folder holds no server");
                QVERIFY(server.waitForFinished(120000));
                QCOMPARE(server.exitStatus(), QProcess::CrashExit);
            }
            QVERIFY2(start({}), "the folder holds no server");
        }
        QTRY_COMPARE_WITH_TIMEOUT(ZvZip::httpget(room.url("networkcheck.ashx"), 2000), QByteArray("OK+"), 60000);
        // The server's start ends the tool, however far its swap went.
        QTRY_COMPARE_WITH_TIMEOUT(tool.state(), QProcess::NotRunning, 20000);
        const bool updated = move == 0;
        const QList<qint64> servers = runningIn(folder, "ZVProxy");
        QCOMPARE(servers.size(), 1);
        QVERIFY2(readFile(QString("/proc/%1/exe").arg(servers.first())) == (updated ? newServer : oldServer),
                 "the server runs the other version");
        QVERIFY(readFile(folder + "ZVProxy") == (updated ? newServer : oldServer));
        QVERIFY(readFile(folder + "ZVProxyZip") == (updated ? newTool : oldTool));
        QVERIFY(readFile(folder + "data.db") == (updated ? newPackage : oldPackage));
        QVERIFY(QFileInfo(folder + "ZVProxy").isExecutable());
        QVERIFY(QFileInfo(folder + "ZVProxyZip").isExecutable());
        QCOMPARE(QDir(folder).entryList({"zvupdate-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        const QString log = QString::fromUtf8(readFile(folder + "log.txt"));
        QCOMPARE(log.count(QString::fromUtf8("上次升级未完成,程序文件已恢复为升级前的版本。")), updated ? 0 : 1);
    }

    void testButtonRetriesAfterAFailure()
    {
        QFile::remove(central->path() + "/document/zvproxy/ZVUpproxydata.txt");
        makeOldFolder();
        MainZipWindow window;
        window.loadconverdll();
        window.baseurl = stand.url(QString());
        window.setmode("unzip");
        QCOMPARE(messages, QStringList{QString::fromUtf8("提示|网络异常获取文件验证码失败,请稍后重试。")});
        QVERIFY(window.pushButton_Upproxy->isVisible());
        QVERIFY(window.pushButton_Upproxy->isEnabled());
        QVERIFY(window.groupBox_zip->isHidden());
        QCOMPARE(window.height(), 80);
        // No server while the tool offers the retry; the retry with a good
        // package starts the new one, and leaving then starts nothing more.
        QVERIFY(!QFileInfo::exists(dir() + "started.txt"));
        const QString package = pack(makeSource(dir() + "src", "new"));
        QVERIFY(!package.isEmpty());
        publish(package);
        messages.clear();
        QTest::mouseClick(window.pushButton_Upproxy, Qt::LeftButton);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join("; ")));
        QTRY_COMPARE_WITH_TIMEOUT(readFile(dir() + "started.txt"), QByteArray("new\n"), 10000);
        window.close();
        QTest::qWait(500);
        QCOMPARE(readFile(dir() + "started.txt"), QByteArray("new\n"));
    }

    // The old server is the room server itself: a failed update leaves the
    // tool up with its message and 手动升级 (a starting server would end it),
    // and the retry or leaving the tool brings a server back.
    void testFailedUpdateWithTheRoomServer_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<QString>("shown");
        QTest::newRow("corrupt package, retried") << "corrupt" << true
                                                  << QString::fromUtf8("提示|升级文件出错,请稍后重试。");
        QTest::newRow("stalled download, retried") << "stall" << true
                                                   << QString::fromUtf8("提示|网络异常下载文件内容不匹配,请稍后重试。");
        QTest::newRow("failed swap, left") << "swap" << false << QString::fromUtf8("提示|升级文件出错,请稍后重试。");
    }
    void testFailedUpdateWithTheRoomServer()
    {
        QFETCH(QString, fault);
        QFETCH(bool, retry);
        QFETCH(QString, shown);
        ZvTestRoom room([](const QString &url) { return ZvZip::httpget(url, 2000); });
        const QString shipped = QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath();
        QString failure = room.start(shipped + "/data.db");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString folder = room.dir.path() + "/";
        qputenv("ZV_APPDIR", room.dir.path().toLocal8Bit());
        qputenv("ZV_ROOM_CONFIRM", "1");
        appdir = folder;
        // The good package: the room's own folder packed.
        QVERIFY(QFile::copy(folder + "data.db", dir() + "room.db"));
        {
            MainZipWindow packer;
            packer.loadconverdll();
            packer.setmode("zip");
            QTest::mouseClick(packer.pushButton_4, Qt::LeftButton);
        }
        appdir = folder;
        const QString good = dir() + "good.db";
        QVERIFY(QFile::copy(folder + "data.db", good));
        QFile::remove(folder + "data.db");
        QVERIFY(QFile::copy(dir() + "room.db", folder + "data.db"));
        messages.clear();

        QFile::remove(central->path() + "/document/zvproxy/ZVUpproxydata.txt");
        if (fault == "corrupt") {
            QVERIFY(writeFile(dir() + "bad.db", "this is not a database at all"));
            publish(dir() + "bad.db");
        } else {
            publish(good);
        }
        // A mirror whose first download stalls after 100 bytes.
        ZvCentralProcess mirror;
        if (fault == "stall") {
            QVERIFY(mirror.start({"--data", central->path()}));
            QVERIFY(writeFile(central->path() + "/document/nginx.xml",
                              "<nginx><a value=\"" + mirror.url(QString()).toUtf8() + "\"/></nginx>"));
            QCOMPARE(ZvZip::httpget(mirror.url("zvtest/download/settings?cut=100"), 10000), QByteArray("+OK"));
        }
        if (fault == "swap") {
            // A file where the update puts a folder: the swap fails and is undone.
            QVERIFY(QDir(folder + "zvproxydata/css").removeRecursively());
            QVERIFY(writeFile(folder + "zvproxydata/css", "in the way"));
        }
        // The tool ends only the programs of its own folder: the room started here.
        const auto savedEnd = MainZipWindow::endprogram;
        MainZipWindow::endprogram = [folder](const QString &name) { ZvProcess::killByNameIn(name, folder); };
        auto cleanup = qScopeGuard([&] {
            MainZipWindow::endprogram = savedEnd;
            ZvProcess::killByNameIn("ZVProxy", folder);
            // A room ended during its start leaves its progress window open.
            ZvProcess::killByNameIn("zvprocess", folder);
            QFile::remove(central->path() + "/document/nginx.xml");
            qputenv("ZV_APPDIR", program->path().toLocal8Bit());
            qunsetenv("ZV_ROOM_CONFIRM");
            appdir = dir();
        });

        QScopedPointer<MainZipWindow> window(new MainZipWindow);
        window->loadconverdll();
        window->baseurl = stand.url(QString());
        window->setmode("unzip");
        QVERIFY2(messages.contains(shown), qPrintable(messages.join("; ")));
        QVERIFY(window->isVisible());
        QVERIFY(window->pushButton_Upproxy->isVisible());
        QVERIFY(window->pushButton_Upproxy->isEnabled());
        // The room server was ended and is not started while the tool offers the retry.
        QTRY_VERIFY_WITH_TIMEOUT(room.server.state() == QProcess::NotRunning, 20000);
        QVERIFY(ZvZip::httpget(room.url("networkcheck.ashx"), 2000) != "OK+");

        if (retry) {
            QFile::remove(central->path() + "/document/nginx.xml");
            publish(good);
            messages.clear();
            QTest::mouseClick(window->pushButton_Upproxy, Qt::LeftButton);
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join("; ")));
            QCOMPARE(readFile(folder + "data.db"), readFile(good));
        } else {
            window->close();
        }
        QTRY_COMPARE_WITH_TIMEOUT(ZvZip::httpget(room.url("networkcheck.ashx"), 2000), QByteArray("OK+"), 60000);
    }

    void testResumedDownloadCompletesThePackage()
    {
        const QString package = pack(makeSource(dir() + "src", "new"));
        QVERIFY(!package.isEmpty());
        publish(package);
        const QByteArray bytes = readFile(package);
        makeOldFolder();
        // Half of the package is on disk from an earlier attempt of this run.
        QVERIFY(writeFile(dir() + "upprodata.db", bytes.left(bytes.size() / 2)));
        MainZipWindow window;
        window.loadconverdll();
        window.baseurl = stand.url(QString());
        window.refetched = true;
        QVERIFY2(window.updateproxy(), qPrintable(window.errortext));
        QCOMPARE(readFile(dir() + "data.db"), bytes);
        QCOMPARE(window.downbytes, qint64(bytes.size()));
        QTRY_COMPARE_WITH_TIMEOUT(readFile(dir() + "started.txt"), QByteArray("new\n"), 10000);
    }

    void testStalledDownloadEndsByTheWatchdog()
    {
        QVERIFY(writeFile(central->path() + "/document/zvproxy/stall.bin", QByteArray(5000, 'p')));
        // The next GET sends 100 bytes and then holds the connection.
        QCOMPARE(ZvZip::httpget(stand.url("zvtest/download/settings?cut=100"), 10000), QByteArray("+OK"));
        MainZipWindow window;
        const QString result =
            window.downloadfile(0, stand.url("document/zvproxy/stall.bin"), dir() + "stall.bin");
        ZvZip::httpget(stand.url("zvtest/download/reset"), 10000);
        QCOMPARE(result, QString::fromUtf8("网络异常,数据未下载完整,请继续下载。"));
        QCOMPARE(readFile(dir() + "network.txt"), QByteArray::number(int(QNetworkReply::OperationCanceledError)));
    }

    void testMirrorList_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("mirror");
        QTest::newRow("no list") << QByteArray() << "";
        QTest::newRow("empty list") << QByteArray("<nginx/>") << "";
        QTest::newRow("one mirror") << QByteArray("<nginx><a value=\"http://m1.example/\"/></nginx>")
                                    << "http://m1.example/";
        QTest::newRow("backurl near the service")
            << QByteArray("<nginx><a value=\"http://m1.example/\" backurl=\"http://127.0.0.9/\"/></nginx>")
            << "http://127.0.0.9/";
        QTest::newRow("backurl elsewhere")
            << QByteArray("<nginx><a value=\"http://m1.example/\" backurl=\"http://other.example/\"/></nginx>")
            << "http://m1.example/";
        QTest::newRow("not xml") << QByteArray("<<<") << "";
    }
    void testMirrorList()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, mirror);
        const QString file = central->path() + "/document/nginx.xml";
        QFile::remove(file);
        if (!list.isEmpty())
            QVERIFY(writeFile(file, list));
        MainZipWindow window;
        window.baseurl = stand.url(QString());
        QCOMPARE(window.readbackurl(), mirror);
        QFile::remove(file);
    }

    void testPackageFromTheMirror()
    {
        const QString package = pack(makeSource(dir() + "src", "new"));
        QVERIFY(!package.isEmpty());
        publish(package);
        makeOldFolder();
        // The stand-in is its own mirror: the package comes by the mirror path.
        QVERIFY(writeFile(central->path() + "/document/nginx.xml",
                          "<nginx><a value=\"" + stand.url(QString()).toUtf8() + "\"/></nginx>"));
        ZvZip::httpget(stand.url("zvtest/requests/reset"), 10000);
        MainZipWindow window;
        window.loadconverdll();
        window.baseurl = stand.url(QString());
        const bool updated = window.updateproxy();
        QFile::remove(central->path() + "/document/nginx.xml");
        QVERIFY2(updated, qPrintable(window.errortext));
        const QByteArray requests = ZvZip::httpget(stand.url("zvtest/requests"), 10000);
        QVERIFY(requests.contains("Document/zvproxy/ZVUpproxydata.txt"));
        QVERIFY(!requests.contains("WlZVcHByb3h5ZGF0YQ"));
        QCOMPARE(readFile(dir() + "data.db"), readFile(package));
    }

    void testDownloadWithoutSizeFailsAtOnce()
    {
        MainZipWindow window;
        const QString result = window.downloadfile(0, stand.url("document/missing.bin"), dir() + "x.db");
        QCOMPARE(result, QString::fromUtf8("网络异常下载文件失败,请重试。"));
    }

    void testProgramUpdatesItsFolder()
    {
        const QString package = pack(makeSource(dir() + "src", "new"));
        QVERIFY(!package.isEmpty());
        publish(package);
        makeOldFolder();
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZV_APPDIR", program->path());
        tool.setProcessEnvironment(env);
        // A copy under another name: every room server that starts (other
        // tests start them at the same time) ends the programs named ZVProxyZip.
        const QString copy = dir() + "zvproxyzip-under-test";
        QVERIFY(QFile::copy(ZvTest::built(ZV_ZIP_PROGRAM), copy));
        QVERIFY(QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The server passes a third argument, which the tool ignores.
        tool.start(copy, {"unzip", stand.url(QString()), "1"});
        QVERIFY(tool.waitForStarted(10000));
        // The new server starts; the tool stays until the server ends it.
        QTRY_COMPARE_WITH_TIMEOUT(readFile(dir() + "started.txt"), QByteArray("new\n"), 20000);
        QCOMPARE(readFile(dir() + "data.db"), readFile(package));
        QCOMPARE(tool.state(), QProcess::Running);
        tool.kill();
        tool.waitForFinished(5000);
    }

    void testProgramModes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no argument") << QStringList();
        QTest::newRow("wrong case") << QStringList{"Zip"};
        QTest::newRow("unzip without address") << QStringList{"unzip"};
    }
    void testProgramModes()
    {
        QFETCH(QStringList, args);
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZV_APPDIR", program->path());
        tool.setProcessEnvironment(env);
        tool.start(ZvTest::built(ZV_ZIP_PROGRAM), args);
        QVERIFY(tool.waitForFinished(20000));
        QCOMPARE(tool.exitCode(), 0);
    }
};

ZV_TEST(TstZvProxyZip)
#include "tst_zvproxyzip.moc"
