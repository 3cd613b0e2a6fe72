// The candidate's pages of a served demo room in a browser that is not the
// exam client (Chromium, headless, over WebDriver): the steps a candidate
// takes up to the paper page, the typing test ready for keys, and what the
// page shows and the room holds.
#pragma once

#include "zvexamroomtest.h"

#include "zvbrowser.h"

#include <QRegularExpression>

class ZvBrowserPageTest : public ZvExamRoomTest
{
    Q_OBJECT

protected:
    using ZvExamRoomTest::ZvExamRoomTest;

    QString url(const QString &path) const { return QString("http://127.0.0.1:%1%2").arg(env->httpPort).arg(path); }

    // The text the room holds as the candidate's answer of a question (the typing test's).
    QString storedText(const QString &code, const QString &question)
    {
        return QString::fromUtf8(QByteArray::fromBase64(
            get("/student/getdata.ashx?" + account(code) + "&action=histroydoc&questionguid=" + question)));
    }

    static QString textOf(ZvTest::Browser &browser, const QString &id)
    {
        return browser.script("var n = document.getElementById(arguments[0]); return n ? n.textContent : '';", {id})
            .toString();
    }

    // Clicks into a field of the page and types text into it.
    static bool typeInto(ZvTest::Browser &browser, const QString &css, const QString &text)
    {
        const QString field = browser.find(css);
        return !field.isEmpty() && browser.click(field) && browser.sendKeys(field, text);
    }

    // The browser starts, the candidate logs in on the login page and
    // presses 开始考试 on the start page: the paper page is open and shows
    // the room's time.
    void openPaper(ZvTest::Browser &browser, const ZvDemoRoom::Candidate &candidate)
    {
        const QString started = browser.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // The room has loaded its candidates: an unknown account is told so.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(get("/loginuser.ashx?usercode=nobody&userpasswd=x")),
                                  QString("ERR帐号不存在。"), 60000);
        QVERIFY2(browser.open(url("/login.html")), qPrintable(browser.error()));
        QVERIFY2(typeInto(browser, "#usercode", candidate.code), qPrintable(browser.error()));
        QVERIFY2(typeInto(browser, "#userpasswd", candidate.password), qPrintable(browser.error()));
        const QString login = browser.find("#loginbutton");
        QVERIFY2(!login.isEmpty() && browser.click(login), qPrintable(browser.error()));
        QTRY_VERIFY2_WITH_TIMEOUT(browser.currentUrl().contains("/student/studentindex.html"),
                                  qPrintable(textOf(browser, "loginmsg") + browser.error()), 60000);
        const QString start = browser.waitFor("#startbutton", 60000);
        QVERIFY2(!start.isEmpty() && browser.click(start), qPrintable(browser.error()));
        QTRY_VERIFY2_WITH_TIMEOUT(browser.currentUrl().contains("/student/paper.html"),
                                  qPrintable(textOf(browser, "startmsg") + browser.error()), 60000);
        // The exam runs: the room's time is shown.
        const QRegularExpression clock("^\\d\\d:\\d\\d:\\d\\d$");
        QTRY_VERIFY2_WITH_TIMEOUT(clock.match(textOf(browser, "remaining")).hasMatch(),
                                  qPrintable(textOf(browser, "timemsg") + textOf(browser, "papermsg")), 60000);
    }

    // The typing test ready for keys: its field, empty on failure; *sample
    // its text.
    static QString typingField(ZvTest::Browser &browser, const QString &question, QString *sample)
    {
        const QString id = "typing-" + question;
        const QString field = browser.waitFor("textarea[id='" + id + "']", 60000);
        if (field.isEmpty()
            || !QTest::qWaitFor([&] { return browser.script("return !document.getElementById(arguments[0]).disabled;", {id}).toBool(); },
                                60000))
            return QString();
        *sample = browser.script("return document.getElementById(arguments[0]).previousElementSibling.textContent;", {id})
                      .toString();
        return field;
    }

    // The candidate's paper page open (openPaper) and its typing test ready
    // for keys: *question the typing test's guid, *field its field, *sample
    // its text, shown above it.
    void openTypingTest(ZvTest::Browser &browser, const ZvDemoRoom::Candidate &candidate, QString *question,
                        QString *field, QString *sample)
    {
        openPaper(browser, candidate);
        if (QTest::currentTestFailed())
            return;
        *question = questionOfType(25, zvAnswerDbPath(guids.value(candidate.code)));
        QVERIFY(!question->isEmpty());
        *field = typingField(browser, *question, sample);
        QVERIFY2(!field->isEmpty(), qPrintable(browser.error()));
    }
};
