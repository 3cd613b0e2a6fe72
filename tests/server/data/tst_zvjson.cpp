#include "zvjson.h"
#include "zvtest.h"

class TstZvJson : public QObject
{
    Q_OBJECT

private slots:
    void parseGivesMapsListsAndNumbers();
    void parseRefuses_data();
    void parseRefuses();
    void serializeSortsKeysCompactly();
    void serializeSingleValues_data();
    void serializeSingleValues();
    void roundTripKeepsValues();
};

void TstZvJson::parseGivesMapsListsAndNumbers()
{
    bool ok = false;
    const QVariant value = QJson().parse("{\"b\":[1,2.5,\"x\",true,null],\"a\":{\"t\":\"O'Neil 考试\"},\"n\":-7}", &ok);
    QVERIFY(ok);
    QCOMPARE(value.userType(), int(QMetaType::QVariantMap));
    const QVariantMap map = value.toMap();
    const QVariantList list = map.value("b").toList();
    QCOMPARE(list.size(), 5);
    QCOMPARE(list.at(0).userType(), int(QMetaType::LongLong));
    QCOMPARE(list.at(0).toLongLong(), 1LL);
    QCOMPARE(list.at(1).userType(), int(QMetaType::Double));
    QCOMPARE(list.at(1).toDouble(), 2.5);
    QCOMPARE(list.at(2).toString(), QStringLiteral("x"));
    QCOMPARE(list.at(3).toBool(), true);
    QVERIFY(list.at(4).isNull());
    QCOMPARE(map.value("a").toMap().value("t").toString(), QStringLiteral("O'Neil 考试"));
    QCOMPARE(map.value("n").toLongLong(), -7LL);
    QCOMPARE(QJson().parse("[{\"k\":1}]").toList().at(0).toMap().value("k").toInt(), 1);
}

void TstZvJson::parseRefuses_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut off") << QByteArray("{\"a\":[1,");
    QTest::newRow("bare word") << QByteArray("hello");
    QTest::newRow("trailing garbage") << QByteArray("{}x");
}

void TstZvJson::parseRefuses()
{
    QFETCH(QByteArray, json);
    bool ok = true;
    const QVariant value = QJson().parse(json, &ok);
    QVERIFY(!ok);
    QVERIFY(!value.isValid());
    QVERIFY(value.toMap().isEmpty());
}

void TstZvJson::serializeSortsKeysCompactly()
{
    QVariantHash hash; // no order of its own
    hash.insert(QStringLiteral("zeta"), 1);
    hash.insert(QStringLiteral("alpha"), QVariantList{QStringLiteral("a\"b"), 2.5, QVariant()});
    hash.insert(QStringLiteral("Mid"), QVariantMap{{QStringLiteral("y"), true}, {QStringLiteral("x"), QStringLiteral("中")}});
    QVariantMap map;
    for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
        map.insert(it.key(), it.value());
    QCOMPARE(Serializer().serialize(map),
             QByteArray("{\"Mid\":{\"x\":\"中\",\"y\":true},\"alpha\":[\"a\\\"b\",2.5,null],\"zeta\":1}"));
    QCOMPARE(Serializer().serialize(QVariant(hash)), Serializer().serialize(map));
}

void TstZvJson::serializeSingleValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("text") << QVariant(QStringLiteral("a'b")) << QByteArray("\"a'b\"");
    QTest::newRow("whole number") << QVariant(42) << QByteArray("42");
    QTest::newRow("invalid") << QVariant() << QByteArray("null");
    QTest::newRow("empty list") << QVariant(QVariantList()) << QByteArray("[]");
    QTest::newRow("empty map") << QVariant(QVariantMap()) << QByteArray("{}");
}

void TstZvJson::serializeSingleValues()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, json);
    QCOMPARE(Serializer().serialize(value), json);
}

void TstZvJson::roundTripKeepsValues()
{
    const QByteArray json("{\"paperrulelist\":[{\"papergroupid\":\"G1\",\"sigqcount\":3}],\"pt\":{\"title\":\"t\"},"
                          "\"score\":12.75}");
    const QVariant value = QJson().parse(json);
    QCOMPARE(Serializer().serialize(value), json);
    QCOMPARE(QJson().parse(Serializer().serialize(value)), value);
}

ZV_TEST(TstZvJson)
#include "tst_zvjson.moc"
