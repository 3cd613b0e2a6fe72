// The maintenance tool as the room server opens it: 工具箱 → 管理员专用 on a
// demo room shows the dialog's form, help text, menus and enabled states;
// paper.txt restores as many fields as it holds parts and is saved for the
// owner only; 重置密码 binds the password into the keyed room database and
// refuses an empty database name; the default connection texts take the
// form of the ODBC driver named "SQL SERVER" and keep every value whole.
#include "zvtest.h"
#include "zvapptestenv.h"

#include "mainwindow.h"
#include "tzvcustomservicedialog.h"
#include "tzvcustomservicedialogform.h"
#include "tzvsqlitectrol.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <memory>

namespace {

bool writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString geometry(QWidget *w)
{
    const QRect r = w->geometry();
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class tst_TZVCustomServiceDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;

private slots:
    void init() { env.reset(new ZvAppTestEnv); }
    void cleanup() { env.reset(); }

    void testToolsEntryOpensTheFormOfTheTool()
    {
        QVERIFY(env->prepareServerFolder(true));
        MainWindow w;
        w.initmenu();
        QAction *entry = nullptr;
        for (QAction *action : w.ui->menu_tools->actions())
            if (action->text() == QStringLiteral("管理员专用"))
                entry = action;
        QVERIFY(entry);

        QStringList seen;
        QTimer probe;
        probe.setInterval(20);
        connect(&probe, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *tool = qobject_cast<TZVCustomServiceDialog *>(top);
                if (!tool || !tool->isVisible())
                    continue;
                seen << tool->windowTitle() << QString::number(tool->width()) + "x" + QString::number(tool->height());
                seen << (tool->mainwindow == &w ? "opener" : "no opener") << (tool->parent() ? "child" : "top");
                QStringList geometries;
                for (const char *name : {"groupBox", "sqllineEdit", "dclineEdit", "tikulineEdit", "kaowu_lineEdit",
                                         "xuehaolineEdit", "passwdlineEdit", "kaowuencry_lineEdit", "checkBox_stard",
                                         "checkBox_stustate", "InputExcelbtn", "pushButton_15", "pushButton_14",
                                         "pushButton_2", "pushButton", "pushButton_3", "pushbtn_stardpaper",
                                         "pushButton_4", "pushButton_5"})
                    geometries << QString(name) + "=" + geometry(tool->findChild<QWidget *>(name));
                seen << geometries.join(' ');
                QStringList enabled;
                for (QPushButton *b : tool->findChildren<QPushButton *>())
                    if (b->isEnabled())
                        enabled << b->text();
                enabled.sort();
                seen << enabled.join(',');
                QStringList menus;
                for (QAction *m : tool->menubar->actions()) {
                    QStringList items;
                    for (QAction *a : m->menu()->actions())
                        items << a->text();
                    menus << m->text() + ":" + items.join(',');
                }
                seen << menus.join(' ');
                seen << tool->ui->textEdit->toPlainText().split('\n').first() << (tool->ui->textEdit->toHtml().contains("font-family:'SimSun'; font-size:9pt") ? "SimSun 9pt" : "other font")
                     << tool->ui->sqllineEdit->text();
                tool->done(0);
            }
        });
        probe.start();
        entry->trigger();
        probe.stop();

        QCOMPARE(seen.size(), 10);
        QCOMPARE(seen.mid(0, 4), QStringList({"Dialog", "866x674", "opener", "top"}));
        QCOMPARE(seen.at(4), QString("groupBox=10,20,841,641 sqllineEdit=70,4,731,20 dclineEdit=70,30,731,20 "
                                     "tikulineEdit=70,54,731,20 kaowu_lineEdit=70,80,361,20 "
                                     "xuehaolineEdit=77,120,270,20 passwdlineEdit=480,120,113,20 "
                                     "kaowuencry_lineEdit=480,80,331,20 checkBox_stard=610,120,91,16 "
                                     "checkBox_stustate=700,120,111,16 InputExcelbtn=290,7,120,30 "
                                     "pushButton_15=520,7,80,30 pushButton_14=440,7,70,30 pushButton_2=200,7,80,30 "
                                     "pushButton=610,7,81,31 pushButton_3=710,4,81,31 "
                                     "pushbtn_stardpaper=70,8,91,31 pushButton_4=160,40,75,23 "
                                     "pushButton_5=260,40,75,23"));
        QCOMPARE(seen.at(5), QString("保存文本,服务器阅卷,测评学生,生成文本,生成标准库,重置密码"));
        QCOMPARE(seen.at(6), QString("生成试卷:按省份生成,按地市生成,按区县生成,按学校生成 "
                                     "测评试卷:按地市测评,按区县测评,按学校测评,按学生测评 "
                                     "学生管理:导入学生,导出按地市,导出按区县,导出按学校"));
        QVERIFY(seen.at(7).startsWith("描述:生成试卷（不论哪一种模式生成）"));
        QCOMPARE(seen.at(8), QString("SimSun 9pt"));
        // Without [maintenance] in security.ini the built-in defaults apply.
        QCOMPARE(seen.at(9), zvMaintenanceConnection("db_jc"));
        QVERIFY2(seen.at(9).contains("107;database=db_jc;uid=db_41;pwd="), qPrintable(seen.at(9)));
        QVERIFY(seen.at(9).endsWith("pwd="));
    }

    void testPaperTextRestoresThreeOrFourParts_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("fields"); // sql, dc, tiku, kaowu; "-" keeps the default
        QTest::newRow("four parts") << QByteArray("a||b ||c||http://x/") << QStringList({"a", "b ", "c", "http://x/"});
        QTest::newRow("three parts") << QByteArray("a||||库") << QStringList({"a", "", "库", "-"});
        QTest::newRow("four empty parts") << QByteArray("||||||") << QStringList({"", "", "", ""});
        QTest::newRow("two parts") << QByteArray("a||b") << QStringList({"-", "-", "-", "-"});
        QTest::newRow("five parts") << QByteArray("a||b||c||d||e") << QStringList({"-", "-", "-", "-"});
        QTest::newRow("up to a zero byte") << QByteArray("a||b||c", 7) + QByteArray("\0||d", 4)
                                           << QStringList({"a", "b", "c", "-"});
    }
    void testPaperTextRestoresThreeOrFourParts()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, fields);
        QVERIFY(writeText(appdir + "paper.txt", content));
        TZVCustomServiceDialog defaults;
        TZVCustomServiceDialog tool;
        tool.initmenu();
        const QList<QLineEdit *> edits = {tool.ui->sqllineEdit, tool.ui->dclineEdit, tool.ui->tikulineEdit,
                                          tool.ui->kaowu_lineEdit};
        const QList<QLineEdit *> before = {defaults.ui->sqllineEdit, defaults.ui->dclineEdit,
                                           defaults.ui->tikulineEdit, defaults.ui->kaowu_lineEdit};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(edits.at(i)->text(), fields.at(i) == "-" ? before.at(i)->text() : fields.at(i));
    }

    void testSavedTextsAreTrimmedAndTheOwnersOnly()
    {
        QVERIFY(QDir().mkpath(appdir + "config"));
        QVERIFY(writeText(appdir + "config/security.ini",
                          "[maintenance]\nhost=10.1.2.3\nport=1433\nuser=sa2\npassword=p=w\n"));
        TZVCustomServiceDialog tool;
        tool.initmenu();
        QVERIFY(tool.ui->tikulineEdit->text().startsWith("server=10.1.2.3"));
        QVERIFY(tool.ui->tikulineEdit->text().endsWith("1433;database=tk2;uid=sa2;pwd=p=w"));
        tool.ui->sqllineEdit->setText("  s1 ");
        tool.ui->kaowu_lineEdit->setText("http://h/ ");
        tool.ui->pushButton_3->click();
        QFile saved(appdir + "paper.txt");
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), "s1||" + tool.ui->dclineEdit->text().toUtf8() + "||"
                                      + tool.ui->tikulineEdit->text().toUtf8() + "||http://h/");
        QCOMPARE(saved.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                        | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    void testSchoolTimeTextGoesToTheDebugChannel_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("printed");
        const QByteArray times = "<schools><s1>09:00</s1><x><s1>10:00</s1><s2>11:00</s2></x></schools>";
        QTest::newRow("first in document order") << times << "s1" << "\"09:00\"";
        QTest::newRow("nested") << times << "s2" << "\"11:00\"";
        QTest::newRow("tag taken untrimmed") << times << " s1" << "\"\"";
        QTest::newRow("no such tag") << times << "s9" << "\"\"";
        QTest::newRow("no file") << QByteArray() << "s1" << "\"\"";
    }
    void testSchoolTimeTextGoesToTheDebugChannel()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, tag);
        QFETCH(QString, printed);
        qputenv("ZV_DRIVES", (env->programDir.path() + "/drives").toLocal8Bit());
        if (!file.isEmpty()) {
            QVERIFY(QDir().mkpath(env->programDir.path() + "/drives/c"));
            QVERIFY(writeText(env->programDir.path() + "/drives/c/SchoolTime.xml", file));
        }
        TZVCustomServiceDialog tool;
        tool.initmenu();
        const QString log = tool.ui->textEdit->toPlainText();
        tool.ui->passwdlineEdit->setText(tag);
        QTest::ignoreMessage(QtDebugMsg, qPrintable(printed));
        tool.ui->pushButton_5->click();
        qunsetenv("ZV_DRIVES");
        QCOMPARE(tool.ui->textEdit->toPlainText(), log);
    }

    void testResetPasswordBindsThePassword_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("quote") << "proxy.db" << "12'3" << "更新学生密码成功";
        QTest::newRow("statement text") << "proxy.db" << "x'; drop table Examination_Student; --"
                                        << "更新学生密码成功";
        QTest::newRow("missing file") << "nofile.db" << "1" << "更新学生密码失败,请确认数据库名称和文件是否正确。";
        // An empty name would be the running room's proxy.db.
        QTest::newRow("no name") << "" << "1" << "请在各类ID号中输入数据库名称,未重置密码";
        QTest::newRow("blank name") << "   " << "1" << "请在各类ID号中输入数据库名称,未重置密码";
    }
    void testResetPasswordBindsThePassword()
    {
        QFETCH(QString, database);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QVERIFY(env->prepareServerFolder(true));
        TZVCustomServiceDialog tool;
        tool.initmenu();
        tool.ui->xuehaolineEdit->setText(" " + database + " ");
        tool.ui->passwdlineEdit->setText(password);
        tool.ui->pushButton->click();
        QCOMPARE(tool.ui->textEdit->toPlainText(), message);
        QVERIFY(tool.ui->pushButton->isEnabled());
        TzvSqlitectrol reader(nullptr);
        reader.databasename = "proxy.db";
        QMap<int, QVariantMap> rows;
        QVERIFY(reader.queryobjlist("select Examination_Student_pass as pass from Examination_Student "
                                    "where Examination_Student_pass=?",
                                    {password}, rows));
        QCOMPARE(rows.size(), message.startsWith("更新学生密码成功") ? 3 : 0);
        QVERIFY(QFile::exists(appdir + "proxy.db"));
        QVERIFY(!QFile::exists(appdir + "nofile.db"));
    }

    // security.ini's [maintenance] values (quoted where the ini file needs
    // it) in the texts of the driver that odbcinst.ini names "SQL SERVER";
    // unixODBC reads its configuration once per process, so each case is a
    // process of its own.
    void testConnectionTextsTakeTheDriversForm_data()
    {
        QTest::addColumn<QString>("driver"); // "" for no such entry
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");
        QTest::newRow("FreeTDS") << "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so" << "sa2" << "p;w"
                                 << "server=10.1.2.3,1433;database=tk2;uid=sa2;pwd={p;w}";
        QTest::newRow("MariaDB") << "/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so" << "sa;2" << "a}b{c"
                                 << "server=10.1.2.3;port=1433;database=tk2;uid={sa;2};pwd={a}}b{c}";
        QTest::newRow("MySQL by name") << "libmyodbc8w.so" << "sa2" << "p=w"
                                       << "server=10.1.2.3;port=1433;database=tk2;uid=sa2;pwd=p=w";
        QTest::newRow("no driver entry") << "" << "sa2" << " p "
                                         << "server=10.1.2.3,1433;database=tk2;uid=sa2;pwd={ p }";
    }
    void testConnectionTextsTakeTheDriversForm()
    {
        QFETCH(QString, driver);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, text);
        QTemporaryDir odbc;
        QVERIFY(writeText(odbc.path() + "/odbcinst.ini",
                          driver.isEmpty() ? QByteArray("[Other]\nDriver=x.so\n")
                                           : "[SQL SERVER]\nDriver=" + driver.toUtf8() + "\n"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ODBCSYSINI", odbc.path());
        environment.insert("ODBCINSTINI", "odbcinst.ini");
        environment.insert("ZV_TEST_SECURITY_INI", "[maintenance]\nhost=10.1.2.3\nport=1433\nuser=\"" + user
                                                       + "\"\npassword=\"" + password + "\"\n");
        environment.insert("ZV_TEST_CONNECTION_TEXT", text);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"-class", "tst_TZVCustomServiceDialog", "testBankFieldShowsTheConfiguredText"});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitCode() == 0 && output.contains("PASS   : tst_TZVCustomServiceDialog::testBankFieldShowsTheConfiguredText"),
                 output.constData());
    }
    // The child of the test above.
    void testBankFieldShowsTheConfiguredText()
    {
        const QString text = qEnvironmentVariable("ZV_TEST_CONNECTION_TEXT");
        if (text.isEmpty())
            QSKIP("run as its own process by testConnectionTextsTakeTheDriversForm");
        QVERIFY(QDir().mkpath(appdir + "config"));
        QVERIFY(writeText(appdir + "config/security.ini", qgetenv("ZV_TEST_SECURITY_INI")));
        TZVCustomServiceDialog tool;
        tool.initmenu();
        QCOMPARE(tool.ui->tikulineEdit->text(), text);
    }
};

ZV_TEST(tst_TZVCustomServiceDialog)
#include "tst_tzvcustomservicedialog.moc"
