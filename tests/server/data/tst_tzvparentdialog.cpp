#include "zvtest.h"

#include "tzvparentdialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

class tst_TZVParentDialog : public QObject
{
    Q_OBJECT

private:
    static QGroupBox *titlebar(TZVParentDialog &dlg)
    {
        return dlg.findChild<QGroupBox *>("templatetopgroupBox");
    }
    static QPushButton *button(TZVParentDialog &dlg, const char *name)
    {
        return dlg.findChild<QPushButton *>(name);
    }

private slots:
    void testFrameIsFramelessOnTopWithButtonsHidden()
    {
        TZVParentDialog dlg;
        QCOMPARE(int(dlg.windowFlags() & ~Qt::WindowType_Mask), 0x40800);
        dlg.show();
        QVERIFY(!button(dlg, "minpushButton")->isVisible());
        QVERIFY(!button(dlg, "maxpushButton")->isVisible());
        QVERIFY(!button(dlg, "closepushButton")->isVisible());
        QVERIFY(!dlg.findChild<QWidget *>("imglabel")->isVisible());
        QVERIFY(dlg.findChild<QWidget *>("titlelabel")->isVisible());
        QCOMPARE(titlebar(dlg)->height(), 30);
    }

    void testShowTitleButtons_data()
    {
        QTest::addColumn<bool>("extra");
        QTest::addColumn<bool>("min");
        QTest::addColumn<bool>("max");
        QTest::addColumn<bool>("close");
        QTest::newRow("close only") << false << false << false << true;
        QTest::newRow("all") << true << true << true << true;
        QTest::newRow("min and max") << false << true << true << false;
        QTest::newRow("extra alone shows nothing") << true << false << false << false;
    }

    void testShowTitleButtons()
    {
        QFETCH(bool, extra);
        QFETCH(bool, min);
        QFETCH(bool, max);
        QFETCH(bool, close);
        TZVParentDialog dlg;
        dlg.show();
        dlg.showtitlebuttons(true, true, true, true);
        dlg.showtitlebuttons(extra, min, max, close);
        QCOMPARE(button(dlg, "minpushButton")->isVisible(), min);
        QCOMPARE(button(dlg, "maxpushButton")->isVisible(), max);
        QCOMPARE(button(dlg, "closepushButton")->isVisible(), close);
        QVERIFY(dlg.findChild<QWidget *>("titlelabel")->isVisible());
    }

    void testTitleBarPressIsConsumed_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("type");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("consumed");
        QTest::newRow("press in title bar") << "title" << int(QEvent::MouseButtonPress) << QPoint(5, 5) << true;
        QTest::newRow("press on last title row") << "title" << int(QEvent::MouseButtonPress) << QPoint(100, 29) << true;
        QTest::newRow("press below 30 rows") << "title" << int(QEvent::MouseButtonPress) << QPoint(100, 30) << false;
        QTest::newRow("release passes") << "title" << int(QEvent::MouseButtonRelease) << QPoint(5, 5) << false;
        QTest::newRow("move passes") << "title" << int(QEvent::MouseMove) << QPoint(5, 5) << false;
        QTest::newRow("content press passes") << "content" << int(QEvent::MouseButtonPress) << QPoint(5, 5) << false;
    }

    void testTitleBarPressIsConsumed()
    {
        QFETCH(QString, target);
        QFETCH(int, type);
        QFETCH(QPoint, pos);
        QFETCH(bool, consumed);
        TZVParentDialog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QObject *watched = target == "title" ? static_cast<QObject *>(titlebar(dlg))
                                             : dlg.findChild<QGroupBox *>("templatecontentgroupBox");
        QMouseEvent event(QEvent::Type(type), pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCOMPARE(dlg.eventFilter(watched, &event), consumed);
    }

    void testPressOnTitleButtonGoesToButton()
    {
        TZVParentDialog dlg;
        dlg.showtitlebuttons(false, true, true, true);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QPushButton *close = button(dlg, "closepushButton");
        QSignalSpy clicked(close, &QPushButton::clicked);
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // The base frame leaves the close button to its subclasses.
        QVERIFY(dlg.isVisible());
    }

    void testMaximiseTwiceRestoresGeometry()
    {
        TZVParentDialog dlg;
        dlg.showtitlebuttons(false, true, true, true);
        dlg.setGeometry(40, 50, 559, 402);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QRect before = dlg.geometry();
        QTest::mouseClick(button(dlg, "maxpushButton"), Qt::LeftButton);
        QTRY_VERIFY(dlg.isMaximized());
        QTest::mouseClick(button(dlg, "maxpushButton"), Qt::LeftButton);
        QTRY_VERIFY(!dlg.isMaximized());
        QTRY_COMPARE(dlg.geometry(), before);
    }

    void testClockLabelOnlyInClientFrame_data()
    {
        QTest::addColumn<bool>("client");
        QTest::newRow("server") << false;
        QTest::newRow("client") << true;
    }

    void testClockLabelOnlyInClientFrame()
    {
        QFETCH(bool, client);
        TZVParentDialog::setVariant(client ? TZVParentDialog::Variant::Client
                                           : TZVParentDialog::Variant::Server);
        TZVParentDialog dlg;
        TZVParentDialog::setVariant(TZVParentDialog::Variant::Server);
        dlg.show();
        QLabel *clock = dlg.findChild<QLabel *>("timelabel");
        QCOMPARE(clock != nullptr, client);
        QCOMPARE(dlg.findChild<QLabel *>("titlelabel")->text(), client ? QString("标题") : QString("标题2"));
        dlg.showtitlebuttons(true, false, false, true);
        if (client) {
            QVERIFY(clock->isVisible());
            QCOMPARE(clock->text(), QString("00:00:00"));
            dlg.showtitlebuttons(false, false, false, true);
            QVERIFY(!clock->isVisible());
        }
        QVERIFY(button(dlg, "closepushButton")->isVisible());
        QVERIFY(!button(dlg, "minpushButton")->isVisible());
    }

    void testMinimiseButton()
    {
        TZVParentDialog dlg;
        dlg.showtitlebuttons(false, true, true, true);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(button(dlg, "minpushButton"), Qt::LeftButton);
        QTRY_VERIFY(dlg.isMinimized());
    }
};

ZV_TEST(tst_TZVParentDialog)
#include "tst_tzvparentdialog.moc"
