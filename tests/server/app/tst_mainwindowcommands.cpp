// The main window's commands: every room-menu entry and developer button
// runs its action or says that it is not available, the desktop report
// writer, the client update package (packed, unpacked, repacked only when an
// entry changed) and the image repair tool on a MariaDB fixture.
#include "zvtest.h"
#include "zvapptestenv.h"

#include "mainwindow.h"
#include "ui_mainwindow.h"
#include "tzvaboutdialog.h"
#include "tzvcustomservicedialog.h"
#include "zvdirdata.h"
#include "zvimagerepair.h"
#include "zvproxyflowdialog.h"
#include "zvproxymenu.h"
#include "zvserverhost.h"
#include "zvupdatepackage.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QTimer>
#include <memory>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Closes whatever modal box comes up next and keeps what it said.
struct ModalCloser
{
    explicit ModalCloser(MainWindow *w)
        : window(w)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (window->msgdialog.isVisible()) {
                texts << window->msgdialog.textlabel->text();
                window->msgdialog.okclicked();
            }
            // Ticks run only inside the box's own loop, so a box found is open.
            for (tzvAboutDialog *about : window->findChildren<tzvAboutDialog *>()) {
                texts << QStringLiteral("about");
                about->done(0);
            }
            // The maintenance tool is a top-level window of its own.
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *tool = qobject_cast<TZVCustomServiceDialog *>(top);
                if (tool && tool->isVisible() && tool->mainwindow == window) {
                    texts << QStringLiteral("maintenance");
                    tool->done(0);
                }
            }
        });
        timer.start();
    }
    MainWindow *window;
    QTimer timer;
    QStringList texts;
};

// A connection of that name to the test database server.
QSqlDatabase testDatabase(const QString &name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", name);
    db.setHostName(qEnvironmentVariable("ZV_MYSQL_HOST"));
    db.setPort(qEnvironmentVariableIntValue("ZV_MYSQL_PORT"));
    db.setDatabaseName(qEnvironmentVariable("ZV_MYSQL_DB"));
    db.setUserName(qEnvironmentVariable("ZV_MYSQL_USER"));
    db.setPassword(qEnvironmentVariable("ZV_MYSQL_PASSWORD"));
    return db;
}

} // namespace

class tst_MainWindowCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;

private slots:
    void init()
    {
        env.reset(new ZvAppTestEnv);
        qputenv("ZV_DRIVES", (env->programDir.path() + "/drives").toLocal8Bit());
    }
    void cleanup()
    {
        env.reset();
        qunsetenv("ZV_DRIVES");
    }

    void testMenusHoldTheRoomEntriesEachWithASeparator()
    {
        MainWindow w;
        w.initmenu();
        auto entries = [](QMenu *menu) {
            QStringList texts;
            const QList<QAction *> actions = menu->actions();
            for (int i = 0; i < actions.size(); i += 2) {
                texts << actions.at(i)->text();
                if (i + 1 >= actions.size() || !actions.at(i + 1)->isSeparator())
                    texts << QStringLiteral("(no separator)");
            }
            return texts;
        };
        QCOMPARE(entries(w.ui->menu_tools), QStringList({"切换管理机", "重设管理机IP", "切换考务中心节点", "初始化考试状态",
                                                          "异常处理", "生成客户端升级包", "管理员专用"}));
        QCOMPARE(entries(w.ui->menu_data), QStringList({"同步数据", "清空数据"}));
        QCOMPARE(entries(w.ui->menu_make), QStringList({"精简版", "标准版"}));
        QCOMPARE(entries(w.ui->menu_help), QStringList({"检查更新", "关于"}));
        QVERIFY(!w.proxymenu->initstateaction->isVisible());
        QVERIFY(w.ui->menu_help->actions().last()->isSeparator());
    }

    void testEveryMenuEntryActsOrSaysItIsNotAvailable()
    {
        // Coded messages read the shipped message table.
        const QMap<int, QString> savedTips = commoninstance->tipsmap;
        auto restoreTips = qScopeGuard([&] { commoninstance->tipsmap = savedTips; });
        commoninstance->loadTips(QString::fromUtf8(readBytes(QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).path()
                                                             + "/protips.txt"))
                                     .split('\n', Qt::SkipEmptyParts));
        MainWindow w;
        w.initmenu();
        const QString notYet = Zvproxymenu::notyettext();
        const QMap<QString, QString> expected = {
            {"切换管理机", notYet},
            // Opens the wizard's management-address page (not modal).
            {"重设管理机IP", ""},
            // A new node choice: success when a node of the list answers.
            {"切换考务中心节点", "操作成功|网络异常，连接代理服务器失败，请稍后重试！"},
            {"初始化考试状态", notYet},
            // Without a central address nothing is asked; the page reloads.
            {"异常处理", ""},
            {"清空数据", notYet},
            {"同步数据", "考试代理尚未启动。"},
            // No students in this folder yet.
            {"精简版", "请先同步学生数据！"},
            {"标准版", "请先同步学生数据！"},
            {"检查更新", "请配置好考试服务器后再进行版本检测。"},
            {"关于", "about"},
            {"生成客户端升级包", ""},
            {"管理员专用", "maintenance"},
        };
        int clicked = 0;
        for (QMenu *menu : {w.ui->menu_data, w.ui->menu_tools, w.ui->menu_make, w.ui->menu_help}) {
            for (QAction *action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                QVERIFY2(expected.contains(action->text()), qPrintable(action->text()));
                ModalCloser closer(&w);
                action->trigger();
                const QString want = expected.value(action->text());
                if (want.contains('|')) {
                    QCOMPARE(closer.texts.size(), 1);
                    QVERIFY2(want.split('|').contains(closer.texts.first()), qPrintable(closer.texts.first()));
                } else {
                    QCOMPARE(closer.texts, want.isEmpty() ? QStringList() : QStringList(want));
                }
                if (action->text() == "重设管理机IP") {
                    QVERIFY(w.proxymenu->flowdialog && w.proxymenu->flowdialog->isVisible());
                    w.proxymenu->flowdialog->close();
                }
                ++clicked;
            }
        }
        QCOMPARE(clicked, expected.size());
        // The update package had no file list: it says so in the text log.
        QVERIFY(w.ui->textEdit->toPlainText().contains("开始生成"));
    }

    void testEveryDeveloperButtonRuns()
    {
        MainWindow w;
        const QString outside = Zvproxymenu::noprogramtext("该工具使用的外部数据库");
        const QMap<QString, QString> messages = {{"pushButton_2", "maintenance"},
                                                 {"pushButton_32", outside},
                                                 {"pushButton_9", outside}};
        const auto buttons = w.findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 14);
        for (QPushButton *button : buttons) {
            w.ui->textEdit->setPlainText("abc");
            w.ui->lineEdit_2->clear();
            ModalCloser closer(&w);
            button->click();
            const QString name = button->objectName();
            QCOMPARE(closer.texts, messages.contains(name) ? QStringList(messages.value(name)) : QStringList());
            if (name == "pushButton_31")
                QCOMPARE(w.ui->textEdit->toPlainText(), QString("YWJj"));
            if (name == "pushButton_5")
                QVERIFY(w.serverport == 80 && w.username == "649407" && w.passwd.isEmpty());
            if (name == "pushButton_11") {
                QCOMPARE(w.ui->lineEdit_2->text(), QString("保存成功"));
                QVERIFY(QFile::exists(env->programDir.path() + "/drives/e/test_html.pdf"));
            }
            if (name == "pushButton_13")
                QVERIFY(w.ui->textEdit->toPlainText().endsWith("图片数量:0\n更新结束"));
        }
    }

    void testEncryptButtonsShowTheCipherAnswer()
    {
        MainWindow w;
        w.ui->textEdit->setPlainText("考生 data");
        w.ui->pushButton_3->click();
        const QString cipher = w.ui->textEdit->toPlainText();
        QVERIFY(cipher != "考生 data");
        w.ui->pushButton_6->click();
        QCOMPARE(w.ui->textEdit->toPlainText(), ZvCommon::Decrydata(cipher));
    }

    void testSaveFileandOpenWritesAndReplaces()
    {
        MainWindow w;
        QVERIFY(w.SaveFileandOpen("a", "<p>一</p>"));
        QVERIFY(w.SaveFileandOpen("a", "<p>二</p>"));
        const QString desktop = ZvServerHost::instance()->desktopFolder();
        QCOMPARE(QString::fromUtf8(readBytes(desktop + "/a.html")), QString("<p>二</p>"));
        QFile::remove(desktop + "/a.html");
    }

    void testShowmsgAppendsTheTextsAsTheyAre()
    {
        MainWindow w;
        w.showmsg(QString());
        QVERIFY(!QFile::exists(appdir + "log.txt"));
        w.showmsg("x");
        w.showmsg("考场y");
        QCOMPARE(QString::fromUtf8(readBytes(appdir + "log.txt")), QString("x考场y"));
    }

    void testUpdatePackageUnpacksToIdenticalFiles()
    {
        const QString app = appdir;
        QVERIFY(QFile::copy(ZvTest::built(ZV_ASSESSMENT_LIBRARY), app + "libProjectzvass.so"));
        QByteArray big;
        for (int i = 0; i < 50000; ++i)
            big += char(i * 7 % 251);
        QVERIFY(writeBytes(app + "JQ.exe", big));
        QVERIFY(writeBytes(app + "web/main.html", "<html>考试</html>"));
        QVERIFY(writeBytes(app + "img/a.png", "PNG\0bytes"));
        QVERIFY(writeBytes(app + "img/sub/b.jpg", QByteArray(3000, 'j')));
        QVERIFY(QDir().mkpath(app + "document/jqupdate"));
        const QByteArray list = "<root><file name=\"JQ\" type=\".exe\" version=\"1.0\" place=\"\\\" update=\"1\"/>"
                                "<file name=\"main\" type=\".html\" version=\"1.0\" place=\"\\web\\\" update=\"0\"/>"
                                "<file name=\"imgdata\" type=\".da\" version=\"1\" place=\"\\\" update=\"1\"/></root>";
        QVERIFY(writeBytes(app + "config/files.xml", list));

        MainWindow w;
        w.checkfilezipdata();
        QCOMPARE(w.ui->textEdit->toPlainText(), QString("开始生成\n生成成功"));
        const QMap<QString, QString> sources = {{"JQ", "JQ.exe"}, {"main", "web/main.html"}, {"imgdata", "imgdata.da"}};
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            QByteArray unpacked;
            QVERIFY2(ZvUpdatePackage::unpack(readBytes(app + "document/jqupdate/" + it.key() + ".txt"), &unpacked),
                     qPrintable(it.key()));
            QCOMPARE(unpacked, readBytes(app + it.value()));
        }
        QTemporaryDir images;
        QVERIFY(ZvDirData::unpackFolder(readBytes(app + "imgdata.da"), images.path()));
        QCOMPARE(readBytes(images.path() + "/a.png"), readBytes(app + "img/a.png"));
        QCOMPARE(readBytes(images.path() + "/sub/b.jpg"), readBytes(app + "img/sub/b.jpg"));
        const QString manifest = QString::fromUtf8(readBytes(app + "document/jqupdate/version.xml"));
        QVERIFY(manifest.contains("name=\"main\"") && manifest.contains("\n    <file"));

        // Unchanged entries are not packed again; a raised version is.
        QFile::remove(app + "document/jqupdate/JQ.txt");
        QFile::remove(app + "document/jqupdate/main.txt");
        QVERIFY(writeBytes(app + "config/files.xml", QByteArray(list).replace("version=\"1.0\" place=\"\\web", "version=\"1.1\" place=\"\\web")));
        w.checkfilezipdata();
        QVERIFY(!QFile::exists(app + "document/jqupdate/JQ.txt"));
        QVERIFY(QFile::exists(app + "document/jqupdate/main.txt"));

        // A mandatory file that cannot be packed ends the run; the manifest stays.
        const QByteArray before = readBytes(app + "document/jqupdate/version.xml");
        QVERIFY(QFile::remove(app + "JQ.exe"));
        QVERIFY(writeBytes(app + "config/files.xml", QByteArray(list).replace("version=\"1.0\" place=\"\\\"", "version=\"2.0\" place=\"\\\"")));
        w.ui->textEdit->clear();
        w.checkfilezipdata();
        QCOMPARE(w.ui->textEdit->toPlainText(), QString("开始生成\n压缩文件出错"));
        QCOMPARE(w.errmsg, QString("压缩文件出错"));
        QCOMPARE(readBytes(app + "document/jqupdate/version.xml"), before);
    }

    void testImageRepairFixesBrokenRowsOnly()
    {
        if (qEnvironmentVariableIsEmpty("ZV_MYSQL_PORT"))
            QSKIP("no test database server");
        const QString connection = "server=" + qEnvironmentVariable("ZV_MYSQL_HOST") + ";port="
                                   + qEnvironmentVariable("ZV_MYSQL_PORT") + ";database=" + qEnvironmentVariable("ZV_MYSQL_DB")
                                   + ";user=" + qEnvironmentVariable("ZV_MYSQL_USER") + ";password="
                                   + qEnvironmentVariable("ZV_MYSQL_PASSWORD");
        {
            QSqlDatabase db = testDatabase("imagefixture");
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("drop table if exists CMS_Image"));
            QVERIFY(q.exec("create table CMS_Image(CMS_Image_guid varchar(40) primary key, CMS_Image_content longblob)"));
            QVERIFY(q.prepare("insert into CMS_Image values(?,?)"));
            const QList<QPair<QString, QByteArray>> rows = {{"BROKEN1", QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10)},
                                                            {"GOOD1", QByteArray("iVBORw0KGgo=")},
                                                            {"BROKEN2", QByteArray("GIF89a\x01\0")}};
            for (const auto &row : rows) {
                q.addBindValue(row.first);
                q.addBindValue(row.second);
                QVERIFY(q.exec());
            }
        }
        QSqlDatabase::removeDatabase("imagefixture");
        QVERIFY(writeBytes(appdir + "config/security.ini",
                           ("[imagerepair]\ndbtype=MYSQL\nconnection=\"" + connection + "\"\n").toUtf8()));
        QCOMPARE(MainWindow::imagerepairkind(), QString("MYSQL"));
        MainWindow w;
        w.ui->pushButton_13->click();
        w.ui->pushButton_13->click(); // a second run changes nothing more
        const QStringList lines = w.ui->textEdit->toPlainText().split('\n');
        QCOMPARE(lines.mid(0, 9), QStringList({"图片数量:3", "-----------------", "BROKEN1更新成功", "-----------------",
                                               "BROKEN2更新成功", "-----------------", "GOOD1无需更新", "更新结束",
                                               "图片数量:3"}));
        QCOMPARE(lines.count("更新结束"), 2);
        QVERIFY(!lines.mid(8).join('|').contains("更新成功"));

        QSqlDatabase db = testDatabase("imagecheck");
        QVERIFY(db.open());
        {
            QSqlQuery q("select CMS_Image_guid,CMS_Image_content from CMS_Image order by 1", db);
            QMap<QString, QByteArray> content;
            while (q.next())
                content.insert(q.value(0).toString(), q.value(1).toByteArray());
            QCOMPARE(QByteArray::fromBase64(content.value("BROKEN1")), QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10));
            QCOMPARE(QByteArray::fromBase64(content.value("BROKEN2")), QByteArray("GIF89a\x01\0"));
            QCOMPARE(content.value("GOOD1"), QByteArray("iVBORw0KGgo="));
            QSqlQuery drop("drop table CMS_Image", db);
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("imagecheck");
    }

    void testBase64TextIsRecognised_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("base64");
        QTest::newRow("jpeg bytes") << QByteArray("\xFF\xD8\xFF\xE0", 4) << false;
        QTest::newRow("text of a png") << QByteArray("iVBORw0KGgo=") << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("length not a multiple of four") << QByteArray("abcde") << false;
        QTest::newRow("padding inside") << QByteArray("ab=c") << false;
        QTest::newRow("blank") << QByteArray("ab c") << false;
    }

    void testBase64TextIsRecognised()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, base64);
        QCOMPARE(ZvImageRepair::isBase64Text(content), base64);
    }
};

ZV_TEST(tst_MainWindowCommands)
#include "tst_mainwindowcommands.moc"
