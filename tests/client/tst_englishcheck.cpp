// The oral-English checker on its own: the word cut, and agreement with a
// second implementation over generated texts (the cases and that
// implementation's answers come from tests/client/englishcheck.py, which
// runs this class with ZV_ENGLISH_CASES set to its case file).
#include "zvtest.h"

#include "tenglishcheck.h"

#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

class tst_EnglishCheck : public QObject
{
    Q_OBJECT

    // The knowledge document as the window hands it to the checker: the
    // joined sentences as standard text, then the sentences.
    static QString knowledge(const QStringList &sentences)
    {
        QDomDocument doc;
        QDomElement root = doc.createElement("root");
        doc.appendChild(root);
        QDomElement standard = doc.createElement("standard");
        QDomElement node = doc.createElement("node");
        node.appendChild(doc.createTextNode(sentences.join(QString())));
        standard.appendChild(node);
        root.appendChild(standard);
        QDomElement list = doc.createElement("sentences");
        for (const QString &sentence : sentences) {
            QDomElement s = doc.createElement("s");
            s.appendChild(doc.createTextNode(sentence));
            list.appendChild(s);
        }
        root.appendChild(list);
        return doc.toString(1);
    }

private slots:
    void wordCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QList<int>>("positions");
        QTest::newRow("don't is two words") << "I don't know." << QStringList{"I", "don", "t", "know"} << QList<int>{0, 2, 6, 8};
        QTest::newRow("line break after a full stop") << "end.\r\nNext" << QStringList{"end", "", "Next"} << QList<int>{0, 4, 6};
        QTest::newRow("quote before a word") << "say \"hi\"" << QStringList{"say", "\"hi"} << QList<int>{0, 4};
        QTest::newRow("second separator is a word") << "a,, bc" << QStringList{"a", ",", "bc"} << QList<int>{0, 2, 4};
        QTest::newRow("one-letter last word") << "go to a" << QStringList{"go", "to"} << QList<int>{0, 3};
        QTest::newRow("one letter") << "x" << QStringList() << QList<int>();
        QTest::newRow("two letters") << "ab" << QStringList{"ab"} << QList<int>{0};
        QTest::newRow("spaces") << "   " << QStringList() << QList<int>();
        QTest::newRow("inner white space") << "  a\tb  c." << QStringList{"a b", "c"} << QList<int>{0, 6};
    }

    void wordCut()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QFETCH(QList<int>, positions);
        QCOMPARE(splitwords(text), words);
        QList<int> got;
        for (const Tenglishcheck::Word &word : splitwordsAt(text))
            got << word.position;
        QCOMPARE(got, positions);
    }

    void rootNotNamedRoot()
    {
        Tenglishcheck check;
        QCOMPARE(check.comparetext("<doc><a><b>Hello, world.</b></a><s><s>Hello, world.</s></s></doc>", "hello"), QString());
        double sentence = 0, word = 0;
        check.getratios(sentence, word);
        QCOMPARE(sentence, 1.0);
        QCOMPARE(word, 1.0);
    }

    void agreesWithSecondImplementation()
    {
        const QString path = qEnvironmentVariable("ZV_ENGLISH_CASES");
        if (path.isEmpty())
            QSKIP("run by englishcheck.py");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).array();
        QVERIFY(cases.size() >= 1000);
        for (int n = 0; n < cases.size(); ++n) {
            const QJsonObject c = cases.at(n).toObject();
            QStringList sentences;
            for (const QJsonValue &s : c.value("sentences").toArray())
                sentences << s.toString();
            Tenglishcheck check;
            const QString html = check.comparetext(knowledge(sentences), c.value("heard").toString());
            double sentence = -1, word = -1;
            check.getratios(sentence, word);
            const QByteArray where = "case " + QByteArray::number(n);
            QVERIFY2(html == c.value("html").toString(), where + ": " + html.toUtf8());
            QVERIFY2(word == c.value("word").toDouble(), where + ": word " + QByteArray::number(word));
            QVERIFY2(sentence == c.value("sentence").toDouble(), where + ": sentence " + QByteArray::number(sentence));
        }
    }
};

ZV_TEST(tst_EnglishCheck)
#include "tst_englishcheck.moc"
