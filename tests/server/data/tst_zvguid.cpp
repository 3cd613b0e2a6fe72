#include "zvguid.h"
#include "zvtest.h"

class TstZvGuid : public QObject
{
    Q_OBJECT

private slots:
    void guidNamesOnlyGuidShapes_data();
    void guidNamesOnlyGuidShapes();
    void answerDatabasesAreNamedByTheUpperCaseGuid_data();
    void answerDatabasesAreNamedByTheUpperCaseGuid();
    void plainFileNamesStayInTheirFolder_data();
    void plainFileNamesStayInTheirFolder();
};

void TstZvGuid::guidNamesOnlyGuidShapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isGuid");
    QTest::newRow("upper") << "5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10" << true;
    QTest::newRow("lower") << "5e0b6a52-3c1d-4f7a-9b21-6c0d2e4f8a10" << true;
    QTest::newRow("braces") << "{5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10}" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("parent") << "../../proxy" << false;
    QTest::newRow("outside") << "../../../evil_guid_outside" << false;
    QTest::newRow("slash inside") << "5E0B6A52-3C1D-4F7A-9B21/6C0D2E4F8A10" << false;
    QTest::newRow("trailing newline") << "5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10\n" << false;
    QTest::newRow("one brace") << "{5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10" << false;
    QTest::newRow("not hex") << "5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A1G" << false;
    QTest::newRow("too long") << "5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A100" << false;
    QTest::newRow("word") << "DUP-GUID" << false;
}

void TstZvGuid::guidNamesOnlyGuidShapes()
{
    QFETCH(QString, text);
    QFETCH(bool, isGuid);
    QCOMPARE(zvIsGuidName(text), isGuid);
}

void TstZvGuid::answerDatabasesAreNamedByTheUpperCaseGuid_data()
{
    QTest::addColumn<QString>("guid");
    QTest::addColumn<QString>("path");
    QTest::newRow("upper") << "5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10"
                           << "zvproxydata/db/5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10.db";
    QTest::newRow("lower") << "5e0b6a52-3c1d-4f7a-9b21-6c0d2e4f8a10"
                           << "zvproxydata/db/5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10.db";
    QTest::newRow("braces") << "{5e0b6a52-3c1d-4f7a-9b21-6c0d2e4f8a10}"
                            << "zvproxydata/db/{5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10}.db";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("parent") << "../../proxy" << "";
    QTest::newRow("plain name") << "DUP-GUID" << "";
}

void TstZvGuid::answerDatabasesAreNamedByTheUpperCaseGuid()
{
    QFETCH(QString, guid);
    QFETCH(QString, path);
    QCOMPARE(zvAnswerDbPath(guid), path);
}

void TstZvGuid::plainFileNamesStayInTheirFolder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plain");
    QTest::newRow("guid") << "5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10" << true;
    QTest::newRow("short name") << "g1" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("parent") << "../../proxy" << false;
    QTest::newRow("backslash") << "..\\proxy" << false;
    QTest::newRow("drive") << "c:proxy" << false;
    QTest::newRow("newline") << "g1\n" << false;
}

void TstZvGuid::plainFileNamesStayInTheirFolder()
{
    QFETCH(QString, text);
    QFETCH(bool, plain);
    QCOMPARE(zvIsPlainFileName(text), plain);
}

ZV_TEST(TstZvGuid)
#include "tst_zvguid.moc"
