#include "zvaxwidget.h"
#include "zvcomobject.h"
#include "zvlibrary.h"
#include "zvtest.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
const QString TestClass = QStringLiteral("{0D2C61F4-3A5B-4C7E-8F90-1A2B3C4D5E6F}");
}

class TstZvComObject : public QObject
{
    Q_OBJECT
private slots:
    void testMapPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mapped");
        QTest::newRow("dll in folder") << "/opt/zv/encrypt.dll" << "/opt/zv/libencrypt.so";
        QTest::newRow("upper-case suffix") << "/opt/zv/Projectzvass.DLL" << "/opt/zv/libProjectzvass.so";
        QTest::newRow("bare name") << "encrypt.dll" << "libencrypt.so";
        QTest::newRow("already a .so") << "/opt/zv/libx.so" << "/opt/zv/libx.so";
    }
    void testMapPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, mapped);
        QCOMPARE(ZvLibrary::mapPath(path), mapped);
    }

    void testCallsBySignature()
    {
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_TEST_COMPONENT), TestClass));
        QVERIFY(!object.isNull());
        QCOMPARE(object.dynamicCall("echo(const QString&)", {"a"}).toString(), QString("echo:a"));
        QCOMPARE(object.dynamicCall("echo(QString)", {"b"}).toString(), QString("echo:b"));
        // Arguments convert to the parameter types.
        QCOMPARE(object.dynamicCall("add(const int&,int)", {"2", 3}).toInt(), 5);
        QCOMPARE(object.dynamicCall("join(const QString&,const QString&,const QString&)", {"x", 1, "z"})
                     .toString(),
                 QString("x|1|z"));
        QCOMPARE(object.dynamicCall("passVariant(QVariant)", {QVariant(7)}).toInt(), 7);
        // An empty last parameter is the slot a caller leaves empty.
        QCOMPARE(object.dynamicCall("join(const QString&,const QString&,QString,)", {"x", "y", "z"}).toString(),
                 QString("x|y|z"));
    }

    void testVoidMethodRunsAndAnswersEmpty()
    {
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_TEST_COMPONENT), TestClass));
        QVERIFY(!object.dynamicCall("touch()").isValid());
        QCOMPARE(object.dynamicCall("touchCount()").toInt(), 1);
    }

    void testReferenceParameterComesBack()
    {
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_TEST_COMPONENT), TestClass));
        QVariantList out;
        object.dynamicCall("fill(const QString&,QString&)", {"abc", QString()}, &out);
        QCOMPARE(out.value(1).toString(), QString("ABC"));
    }

    void testBadCallsAnswerEmpty_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QVariantList>("args");
        QTest::newRow("unknown method") << "nothing(QString)" << QVariantList{"a"};
        QTest::newRow("too few args") << "echo(QString)" << QVariantList{};
        QTest::newRow("too many args") << "echo(QString)" << QVariantList{"a", "b"};
        QTest::newRow("wrong overload") << "echo(int)" << QVariantList{1};
        QTest::newRow("arg does not convert") << "add(int,int)" << QVariantList{QVariant(QPoint(1, 2)), 1};
    }
    void testBadCallsAnswerEmpty()
    {
        QFETCH(QString, signature);
        QFETCH(QVariantList, args);
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_TEST_COMPONENT), TestClass));
        QVERIFY(!object.dynamicCall(signature.toLatin1().constData(), args).isValid());
    }

    void testMissingComponentGivesNullObject_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("classId");
        QTest::newRow("missing library") << "/nonexistent/Projectzvass.dll" << TestClass;
        QTest::newRow("unknown class") << ZvTest::built(ZV_TEST_COMPONENT) << "{00000000-0000-0000-0000-000000000000}";
        QTest::newRow("library without factory") << ZvTest::built(ZV_SLEEPER) << TestClass;
    }
    void testMissingComponentGivesNullObject()
    {
        QFETCH(QString, path);
        QFETCH(QString, classId);
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(path, classId));
        QVERIFY(object.isNull());
        QVERIFY(!object.dynamicCall("echo(const QString&)", {"a"}).isValid());
        QVERIFY(object.dynamicCall("echo(const QString&)", {"a"}).toString().isEmpty());
    }

    void testDllNameLoadsSharedLibraryBeside()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(ZvTest::built(ZV_TEST_COMPONENT), dir.path() + "/libTestComp.so"));
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(dir.path() + "/TestComp.dll", TestClass));
        QVERIFY(!object.isNull());
        QCOMPARE(object.dynamicCall("echo(const QString&)", {"z"}).toString(), QString("echo:z"));
    }

    // The control container: a control's own type names in signatures.
    void testControlSignatureMapping_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("mapped");
        QTest::newRow("string") << "setFlashVars(string)" << "setFlashVars(QString)";
        QTest::newRow("BOOL") << "setallowfullscreen(BOOL)" << "setallowfullscreen(bool)";
        QTest::newRow("long and QString") << "LoadMovie(long,QString)" << "LoadMovie(int,QString)";
        QTest::newRow("no parameters") << "Play()" << "Play()";
        QTest::newRow("spaces") << "f( string , long )" << "f(QString,int)";
        QTest::newRow("Qt types kept") << "g(const QString&,int)" << "g(QString,int)";
    }
    void testControlSignatureMapping()
    {
        QFETCH(QString, signature);
        QFETCH(QString, mapped);
        QCOMPARE(QString::fromLatin1(ZvAxWidget::mapSignature(signature.toLatin1().constData())), mapped);
    }

    void testControlContainerCallsAndRelaysFlashCall()
    {
        auto *container = new ZvAxWidget;
        QVERIFY(container->setControl(TestClass, ZvTest::built(ZV_TEST_COMPONENT)));
        QVERIFY(!container->isNull());
        QCOMPARE(container->dynamicCall("echo(string)", {"a"}).toString(), QString("echo:a"));
        QCOMPARE(container->dynamicCall("add(long,long)", {2, 3}).toInt(), 5);
        QSignalSpy relayed(container, &ZvAxWidget::FlashCall);
        QVERIFY(!container->dynamicCall("request(string)", {"<invoke name=\"isReady\"/>"}).isValid());
        QCOMPARE(relayed.count(), 1);
        QCOMPARE(relayed.first().first().toString(), QString("<invoke name=\"isReady\"/>"));
        // The control goes with its container.
        QPointer<QObject> control = container->control();
        delete container;
        QVERIFY(control.isNull());
    }

    void testControlContainerWithoutControlAnswersEmpty()
    {
        ZvAxWidget container;
        QVERIFY(!container.setControl(TestClass, "/nonexistent/Flash.dll"));
        QVERIFY(container.isNull());
        QVERIFY(!container.dynamicCall("CallFunction(string)", {"<invoke/>"}).isValid());
        QVERIFY(!container.setControl("{00000000-0000-0000-0000-000000000000}", ZvTest::built(ZV_TEST_COMPONENT)));
        QVERIFY(container.isNull());
    }
};

ZV_TEST(TstZvComObject)
#include "tst_zvcomobject.moc"
