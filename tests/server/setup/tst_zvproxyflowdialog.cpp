// The set-up wizard's frame: how the confirmation page ends (flowstate),
// its fields, the locking of a page's controls, the partial downloads
// removed at construction and the machine's own addresses.
#include "zvtest.h"

#include "tzvgeneraldialog.h"
#include "ui_zvproxyflowdialog.h"
#include "zvcommon.h"
#include "zvproxyflowdialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QtTest>

class tst_ZvproxyflowDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QString savedAppdir;

private slots:
    void init()
    {
        savedAppdir = appdir;
        appdir = folder.path() + "/";
    }
    void cleanup() { appdir = savedAppdir; }

    void testConfirmationPageEnds_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("flowstate");
        QTest::newRow("close button") << "close" << "exit";
        QTest::newRow("Esc") << "esc" << "exit";
        QTest::newRow("重新配置, 确定") << "config-ok" << "config";
        QTest::newRow("重新配置, 取消, then closed") << "config-cancel" << "exit";
    }

    void testConfirmationPageEnds()
    {
        QFETCH(QString, action);
        QFETCH(QString, flowstate);
        ZvproxyflowDialog dialog;
        dialog.flowstate = "exit";
        bool stayedOpen = false;
        QTimer::singleShot(50, &dialog, [&] {
            if (action == "close") {
                dialog.findChild<QPushButton *>("closepushButton")->click();
            } else if (action == "esc") {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else {
                // The question comes up modal; answer it from inside its loop.
                QTimer::singleShot(50, &dialog, [&] {
                    if (action == "config-ok")
                        dialog.msgdialog.okclicked();
                    else
                        dialog.msgdialog.cancleclicked();
                });
                dialog.ui->pushButton_10->click();
                if (action == "config-cancel") {
                    stayedOpen = dialog.isVisible() && dialog.flowstate == "exit";
                    dialog.findChild<QPushButton *>("closepushButton")->click();
                }
            }
        });
        dialog.showconfirmpage();
        QCOMPARE(dialog.flowstate, flowstate);
        QVERIFY(!dialog.isVisible());
        if (action == "config-cancel")
            QVERIFY(stayedOpen);
    }

    void testConfirmationPageShowsTheSavedLogin()
    {
        ZvproxyflowDialog dialog;
        dialog.username = "100001";
        dialog.passwd = "secret";
        dialog.serverip = "http://127.0.0.1:1/";
        QTimer::singleShot(50, &dialog, [&] { dialog.close(); });
        dialog.showconfirmpage();
        QCOMPARE(dialog.ui->username_lineEdit->text(), QString("100001"));
        QVERIFY(!dialog.ui->username_lineEdit->isEnabled());
        QVERIFY(dialog.ui->passwd_lineEdit->isEnabled() && dialog.ui->Url_lineEdit->isEnabled());
        QCOMPARE(dialog.ui->passwd_lineEdit->echoMode(), QLineEdit::Password);
        QVERIFY(dialog.ui->passwd_lineEdit->displayText() != "secret");
        QCOMPARE(dialog.ui->Url_lineEdit->text(), QString("http://127.0.0.1:1/"));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    }

    // Only a page's own labels, buttons, line edits, combo and spin boxes
    // are locked: the progress bar and the module check boxes stay as they are.
    void testSetcontrolsenabledLocksThePageOwnControls_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("locked");
        QTest::addColumn<QStringList>("untouched");
        QTest::newRow("synchronisation") << "Syndata_groupBox"
                                         << QStringList{"label_5", "lab_protitle", "label_10", "ptn_syndata"}
                                         << QStringList{"progressBar"};
        QTest::newRow("confirmation") << "Login_groupBox"
                                      << QStringList{"label", "passwd_lineEdit", "Url_lineEdit", "pushButton_2",
                                                     "pushButton_10"}
                                      << QStringList();
        QTest::newRow("module choice") << "module_groupBox" << QStringList{"ptn_paper"}
                                       << QStringList{"modulebox"};
    }

    void testSetcontrolsenabledLocksThePageOwnControls()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, locked);
        QFETCH(QStringList, untouched);
        ZvproxyflowDialog dialog;
        auto *box = dialog.findChild<QGroupBox *>(page);
        QVERIFY(box);
        auto *module = new QCheckBox("模块", dialog.ui->module_groupBox);
        module->setObjectName("modulebox");
        dialog.ui->paper_gridLayout->addWidget(module, 1, 0);
        dialog.showgroup(box);
        QCOMPARE(dialog.curpage, box);
        dialog.setcontrolsenabled(box, false);
        // A button of a grid cell is the page's child too: ptn_paper is locked.
        for (const QString &name : locked)
            QVERIFY2(!dialog.findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
        for (const QString &name : untouched)
            QVERIFY2(dialog.findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
        // Shown again, the page is usable again.
        dialog.showgroup(box);
        for (const QString &name : locked)
            QVERIFY2(dialog.findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
    }

    void testConstructionRemovesPartialDownloads()
    {
        for (const char *name : {"stuinfodb", "paperdb"})
            QVERIFY(ZvCommon::WriteStrFromFile(appdir + name, QByteArray("part")));
        QVERIFY(ZvCommon::WriteStrFromFile(appdir + "stuinfo.db", QByteArray("kept")));
        ZvproxyflowDialog dialog;
        QVERIFY(!QFile::exists(appdir + "stuinfodb") && !QFile::exists(appdir + "paperdb"));
        QVERIFY(QFile::exists(appdir + "stuinfo.db"));
    }

    // Every IPv4 address that has a broadcast address, appended again by
    // every call.
    void testLocalAddressesAreIpv4WithBroadcastAndAppend()
    {
        ZvproxyflowDialog dialog;
        dialog.getlocaliplist();
        const QStringList once = dialog.localiplist;
        for (const QString &address : once)
            QCOMPARE(QHostAddress(address).protocol(), QAbstractSocket::IPv4Protocol);
        dialog.getlocaliplist();
        QCOMPARE(dialog.localiplist, once + once);
    }
};

ZV_TEST(tst_ZvproxyflowDialog)
#include "tst_zvproxyflowdialog.moc"
