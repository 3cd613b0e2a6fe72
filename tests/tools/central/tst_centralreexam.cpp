#include "centraldata.h"
#include "centralrequest.h"
#include "centralserver.h"
#include "zvtest.h"

namespace {

const char kSchool[] = "5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10";
const char kRoom[] = "C4D2A1E0-1111-4A22-8B33-0C44D55E6F01";

} // namespace

class TstCentralReexam : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(data.load(ZvTest::sourceDir() + QStringLiteral("/tools/central/demo"), &error), qPrintable(error));
    }

    void reexamRequestIsCheckedAgainstTheSchool_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("reply");
        const QByteArray school = kSchool;
        const QByteArray room = kRoom;
        QTest::newRow("two students") << "sid=" + school + "&stucodes=20260001,20260002&mid=" + room << QByteArray("+OK");
        QTest::newRow("lower-case guids") << "sid=" + school.toLower() + "&stucodes=20260003&mid=" + room.toLower()
                                          << QByteArray("+OK");
        QTest::newRow("other school") << "sid=X&stucodes=20260001&mid=" + room << QByteArray("-ERR学校不存在");
        QTest::newRow("other room") << "sid=" + school + "&stucodes=20260001&mid=X" << QByteArray("-ERR考场不存在");
        QTest::newRow("no codes") << "sid=" + school + "&stucodes=&mid=" + room << QByteArray("-ERR没有重考学生");
        QTest::newRow("unknown code") << "sid=" + school + "&stucodes=20260001,99&mid=" + room
                                      << QByteArray("-ERR学生不存在:99");
    }

    void reexamRequestIsCheckedAgainstTheSchool()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, reply);
        CentralServer server(data);
        addCentralRoutes(server);
        CentralRequest request;
        request.method = "POST";
        request.path = QStringLiteral("AppCode/DownSchoolDate/SavaReexamine");
        request.body = body;
        const CentralReply answer = server.answer(request);
        QCOMPARE(answer.status, 200);
        QCOMPARE(QString::fromUtf8(answer.body), QString::fromUtf8(reply));
    }

private:
    CentralData data;
};

ZV_TEST(TstCentralReexam)
#include "tst_centralreexam.moc"
