#include "tknowledge.h"

#include "tcheckbox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDomDocument>
#include <QDomElement>
#include <QTableWidget>

Tknowledge::Tknowledge(QObject *parent)
    : QObject(parent)
{
}

Tknowledge::~Tknowledge() = default;

void Tknowledge::xmltolist(QString xml)
{
    QDomDocument doc;
    // A document that does not parse gives nothing, not what was read before the error.
    if (!doc.setContent(xml)) {
        id.clear();
        name.clear();
        return;
    }
    const QDomElement root = doc.documentElement();
    id = root.attribute(QStringLiteral("id"));
    name = root.attribute(QStringLiteral("name"));
    const QDomNode container = root.childNodes().item(0);
    for (QDomNode node = container.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        auto *category = new Tknowledge(this);
        category->id = element.attribute(QStringLiteral("id"));
        category->name = element.attribute(QStringLiteral("name"));
        category->help = element.attribute(QStringLiteral("help"));
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
            const QDomElement pointElement = child.toElement();
            auto *point = new Tknowledge(this);
            point->id = pointElement.attribute(QStringLiteral("id"));
            point->name = pointElement.attribute(QStringLiteral("name"));
            point->video = pointElement.attribute(QStringLiteral("video"));
            point->picked = false;
            category->children.append(point);
        }
        children.append(category);
    }
}

void Tknowledge::listtocombox(QComboBox *combo)
{
    combo->clear();
    for (const Tknowledge *category : qAsConst(children))
        combo->addItem(category->name);
}

void Tknowledge::listtotable(QTableWidget *table, int category, bool selectFirst)
{
    const QList<Tknowledge *> shown =
        category >= 0 && category < children.size() ? children.at(category)->children : QList<Tknowledge *>();
    table->setRowCount(0);
    table->setRowCount(shown.size());
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < shown.size(); ++row) {
        auto *box = new TCheckBox;
        box->item = shown.at(row);
        connect(box, &QCheckBox::clicked, box, &TCheckBox::checkdata);
        table->setCellWidget(row, 0, box);
        auto *cell = new QTableWidgetItem(shown.at(row)->name.trimmed());
        cell->setTextAlignment(Qt::AlignVCenter);
        table->setItem(row, 1, cell);
    }
    if (selectFirst && table->rowCount() > 0)
        table->selectRow(0);
}
