#include "tzvoption.h"

#include "zvcrashguard.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A text as one JSON string literal, escaped by the JSON writer.
QString jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

tzvOption::tzvOption(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("Zizezizidi_Option");
}

QString tzvOption::Contenttobase64(QString text)
{
    return zvGuarded("tzvOption", "Contenttobase64", QString(),
                     [&] { return QString::fromLatin1(text.toUtf8().toBase64()); });
}

void tzvOption::Optionlisttojson()
{
    zvGuardedVoid("tzvOption", "Optionlisttojson", [&] {
        optionmap.clear();
        // Grouped by the question's guid, so a question keeps exactly its
        // own options however many it has.
        QMap<QString, QStringList> groups;
        for (int row = 1; resultlist.contains(row); ++row) {
            currentmap = resultlist.value(row);
            QString text = currentmap.value(QStringLiteral("content")).toString();
            text.replace(QLatin1Char('"'), QLatin1Char('\''));
            text.replace(QLatin1String("appcode/AssessmentItemImage/"), QLatin1String("/pic/"));
            const QString object = QStringLiteral("{\"guid\":") + jsonString(currentmap.value(QStringLiteral("guid")).toString())
                                   + QStringLiteral(",\"content\":") + jsonString(text) + QLatin1Char('}');
            groups[currentmap.value(QStringLiteral("FK_Zizezizidi_AssessmentItem_Option_Guid")).toString()] << object;
        }
        for (auto it = groups.constBegin(); it != groups.constEnd(); ++it)
            optionmap.insert(it.key(), it.value().join(QLatin1Char(',')));
    });
}
