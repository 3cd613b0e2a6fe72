#include "tzvrudruleitem.h"

#include "zvcrashguard.h"

#include <QUuid>

namespace {

// A pair value from a page: an integer binds as an integer, anything else
// as text (which then matches nothing in the integer columns).
QVariant pairValue(const QVariant &value, QString *key)
{
    const QString text = value.toString().trimmed();
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    if (!ok) {
        const double real = text.toDouble(&ok);
        if (ok && real == double(qlonglong(real))) {
            *key = QString::number(qlonglong(real));
            return qlonglong(real);
        }
        *key = text;
        return text;
    }
    *key = QString::number(number);
    return number;
}

} // namespace

tzvRUDRuleItem::tzvRUDRuleItem(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("RUDRuleItem");
}

int tzvRUDRuleItem::Getquestionbyrule(const QString &statement, int precision, const QVariantList &binds)
{
    return zvGuarded("tzvRUDRuleItem", "Getquestionbyrule", 0, [&] {
        requiredmap.clear();
        QStringList terms;
        QVariantList pairBinds;
        for (int k = 1; objlist.contains(k); ++k) {
            objmap = objlist.value(k);
            QString section;
            QString item;
            pairBinds << pairValue(objmap.value(QStringLiteral("sectionid")), &section);
            pairBinds << pairValue(objmap.value(QStringLiteral("itemid")), &item);
            terms << QStringLiteral("(sectionid=? and itemid=?)");
            requiredmap.insert(section + QLatin1Char('-') + item, QString());
        }
        QString where;
        QVariantList whereBinds;
        if (terms.isEmpty()) {
            where = QStringLiteral(" where fk_question_id in (") + statement + QLatin1Char(')');
            whereBinds = binds;
        } else {
            where = QStringLiteral("where (") + terms.join(QStringLiteral(" or ")) + QStringLiteral(") and fk_question_id in (")
                    + statement + QLatin1Char(')');
            whereBinds = pairBinds + binds;
        }
        questionids.clear();
        selectfields.clear();
        QStringList ids;
        if (precision == 1) {
            selectfields = QStringLiteral("guid,sectionid,itemid,fk_question_id");
            QString tail = where + QStringLiteral(" order by fk_question_id");
            Getobjectlist(tail, whereBinds);
            xmltolist();
            const QDomNodeList nodes = doc.documentElement().childNodes();
            for (int n = 0; n < nodes.size(); ++n) {
                const QDomElement question = nodes.at(n).toElement();
                QMap<QString, QString> missing = requiredmap;
                const QDomNodeList items = question.childNodes();
                for (int i = 0; i < items.size(); ++i) {
                    const QDomElement item = items.at(i).toElement();
                    missing.remove(item.attribute(QStringLiteral("sectionid")) + QLatin1Char('-')
                                   + item.attribute(QStringLiteral("itemid")));
                }
                if (missing.isEmpty())
                    ids << question.attribute(QStringLiteral("questionid"));
            }
            questionids = ids.join(QLatin1Char(','));
        } else {
            questionids = Getobjliststr(QStringLiteral("select fk_question_id from RUDRuleItem ") + where
                                            + QStringLiteral(" group by fk_question_id "),
                                        1, whereBinds);
            if (!questionids.isEmpty())
                ids = questionids.split(QLatin1Char(','));
        }
        objlist.clear();
        return ids.size();
    });
}

void tzvRUDRuleItem::xmltolist()
{
    zvGuardedVoid("tzvRUDRuleItem", "xmltolist", [&] {
        doc.clear();
        QDomElement root = doc.createElement(QStringLiteral("root"));
        doc.appendChild(root);
        node = root;
        QDomElement current;
        QString previous;
        for (objlistpos = objlist.begin(); objlistpos != objlist.end(); ++objlistpos) {
            objmap = objlistpos.value();
            const QString question = objmap.value(QStringLiteral("fk_question_id")).toString();
            if (question != previous) {
                current = doc.createElement(QStringLiteral("node"));
                current.setAttribute(QStringLiteral("questionid"), question);
                root.appendChild(current);
                previous = question;
            }
            if (current.isNull())
                continue;
            QDomElement item = doc.createElement(QStringLiteral("item"));
            for (const char *name : {"guid", "sectionid", "itemid"})
                item.setAttribute(QLatin1String(name), objmap.value(QLatin1String(name)).toString());
            current.appendChild(item);
        }
    });
}

QString tzvRUDRuleItem::Getinsertsql()
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return QStringLiteral("insert into Zizezizidi_RUDRuleItem values(") + quoted(id) + QLatin1Char(',')
           + QString::number(SectionID) + QLatin1Char(',') + quoted(SectionDescription) + QLatin1Char(',')
           + QString::number(ItemID) + QLatin1Char(',') + quoted(ItemDescription) + QLatin1Char(',')
           + QString::number(weight) + QLatin1Char(',') + quoted(extend) + QLatin1Char(',') + quoted(args)
           + QLatin1Char(',') + quoted(argv) + QStringLiteral(",0,") + quoted(fk_Question_Id) + QLatin1Char(',')
           + quoted(pseudoevaluation) + QLatin1Char(')');
}

void tzvRUDRuleItem::addtextnode(QDomNode parent, const QString &name, const QString &text)
{
    QDomElement element = doc.createElement(name);
    element.appendChild(doc.createTextNode(text));
    parent.appendChild(element);
}
