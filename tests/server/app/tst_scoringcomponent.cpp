// The main window's scoring components: one object per application id of
// the evaluation worker's list, made from the library in the program
// folder (a missing library still gives an entry, which answers nothing),
// and all freed again at the teardown.
#include "zvtest.h"
#include "zvapptestenv.h"

#include "mainwindow.h"
#include "tsoftversion.h"
#include "tzvcommitrule.h"
#include "zvcomobject.h"

#include <QSet>

class tst_ScoringComponent : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;

private slots:
    void init() { env.reset(new ZvAppTestEnv); }
    void cleanup()
    {
        qDeleteAll(tzvCommitRule::takeCommitComobjs());
        env.reset();
    }

    void testOneObjectPerApplication_data()
    {
        QTest::addColumn<bool>("library");
        QTest::newRow("library beside the program") << true;
        QTest::newRow("no library") << false;
    }

    void testOneObjectPerApplication()
    {
        QFETCH(bool, library);
        if (library) {
            QVERIFY(QFile::copy(QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).path() + "/libProjectserverzvass.so",
                                appdir + "libProjectserverzvass.so"));
        }
        MainWindow w;
        w.commitrule = new tzvCommitRule;
        QSet<int> ids;
        for (TSoftversion *app : qAsConst(w.commitrule->softversion->softlist))
            ids.insert(app->appid);
        QCOMPARE(ids.size(), 15);
        w.createCommitComobj();
        for (int id : qAsConst(ids)) {
            ZvAxObject *object = tzvCommitRule::commitComobj(id);
            QVERIFY(object);
            QCOMPARE(object->isNull(), !library);
            // A live object answers; an empty entry answers nothing.
            const QString reply = object->dynamicCall("freemodel(const QString&)", {QString()}).toString();
            QCOMPARE(reply, library ? QString("+OK") : QString());
        }
        const QList<ZvAxObject *> objects = tzvCommitRule::takeCommitComobjs();
        QCOMPARE(objects.size(), ids.size());
        qDeleteAll(objects);
    }

    void testFreedAtTheTeardown()
    {
        MainWindow w;
        w.commitrule = new tzvCommitRule;
        w.createCommitComobj();
        QVERIFY(tzvCommitRule::commitComobj(26));
        w.freeComExe();
        QVERIFY(!tzvCommitRule::commitComobj(26));
        QVERIFY(tzvCommitRule::takeCommitComobjs().isEmpty());
        // Nothing left to free.
        w.freeComExe();
    }
};

ZV_TEST(tst_ScoringComponent)
#include "tst_scoringcomponent.moc"
