// The shared case table of the pseudo-evaluation (tests/data/tasses/
// pseudoevaluation.txt) as QtTest rows, and the process locale a row asks for.
#pragma once

#include "zvtest.h"

#include <QFile>
#include <QLocale>
#include <QTextStream>
#include <clocale>

namespace ZvTest {

// Columns expression, found, verdict, locale; one row per line of the table.
inline void addPseudoEvaluationRows()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("locale");
    QFile file(dataPath(QStringLiteral("tasses/pseudoevaluation.txt")));
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.fileName()));
    QTextStream in(&file);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('|'));
        QVERIFY2(fields.size() >= 4, qPrintable(line));
        QTest::newRow(fields.at(0).toUtf8().constData())
            << fields.at(1) << fields.at(2) << fields.at(3) << fields.value(4);
    }
}

// Sets the Qt default locale and the C library's locale for one row and
// restores both when it goes.
class ScopedProcessLocale
{
public:
    explicit ScopedProcessLocale(const QString &name)
        : saved(QLocale())
        , savedC(std::setlocale(LC_ALL, nullptr))
    {
        if (name.isEmpty())
            return;
        QLocale::setDefault(QLocale(name));
        std::setlocale(LC_ALL, (name + QStringLiteral(".UTF-8")).toLatin1().constData());
    }
    ~ScopedProcessLocale()
    {
        QLocale::setDefault(saved);
        std::setlocale(LC_ALL, savedC.constData());
    }

private:
    QLocale saved;
    QByteArray savedC;
};

} // namespace ZvTest
