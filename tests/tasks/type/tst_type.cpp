// Host of libtype.so: loads it RTLD_LOCAL, opens windows through the "open"
// export with its own callbacks, types into them and checks the work files.
#include "tasktest.h"
#include "zvtest.h"
#include "zvtypinghost.h"

#include <QClipboard>
#include <QLabel>
#include <QLCDNumber>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using TextCallback = int (*)(const char *, char *);
using OpenFunc = int (*)(const char *, int, TextCallback, TextCallback);
using CloseFunc = void (*)();

const char *const FirstMarker = "QjZvTxMkWp";
const char *const SecondMarker = "RtYpHwNqLzB";

struct Call {
    std::string input;
    size_t capacity;
};
std::vector<Call> calls;
int reportOverride = 0; // when set, the first call reports this length

// A well-behaved host never writes past the buffer's capacity.
using ZvTypingHost::put;

int identity(const char *input, char *output)
{
    calls.push_back({input, std::strlen(output)});
    const int length = put(QByteArray(input), output);
    if (reportOverride && calls.size() == 1)
        return reportOverride;
    return length;
}

int toBase64(const char *input, char *output)
{
    calls.push_back({input, std::strlen(output)});
    return put(QByteArray(input).toBase64(), output);
}

int failing(const char *, char *)
{
    return -1;
}

} // namespace

using TaskTest::readFile;

static void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(TaskTest::writeFile(path, bytes));
}

class TestType : public QObject
{
    Q_OBJECT

private:
    void *library = nullptr;
    OpenFunc openType = nullptr;
    CloseFunc closeType = nullptr;
    QTemporaryDir *folder = nullptr;

    QString doc(const QString &name) const { return folder->path() + "/doc/" + name; }

    QWidget *openWindow(int mode, TextCallback encode, TextCallback decode, const QString &path = QString())
    {
        const QByteArray utf8 = (path.isEmpty() ? folder->path() : path).toUtf8();
        const int handle = openType(utf8.constData(), mode, encode, decode);
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("MainWindow") && int(widget->winId()) == handle)
                return widget;
        }
        return nullptr;
    }

    // close, then the host's event loop runs the deferred deletion.
    void closeWindow(QWidget *window)
    {
        QPointer<QWidget> guard(window);
        closeType();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
    }

    static QTextEdit *field(QWidget *window, const char *name) { return window->findChild<QTextEdit *>(name); }
    static QString label(QWidget *window, const char *name) { return window->findChild<QLabel *>(name)->text(); }

    static void tick(QWidget *window) { QVERIFY(QMetaObject::invokeMethod(window, "TextCountUpDate")); }

    // Foreground colour of each model character of the first block (invalid: no format).
    static QVector<QColor> colours(QWidget *window)
    {
        const QTextBlock block = field(window, "readtext")->document()->firstBlock();
        QVector<QColor> result(block.length() - 1);
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            for (int i = range.start; i < range.start + range.length && i < result.size(); ++i)
                result[i] = range.format.foreground().color();
        }
        return result;
    }

private slots:
    void initTestCase()
    {
        library = dlopen(QFile::encodeName(ZvTest::built(ZV_TYPE_LIBRARY)).constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(library, dlerror());
        openType = reinterpret_cast<OpenFunc>(dlsym(library, "open"));
        closeType = reinterpret_cast<CloseFunc>(dlsym(library, "close"));
        QVERIFY(openType && closeType);
    }

    void init()
    {
        folder = new QTemporaryDir;
        QVERIFY(QDir().mkpath(folder->path() + "/doc"));
        calls.clear();
        reportOverride = 0;
    }

    void cleanup()
    {
        TaskTest::deleteTopLevelWindows();
        delete folder;
    }

    void testExportsStayOutOfGlobalResolution()
    {
        // The host's open/close are still the C library's.
        Dl_info info;
        void *globalOpen = dlsym(RTLD_DEFAULT, "open");
        void *globalClose = dlsym(RTLD_DEFAULT, "close");
        QVERIFY(globalOpen && globalClose);
        QVERIFY(globalOpen != reinterpret_cast<void *>(openType));
        QVERIFY(globalClose != reinterpret_cast<void *>(closeType));
        QVERIFY(dladdr(globalOpen, &info));
        QVERIFY2(QByteArray(info.dli_fname).contains("libc.so"), info.dli_fname);
        QCOMPARE(reinterpret_cast<void *>(&::open), globalOpen);

        // Versioned exports: an unversioned or GLIBC reference never binds to them.
        QCOMPARE(dlvsym(library, "open", "ZVTYPE_1.0"), reinterpret_cast<void *>(openType));
        QCOMPARE(dlvsym(library, "close", "ZVTYPE_1.0"), reinterpret_cast<void *>(closeType));
        QVERIFY(!dlsym(library, "_ZN10MainWindowC1EP7QWidget"));

        // The library itself never calls the C library's open/close directly.
        QProcess nm;
        nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--undefined-only"),
                                        ZvTest::built(ZV_TYPE_LIBRARY)});
        QVERIFY(nm.waitForFinished(30000));
        const QByteArray undefined = nm.readAllStandardOutput();
        QVERIFY(!undefined.isEmpty());
        const QRegularExpression libcCall(QStringLiteral("\\b(open|close|open64)(@|$)"),
                                          QRegularExpression::MultilineOption);
        QVERIFY2(!libcCall.match(QString::fromLatin1(undefined)).hasMatch(), undefined.constData());
    }

    void testHostStillReadsAndWritesFilesAfterTyping()
    {
        writeFile(doc("2.txt"), "hello world");
        QWidget *window = openWindow(3, identity, toBase64);
        QVERIFY(window);
        QTest::keyClicks(field(window, "writetext"), "hello");
        closeWindow(window);
        QVERIFY(QFileInfo::exists(doc("1.txt")));

        // Plain POSIX calls and Qt files in the host after the library's work.
        const QByteArray path = QFile::encodeName(folder->path() + "/host.bin");
        const int fd = ::open(path.constData(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "host", 4), ssize_t(4));
        QCOMPARE(::close(fd), 0);
        const int in = ::open(path.constData(), O_RDONLY);
        QVERIFY(in >= 0);
        char buffer[8] = {};
        QCOMPARE(::read(in, buffer, sizeof buffer), ssize_t(4));
        QCOMPARE(::close(in), 0);
        QCOMPARE(QByteArray(buffer), QByteArray("host"));
        QCOMPARE(readFile(folder->path() + "/host.bin"), QByteArray("host"));
    }

    void testTypingTestCountsColoursAndSaves()
    {
        QByteArray model;
        for (int i = 0; model.size() < 200; ++i)
            model += char('a' + i % 26);
        writeFile(doc("2.txt"), model);
        QWidget *window = openWindow(3, identity, toBase64);
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("诺维打字"));
        QCOMPARE(label(window, "textcount"), QStringLiteral("200"));
        QVERIFY(field(window, "readtext")->isReadOnly());
        QCOMPARE(field(window, "readtext")->toPlainText(), QString::fromLatin1(model));

        QTest::keyClicks(field(window, "writetext"), "abcdefg");
        tick(window);
        QCOMPARE(label(window, "textcomplete"), QStringLiteral("7"));
        QCOMPARE(label(window, "right_count"), QStringLiteral("3.50"));
        const QVector<QColor> coloured = colours(window);
        for (int i = 0; i < 7; ++i)
            QCOMPARE(coloured.at(i), QColor(0, 255, 0));
        QVERIFY(!coloured.at(7).isValid());

        // One wrong character: red there, green elsewhere; the rate follows.
        QTest::keyClick(field(window, "writetext"), Qt::Key_Backspace);
        QTest::keyClicks(field(window, "writetext"), "X");
        tick(window);
        QCOMPARE(colours(window).at(6), QColor(255, 0, 0));
        QCOMPARE(colours(window).at(5), QColor(0, 255, 0));
        QCOMPARE(label(window, "right_count"), QStringLiteral("3.00"));

        // Deleting everything keeps the last rate and drops the colours.
        field(window, "writetext")->clear();
        tick(window);
        QCOMPARE(label(window, "right_count"), QStringLiteral("3.00"));
        QVERIFY(!colours(window).at(0).isValid());

        QTest::keyClicks(field(window, "writetext"), "abcdefg");
        closeWindow(window);
        QCOMPARE(readFile(doc("answer.xml")), QByteArray("<data>\n    <zvtype Correct=\"abcdefg\"/>\n</data>\n"));
        QCOMPARE(readFile(doc("1.txt")), QByteArray(FirstMarker) + "abcdefg" + SecondMarker);

        QWidget *again = openWindow(3, identity, toBase64);
        QCOMPARE(field(again, "writetext")->toPlainText(), QStringLiteral("abcdefg"));
        QCOMPARE(field(again, "writetext")->textCursor().position(), 7);
    }

    void testTypedTextRestores_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("base64Files"); // encode Base64 / decode identity, else the reverse
        QTest::newRow("short") << QStringLiteral("abc") << false;
        QTest::newRow("exactly 60") << QString(60, QLatin1Char('k')) << false;
        QTest::newRow("long, second marker inside")
            << QStringLiteral("The quick brown fox jumps over the lazy dog, then types some more text to pass seventy.")
            << false;
        QTest::newRow("two lines") << QStringLiteral("first line\nsecond line") << false;
        QTest::newRow("chinese through base64") << QStringLiteral("考试打字练习，中文全角字符。") << true;
    }

    void testTypedTextRestores()
    {
        QFETCH(QString, typed);
        QFETCH(bool, base64Files);
        const TextCallback encode = base64Files ? toBase64 : identity;
        const TextCallback decode = base64Files ? identity : toBase64;
        const QString model(200, QLatin1Char('m'));
        writeFile(doc("2.txt"), base64Files ? model.toUtf8().toBase64() : model.toUtf8());

        QWidget *window = openWindow(3, encode, decode);
        field(window, "writetext")->setPlainText(typed);
        closeWindow(window);

        const QByteArray fileForm = base64Files ? typed.toUtf8().toBase64() : typed.toUtf8();
        QByteArray expected = FirstMarker + fileForm;
        expected.insert(qMin(70, expected.size()), SecondMarker);
        QCOMPARE(readFile(doc("1.txt")), expected);
        QCOMPARE(readFile(doc("answer.xml")),
                 "<data>\n    <zvtype Correct=\"" + QByteArray(fileForm).replace("\n", "&#xa;") + "\"/>\n</data>\n");

        QWidget *again = openWindow(3, encode, decode);
        QCOMPARE(field(again, "writetext")->toPlainText(), typed);
    }

    void testOneMarkerMissingRestoresNothing()
    {
        writeFile(doc("2.txt"), "model text");
        writeFile(doc("1.txt"), QByteArray(FirstMarker) + "model");
        QWidget *window = openWindow(3, identity, toBase64);
        QVERIFY(field(window, "writetext")->toPlainText().isEmpty());
        closeWindow(window);
        QCOMPARE(readFile(doc("1.txt")), QByteArray(FirstMarker) + "model"); // nothing typed: kept
        QVERIFY(!QFileInfo::exists(doc("answer.xml")));
    }

    void testBackslashFolderFindsTheSameFiles()
    {
        writeFile(doc("2.txt"), "slashes");
        QString path = folder->path();
        path.replace('/', '\\');
        path.replace(0, 1, "/"); // keep the root: "\\" is only a separator after it
        QWidget *window = openWindow(3, identity, toBase64, path);
        QCOMPARE(field(window, "readtext")->toPlainText(), QStringLiteral("slashes"));
    }

    void testModelModesWrite2Txt_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("edit"); // "clear", or text typed at the end
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("mode 1 edited") << 1 << " and more" << QByteArray("the model and more");
        QTest::newRow("mode 1 cleared keeps file") << 1 << "clear" << QByteArray("the model");
        QTest::newRow("mode 2 rewrites") << 2 << "" << QByteArray("the model");
    }

    void testModelModesWrite2Txt()
    {
        QFETCH(int, mode);
        QFETCH(QString, edit);
        QFETCH(QByteArray, written);
        writeFile(doc("2.txt"), "the model");
        QWidget *window = openWindow(mode, identity, toBase64);
        QTextEdit *model = field(window, "readtext");
        QVERIFY(field(window, "writetext")->isHidden());
        QVERIFY(window->findChild<QWidget *>("groupBox")->isHidden());
        QCOMPARE(model->isReadOnly(), mode == 2);
        if (edit == QLatin1String("clear"))
            model->clear();
        else if (!edit.isEmpty())
            QTest::keyClicks(model, edit); // cursor starts at the end in mode 1
        calls.clear();
        closeWindow(window);
        QCOMPARE(readFile(doc("2.txt")), written);
        QCOMPARE(int(calls.size()), edit == QLatin1String("clear") ? 0 : 1);
        QVERIFY(!QFileInfo::exists(doc("answer.xml")));
        QVERIFY(!QFileInfo::exists(doc("1.txt")));
    }

    void testMissingModelCutsTypingBack()
    {
        QWidget *window = openWindow(3, identity, toBase64);
        QCOMPARE(label(window, "textcount"), QStringLiteral("0"));
        QTest::keyClicks(field(window, "writetext"), "abc");
        tick(window);
        QVERIFY(field(window, "writetext")->toPlainText().isEmpty());
    }

    void testTypingPastTheModelIsCut_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("cursorAfter");
        QTest::newRow("at the end") << "abcdefgh" << 8 << "abcdef" << 6;
        QTest::newRow("in the middle") << "abcXYdef" << 5 << "abcdef" << 3;
        QTest::newRow("cursor before the excess") << "abcdefgh" << 1 << "bcdefg" << 0;
    }

    void testTypingPastTheModelIsCut()
    {
        QFETCH(QString, typed);
        QFETCH(int, cursor);
        QFETCH(QString, kept);
        QFETCH(int, cursorAfter);
        writeFile(doc("2.txt"), "abcdef");
        QWidget *window = openWindow(3, identity, toBase64);
        QTextEdit *writetext = field(window, "writetext");
        writetext->setPlainText(typed);
        QTextCursor at = writetext->textCursor();
        at.setPosition(cursor);
        writetext->setTextCursor(at);
        tick(window);
        QCOMPARE(writetext->toPlainText(), kept);
        QCOMPARE(writetext->textCursor().position(), cursorAfter);
    }

    void testCopyAndPasteKeysAreSwallowed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("mode 3 ctrl+v") << 3 << int(Qt::Key_V) << int(Qt::ControlModifier) << false;
        QTest::newRow("mode 3 shift+insert") << 3 << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << true;
        QTest::newRow("mode 1 ctrl+v in the model") << 1 << int(Qt::Key_V) << int(Qt::ControlModifier) << true;
    }

    void testCopyAndPasteKeysAreSwallowed()
    {
        QFETCH(int, mode);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, pasted);
        writeFile(doc("2.txt"), QByteArray(200, 'z'));
        QWidget *window = openWindow(mode, identity, toBase64);
        QTextEdit *target = field(window, mode == 3 ? "writetext" : "readtext");
        QApplication::clipboard()->setText(QStringLiteral("PASTE"));
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(target->toPlainText().contains(QLatin1String("PASTE")), pasted);

        if (mode == 3) {
            // Ctrl+C in either field copies nothing.
            for (const char *name : {"readtext", "writetext"}) {
                QApplication::clipboard()->setText(QStringLiteral("before"));
                QTextEdit *edit = field(window, name);
                edit->selectAll();
                QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
                QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
            }
            // Ctrl+Insert is not swallowed.
            QTest::keyClick(field(window, "readtext"), Qt::Key_Insert, Qt::ControlModifier);
            QCOMPARE(QApplication::clipboard()->text(), QString(200, QLatin1Char('z')));
            QCOMPARE(field(window, "readtext")->contextMenuPolicy(), Qt::NoContextMenu);
            QCOMPARE(field(window, "writetext")->contextMenuPolicy(), Qt::NoContextMenu);
        }
    }

    void testMiddleClickAndDropDoNotReachTheTyping_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("mode 3: refused") << 3;
        QTest::newRow("mode 2: free") << 2;
    }

    void testMiddleClickAndDropDoNotReachTheTyping()
    {
        QFETCH(int, mode);
        writeFile(doc("2.txt"), QByteArray("the model text"));
        QWidget *window = openWindow(mode, identity, toBase64);
        QTextEdit *typing = field(window, "writetext");
        QCOMPARE(TaskTest::middleClickReaching(typing, window), mode == 3 ? 0 : 2);
        TaskTest::dropText(typing, QStringLiteral("dropped"));
        QCOMPARE(typing->toPlainText().contains(QLatin1String("dropped")), mode != 3);
        closeWindow(window);
    }

    void testClockStopsAtTheLimit()
    {
        writeFile(doc("2.txt"), "clock");
        QWidget *window = openWindow(3, identity, toBase64);
        QTimer *clock = nullptr;
        for (QTimer *timer : window->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (timer->interval() == 1000)
                clock = timer;
        }
        QVERIFY(clock && clock->isActive());
        clock->stop(); // the test steps the clock itself
        auto *lcd = window->findChild<QLCDNumber *>("lcdNumber");
        auto step = [&](int times) {
            for (int i = 0; i < times; ++i)
                QMetaObject::invokeMethod(window, "typetimerUpDate");
        };
        step(7);
        QVERIFY(TaskTest::lcdShows(lcd, "0:7"));
        QVERIFY(!TaskTest::lcdShows(lcd, "0:8")); // the twin tells texts apart
        step(52);
        QVERIFY(TaskTest::lcdShows(lcd, "0:59"));
        step(1);
        QVERIFY(TaskTest::lcdShows(lcd, "1:0"));
        QVERIFY(!field(window, "writetext")->isReadOnly());
        step(98 * 60 - 1);
        QVERIFY(!field(window, "writetext")->isReadOnly());
        step(1);
        QVERIFY(TaskTest::lcdShows(lcd, "99:0"));
        QVERIFY(field(window, "writetext")->isReadOnly());
        step(5);
        QVERIFY(TaskTest::lcdShows(lcd, "99:0"));
    }

    void testCallbackExchangeBuffers()
    {
        writeFile(doc("2.txt"), "short model");
        QWidget *window = openWindow(3, identity, toBase64);
        QCOMPARE(int(calls.size()), 1);
        QCOMPARE(calls.at(0).capacity, size_t(2000));
        QCOMPARE(calls.at(0).input, std::string("short model"));

        // A callback that reports 2500 is asked again with exactly 2500 bytes.
        field(window, "writetext")->setPlainText("typed");
        calls.clear();
        reportOverride = 2500;
        closeWindow(window);
        QCOMPARE(int(calls.size()), 2);
        QCOMPARE(calls.at(1).capacity, size_t(2500));
        QCOMPARE(calls.at(1).input, std::string("typed"));
        QCOMPARE(readFile(doc("1.txt")), QByteArray(FirstMarker) + "typed" + SecondMarker);
    }

    void testLongTextUsesTheSecondCall()
    {
        const QString model(3000, QLatin1Char('w'));
        writeFile(doc("2.txt"), model.toUtf8());
        QWidget *window = openWindow(3, identity, toBase64);
        QCOMPARE(field(window, "readtext")->toPlainText(), model);
        QCOMPARE(calls.at(1).capacity, size_t(QByteArray(model.toUtf8()).toBase64().size()));
    }

    void testFailingDecodeLoadsNothing()
    {
        writeFile(doc("2.txt"), "model");
        QWidget *window = openWindow(3, identity, failing);
        QVERIFY(field(window, "readtext")->toPlainText().isEmpty());
        QCOMPARE(label(window, "textcount"), QStringLiteral("0"));
    }

    void testCloseAfterWindowIsGoneTouchesNothing()
    {
        writeFile(doc("2.txt"), "model");
        QWidget *window = openWindow(3, identity, toBase64);
        field(window, "writetext")->setPlainText("mo");
        delete window; // the host deletes it: the work is written then
        QCOMPARE(readFile(doc("answer.xml")), QByteArray("<data>\n    <zvtype Correct=\"mo\"/>\n</data>\n"));
        QVERIFY(QFile::remove(doc("answer.xml")));
        closeType();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!QFileInfo::exists(doc("answer.xml")));

        // A later window is still closed normally.
        QWidget *next = openWindow(2, identity, toBase64);
        closeWindow(next);
        QCOMPARE(readFile(doc("2.txt")), QByteArray("model"));
    }
};

ZV_TEST(TestType)
#include "tst_type.moc"
