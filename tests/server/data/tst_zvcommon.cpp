#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvtest.h"
#include "zvtext.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

class TstZvCommon : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString &name) const { return dir->path() + "/" + name; }

    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QStringList logFiles() const
    {
        return QDir(path("log")).entryList(QDir::Files, QDir::Name);
    }

    // A fresh start: no component object yet, empty message table.
    void resetCommon()
    {
        delete commoninstance->comobject;
        commoninstance->comobject = nullptr;
        commoninstance->tipsmap.clear();
        dllversion.clear();
    }

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        qputenv("ZV_APPDIR", dir->path().toLocal8Bit());
        resetCommon();
    }
    void cleanup()
    {
        qunsetenv("ZV_APPDIR");
        appdir = "/";
    }

    void testTipLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("text with commas") << "12,a,b" << 12 << "a,b";
        QTest::newRow("code only") << "7" << 7 << "";
        QTest::newRow("code not a number") << "x,abc" << 0 << "abc";
        QTest::newRow("empty line") << "" << 0 << "";
        QTest::newRow("nothing trimmed") << "3, a " << 3 << " a ";
        QTest::newRow("placeholder kept") << QString::fromUtf8("5,考生{0}已登录") << 5 << QString::fromUtf8("考生{0}已登录");
    }
    void testTipLines()
    {
        QFETCH(QString, line);
        QFETCH(int, code);
        QFETCH(QString, text);
        ZvCommon common;
        common.loadTips({line});
        QCOMPARE(common.tipsmap.size(), 1);
        QCOMPARE(common.tipsmap.value(code, "missing"), text);
    }

    void testLaterCodeWins()
    {
        ZvCommon common;
        common.loadTips({"5,first", "6,other", "5,second"});
        QCOMPARE(common.tipsmap.value(5), QString("second"));
        QCOMPARE(common.tipsmap.size(), 2);
    }

    void testInitReadsTipsInTheirEncoding_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QString text = QString::fromUtf8("1,请输入{0}\r\n2,网络异常,请重试\n");
        QTest::newRow("utf-8") << text.toUtf8();
        QTest::newRow("utf-8 mark") << QByteArray("\xef\xbb\xbf") + text.toUtf8();
        QTest::newRow("gbk") << ZvText::toGbk(text);
    }
    void testInitReadsTipsInTheirEncoding()
    {
        QFETCH(QByteArray, content);
        writeFile("protips.txt", content);
        commoninstance->init();
        QCOMPARE(appdir, dir->path() + "/");
        QCOMPARE(commoninstance->tipsmap.value(1), QString::fromUtf8("请输入{0}"));
        QCOMPARE(commoninstance->tipsmap.value(2), QString::fromUtf8("网络异常,请重试"));
        QCOMPARE(commoninstance->tipsmap.size(), 2);
    }

    void testInitWithoutComponentOrTips()
    {
        commoninstance->init();
        QVERIFY(QFileInfo(path("log")).isDir());
        QVERIFY(QFileInfo::exists(path("protips.txt")));
        QVERIFY(commoninstance->tipsmap.isEmpty());
        QVERIFY(commoninstance->comobject);
        QVERIFY(commoninstance->comobject->isNull());
        QVERIFY(commoninstance->netmanager);
        QVERIFY(dllversion.isEmpty());
        QCOMPARE(ZvCommon::Encrydata("abc"), QString());
        QCOMPARE(ZvCommon::Decrydata("abc"), QString());
    }

    void testInitLoadsComponent()
    {
        QVERIFY(QFile::copy(ZvTest::built(ZV_ASSESSMENT_LIBRARY), path("libProjectzvass.so")));
        commoninstance->init();
        QVERIFY(!commoninstance->comobject->isNull());
        QVERIFY(!dllversion.isEmpty());
        QVERIFY(!dllversion.contains('.'));
        const QString plain = QString::fromUtf8("2026-12-13 08:00:00 考场");
        const QString cipher = ZvCommon::Encrydata(plain);
        QVERIFY(!cipher.isEmpty() && cipher != plain);
        QCOMPARE(ZvCommon::Decrydata(cipher), plain);
    }

    void testPackageToolInitSkipsVersionAndTips()
    {
        QVERIFY(QFile::copy(ZvTest::built(ZV_ASSESSMENT_LIBRARY), path("libProjectzvass.so")));
        writeFile("protips.txt", "1,a\n");
        ZvCommon::setVariant(ZvCommon::Variant::PackageTool);
        commoninstance->init();
        ZvCommon::setVariant(ZvCommon::Variant::Server);
        QCOMPARE(appdir, dir->path() + "/");
        QVERIFY(!commoninstance->comobject->isNull());
        QVERIFY(dllversion.isEmpty());
        QVERIFY(commoninstance->tipsmap.isEmpty());
    }

    void testWriteLogOneFilePerCall()
    {
        commoninstance->init();
        ZvCommon::WriteLog("ZvCommon", "deleteDir");
        ZvCommon::WriteLog("ZvCommon", "deleteDir");
        const QStringList files = logFiles();
        QCOMPARE(files.size(), 2);
        const QRegularExpression name("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}\\d{14}\\.txt$");
        for (const QString &file : files) {
            QVERIFY2(name.match(file).hasMatch(), qPrintable(file));
            QFile log(path("log/" + file));
            QVERIFY(log.open(QIODevice::ReadOnly));
            QCOMPARE(log.readAll(), QByteArray("cppname:ZvCommon,functionname:deleteDir"));
        }
    }

    void testWriteLogCutsAtNul()
    {
        commoninstance->init();
        ZvCommon::WriteLog("Cls", QString("meth") + QChar(0) + "tail");
        QFile log(path("log/" + logFiles().value(0)));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), QByteArray("cppname:Cls,functionname:meth"));
    }

    void testCrashGuardReportsThroughWriteLog()
    {
        commoninstance->init();
        const bool result = zvGuarded("ZvCommon", "deleteDir", false, []() -> bool {
            throw std::runtime_error("walk failed");
        });
        QVERIFY(!result);
        QCOMPARE(logFiles().size(), 1);
        QFile log(path("log/" + logFiles().value(0)));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), QByteArray("cppname:ZvCommon,functionname:deleteDir"));
    }
};

ZV_TEST(TstZvCommon)
#include "tst_zvcommon.moc"
