#include "zvtest.h"

#include "tzvgeneraldialog.h"
#include "zvcommon.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QGridLayout>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

// Runs `action` once the dialog is shown modally (from inside its exec).
static void whenShown(TZVgeneralDialog &dlg, std::function<void()> action)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [&dlg, poll, action] {
        if (!dlg.isVisible())
            return;
        poll->deleteLater();
        action();
    });
    poll->start(10);
}

// Runs action with the window beside dlg once that one is the modal window
// (the poll goes with the dialog should it never be).
static void whenAskedBeside(TZVgeneralDialog &dlg, std::function<void(TZVgeneralDialog *)> action)
{
    auto *poll = new QTimer(&dlg);
    QObject::connect(poll, &QTimer::timeout, poll, [&dlg, poll, action] {
        auto *modal = qobject_cast<TZVgeneralDialog *>(QApplication::activeModalWidget());
        if (!modal || modal == &dlg)
            return;
        poll->deleteLater();
        action(modal);
    });
    poll->start(10);
}

// The visible message windows other than dlg (those shown beside it).
static QList<TZVgeneralDialog *> othersShown(const TZVgeneralDialog &dlg)
{
    QList<TZVgeneralDialog *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *other = qobject_cast<TZVgeneralDialog *>(widget);
        if (other && other != &dlg && other->isVisible())
            found << other;
    }
    return found;
}

static QStringList textsOf(const QList<TZVgeneralDialog *> &dialogs)
{
    QStringList texts;
    for (TZVgeneralDialog *dialog : dialogs)
        texts << dialog->textlabel->text();
    return texts;
}

// Answers a window as the candidate does: "ok", "cancel", or "close"
// (closed by other means, no button).
static void answer(TZVgeneralDialog *dlg, const QString &how)
{
    if (how == "ok")
        QTest::mouseClick(dlg->okbutton, Qt::LeftButton);
    else if (how == "cancel")
        QTest::mouseClick(dlg->canclebutton, Qt::LeftButton);
    else
        dlg->close();
}

static QPoint gridCell(QGridLayout *grid, QWidget *w)
{
    int row = -1, col = -1, rowSpan = 0, colSpan = 0;
    const int index = grid->indexOf(w);
    if (index >= 0)
        grid->getItemPosition(index, &row, &col, &rowSpan, &colSpan);
    return QPoint(row, col);
}

class tst_TZVgeneralDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir programDir;
    QString savedAppdir;
    QMap<int, QString> savedTips;

private slots:
    void initTestCase()
    {
        QVERIFY(programDir.isValid());
        const QString icons = programDir.path() + "/zvproxydata/lhgdialog/lhgdialog/skins/icons/";
        QVERIFY(QDir().mkpath(icons));
        for (const char *name : {"success.gif", "prompt.gif", "confirm.gif"})
            QVERIFY(QFile::copy(ZvTest::dataPath(QString("dialogs/icons/") + name), icons + name));
        savedAppdir = appdir;
        appdir = programDir.path() + "/";
        savedTips = commoninstance->tipsmap;
        commoninstance->tipsmap.clear();
        commoninstance->loadTips({QStringLiteral("0,操作成功"),
                                  QStringLiteral("104,{0}被占用,请关闭打开的文件。"),
                                  QStringLiteral("7,{0}与{0}"),
                                  QStringLiteral("4,确定要退出考试代理？")});
        QCOMPARE(commoninstance->tipsmap.size(), 4);
    }

    void cleanupTestCase()
    {
        appdir = savedAppdir;
        commoninstance->tipsmap = savedTips;
    }

    void testCodedMessageText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("shown");
        QTest::newRow("code -1 shows arg") << -1 << "网络异常" << "网络异常";
        QTest::newRow("code -1 keeps {0}") << -1 << "a{0}b" << "a{0}b";
        QTest::newRow("table text with arg") << 104 << "张三.html" << "张三.html被占用,请关闭打开的文件。";
        QTest::newRow("every {0} replaced") << 7 << "x" << "x与x";
        QTest::newRow("empty arg keeps {0}") << 104 << "" << "{0}被占用,请关闭打开的文件。";
        QTest::newRow("text without {0}") << 4 << "x" << "确定要退出考试代理？";
        QTest::newRow("unknown code") << 999 << "x" << "操作成功";
        QTest::newRow("{0} is case-sensitive text") << 104 << "{0}" << "{0}被占用,请关闭打开的文件。";
    }

    void testCodedMessageText()
    {
        QFETCH(int, code);
        QFETCH(QString, arg);
        QFETCH(QString, shown);
        TZVgeneralDialog dlg;
        dlg.showcodemessage(code, arg, false, 60000, 1);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.textlabel->text(), shown);
        QCOMPARE(dlg.retstr, QString("error"));
        dlg.close();
    }

    void testModalResult_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("retstr");
        QTest::newRow("ok button") << "ok" << "ok";
        QTest::newRow("cancel button") << "cancel" << "false";
        QTest::newRow("title close button") << "titleclose" << "false";
        QTest::newRow("closed by the window system") << "close" << "error";
    }

    void testModalResult()
    {
        QFETCH(QString, how);
        QFETCH(QString, retstr);
        TZVgeneralDialog dlg;
        bool wasModal = false;
        whenShown(dlg, [&] {
            wasModal = dlg.isModal() || QApplication::activeModalWidget() == &dlg;
            if (how == "ok")
                QTest::mouseClick(dlg.okbutton, Qt::LeftButton);
            else if (how == "cancel")
                QTest::mouseClick(dlg.canclebutton, Qt::LeftButton);
            else if (how == "titleclose")
                QTest::mouseClick(dlg.findChild<QPushButton *>("closepushButton"), Qt::LeftButton);
            else
                dlg.close();
        });
        dlg.showcodemessage(4, QString(), true, 0, 3);
        QVERIFY(wasModal);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.retstr, retstr);
    }

    void testKeysDoNotAnswer()
    {
        TZVgeneralDialog dlg;
        bool openAfterKeys = false;
        whenShown(dlg, [&] {
            QTest::keyClick(&dlg, Qt::Key_Escape);
            QTest::keyClick(&dlg, Qt::Key_Return);
            openAfterKeys = dlg.isVisible() && dlg.retstr == "error";
            QTest::mouseClick(dlg.okbutton, Qt::LeftButton);
        });
        dlg.showcodemessage(4, QString(), true, 0, 3);
        QVERIFY(openAfterKeys);
        QCOMPARE(dlg.retstr, QString("ok"));
    }

    void testOnlyCloseButtonInTitleBar()
    {
        TZVgeneralDialog dlg;
        dlg.showcodemessage(0, QString(), false, 60000, 1);
        QCOMPARE(dlg.findChild<QLabel *>("titlelabel")->text(), QString("提示"));
        QVERIFY(dlg.findChild<QPushButton *>("closepushButton")->isVisible());
        QVERIFY(!dlg.findChild<QPushButton *>("minpushButton")->isVisible());
        QVERIFY(!dlg.findChild<QPushButton *>("maxpushButton")->isVisible());
        QCOMPARE(int(dlg.windowFlags() & ~Qt::WindowType_Mask), 0x44800);
        QCOMPARE(dlg.okbutton->text(), QString("确定"));
        dlg.close();
    }

    void testTimedMessageClosesItself()
    {
        TZVgeneralDialog dlg;
        dlg.showcodemessage(0, QString(), false, 100, 1);
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.isModal());
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 3000);
        QCOMPARE(dlg.retstr, QString("error"));
    }

    void testModalAfterTimedStaysOpen()
    {
        TZVgeneralDialog dlg;
        dlg.showcodemessage(0, QString(), false, 150, 1);
        bool stillOpen = false;
        whenShown(dlg, [&] {
            // Let the earlier message's time pass, then answer.
            QTimer::singleShot(400, &dlg, [&] {
                stillOpen = dlg.isVisible();
                QTest::mouseClick(dlg.okbutton, Qt::LeftButton);
            });
        });
        dlg.showcodemessage(4, QString(), true, 0, 3);
        QVERIFY(stillOpen);
        QCOMPARE(dlg.retstr, QString("ok"));
    }

    void testButtonsOfConfirmationThenMessage()
    {
        TZVgeneralDialog dlg;
        dlg.showcodemessage(4, QString(), true, 60000, 3);
        QVERIFY(dlg.canclebutton->isVisible());
        QCOMPARE(gridCell(dlg.gridlayout, dlg.okbutton), QPoint(2, 3));
        QCOMPARE(gridCell(dlg.gridlayout, dlg.canclebutton), QPoint(2, 4));
        dlg.close();

        dlg.showcodemessage(0, QString(), false, 60000, 1);
        QVERIFY(!dlg.canclebutton->isVisible());
        QCOMPARE(gridCell(dlg.gridlayout, dlg.okbutton), QPoint(2, 4));
        QCOMPARE(gridCell(dlg.gridlayout, dlg.canclebutton), QPoint(-1, -1));
        QCOMPARE(gridCell(dlg.gridlayout, dlg.textlabel), QPoint(1, 2));
        QCOMPARE(dlg.gridlayout->count(), 3);
        dlg.close();
    }

    // A notice that comes while the window waits for an answer shows beside
    // it and goes; the question stays to be answered, its caller reads the
    // candidate's answer, and no window is left holding the program modal.
    void testNoticeWhileOpenLeavesItToAnswer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("retstr");
        QTest::newRow("ok button") << "ok" << "ok";
        QTest::newRow("cancel button") << "cancel" << "false";
        QTest::newRow("closed by the window system") << "close" << "error";
    }

    void testNoticeWhileOpenLeavesItToAnswer()
    {
        QFETCH(QString, how);
        QFETCH(QString, retstr);
        TZVgeneralDialog dlg;
        QStringList notices;
        bool noticeWent = false;
        bool stillAsking = false;
        whenShown(dlg, [&] {
            dlg.showcodemessage(-1, QStringLiteral("还有10分钟"), false, 200, 1);
            notices = textsOf(othersShown(dlg));
            noticeWent = QTest::qWaitFor([&] { return othersShown(dlg).isEmpty(); }, 5000);
            stillAsking = dlg.isVisible() && QApplication::activeModalWidget() == &dlg
                          && dlg.textlabel->text() == QStringLiteral("确定要退出考试代理？")
                          && dlg.canclebutton->isVisible();
            answer(&dlg, how);
        });
        dlg.showcodemessage(4, QString(), true, 0, 3);
        QCOMPARE(notices, QStringList{QStringLiteral("还有10分钟")});
        QVERIFY(noticeWent);
        QVERIFY(stillAsking);
        QCOMPARE(dlg.retstr, retstr);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(QGuiApplication::modalWindow(), nullptr);
    }

    // A question asked while the window waits is answered in its own
    // window: each caller reads its own window's answer.
    void testQuestionWhileOpenHasItsOwnAnswer_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("outer");
        QTest::addColumn<QString>("innerRead");
        QTest::addColumn<QString>("outerRead");
        QTest::newRow("inner ok, outer cancel") << "ok" << "cancel" << "ok" << "false";
        QTest::newRow("inner cancel, outer ok") << "cancel" << "ok" << "false" << "ok";
        QTest::newRow("inner closed, outer ok") << "close" << "ok" << "error" << "ok";
        QTest::newRow("inner ok, outer closed") << "ok" << "close" << "ok" << "error";
    }

    void testQuestionWhileOpenHasItsOwnAnswer()
    {
        QFETCH(QString, inner);
        QFETCH(QString, outer);
        QFETCH(QString, innerRead);
        QFETCH(QString, outerRead);
        TZVgeneralDialog dlg;
        QString read;
        QStringList asked;
        bool outerWaited = false;
        bool outerStillAsking = false;
        whenShown(dlg, [&] {
            // The inner question, answered once it is the modal window.
            whenAskedBeside(dlg, [&](TZVgeneralDialog *modal) {
                asked = textsOf(othersShown(dlg));
                outerWaited = dlg.isVisible();
                answer(modal, inner);
            });
            dlg.showcodemessage(-1, QStringLiteral("第二个问题"), true, 0, 3);
            read = dlg.retstr;
            outerStillAsking = dlg.isVisible() && QApplication::activeModalWidget() == &dlg
                               && dlg.textlabel->text() == QStringLiteral("确定要退出考试代理？");
            answer(&dlg, outer);
        });
        dlg.showcodemessage(4, QString(), true, 0, 3);
        QCOMPARE(asked, QStringList{QStringLiteral("第二个问题")});
        QVERIFY(outerWaited);
        QCOMPARE(read, innerRead);
        QVERIFY(outerStillAsking);
        QCOMPARE(dlg.retstr, outerRead);
        QVERIFY(othersShown(dlg).isEmpty());
        QCOMPARE(QGuiApplication::modalWindow(), nullptr);
    }

    // A notice while the window beside waits goes beside that one: both
    // questions stay, each answered in turn.
    void testNoticeOverTheQuestionBeside()
    {
        TZVgeneralDialog dlg;
        QStringList shown;
        QString innerRead;
        bool innerStayed = false;
        whenShown(dlg, [&] {
            whenAskedBeside(dlg, [&](TZVgeneralDialog *modal) {
                dlg.showcodemessage(-1, QStringLiteral("作弊处理"), false, 200, 1);
                shown = textsOf(othersShown(dlg));
                shown.sort();
                innerStayed = QTest::qWaitFor([&] { return othersShown(dlg).size() == 1; }, 5000)
                              && QApplication::activeModalWidget() == modal && modal->isVisible();
                answer(modal, "ok");
            });
            dlg.showcodemessage(-1, QStringLiteral("第二个问题"), true, 0, 3);
            innerRead = dlg.retstr;
            answer(&dlg, "cancel");
        });
        dlg.showcodemessage(4, QString(), true, 0, 3);
        QCOMPARE(shown, (QStringList{QStringLiteral("作弊处理"), QStringLiteral("第二个问题")}));
        QVERIFY(innerStayed);
        QCOMPARE(innerRead, QString("ok"));
        QCOMPARE(dlg.retstr, QString("false"));
        QVERIFY(othersShown(dlg).isEmpty());
        QCOMPARE(QGuiApplication::modalWindow(), nullptr);
    }

    // Two notices in a row while the window waits: the later one replaces
    // the earlier beside it and goes on its own time.
    void testTwoNoticesInARowWhileOpen()
    {
        TZVgeneralDialog dlg;
        QStringList shown;
        bool noticeWent = false;
        bool stillAsking = false;
        whenShown(dlg, [&] {
            dlg.showcodemessage(-1, QStringLiteral("还有10分钟"), false, 60000, 1);
            dlg.showcodemessage(-1, QStringLiteral("作弊处理"), false, 200, 1);
            shown = textsOf(othersShown(dlg));
            noticeWent = QTest::qWaitFor([&] { return othersShown(dlg).isEmpty(); }, 5000);
            stillAsking = dlg.isVisible() && QApplication::activeModalWidget() == &dlg;
            answer(&dlg, "ok");
        });
        dlg.showcodemessage(4, QString(), true, 0, 3);
        QCOMPARE(shown, QStringList{QStringLiteral("作弊处理")});
        QVERIFY(noticeWent);
        QVERIFY(stillAsking);
        QCOMPARE(dlg.retstr, QString("ok"));
        QCOMPARE(QGuiApplication::modalWindow(), nullptr);
    }

    // A notice while the window waits shows beside it on its screen: below
    // it, above it at the screen's foot, at a side of a window too tall for
    // either; on a screen with no room beside it, at the screen's top, off
    // the buttons that answer the window. Notices in a row take the same
    // place, and the window stays the modal one that takes the answer.
    void testNoticeBesideTheWaitingWindow_data()
    {
        QTest::addColumn<QString>("place"); // of the waiting window
        QTest::addColumn<int>("lines");     // of its text
        QTest::addColumn<bool>("client");
        QTest::addColumn<QString>("side");  // of the notice
        QTest::newRow("at the top") << "top" << 1 << false << "below";
        QTest::newRow("at the foot") << "foot" << 1 << false << "above";
        QTest::newRow("tall, at the left edge") << "left" << 10 << false << "right";
        QTest::newRow("tall, at the right edge") << "right" << 10 << false << "left";
        QTest::newRow("tall, in the middle") << "middle" << 10 << false << "screen top";
        QTest::newRow("client, in the middle") << "middle" << 1 << true << "below";
        QTest::newRow("client, at the foot") << "foot" << 1 << true << "above";
    }

    void testNoticeBesideTheWaitingWindow()
    {
        QFETCH(QString, place);
        QFETCH(int, lines);
        QFETCH(bool, client);
        QFETCH(QString, side);
        if (client)
            TZVParentDialog::setVariant(TZVParentDialog::Variant::Client);
        TZVgeneralDialog dlg;
        TZVParentDialog::setVariant(TZVParentDialog::Variant::Server);
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral("交卷后不能再作答，确定要交卷吗？");
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QRect asking;
        QList<QRect> notices;
        QRect buttons;
        bool stillAsking = false;
        whenShown(dlg, [&] {
            const QSize size = dlg.frameGeometry().size();
            const int middleY = area.center().y() - size.height() / 2;
            if (place == "top")
                dlg.move(area.center().x() - size.width() / 2, area.top());
            else if (place == "foot")
                dlg.move(area.center().x() - size.width() / 2, area.bottom() + 1 - size.height());
            else if (place == "left")
                dlg.move(area.left(), middleY);
            else if (place == "right")
                dlg.move(area.right() + 1 - size.width(), middleY);
            asking = dlg.frameGeometry();
            for (QPushButton *button : {dlg.okbutton, dlg.canclebutton})
                buttons |= QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            // Two in a row; the second in the first one's place.
            for (const QString &notice : {QStringLiteral("还有10分钟"), QStringLiteral("作弊处理")}) {
                dlg.showcodemessage(-1, notice, false, 60000, 1);
                for (TZVgeneralDialog *other : othersShown(dlg))
                    notices << other->frameGeometry();
            }
            stillAsking = QApplication::activeModalWidget() == &dlg;
            QTest::mouseClick(dlg.canclebutton, Qt::LeftButton);
        });
        dlg.showcodemessage(-1, text.join('\n'), true, 0, 3);
        QVERIFY(stillAsking);
        QCOMPARE(dlg.retstr, QString("false"));
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.at(1).topLeft(), notices.at(0).topLeft());
        const QRect notice = notices.at(1);
        QVERIFY2(area.contains(notice), "the notice leaves the screen");
        QVERIFY2(!notice.intersects(buttons), "the notice covers the buttons");
        if (side == "screen top") {
            QCOMPARE(notice.top(), area.top());
        } else {
            QVERIFY2(!notice.intersects(asking), "the notice covers the waiting window");
            if (side == "below")
                QVERIFY(notice.top() > asking.bottom());
            else if (side == "above")
                QVERIFY(notice.bottom() < asking.top());
            else if (side == "right")
                QVERIFY(notice.left() > asking.right());
            else
                QVERIFY(notice.right() < asking.left());
        }
        for (TZVgeneralDialog *other : othersShown(dlg))
            other->close();
    }

    // A notice that stays its time (the time-up's ask to save): notices
    // meanwhile show beside it and go, and it stays; a question takes its
    // place. Once its time is over, a notice takes its window again.
    void testHeldNoticeStaysItsTime()
    {
        TZVParentDialog::setVariant(TZVParentDialog::Variant::Client);
        TZVgeneralDialog dlg;
        TZVParentDialog::setVariant(TZVParentDialog::Variant::Server);
        const QString ask = QStringLiteral("请根据题目要求保存文档");
        dlg.showheldmessage(-1, ask, 60000, 0);
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.isModal());

        dlg.showcodemessage(-1, QStringLiteral("还有10分钟"), false, 60000, 1);
        dlg.showcodemessage(-1, QStringLiteral("作弊处理"), false, 200, 1);
        QCOMPARE(textsOf(othersShown(dlg)), QStringList{QStringLiteral("作弊处理")});
        QVERIFY(!othersShown(dlg).first()->frameGeometry().intersects(dlg.frameGeometry()));
        QVERIFY(QTest::qWaitFor([&] { return othersShown(dlg).isEmpty(); }, 5000));
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.textlabel->text(), ask);

        // A question in its place; the notice beside goes with the ask.
        dlg.showcodemessage(-1, QStringLiteral("作弊处理"), false, 60000, 1);
        QString asked;
        bool alone = false;
        whenShown(dlg, [&] {
            asked = dlg.textlabel->text();
            alone = othersShown(dlg).isEmpty();
            answer(&dlg, "ok");
        });
        dlg.showcodemessage(-1, QStringLiteral("你确定不保存本试题，结束作答吗?"), true, 0, 0);
        QCOMPARE(asked, QStringLiteral("你确定不保存本试题，结束作答吗?"));
        QVERIFY(alone);
        QCOMPARE(dlg.retstr, QString("ok"));
        QVERIFY(!dlg.isVisible());

        // Its time over, the next notice replaces it.
        dlg.showheldmessage(-1, ask, 100, 0);
        QVERIFY(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 5000));
        dlg.showcodemessage(-1, QStringLiteral("作弊处理"), false, 60000, 1);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.textlabel->text(), QStringLiteral("作弊处理"));
        QVERIFY(othersShown(dlg).isEmpty());
        // A held notice replaces a notice like any notice.
        dlg.showheldmessage(-1, ask, 60000, 0);
        QCOMPARE(dlg.textlabel->text(), ask);
        QVERIFY(othersShown(dlg).isEmpty());
        dlg.close();
    }

    // A question over a notice the window shows holds the program modal
    // while it waits, and none once answered; a notice beside it that is
    // still shown gives way to the window's next message.
    void testQuestionOverANoticeIsModal()
    {
        TZVgeneralDialog dlg;
        dlg.showcodemessage(-1, QStringLiteral("还有2分钟"), false, 60000, 1);
        QVERIFY(dlg.isVisible());
        bool modal = false;
        QStringList besideNotice;
        whenShown(dlg, [&] {
            modal = QApplication::activeModalWidget() == &dlg && QGuiApplication::modalWindow() == dlg.windowHandle();
            dlg.showcodemessage(-1, QStringLiteral("作弊处理"), false, 60000, 1);
            besideNotice = textsOf(othersShown(dlg));
            answer(&dlg, "ok");
        });
        dlg.showcodemessage(4, QString(), true, 0, 3);
        QVERIFY(modal);
        QCOMPARE(dlg.retstr, QString("ok"));
        QCOMPARE(QGuiApplication::modalWindow(), nullptr);
        // The notice beside outlives the question; the next message replaces it.
        QCOMPARE(besideNotice, QStringList{QStringLiteral("作弊处理")});
        QCOMPARE(textsOf(othersShown(dlg)), QStringList{QStringLiteral("作弊处理")});
        dlg.showcodemessage(-1, QStringLiteral("还有2分钟"), false, 60000, 1);
        QVERIFY(othersShown(dlg).isEmpty());
        QVERIFY(dlg.isVisible());
        dlg.close();
    }

    // The window beside is the dialog's: made in its variant (the client's
    // notice carries no button) and gone with it.
    void testWindowBesideIsTheDialogs()
    {
        TZVParentDialog::setVariant(TZVParentDialog::Variant::Client);
        auto *dlg = new TZVgeneralDialog;
        TZVParentDialog::setVariant(TZVParentDialog::Variant::Server);
        QPointer<TZVgeneralDialog> beside;
        bool noButton = false;
        whenShown(*dlg, [&] {
            dlg->showcodemessage(-1, QStringLiteral("作弊处理"), false, 60000, 1);
            const QList<TZVgeneralDialog *> others = othersShown(*dlg);
            if (others.size() == 1) {
                beside = others.first();
                noButton = !beside->okbutton->isVisible();
            }
            answer(dlg, "ok");
        });
        dlg->showcodemessage(4, QString(), true, 0, 3);
        QVERIFY(beside);
        QVERIFY(noButton);
        delete dlg;
        QVERIFY(beside.isNull());
    }

    void testClientTimedMessageHasNoButton()
    {
        TZVParentDialog::setVariant(TZVParentDialog::Variant::Client);
        TZVgeneralDialog dlg;
        TZVParentDialog::setVariant(TZVParentDialog::Variant::Server);
        dlg.showcodemessage(104, QStringLiteral("a.html"), false, 60000, 2);
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.okbutton->isVisible());
        QCOMPARE(dlg.textlabel->text(), QString("a.html被占用,请关闭打开的文件。"));
        dlg.close();

        bool okShown = false;
        whenShown(dlg, [&] {
            okShown = dlg.okbutton->isVisible();
            QTest::mouseClick(dlg.okbutton, Qt::LeftButton);
        });
        dlg.showcodemessage(4, QString(), false, 0, 3);
        QVERIFY(okShown);
        QCOMPARE(dlg.retstr, QString("ok"));
    }

    void testIconByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("side");
        QTest::newRow("1 success") << 1 << 11;
        QTest::newRow("2 prompt") << 2 << 12;
        QTest::newRow("0 confirm") << 0 << 13;
        QTest::newRow("3 confirm") << 3 << 13;
        QTest::newRow("-1 confirm") << -1 << 13;
    }

    void testIconByKind()
    {
        QFETCH(int, kind);
        QFETCH(int, side);
        TZVgeneralDialog dlg;
        dlg.showcodemessage(0, QString(), false, 60000, kind);
        QCOMPARE(dlg.iconlabel->pixmap(Qt::ReturnByValue).size(), QSize(side, side));
        dlg.close();
    }

    void testMissingIconStillShowsMessage()
    {
        const QString saved = appdir;
        QTemporaryDir empty;
        appdir = empty.path() + "/";
        TZVgeneralDialog dlg;
        dlg.showcodemessage(-1, QStringLiteral("没有图标"), false, 60000, 1);
        appdir = saved;
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.iconlabel->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(dlg.textlabel->text(), QString("没有图标"));
        dlg.close();
    }

    void testDialogTakesSizeOfContents()
    {
        TZVgeneralDialog dlg;
        dlg.showcodemessage(-1, QStringLiteral("短"), false, 60000, 1);
        QCOMPARE(dlg.layout()->sizeConstraint(), QLayout::SetFixedSize);
        QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
        dlg.close();
    }
};

ZV_TEST(tst_TZVgeneralDialog)
#include "tst_tzvgeneraldialog.moc"
