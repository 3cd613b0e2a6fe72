#include "tzvasiresponse.h"
#include "tzvasiresponseitem.h"
#include "tzvassessmentitem.h"
#include "tzvcommitpaper.h"
#include "tzvcontentlist.h"
#include "tzvmessage.h"
#include "tzvroomrecord.h"
#include "tzvrudruleitem.h"
#include "tzvschool.h"
#include "tzvschooluser.h"
#include "tzvsecurity_role.h"
#include "tzvsecurity_user.h"
#include "zvmodelfixture.h"

#include <QMetaProperty>

#include <functional>
#include <memory>

namespace {

using Factory = std::function<tzvmodelparent *()>;

// The columns of an insert built from the record, in order.
QString insertColumns(tzvmodelparent &record)
{
    const QString sql = record.addsqlgroup();
    const int open = sql.indexOf(QLatin1Char('('));
    return sql.mid(open + 1, sql.indexOf(QLatin1Char(')')) - open - 1);
}

// A distinct sample per property: texts with a quote, whole numbers, halves.
QVariant sample(const QMetaProperty &property, int index)
{
    switch (property.userType()) {
    case QMetaType::Int:
        return index + 10;
    case QMetaType::Float:
        return float(index) + 0.5f;
    default:
        return QStringLiteral("v%1'%2").arg(index).arg(QString::fromUtf8("值"));
    }
}

} // namespace

Q_DECLARE_METATYPE(Factory)

// The table, columns and accessors of the record classes, and the round
// trip of every property through the room database's table layout.
class TstTzvRecordMapping : public QObject
{
    Q_OBJECT

private slots:
    void columnsFollowThePropertyOrder_data()
    {
        QTest::addColumn<Factory>("make");
        QTest::addColumn<QString>("columns");
        QTest::newRow("school") << Factory([] { return new tzvSchool; })
                                << "Examination_School_guid,Examination_School_dbstate,Examination_School_schoolCode,"
                                   "Examination_School_schoolName,Examination_School_reExam,"
                                   "FK_Examination_City_School_Guid,FK_Examination_County_School_Guid";
        QTest::newRow("school user")
            << Factory([] { return new tzvSchoolUser; })
            << "Examination_SchoolUser_guid,Examination_SchoolUser_dbstate,Examination_SchoolUser_telphone,"
               "Examination_SchoolUser_RuRA_WEB_Security_User_code,Examination_SchoolUser_RuRA_WEB_Security_User_name,"
               "Examination_SchoolUser_RuRA_WEB_Security_User_pass,Examination_SchoolUser_RuRA_WEB_Security_User_email,"
               "Examination_SchoolUser_RuRA_WEB_Security_User_rolestring,"
               "Examination_SchoolUser_RuRA_WEB_Security_User_permissionstring";
        QTest::newRow("security user")
            << Factory([] { return new tzvSecurity_User; })
            << "RuRA_WEB_Security_User_guid,RuRA_WEB_Security_User_dbstate,RuRA_WEB_Security_User_code,"
               "RuRA_WEB_Security_User_name,RuRA_WEB_Security_User_pass,RuRA_WEB_Security_User_email,"
               "RuRA_WEB_Security_User_rolestring,RuRA_WEB_Security_User_permissionstring";
        QTest::newRow("security role") << Factory([] { return new tzvSecurity_Role; })
                                       << "RuRA_WEB_Security_Role_guid,RuRA_WEB_Security_Role_dbstate,"
                                          "RuRA_WEB_Security_Role_code,RuRA_WEB_Security_Role_name";
        QTest::newRow("message") << Factory([] { return new tzvMessage; })
                                 << "RuRA_Message_Message_guid,RuRA_Message_Message_dbstate,RuRA_Message_Message_name,"
                                    "RuRA_Message_Message_from,RuRA_Message_Message_TO";
        QTest::newRow("room record")
            << Factory([] { return new tzvRoomRecord; })
            << "Examination_RoomRecord_guid,Examination_RoomRecord_dbstate,Examination_RoomRecord_proctorNames,"
               "Examination_RoomRecord_content,Examination_RoomRecord_resit,FK_Examination_ExamBatch_RoomRecord_Guid,"
               "FK_Examination_MachineRoom_RoomRecord_Guid,FK_Examination_School_RoomRecord_Guid,"
               "Examination_RoomRecord_stucontent,Examination_RoomRecord_explain";
        QTest::newRow("commit paper") << Factory([] { return new TZVCommitpaper; })
                                      << "Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_dbstate,"
                                         "Zizezizidi_AssessmentItem_score,Zizezizidi_AssessmentItem_answer,"
                                         "Zizezizidi_AssessmentItem_interactionType";
        QTest::newRow("rule item")
            << Factory([] { return new tzvRUDRuleItem; })
            << "Zizezizidi_RUDRuleItem_guid,Zizezizidi_RUDRuleItem_dbstate,Zizezizidi_RUDRuleItem_rudSectionID,"
               "Zizezizidi_RUDRuleItem_rudSectionDescription,Zizezizidi_RUDRuleItem_rudItemID,"
               "Zizezizidi_RUDRuleItem_rudItemDescription,Zizezizidi_RUDRuleItem_weight,Zizezizidi_RUDRuleItem_extend,"
               "Zizezizidi_RUDRuleItem_args,Zizezizidi_RUDRuleItem_argv,FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid,"
               "Zizezizidi_RUDRuleItem_intertype,Zizezizidi_RUDRuleItem_pseudoevaluation";
        QTest::newRow("answer sheet item")
            << Factory([] { return new TZVASIResponseItem; })
            << "Zizezizidi_ASIResponseItem_guid,Zizezizidi_ASIResponseItem_dbstate,Zizezizidi_ASIResponseItem_content,"
               "Zizezizidi_ASIResponseItem_rUDReport,Zizezizidi_ASIResponseItem_assessmentItemGuid,"
               "Zizezizidi_ASIResponseItem_score,FK_Zizezizidi_ASIResponse_ASIResponseItem_Guid";
    }

    void columnsFollowThePropertyOrder()
    {
        QFETCH(Factory, make);
        QFETCH(QString, columns);
        std::unique_ptr<tzvmodelparent> record(make());
        QCOMPARE(insertColumns(*record), columns);
    }

    // Every property written, stored in the shipped layout, read back into
    // a new record: same values (texts with quotes, integers, floats).
    void everyPropertySurvivesTheTable_data()
    {
        QTest::addColumn<Factory>("make");
        QTest::newRow("school") << Factory([] { return new tzvSchool; });
        QTest::newRow("school user") << Factory([] { return new tzvSchoolUser; });
        QTest::newRow("room record") << Factory([] { return new tzvRoomRecord; });
        QTest::newRow("question") << Factory([] { return new tzvAssessmentItem; });
        QTest::newRow("rule item") << Factory([] { return new tzvRUDRuleItem; });
        QTest::newRow("answer sheet") << Factory([] { return new TZVASIResponse; });
        QTest::newRow("answer sheet item") << Factory([] { return new TZVASIResponseItem; });
    }

    void everyPropertySurvivesTheTable()
    {
        QFETCH(Factory, make);
        ZvModelFixture fixture;
        QVERIFY(fixture.init());
        std::unique_ptr<tzvmodelparent> written(make());
        const QMetaObject *meta = written->metaObject();
        for (int i = 1; i < meta->propertyCount(); ++i)
            QVERIFY(meta->property(i).write(written.get(), sample(meta->property(i), i)));
        written->setguid(QStringLiteral("G1"));
        QString sql;
        QVERIFY2(written->addsql(sql), qPrintable(written->statustext));

        std::unique_ptr<tzvmodelparent> read(make());
        read->Getobjectlist(QStringLiteral("select * from ") + read->tablename);
        QCOMPARE(read->resultlist.size(), 1);
        read->currentmap = read->resultlist.value(1);
        QVERIFY(read->maptoobj());
        for (int i = 1; i < meta->propertyCount(); ++i)
            QCOMPARE(meta->property(i).read(read.get()), meta->property(i).read(written.get()));
    }

    void newRecordsStartEmpty()
    {
        tzvAssessmentItem item;
        QCOMPARE(item.tablename, QStringLiteral("Zizezizidi_AssessmentItem"));
        QCOMPARE(item.GETscore(), 0.0f);
        QCOMPARE(item.GETiD(), 0);
        QVERIFY(item.GETanswer().isEmpty());
        tzvRoomRecord record;
        QCOMPARE(record.GETresit(), 0);
        TZVContentList cache;
        QVERIFY(cache.tablename.isEmpty());
        QVERIFY(cache.contenttext.isEmpty());
        QMap<QString, QString> none;
        QCOMPARE(record.UpdateTodb(none), QStringLiteral("ERR"));
        QCOMPARE(record.GetPagedata(none), QStringLiteral("ERR"));
    }

    // Accessors whose names differ from the property: the property name is
    // what reads and writes by name use; the accessors are invokable.
    void accessorsWithOtherNames()
    {
        TZVASIResponseItem item;
        QVERIFY(item.setProperty("content", QStringLiteral("B")));
        QVERIFY(item.setProperty("rUDReport", QStringLiteral("report")));
        QCOMPARE(item.property("content").toString(), QStringLiteral("B"));
        QString value;
        QVERIFY(QMetaObject::invokeMethod(&item, "GETacontent", Q_RETURN_ARG(QString, value)));
        QCOMPARE(value, QStringLiteral("B"));
        QVERIFY(QMetaObject::invokeMethod(&item, "GETaAMReport", Q_RETURN_ARG(QString, value)));
        QCOMPARE(value, QStringLiteral("report"));

        tzvRUDRuleItem rule;
        QVERIFY(QMetaObject::invokeMethod(&rule, "SETaamSectionID", Q_ARG(int, 9999)));
        QCOMPARE(rule.property("rudSectionID").toInt(), 9999);

        tzvMessage message;
        QVERIFY(QMetaObject::invokeMethod(&message, "SETNAME", Q_ARG(QString, QStringLiteral("download"))));
        QCOMPARE(message.property("name").toString(), QStringLiteral("download"));
    }
};

ZV_TEST(TstTzvRecordMapping)
#include "tst_tzvrecordmapping.moc"
