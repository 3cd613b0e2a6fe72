#include "zvclassids.h"
#include "zvcomobject.h"
#include "zvtest.h"

#include <QFile>
#include <QTemporaryDir>

class TstAssessment : public QObject
{
    Q_OBJECT
private slots:
    void testLoadedByDllNameFromProgramFolder()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(ZvTest::built(ZV_ASSESSMENT_LIBRARY), dir.path() + "/libProjectzvass.so"));
        const QString path = dir.path() + "/Projectzvass.dll";
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(path, ZvClassIds::Projectzvass));
        QVERIFY(!object.isNull());
        const QString version = object.dynamicCall("getdllversion(const QString&)", {path}).toString();
        QVERIFY(!version.isEmpty());
        QVERIFY(version.contains('.'));
    }

    void testEncryptedTextDecrypts()
    {
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_ASSESSMENT_LIBRARY), ZvClassIds::Projectzvass));
        const QString base64 = QString::fromLatin1(QString::fromUtf8("时间").toUtf8().toBase64());
        const QString cipher =
            object.dynamicCall("Encrydata(const QString&,const QString&)", {"PLUMBA#7394.xr", base64}).toString();
        QVERIFY(!cipher.isEmpty());
        QVERIFY(cipher != base64);
        QCOMPARE(object.dynamicCall("Decrydata(const QString&,const QString&)", {"PLUMBA#7394.xr", cipher})
                     .toString(),
                 base64);
        QCOMPARE(object.dynamicCall("Decrydata(const QString&,const QString&)", {"other", cipher}).toString(),
                 QString());
    }

    void testModelStartAndEnd()
    {
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_ASSESSMENT_LIBRARY), ZvClassIds::Projectzvass));
        const QVariant ready = object.dynamicCall(
            "init(const int&,const QString&,const QString&,const QString&,const QString&,const QString&)",
            {3, "Word", "Word.Application", "OpusApp", "", ""});
        QVERIFY(ready.toString().contains("OK"));
        QVERIFY(object.dynamicCall("freemodel(const QString&)", {""}).isValid());
    }

    void testOtherClassIdGivesNothing()
    {
        QVERIFY(!ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_ASSESSMENT_LIBRARY), "{00000000-0000-0000-0000-000000000000}"));
    }
};

ZV_TEST(TstAssessment)
#include "tst_assessment.moc"
