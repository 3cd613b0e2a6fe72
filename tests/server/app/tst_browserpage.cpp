// The candidate's pages in a browser that is not the exam client: Chromium,
// headless, driven over WebDriver as a candidate uses it (the login page,
// the start page and the paper page of the demo room served from its
// folder, the typing test typed key by key). The teacher ends the exam
// over HTTP as the teacher page posts it, while the last keys typed are not
// yet saved; nobody touches the browser after that. The page ends the exam
// by itself and shows the score; what was typed before the end is stored
// and scored, nothing typed after it counts.
#include "zvbrowserpagetest.h"

#include "zvtypingscore.h"

#include <QElapsedTimer>

namespace {

// The typing test's keys typed and saved before the end comes.
constexpr int kSavedKeys = 3;
// The page asks the room's time every 30 s: its next request meets the
// end, then it hands in; with a loaded machine's share on top.
constexpr int kEndedMs = 150000;


} // namespace

class tst_BrowserPage : public ZvBrowserPageTest
{
    Q_OBJECT

private slots:
    // The candidate types part of the typing test and waits until the page
    // shows it saved, then types on; the teacher ends the exam (结束场次 or
    // 强制交卷) a fraction of a second after the last key, before the page's
    // save of those keys falls due. The room holds the whole text typed
    // before the end and hands the candidate in with its score; keys typed
    // once the end is answered are not in it.
    void testTypingUpToTheEndIsScored_data()
    {
        QTest::addColumn<QString>("end"); // "batch": 结束场次, "forced": 强制交卷
        QTest::addColumn<int>("keysBefore"); // typed after the saved part, before the end
        QTest::addColumn<int>("pauseMs"); // from the last of them to the end
        QTest::addColumn<int>("keysAfter"); // typed at once when the end is answered
        QTest::newRow("end of the batch 0.1 s after the last key") << "batch" << 6 << 100 << 0;
        QTest::newRow("end of the batch 0.5 s after the last key") << "batch" << 6 << 500 << 0;
        QTest::newRow("forced hand-in 0.1 s after the last key") << "forced" << 6 << 100 << 0;
        QTest::newRow("forced hand-in 0.5 s after the last key") << "forced" << 6 << 500 << 0;
        QTest::newRow("end of the batch, keys typed after it") << "batch" << 3 << 300 << 3;
    }

    void testTypingUpToTheEndIsScored()
    {
        QFETCH(QString, end);
        QFETCH(int, keysBefore);
        QFETCH(int, pauseMs);
        QFETCH(int, keysAfter);
        startScoringRoom();
        waitForPool();
        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        ZvTest::Browser browser;
        QString question, typing, sample;
        openTypingTest(browser, candidate, &question, &typing, &sample);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(sample.size() >= kSavedKeys + keysBefore + keysAfter, qPrintable(sample));

        // Typed, and shown saved.
        QVERIFY2(browser.click(typing) && browser.sendKeys(typing, sample.left(kSavedKeys)), qPrintable(browser.error()));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(browser, "saved-" + question), QString("已保存"), 30000);
        QCOMPARE(storedText(candidate.code, question), sample.left(kSavedKeys));

        // Typed on; the end comes a moment after the last key.
        QVERIFY2(browser.sendKeys(typing, sample.mid(kSavedKeys, keysBefore)), qPrintable(browser.error()));
        QElapsedTimer sinceLastKey;
        sinceLastKey.start();
        const QString typedBeforeTheEnd =
            browser.script("return document.getElementById(arguments[0]).value;", {"typing-" + question}).toString();
        QCOMPARE(typedBeforeTheEnd, sample.left(kSavedKeys + keysBefore));
        QTest::qWait(int(qMax<qint64>(0, pauseMs - sinceLastKey.elapsed())));
        const qint64 paused = sinceLastKey.elapsed();
        if (end == "batch")
            QVERIFY(endBatch());
        else
            QVERIFY(!forceHandIn(candidate.code).isEmpty());
        // More keys at once; a page that takes none after the end refuses them.
        if (keysAfter > 0)
            browser.sendKeys(typing, sample.mid(kSavedKeys + keysBefore, keysAfter));

        // Nobody touches the page from here on.
        QTRY_VERIFY2_WITH_TIMEOUT(browser.currentUrl().contains("/student/score.html"),
                                  qPrintable(textOf(browser, "commitmsg") + browser.error()), kEndedMs);
        // Handed in, scored at once: the room holds what it scored.
        QTRY_VERIFY_WITH_TIMEOUT(handedIn(candidate.code).startsWith("2,"), 30000);
        const int score = ZvTest::typingScore(typedBeforeTheEnd, sample);
        const QString stored = storedText(candidate.code, question);
        const QString scored = handedIn(candidate.code);
        QVERIFY2(stored == typedBeforeTheEnd && scored == "2," + QString::number(score),
                 qPrintable(QString("typed by the end: %1 (score %2, the last key %3 ms before the end); "
                                    "stored: %4, handed in (state,score): %5")
                                .arg(typedBeforeTheEnd)
                                .arg(score)
                                .arg(paused)
                                .arg(stored, scored)));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(browser, "score"), QString::number(score), 30000);
        stopServer();
    }
};

ZV_TEST(tst_BrowserPage)
#include "tst_browserpage.moc"
