// The download of one question from the central stand-in: the question row
// with its paper link, its options (choice questions only, contents as
// Base64), its image rows and image files; a question already stored asks
// nothing; a short record, a failing write or image names that would leave
// zvproxydata/pic/ leave nothing behind. With backup on, the image files
// follow the rows in the standby journal.
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvjournalentry.h"
#include "zvquestionstore.h"
#include "zvsynctest.h"

#include <QDir>
#include <QDomNode>

namespace {

const char kChoice[] = "A0B1C2D3-8888-4B99-8C00-7D11E22F3A01";
const char kMultiple[] = "A0B1C2D3-8888-4B99-8C00-7D11E22F3A02";
const char kJudgement[] = "A0B1C2D3-8888-4B99-8C00-7D11E22F3A03";
const char kWord[] = "A0B1C2D3-8888-4B99-8C00-7D11E22F3A04";
const char kPaper[] = "F0A1B2C3-5555-4E66-8F77-4A88B99C0D01";

QByteArray demoFile(const QString &relative)
{
    QFile file(ZvTest::sourceDir() + QStringLiteral("/tools/central/demo/") + relative);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray picFile(const QString &name)
{
    QFile file(appdir + QStringLiteral("zvproxydata/pic/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString base64(const char *text)
{
    return QString::fromLatin1(QString::fromUtf8(text).toUtf8().toBase64());
}

// A question record of n children, an image list after them.
QString questionGraph(int children, const QString &images)
{
    QString record = QStringLiteral("<q>");
    const QStringList values = {QStringLiteral("Q9"), QStringLiteral("7"), QStringLiteral("t"), QString(),
                                QStringLiteral("5")};
    for (int i = 0; i < children; ++i)
        record += QStringLiteral("<f%1>%2</f%1>").arg(i).arg(values.value(i));
    return QStringLiteral("+OK\n<r>") + record + images + QStringLiteral("</q></r>");
}

} // namespace

class TstQuestionDownload : public QObject
{
    Q_OBJECT

    ZvCentralProcess central;
    std::unique_ptr<ZvModelFixture> fixture;
    std::unique_ptr<tzvsyndata> syndata;

    QString download(const QString &guid)
    {
        QString answer;
        if (!QMetaObject::invokeMethod(syndata.get(), "DownSigleQuestion", Q_RETURN_ARG(QString, answer),
                                       Q_ARG(QString, guid)))
            return QStringLiteral("not invoked");
        return answer;
    }

    QStringList picFiles() { return QDir(appdir + QStringLiteral("zvproxydata/pic")).entryList(QDir::Files); }

private slots:
    void initTestCase() { QVERIFY(central.start()); }

    void init()
    {
        QVERIFY(ZvSyncTest::resetCentral(central));
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        syndata.reset(new tzvsyndata);
        syndata->setserverurl(central.url(QString()));
    }

    void cleanup()
    {
        syndata.reset();
        ZvQuestionStore::publish(QSharedPointer<const ZvQuestionStore>(new ZvQuestionStore));
        fixture.reset();
    }

    void testChoiceQuestionComesWithOptionsAndImages()
    {
        QCOMPARE(download(QString::fromLatin1(kChoice).toLower()), QStringLiteral("+OK"));
        const QJsonArray asked = ZvSyncTest::requests(central);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).toObject().value("body").toString(), "Guid=" + QString::fromLatin1(kChoice).toLower());

        QCOMPARE(fixture->query(QStringLiteral(
                     "select Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_sortID,"
                     "Zizezizidi_AssessmentItem_title,Zizezizidi_AssessmentItem_interactionType,"
                     "Zizezizidi_AssessmentItem_answer,Zizezizidi_AssessmentItem_score,"
                     "Zizezizidi_AssessmentItem_difficulty,Zizezizidi_AssessmentItem_countOfUsed,"
                     "Zizezizidi_AssessmentItem_dbstate,FK_Zizezizidi_Assessment_AssessmentItem_Guid "
                     "from Zizezizidi_AssessmentItem")),
                 QString::fromLatin1(kChoice) + QStringLiteral(",1,计算机的核心部件,1,0a1b2c3d-aaaa-4d11-8e22-9f33a44b5c01,2,0.4,3,1,")
                     + QString::fromLatin1(kPaper));
        QVERIFY(fixture->query(QStringLiteral("select Zizezizidi_AssessmentItem_content from Zizezizidi_AssessmentItem"))
                    .startsWith(QStringLiteral("<p>计算机的核心部件是下列哪一项？</p>")));
        QCOMPARE(fixture->query(QStringLiteral(
                     "select Zizezizidi_Option_iD,Zizezizidi_Option_content,Zizezizidi_Option_dbstate,"
                     "FK_Zizezizidi_AssessmentItem_Option_Guid from Zizezizidi_Option order by Zizezizidi_Option_iD")),
                 QStringList({"1," + base64("内存储器"), "2," + base64("中央处理器 (CPU)"), "3," + base64("硬盘"),
                              "4," + base64("显示器")})
                     .replaceInStrings(QRegularExpression(QStringLiteral("$")),
                                       QStringLiteral(",1,") + QString::fromLatin1(kChoice))
                     .join(QLatin1Char('|')));
        QCOMPARE(fixture->query(QStringLiteral("select CMS_Image_guid,CMS_Image_fileName from CMS_Image "
                                               "order by CMS_Image_guid")),
                 QStringLiteral("91E2F3A4-9999-4C00-9D11-8E22F33A4B01,91E2F3A4-9999-4C00-9D11-8E22F33A4B01.png|"
                                "91E2F3A4-9999-4C00-9D11-8E22F33A4B02,91E2F3A4-9999-4C00-9D11-8E22F33A4B02.png"));
        QCOMPARE(picFile(QStringLiteral("91E2F3A4-9999-4C00-9D11-8E22F33A4B01.png")),
                 demoFile(QStringLiteral("images/cpu.png")));
        QCOMPARE(picFile(QStringLiteral("91E2F3A4-9999-4C00-9D11-8E22F33A4B02.png")),
                 demoFile(QStringLiteral("images/chip.png")));

        // Stored once: asking again sends nothing.
        QVERIFY(ZvSyncTest::resetCentral(central));
        QCOMPARE(download(QString::fromLatin1(kChoice)), QStringLiteral("+OK"));
        QVERIFY(ZvSyncTest::requests(central).isEmpty());
    }

    // With backup on, the question's rows and then its image files are in
    // the standby journal, as a batch that a standby takes.
    void testJournalNamesTheImagesAfterTheRows()
    {
        QDir(appdir + QStringLiteral("back")).removeRecursively();
        const int saved = backdataflag;
        backdataflag = 1;
        const QString answer = download(QString::fromLatin1(kChoice));
        backdataflag = saved;
        QCOMPARE(answer, QStringLiteral("+OK"));
        QByteArray journal;
        for (const QString &name : QDir(appdir + QStringLiteral("back")).entryList(QDir::Files, QDir::Name)) {
            QByteArray one;
            QVERIFY(ZvCommon::getByteFromFile(appdir + QStringLiteral("back/") + name, one));
            journal += one;
        }
        QVERIFY(journal.contains("insert into Zizezizidi_AssessmentItem"));
        QVERIFY(journal.endsWith("zvfile pic/91E2F3A4-9999-4C00-9D11-8E22F33A4B01.png;"
                                 "zvfile pic/91E2F3A4-9999-4C00-9D11-8E22F33A4B02.png;"));
        ZvJournalEntry::Batch batch;
        QString error;
        QVERIFY2(ZvJournalEntry::parse(appdir + QStringLiteral("proxy.db"), journal, &batch, &error), qPrintable(error));
        QCOMPARE(batch.files, QStringList({QStringLiteral("pic/91E2F3A4-9999-4C00-9D11-8E22F33A4B01.png"),
                                           QStringLiteral("pic/91E2F3A4-9999-4C00-9D11-8E22F33A4B02.png")}));
        QVERIFY(!batch.statements.isEmpty());
    }

    void testQuestionStoreHoldsTheNewQuestion()
    {
        QVERIFY(fixture->exec(QStringLiteral("insert into Zizezizidi_Assessment(Zizezizidi_Assessment_guid,"
                                             "Zizezizidi_Assessment_dbstate) values ('%1',1)")
                                  .arg(kPaper)));
        QVERIFY(!ZvQuestionStore::current()->AssessmentguidItemmap.contains(QString::fromLatin1(kChoice)));
        QCOMPARE(download(QString::fromLatin1(kChoice)), QStringLiteral("+OK"));
        const QSharedPointer<const ZvQuestionStore> store = ZvQuestionStore::current();
        QVERIFY(store->AssessmentguidItemmap.contains(QString::fromLatin1(kChoice)));
        QCOMPARE(store->AssessmentguidOptionrowmap.value(QString::fromLatin1(kChoice)).size(), 4);
    }

    void testQuestionTypes_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("images");
        QTest::newRow("multiple choice") << kMultiple << 4 << "";
        QTest::newRow("true or false keeps no options") << kJudgement << 0 << "";
        QTest::newRow("Word: a jpeg file is cut to jpe")
            << kWord << 0 << "91E2F3A4-9999-4C00-9D11-8E22F33A4B03.jpeg";
    }

    void testQuestionTypes()
    {
        QFETCH(QString, guid);
        QFETCH(int, options);
        QFETCH(QString, images);
        QCOMPARE(download(guid), QStringLiteral("+OK"));
        QCOMPARE(fixture->query(QStringLiteral("select Zizezizidi_AssessmentItem_guid from Zizezizidi_AssessmentItem")),
                 guid);
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from Zizezizidi_Option")), QString::number(options));
        QCOMPARE(fixture->query(QStringLiteral("select CMS_Image_fileName from CMS_Image")), images);
        if (!images.isEmpty()) {
            QCOMPARE(picFiles(), QStringList{images.chopped(1)});
            QCOMPARE(picFile(images.chopped(1)), demoFile(QStringLiteral("images/word.jpeg")));
        }
    }

    void testRefusedRepliesStoreNothing_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("error reply") << "-ERR试题不存在";
        QTest::newRow("no reply") << "";
        QTest::newRow("twelve children") << questionGraph(12, QString());
        QTest::newRow("not XML") << "+OK\n<q><a>";
    }

    void testRefusedRepliesStoreNothing()
    {
        QFETCH(QString, reply);
        QVERIFY(ZvSyncTest::inject(central, QStringLiteral("appcode/ExportAssessmentItem"), reply));
        QCOMPARE(download(QStringLiteral("Q9")), QStringLiteral("ERR下载出错"));
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from Zizezizidi_AssessmentItem")), QStringLiteral("0"));
    }

    void testImageNamesStayInThePicFolder_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored"); // the file left in pic/, empty: none
        QTest::newRow("plain") << "IMG-1" << "a.png" << "IMG-1.png";
        QTest::newRow("no extension") << "IMG-2" << "noextension" << "IMG-2";
        QTest::newRow("guid climbs out") << "../../escape" << "a.png" << "";
        QTest::newRow("extension climbs out") << "IMG-3" << "a./../../x" << "";
        QTest::newRow("guid with a slash") << "a/b" << "a.png" << "";
        QTest::newRow("empty guid") << "" << "a.png" << "";
    }

    void testImageNamesStayInThePicFolder()
    {
        QFETCH(QString, guid);
        QFETCH(QString, name);
        QFETCH(QString, stored);
        const QString image = QStringLiteral("<i><g>") + guid.toHtmlEscaped() + QStringLiteral("</g><n>")
                              + name.toHtmlEscaped() + QStringLiteral("</n><s/><c>")
                              + QString::fromLatin1(QByteArray("pixels").toBase64()) + QStringLiteral("</c></i>");
        QVERIFY(ZvSyncTest::inject(central, QStringLiteral("appcode/ExportAssessmentItem"),
                                   questionGraph(16, QStringLiteral("<Association TargetType=\"CMS.Image\">") + image
                                                         + QStringLiteral("</Association>"))));
        QCOMPARE(download(QStringLiteral("Q9")), QStringLiteral("+OK"));
        QCOMPARE(fixture->query(QStringLiteral("select Zizezizidi_AssessmentItem_guid,"
                                               "Zizezizidi_AssessmentItem_interactionType from Zizezizidi_AssessmentItem")),
                 QStringLiteral("Q9,5"));
        QCOMPARE(picFiles(), stored.isEmpty() ? QStringList() : QStringList{stored});
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from CMS_Image")), stored.isEmpty() ? "0" : "1");
        QVERIFY(!QFile::exists(appdir + QStringLiteral("escape.png")));
        QVERIFY(!QFile::exists(appdir + QStringLiteral("x")));
        if (!stored.isEmpty())
            QCOMPARE(picFile(stored), QByteArray("pixels"));
    }

    void testFailedWriteLeavesNoRowAndNoFile_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("answer");
        QTest::newRow("choice") << kChoice << "试题数据库操作失败";
        QTest::newRow("operation") << kWord << "ERR试题数据库操作失败";
    }

    void testFailedWriteLeavesNoRowAndNoFile()
    {
        QFETCH(QString, guid);
        QFETCH(QString, answer);
        QVERIFY(fixture->exec(QStringLiteral("create trigger zvfail before insert on CMS_Image "
                                             "begin select raise(abort,'refused'); end")));
        QCOMPARE(download(guid), answer);
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from Zizezizidi_AssessmentItem")), QStringLiteral("0"));
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from Zizezizidi_Option")), QStringLiteral("0"));
        QCOMPARE(picFiles(), QStringList());
    }

    void testOneImageRecordByName()
    {
        QDomDocument doc;
        QVERIFY(doc.setContent(QStringLiteral("<i><g>IMG-9</g><n>x.gif</n><s/><c>") +
                               QString::fromLatin1(QByteArray("gif").toBase64()) + QStringLiteral("</c></i>")));
        QString statement;
        QVERIFY(QMetaObject::invokeMethod(syndata.get(), "SaveImgfromNode", Q_RETURN_ARG(QString, statement),
                                          Q_ARG(QDomNode, doc.documentElement())));
        QCOMPARE(statement, QStringLiteral("insert into CMS_Image (CMS_Image_guid,CMS_Image_fileName) values "
                                           "('IMG-9','IMG-9.gif')"));
        QCOMPARE(picFile(QStringLiteral("IMG-9.gif")), QByteArray("gif"));
        QVERIFY(doc.setContent(QStringLiteral("<i><g>IMG-8</g><n>x.gif</n><s/></i>")));
        QCOMPARE(syndata->SaveImgfromNode(doc.documentElement()), QString());
        QVERIFY(!QFile::exists(appdir + QStringLiteral("zvproxydata/pic/IMG-8.gif")));
    }
};

ZV_TEST(TstQuestionDownload)
#include "tst_questiondownload.moc"
