#include "zvtest.h"
#include "zvtick.h"

#include <QThread>

class TstZvTick : public QObject
{
    Q_OBJECT
private slots:
    void testMonotonicMilliseconds()
    {
        const quint64 before = ZvTick::count64();
        QThread::msleep(50);
        const quint64 after = ZvTick::count64();
        QVERIFY(after >= before + 50);
        QVERIFY(after < before + 60000); // milliseconds, not finer units
    }

    void testShortFormIsLowBits()
    {
        const quint64 wide = ZvTick::count64();
        const quint32 narrow = ZvTick::count();
        // Allow the clock to move between the two reads.
        QVERIFY(quint32(narrow - quint32(wide)) < 1000u);
    }
};

ZV_TEST(TstZvTick)
#include "tst_zvtick.moc"
