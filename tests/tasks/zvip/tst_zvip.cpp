#include "attributedialog.h"
#include "ipv4dialog.h"
#include "mainwindow.h"
#include "tasktest.h"
#include "zvtest.h"
#include "zvreadonlyfolder.h"

#include <QMessageBox>
#include <QTimer>
#include <memory>


#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

const char *const DefaultAnswer =
    "<data>\n"
    "    <ipset>\n"
    "        <Ipaddress>0.0.0.0</Ipaddress>\n"
    "        <mask>0.0.0.0</mask>\n"
    "        <gateway>0.0.0.0</gateway>\n"
    "        <firstdns>0.0.0.0</firstdns>\n"
    "        <twodns>0.0.0.0</twodns>\n"
    "    </ipset>\n"
    "</data>\n";

const char *const FieldNames[5] = {"lineEdit", "lineEdit_2", "lineEdit_3", "lineEdit_4", "lineEdit_5"};

QStringList zeros()
{
    return QStringList() << "0.0.0.0" << "0.0.0.0" << "0.0.0.0" << "0.0.0.0" << "0.0.0.0";
}

using TaskTest::readFile;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(TaskTest::writeFile(path, bytes));
}

QStringList fieldTexts(QWidget *dialog)
{
    QStringList texts;
    for (const char *name : FieldNames)
        texts << dialog->findChild<QLineEdit *>(name)->text();
    return texts;
}

void setFields(QWidget *dialog, const QStringList &texts)
{
    for (int i = 0; i < 5; ++i) {
        auto *edit = dialog->findChild<QLineEdit *>(FieldNames[i]);
        edit->clear();
        // QTest types ASCII keys only; other text is inserted as an input method would.
        if (!texts.at(i).contains(QRegularExpression(QStringLiteral("[^\\x20-\\x7e]"))))
            QTest::keyClicks(edit, texts.at(i));
        else
            edit->insert(texts.at(i));
    }
}

void clickButton(QWidget *parent, const char *name)
{
    auto *button = parent->findChild<QPushButton *>(name, Qt::FindDirectChildrenOnly);
    if (!button)
        button = parent->findChild<QPushButton *>(name);
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

QLabel *rowLabel(QWidget *dialog, int row)
{
    return dialog->findChild<QLabel *>(QStringLiteral("label_%1").arg(row + 2));
}

} // namespace

class TestZvip : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *drives = nullptr;
    QString answerPath() const { return drives->path() + "/x/doc/answer.xml"; }

    // Status window → 属性(P); the properties dialog it opened.
    AttributeDialog *openProperties(MainWindow &window)
    {
        const int before = window.findChildren<AttributeDialog *>().size();
        clickButton(&window, "pushButton");
        const auto dialogs = window.findChildren<AttributeDialog *>();
        return dialogs.size() == before + 1 ? dialogs.last() : nullptr;
    }

    // Selects row 5 and presses 属性; the IPv4 dialog it opened.
    IPv4Dialog *openIpv4(AttributeDialog *properties)
    {
        QTest::mousePress(rowLabel(properties, 5), Qt::LeftButton);
        clickButton(properties, "pushButton_3");
        const auto dialogs = properties->findChildren<IPv4Dialog *>();
        return dialogs.isEmpty() ? nullptr : dialogs.last();
    }

    IPv4Dialog *openIpv4Directly()
    {
        auto *dialog = new IPv4Dialog;
        dialog->setpath(QStringLiteral("x:/"));
        return dialog;
    }

private slots:
    void init()
    {
        drives = new QTemporaryDir;
        QVERIFY(drives->isValid());
        QVERIFY(QDir().mkpath(drives->path() + "/x/doc"));
        qputenv("ZV_DRIVES", drives->path().toLocal8Bit());
    }

    void cleanup()
    {
        TaskTest::deleteTopLevelWindows();
        delete drives;
        drives = nullptr;
    }

    void testTypedAddressesAreWrittenAndShownAgain()
    {
        MainWindow window;
        window.setpath(QStringLiteral("x:/"));
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("本地连接 状态"));
        QCOMPARE(window.size(), QSize(363, 390));

        AttributeDialog *properties = openProperties(window);
        QVERIFY(properties);
        QCOMPARE(properties->windowTitle(), QStringLiteral("本地连接 属性"));
        QVERIFY(properties->isModal());
        IPv4Dialog *ipv4 = openIpv4(properties);
        QVERIFY(ipv4);
        QCOMPARE(ipv4->windowTitle(), QStringLiteral("Internet 协议版本4(TCP/IPv4)属性"));
        QCOMPARE(fieldTexts(ipv4), zeros());

        setFields(ipv4, {"192.168.1.20", "255.255.255.0", "192.168.1.1", "8.8.8.8", "abc def"});
        clickButton(ipv4, "pushButton");
        QVERIFY(!ipv4->isVisible());
        QCOMPARE(readFile(answerPath()), QByteArray("<data>\n"
                                                    "    <ipset>\n"
                                                    "        <Ipaddress>192.168.1.20</Ipaddress>\n"
                                                    "        <mask>255.255.255.0</mask>\n"
                                                    "        <gateway>192.168.1.1</gateway>\n"
                                                    "        <firstdns>8.8.8.8</firstdns>\n"
                                                    "        <twodns>abc def</twodns>\n"
                                                    "    </ipset>\n"
                                                    "</data>\n"));

        // 确认 in the properties dialog saves nothing; a new opening reads the file.
        clickButton(properties, "pushButton_4");
        QCOMPARE(readFile(answerPath()).count("192.168.1.20"), 1);
        IPv4Dialog *again = openIpv4(openProperties(window));
        QVERIFY(again && again != ipv4);
        QCOMPARE(fieldTexts(again),
                 QStringList({"192.168.1.20", "255.255.255.0", "192.168.1.1", "8.8.8.8", "abc def"}));
    }

    // In zvip's 9-point font, every control of a group lies inside the
    // group's frame (the 描述 text below the frame's top border, the last
    // DNS field above its bottom), every group inside its page, and the
    // two-line description shows whole.
    void testControlsStayInsideTheirFrames()
    {
        // zvip's font, for its every window.
        const QFont saved = QApplication::font();
        QFont font = saved;
        font.setPixelSize(12);
        QApplication::setFont(font);
        const auto restore = qScopeGuard([&saved] { QApplication::setFont(saved); });
        MainWindow window;
        window.setpath(QStringLiteral("x:/"));
        window.show();
        AttributeDialog *properties = openProperties(window);
        QVERIFY(properties);
        IPv4Dialog *ipv4 = openIpv4(properties);
        QVERIFY(ipv4);
        QVERIFY(QTest::qWaitForWindowExposed(ipv4));
        QStringList outside;
        for (QWidget *dialog : {static_cast<QWidget *>(properties), static_cast<QWidget *>(ipv4)}) {
            for (QGroupBox *group : dialog->findChildren<QGroupBox *>()) {
                if (group->window() != dialog)
                    continue;
                if (!group->parentWidget()->rect().contains(group->geometry()))
                    outside << dialog->objectName() + "/" + group->objectName();
                for (QWidget *control : group->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                    if (!group->contentsRect().contains(control->geometry()))
                        outside << dialog->objectName() + "/" + group->objectName() + "/" + control->objectName();
                }
            }
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(' ')));
        auto *tip = properties->findChild<QLabel *>("label_tip");
        QCOMPARE(tip->text().count('\n'), 1);
        QVERIFY2(tip->sizeHint().height() <= tip->height(),
                 qPrintable(QString("%1 > %2").arg(tip->sizeHint().height()).arg(tip->height())));
    }

    void testRowPress_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("propertiesEnabled");
        QTest::newRow("row 1") << 1 << int(Qt::LeftButton) << "允许您的计算机访问 Microsoft 网络上的资源" << false;
        QTest::newRow("row 4") << 4 << int(Qt::LeftButton)
                               << "TCP/IPv6。最新版本的Internet 协议，可提供跨越\n多个相互连接网络的通信" << false;
        QTest::newRow("row 5") << 5 << int(Qt::LeftButton)
                               << "TCP/IP。该协议是默认的广域网络协议，它提供在不同\n的相互连接的网络上的通讯" << true;
        QTest::newRow("row 5 right button") << 5 << int(Qt::RightButton)
                                            << "TCP/IP。该协议是默认的广域网络协议，它提供在不同\n的相互连接的网络上的通讯" << true;
        QTest::newRow("row 7 right button") << 7 << int(Qt::RightButton) << "允许在网络上发现和定位该 PC" << false;
    }

    void testRowPress()
    {
        QFETCH(int, row);
        QFETCH(int, button);
        QFETCH(QString, description);
        QFETCH(bool, propertiesEnabled);
        MainWindow window;
        AttributeDialog *properties = openProperties(window);
        auto *tip = properties->findChild<QLabel *>("label_tip");
        auto *propertiesButton = properties->findChild<QPushButton *>("pushButton_3");
        QCOMPARE(tip->text(), QStringLiteral("允许您的计算机访问 Microsoft 网络上的资源"));
        QVERIFY(!propertiesButton->isEnabled());

        // Row 5 first, so a press on another row has to disable 属性 again.
        QTest::mousePress(rowLabel(properties, 5), Qt::LeftButton);
        QVERIFY(propertiesButton->isEnabled());
        QTest::mousePress(rowLabel(properties, row), Qt::MouseButton(button));
        QCOMPARE(tip->text(), description);
        QCOMPARE(propertiesButton->isEnabled(), propertiesEnabled);
        for (int i = 1; i <= 7; ++i) {
            QCOMPARE(rowLabel(properties, i)->styleSheet(),
                     i == row ? QStringLiteral("QLabel{color:white;background-color:rgb(51,153,255)}")
                              : QStringLiteral("QLabel{color:black;background-color:white}"));
        }
        QVERIFY(properties->findChildren<IPv4Dialog *>().isEmpty());
    }

    void testDoubleClickOpensIpv4OnlyOnRow5_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("row 5") << 5 << 1;
        QTest::newRow("row 4") << 4 << 0;
        QTest::newRow("row 6") << 6 << 0;
    }

    void testDoubleClickOpensIpv4OnlyOnRow5()
    {
        QFETCH(int, row);
        QFETCH(int, dialogs);
        MainWindow window;
        AttributeDialog *properties = openProperties(window);
        // A real double click: press, release, then the double-click event.
        QTest::mouseClick(rowLabel(properties, row), Qt::LeftButton);
        QTest::mouseDClick(rowLabel(properties, row), Qt::LeftButton);
        QCOMPARE(properties->findChildren<IPv4Dialog *>().size(), dialogs);
        QCOMPARE(properties->findChild<QPushButton *>("pushButton_3")->isEnabled(), row == 5);
        QCOMPARE(rowLabel(properties, row)->styleSheet(),
                 QStringLiteral("QLabel{color:white;background-color:rgb(51,153,255)}"));
    }

    void testCheckBoxTogglesWithoutSelecting()
    {
        MainWindow window;
        AttributeDialog *properties = openProperties(window);
        auto *box = properties->findChild<QCheckBox *>("checkBox_5");
        QVERIFY(box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!box->isChecked());
        QVERIFY(!properties->findChild<QPushButton *>("pushButton_3")->isEnabled());
        QCOMPARE(properties->findChild<QLabel *>("label_tip")->text(),
                 QStringLiteral("允许您的计算机访问 Microsoft 网络上的资源"));

        // A second opening starts afresh: row 1 selected, every box ticked.
        QTest::mousePress(rowLabel(properties, 3), Qt::LeftButton);
        clickButton(properties, "pushButton_5");
        AttributeDialog *second = openProperties(window);
        QVERIFY(second && second != properties);
        QVERIFY(second->findChild<QCheckBox *>("checkBox_5")->isChecked());
        QCOMPARE(rowLabel(second, 1)->styleSheet(),
                 QStringLiteral("QLabel{color:white;background-color:rgb(51,153,255)}"));
        QVERIFY(rowLabel(second, 3)->styleSheet().isEmpty());
    }

    void testLoadAnswer_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("fileAfterOpening");
        const QByteArray typed = "<data>\n    <ipset>\n        <Ipaddress>10.0.0.5</Ipaddress>\n"
                                 "        <mask>255.0.0.0</mask>\n        <gateway>10.0.0.1</gateway>\n"
                                 "        <firstdns>1.1.1.1</firstdns>\n        <twodns>9.9.9.9</twodns>\n"
                                 "    </ipset>\n</data>\n";
        const QStringList zeros = ::zeros();
        QTest::newRow("missing") << QByteArray() << zeros << QByteArray(DefaultAnswer);
        QTest::newRow("empty") << QByteArray("") << zeros << QByteArray(DefaultAnswer);
        QTest::newRow("not xml") << QByteArray("garbage") << zeros << QByteArray(DefaultAnswer);
        QTest::newRow("truncated") << QByteArray("<data><ipset><a>1</a>") << zeros << QByteArray(DefaultAnswer);
        QTest::newRow("two children") << QByteArray("<data><ipset/><ipset/></data>") << zeros
                                      << QByteArray(DefaultAnswer);
        QTest::newRow("no children") << QByteArray("<data/>") << zeros << QByteArray(DefaultAnswer);
        QTest::newRow("typed") << typed << QStringList({"10.0.0.5", "255.0.0.0", "10.0.0.1", "1.1.1.1", "9.9.9.9"})
                               << typed;
        const QByteArray three = "<data><ipset><a>1</a><b>2</b><c>3</c></ipset></data>";
        QTest::newRow("three children") << three << QStringList({"1", "2", "3", "", ""}) << three;
        const QByteArray empties = "<data><ipset><Ipaddress></Ipaddress><mask/></ipset></data>";
        QTest::newRow("empty leaves") << empties << QStringList({"", "", "", "", ""}) << empties;
    }

    void testLoadAnswer()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, fileAfterOpening);
        if (!content.isNull())
            writeFile(answerPath(), content);
        IPv4Dialog *dialog = openIpv4Directly();
        QCOMPARE(fieldTexts(dialog), fields);
        clickButton(dialog, "pushButton_2"); // 取消 writes nothing
        QCOMPARE(readFile(answerPath()), fileAfterOpening);
    }

    void testPositionsNotNamesAreStored()
    {
        writeFile(answerPath(), "<data><set><a>1</a><b>2</b><c>3</c></set></data>");
        IPv4Dialog *dialog = openIpv4Directly();
        setFields(dialog, {"x1", "x2", "x3", "x4", "x5"});
        clickButton(dialog, "pushButton");
        QCOMPARE(readFile(answerPath()), QByteArray("<data>\n    <set>\n        <a>x1</a>\n        <b>x2</b>\n"
                                                    "        <c>x3</c>\n    </set>\n</data>\n"));
    }

    void testAutomaticIpChoiceStoresEmptyLeaves()
    {
        IPv4Dialog *dialog = openIpv4Directly();
        setFields(dialog, {"1.2.3.4", "255.0.0.0", "1.2.3.1", "4.4.4.4", "5.5.5.5"});
        QTest::mouseClick(dialog->findChild<QRadioButton *>("radioButton"), Qt::LeftButton);
        QVERIFY(!dialog->findChild<QGroupBox *>("groupBox")->isEnabled());
        QVERIFY(dialog->findChild<QGroupBox *>("groupBox_2")->isEnabled());
        clickButton(dialog, "pushButton");
        QCOMPARE(readFile(answerPath()), QByteArray("<data>\n    <ipset>\n        <Ipaddress></Ipaddress>\n"
                                                    "        <mask></mask>\n        <gateway></gateway>\n"
                                                    "        <firstdns>4.4.4.4</firstdns>\n"
                                                    "        <twodns>5.5.5.5</twodns>\n    </ipset>\n</data>\n"));

        // Reopened: empty IP fields with the fixed choice; a typed address is stored.
        IPv4Dialog *again = openIpv4Directly();
        QVERIFY(again->findChild<QRadioButton *>("radioButton_2")->isChecked());
        QVERIFY(again->findChild<QGroupBox *>("groupBox")->isEnabled());
        QCOMPARE(fieldTexts(again), QStringList({"", "", "", "4.4.4.4", "5.5.5.5"}));
        QTest::keyClicks(again->findChild<QLineEdit *>("lineEdit"), "172.16.0.9");
        QTest::mouseClick(again->findChild<QRadioButton *>("radioButton_3"), Qt::LeftButton);
        QVERIFY(!again->findChild<QGroupBox *>("groupBox_2")->isEnabled());
        QTest::mouseClick(again->findChild<QRadioButton *>("radioButton_4"), Qt::LeftButton);
        QVERIFY(again->findChild<QGroupBox *>("groupBox_2")->isEnabled());
        clickButton(again, "pushButton");
        const QByteArray saved = readFile(answerPath());
        QVERIFY(saved.contains("<Ipaddress>172.16.0.9</Ipaddress>"));
        QVERIFY(saved.contains("<firstdns></firstdns>"));
        QVERIFY(saved.contains("<mask></mask>"));
    }

    void testDeclarationAndEncodingAreKept()
    {
        QTextCodec *gbk = QTextCodec::codecForName("GBK");
        writeFile(answerPath(), gbk->fromUnicode(QStringLiteral(
                                    "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<data><ipset><a>旧</a><b/>"
                                    "<c/><d/><e/></ipset></data>")));
        IPv4Dialog *dialog = openIpv4Directly();
        QCOMPARE(fieldTexts(dialog).first(), QStringLiteral("旧"));
        setFields(dialog, {"网关", "", "", "", ""});
        clickButton(dialog, "pushButton");
        const QString saved = gbk->toUnicode(readFile(answerPath()));
        QVERIFY2(saved.startsWith("<?xml version='1.0' encoding='GBK'?>\n<data>\n"), qPrintable(saved));
        QVERIFY(saved.contains(QStringLiteral("<a>网关</a>")));
    }

    // Found and closed by its title, as the exam client does, or ended by
    // its starter (SIGTERM): either way it ends as a closed window does.
    void testProgramIsFoundByItsTitle_data()
    {
        QTest::addColumn<bool>("terminated");
        QTest::newRow("closed by its title") << false;
        QTest::newRow("ended by its starter") << true;
    }

    void testProgramIsFoundByItsTitle()
    {
        QFETCH(bool, terminated);
        QProcess program;
        program.start(ZvTest::built(ZV_ZVIP_PROGRAM), QStringList());
        QVERIFY(program.waitForStarted());
        if (terminated) {
            QTRY_VERIFY_WITH_TIMEOUT(ZvWindowLink::send(QStringLiteral("本地连接 状态"), "ping"), 10000);
            QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
        } else {
            QVERIFY(TaskTest::closeByTitle(program, QStringLiteral("本地连接 状态")));
        }
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(answerPath())); // the status window alone writes nothing
    }

    // A 确认 whose write fails says so, keeps the dialog with the typed
    // values, and leaves what the folder held as it was.
    void testFailedSaveIsReported_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("missing doc folder") << false;
        QTest::newRow("read-only doc folder") << true;
    }
    void testFailedSaveIsReported()
    {
        QFETCH(bool, folderExists);
        const QByteArray old = "<data><ipset><a>1.1.1.1</a><b>2</b><c>3</c><d>4</d><e>5</e></ipset></data>";
        if (folderExists)
            writeFile(answerPath(), old);
        else
            QVERIFY(QDir(drives->path() + "/x/doc").removeRecursively());
        IPv4Dialog *dialog = openIpv4Directly();
        dialog->show();
        std::unique_ptr<ZvTest::ReadOnlyFolder> locked;
        if (folderExists) {
            locked.reset(new ZvTest::ReadOnlyFolder(drives->path() + "/x/doc"));
            QVERIFY(locked->holds());
        }
        setFields(dialog, {"192.168.1.10", "255.255.255.0", "", "", ""});
        QString said;
        QTimer::singleShot(0, this, [&said] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            said = box->text();
            box->accept();
        });
        clickButton(dialog, "pushButton");
        QVERIFY2(said.startsWith(QStringLiteral("答案未能保存到 ")), qPrintable(said));
        QVERIFY(said.contains("answer.xml"));
        QVERIFY(dialog->isVisible());
        QCOMPARE(fieldTexts(dialog).first(), QStringLiteral("192.168.1.10"));
        locked.reset();
        if (folderExists) {
            QCOMPARE(readFile(answerPath()), old);
            QCOMPARE(QDir(drives->path() + "/x/doc").entryList(QDir::Files | QDir::Hidden), QStringList{"answer.xml"});
        } else {
            QVERIFY(!QFileInfo::exists(drives->path() + "/x/doc"));
        }
    }
};

ZV_TEST(TestZvip)
#include "tst_zvip.moc"
