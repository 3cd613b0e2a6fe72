// zvwrite against the real encryption library: answer.da fixtures are made
// and read back with libencrypt.so itself, copied beside the "program"
// (ZV_APPDIR) for each test; the exam drive is a temporary ZV_DRIVES.
#include "mainwindow.h"
#include "tasktest.h"
#include "zvtest.h"

#include <QClipboard>
#include <QLabel>
#include <QLCDNumber>
#include <QLibrary>
#include <QPointer>
#include <QProcess>

#include <csignal>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

namespace {

const char *const Key = "PLUMBA#7394.xr";

using CryptFunc = int (*)(const char *, const char *, char **);
using ReleaseFunc = void (*)(int);

QByteArray crypt(const char *name, const QByteArray &input)
{
    QLibrary library(ZvTest::built(ZV_ENCRYPT_LIBRARY));
    const auto function = reinterpret_cast<CryptFunc>(library.resolve(name));
    const auto release = reinterpret_cast<ReleaseFunc>(library.resolve("release"));
    char *out = nullptr;
    const int handle = function ? function(Key, input.constData(), &out) : 0;
    if (handle <= 0)
        return QByteArray();
    const QByteArray result(out);
    release(handle);
    return result;
}

QByteArray exercise(const QString &model, const QString &typed, const QString &minute, const QString &correct)
{
    QDomDocument document;
    QDomElement data = document.createElement("data");
    document.appendChild(data);
    const QStringList names{"resource", "answer", "minute", "correct"};
    const QStringList values{model, typed, minute, correct};
    for (int i = 0; i < 4; ++i) {
        QDomElement node = document.createElement(names.at(i));
        node.appendChild(document.createTextNode(values.at(i)));
        data.appendChild(node);
    }
    return crypt("zvencrypt", document.toString(1).toUtf8().toBase64());
}

QString xmlOf(const QByteArray &answerFile)
{
    return QString::fromUtf8(QByteArray::fromBase64(crypt("zvdecrypt", answerFile)));
}

QString savedXml(const QString &model, const QString &typed, const QString &minute, const QString &correct)
{
    return QStringLiteral("<data>\n <resource>%1</resource>\n <answer>%2</answer>\n <minute>%3</minute>\n"
                          " <correct>%4</correct>\n</data>\n")
        .arg(model, typed, minute, correct);
}

QString text(QWidget *window, const char *name)
{
    return window->findChild<QLabel *>(name)->text();
}

QTextEdit *field(QWidget *window, const char *name)
{
    return window->findChild<QTextEdit *>(name);
}

void stopTimers(QWidget *window)
{
    for (QTimer *timer : window->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        timer->stop();
}

} // namespace

class TestZvwrite : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *appDir = nullptr;
    QTemporaryDir *drives = nullptr;

    QString answerPath() const { return drives->path() + "/x/doc/answer.da"; }

    void putExercise(const QString &model, const QString &typed, const QString &minute, const QString &correct)
    {
        const QByteArray bytes = exercise(model, typed, minute, correct);
        QVERIFY(!bytes.isEmpty());
        QVERIFY(TaskTest::writeFile(answerPath(), bytes));
    }

    QString savedFile() const { return xmlOf(TaskTest::readFile(answerPath())); }

    MainWindow *start(bool reset)
    {
        auto *window = new MainWindow;
        window->setResetRun(reset);
        window->LoadFile();
        window->show();
        return window;
    }

private slots:
    void init()
    {
        appDir = new QTemporaryDir;
        drives = new QTemporaryDir;
        QVERIFY(QFile::copy(ZvTest::built(ZV_ENCRYPT_LIBRARY), appDir->path() + "/libencrypt.so"));
        QVERIFY(QDir().mkpath(drives->path() + "/x/doc"));
        qputenv("ZV_APPDIR", appDir->path().toLocal8Bit());
        qputenv("ZV_DRIVES", drives->path().toLocal8Bit());
    }

    void cleanup()
    {
        delete appDir;
        delete drives;
    }

    void testResetRunEditsTheModel()
    {
        putExercise("old model", "typed before", "04:30", "55");
        MainWindow *window = start(true);
        QTextEdit *model = field(window, "readtext");
        QCOMPARE(model->toPlainText(), QStringLiteral("old model"));
        QCOMPARE(text(window, "textcount"), QStringLiteral("9"));
        QVERIFY(!model->isReadOnly());
        QVERIFY(field(window, "writetext")->toPlainText().isEmpty());
        for (QTimer *timer : window->findChildren<QTimer *>())
            QVERIFY(!timer->isActive());

        model->selectAll();
        QTest::keyClicks(model, "new model ");
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::keyClick(model, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(model->toPlainText(), QStringLiteral("new model pasted"));
        delete window;
        QCOMPARE(savedFile(), savedXml("new model pasted", "", "10:00", "0"));
    }

    void testTestRunCountsDownAndSaves()
    {
        putExercise("abcdefghij", "", "10:00", "0");
        MainWindow *window = start(false);
        QVERIFY(field(window, "readtext")->isReadOnly());
        auto *lcd = window->findChild<QLCDNumber *>("lcdNumber");
        QTRY_VERIFY_WITH_TIMEOUT(TaskTest::lcdShows(lcd, "09:59"), 3000);

        QTest::keyClicks(field(window, "writetext"), "abcdeXgh");
        QMetaObject::invokeMethod(window, "TextCountUpDate");
        QCOMPARE(text(window, "textcomplete"), QStringLiteral("8"));
        QCOMPARE(text(window, "right_count"), QStringLiteral("70.00"));
        stopTimers(window);
        delete window;

        const QString saved = savedFile();
        QVERIFY2(saved == savedXml("abcdefghij", "abcdeXgh", "09:59", "70")
                     || saved == savedXml("abcdefghij", "abcdeXgh", "09:58", "70"),
                 qPrintable(saved));

        // The next test run continues from the saved state.
        MainWindow *again = start(false);
        QCOMPARE(field(again, "writetext")->toPlainText(), QStringLiteral("abcdeXgh"));
        delete again;
    }

    void testAccuracy_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("saved");
        QTest::newRow("two paragraphs") << "abc\ndef" << "abc" << "42.86" << "42.8571";
        QTest::newRow("full match") << "abcd" << "abcd" << "100.00" << "100";
        QTest::newRow("half") << "abcdefgh" << "abcX" << "37.50" << "37.5";
        QTest::newRow("chinese") << QStringLiteral("考试打字") << QStringLiteral("考试") << "50.00" << "50";
    }

    void testAccuracy()
    {
        QFETCH(QString, model);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, saved);
        putExercise(model, "", "05:00", "0");
        MainWindow *window = start(false);
        stopTimers(window);
        field(window, "writetext")->setPlainText(typed);
        QMetaObject::invokeMethod(window, "TextCountUpDate");
        QCOMPARE(text(window, "right_count"), shown);
        delete window;
        QCOMPARE(savedFile(), savedXml(model, typed, "05:00", saved));
    }

    void testAccuracyIsReadWhereItIsWritten()
    {
        putExercise("abc", "xyz", "05:00", "42.5");
        MainWindow *window = start(false);
        stopTimers(window);
        QMetaObject::invokeMethod(window, "TextCountUpDate"); // nothing matches: no new count
        delete window;
        QCOMPARE(savedFile(), savedXml("abc", "xyz", "05:00", "42.5"));
    }

    void testStoredTime_data()
    {
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("firstTick"); // LCD after the first tick (empty: unchanged)
        QTest::addColumn<bool>("lockedAfterFirst");
        QTest::addColumn<bool>("lockedAfterSecond");
        QTest::newRow("fifteen minutes") << "15:00" << "00:00" << false << true;
        QTest::newRow("eleven minutes") << "11:00" << "00:00" << false << true;
        QTest::newRow("ten fifty-nine") << "10:59" << "10:59" << false << false;
        QTest::newRow("over") << "00:00" << "" << true << true;
        QTest::newRow("empty") << "" << "00:00" << false << true;
        QTest::newRow("not a time") << "ab:cd" << "00:00" << false << true;
    }

    void testStoredTime()
    {
        QFETCH(QString, minute);
        QFETCH(QString, firstTick);
        QFETCH(bool, lockedAfterFirst);
        QFETCH(bool, lockedAfterSecond);
        putExercise("model", "", minute, "0");
        MainWindow *window = start(false);
        stopTimers(window);
        auto *lcd = window->findChild<QLCDNumber *>("lcdNumber");
        const QImage before = lcd->grab().toImage();
        QMetaObject::invokeMethod(window, "typetimerUpDate");
        if (firstTick.isEmpty())
            QCOMPARE(lcd->grab().toImage(), before);
        else
            QVERIFY(TaskTest::lcdShows(lcd, firstTick));
        QCOMPARE(field(window, "writetext")->isReadOnly(), lockedAfterFirst);
        QMetaObject::invokeMethod(window, "typetimerUpDate");
        QCOMPARE(field(window, "writetext")->isReadOnly(), lockedAfterSecond);
        delete window;
    }

    void testCopyAndPasteKeys_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("test run ctrl+v") << false << int(Qt::Key_V) << int(Qt::ControlModifier) << false;
        QTest::newRow("test run shift+insert") << false << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << true;
        QTest::newRow("reset run ctrl+v") << true << int(Qt::Key_V) << int(Qt::ControlModifier) << true;
    }

    void testCopyAndPasteKeys()
    {
        QFETCH(bool, reset);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, pasted);
        putExercise("model text", "", "05:00", "0");
        MainWindow *window = start(reset);
        stopTimers(window);
        QApplication::clipboard()->setText(QStringLiteral("PASTE"));
        QTextEdit *typing = field(window, "writetext");
        QTest::keyClick(typing, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(typing->toPlainText() == QLatin1String("PASTE"), pasted);
        for (const char *name : {"readtext", "writetext"}) {
            QApplication::clipboard()->setText(QStringLiteral("before"));
            field(window, name)->selectAll();
            QTest::keyClick(field(window, name), Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QApplication::clipboard()->text() == QLatin1String("before"), !reset);
        }
        QCOMPARE(field(window, "readtext")->contextMenuPolicy(), Qt::NoContextMenu);
        QCOMPARE(field(window, "writetext")->contextMenuPolicy(), Qt::NoContextMenu);
        delete window;
    }

    void testMiddleClickAndDropDoNotReachTheAnswer_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("test run: refused") << false;
        QTest::newRow("reset run: free") << true;
    }

    void testMiddleClickAndDropDoNotReachTheAnswer()
    {
        QFETCH(bool, reset);
        putExercise("model text", "typed", "05:00", "0");
        MainWindow *window = start(reset);
        stopTimers(window);
        QTextEdit *typing = field(window, "writetext");
        typing->setPlainText(reset ? QString() : QStringLiteral("typed"));
        QCOMPARE(TaskTest::middleClickReaching(typing, window), reset ? 2 : 0);
        TaskTest::dropText(typing, QStringLiteral("model text"));
        QCOMPARE(typing->toPlainText().contains(QLatin1String("model text")), reset);
        delete window;
        QCOMPARE(savedFile().contains(QLatin1String("<answer>typed</answer>")), !reset);
    }

    void testUnreadableExerciseIsNotOverwritten_data()
    {
        QTest::addColumn<bool>("withLibrary");
        QTest::addColumn<QByteArray>("content"); // null: a real exercise
        QTest::addColumn<bool>("reset");
        QTest::newRow("library missing, test run") << false << QByteArray() << false;
        QTest::newRow("library missing, reset run") << false << QByteArray() << true;
        QTest::newRow("not encrypted") << true << QByteArray("garbage text") << false;
        QTest::newRow("altered") << true << QByteArray("AAAA") << true;
    }

    void testUnreadableExerciseIsNotOverwritten()
    {
        QFETCH(bool, withLibrary);
        QFETCH(QByteArray, content);
        QFETCH(bool, reset);
        if (content.isNull())
            putExercise("model", "typed", "03:00", "20");
        else
            QVERIFY(TaskTest::writeFile(answerPath(), content));
        const QByteArray before = TaskTest::readFile(answerPath());
        if (!withLibrary)
            QVERIFY(QFile::remove(appDir->path() + "/libencrypt.so"));

        MainWindow *window = start(reset);
        stopTimers(window);
        QVERIFY(field(window, "readtext")->toPlainText().isEmpty());
        QCOMPARE(text(window, "textcount"), QStringLiteral("0"));
        if (!reset) {
            QMetaObject::invokeMethod(window, "typetimerUpDate");
            QMetaObject::invokeMethod(window, "typetimerUpDate");
            QVERIFY(field(window, "writetext")->isReadOnly());
        }
        QTest::keyClicks(field(window, "readtext"), "new");
        delete window;
        QCOMPARE(TaskTest::readFile(answerPath()), before);
    }

    void testMissingFile_data()
    {
        QTest::addColumn<bool>("withLibrary");
        QTest::addColumn<bool>("docFolder");
        QTest::addColumn<bool>("written");
        QTest::newRow("saved as new") << true << true << true;
        QTest::newRow("no library: nothing to write") << false << true << false;
        QTest::newRow("no doc folder") << true << false << false;
    }

    void testMissingFile()
    {
        QFETCH(bool, withLibrary);
        QFETCH(bool, docFolder);
        QFETCH(bool, written);
        if (!withLibrary)
            QVERIFY(QFile::remove(appDir->path() + "/libencrypt.so"));
        if (!docFolder) {
            QVERIFY(QDir(drives->path() + "/x/doc").removeRecursively());
            // The answer that cannot be written is reported.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^答案未能保存到 .*answer\\.da"));
        }
        MainWindow *window = start(false);
        for (QTimer *timer : window->findChildren<QTimer *>())
            QVERIFY(!timer->isActive());
        QVERIFY(!field(window, "readtext")->isReadOnly());
        QTest::keyClicks(field(window, "readtext"), "a model");
        QApplication::clipboard()->setText(QStringLiteral("x"));
        QTest::keyClick(field(window, "writetext"), Qt::Key_V, Qt::ControlModifier); // no filter yet
        delete window;
        QCOMPARE(QFileInfo::exists(answerPath()), written);
        if (written)
            QCOMPARE(savedFile(), savedXml("a model", "x", "", "0"));
        QVERIFY(QDir(drives->path() + "/x/doc").entryList(QDir::Files | QDir::Hidden).size() <= 1);
    }

    void testProgramRuns_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("resetRun");
        QTest::addColumn<bool>("terminated"); // ended by its starter (SIGTERM), not closed
        QTest::newRow("1") << QStringList{"1"} << true << false;
        QTest::newRow("0") << QStringList{"0"} << false << false;
        QTest::newRow("01") << QStringList{"01"} << false << false;
        QTest::newRow("space 1") << QStringList{" 1"} << false << false;
        QTest::newRow("1 with more") << QStringList{"1", "x"} << true << false;
        QTest::newRow("0 ended by its starter") << QStringList{"0"} << false << true;
    }

    void testProgramRuns()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, resetRun);
        QFETCH(bool, terminated);
        putExercise("model", "typed", "05:00", "55");
        // Started as built, from its program folder: the encryption library
        // is found beside the program.
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("ZV_APPDIR");
        program.setProcessEnvironment(environment);
        program.start(ZvTest::built(ZV_ZVWRITE_PROGRAM), arguments);
        QVERIFY(program.waitForStarted());
        if (terminated) {
            // Once its window is up, ended as its starter ends it: it saves as on closing.
            QTRY_VERIFY_WITH_TIMEOUT(ZvWindowLink::send(QStringLiteral("打字测验"), "ping"), 10000);
            QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
        } else {
            // Found and closed by its title, as the exam client does.
            QVERIFY(TaskTest::closeByTitle(program, QStringLiteral("打字测验")));
        }
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString saved = savedFile();
        if (resetRun) {
            QCOMPARE(saved, savedXml("model", "", "10:00", "0"));
        } else {
            QVERIFY2(saved.contains("<answer>typed</answer>") && saved.contains("<correct>55</correct>")
                         && (saved.contains("<minute>05:00</minute>") || saved.contains("<minute>04:5")),
                     qPrintable(saved));
        }
    }

    void testProgramWithoutArgumentKeepsTheFile()
    {
        putExercise("model", "typed", "05:00", "55");
        const QByteArray before = TaskTest::readFile(answerPath());
        QProcess program;
        program.start(ZvTest::built(ZV_ZVWRITE_PROGRAM), QStringList());
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(TaskTest::readFile(answerPath()), before);
    }
};

ZV_TEST(TestZvwrite)
#include "tst_zvwrite.moc"
