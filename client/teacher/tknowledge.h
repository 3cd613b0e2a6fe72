// The knowledge configuration of one operation question: categories, each
// with an operation hint and the points a teacher may pick as new assessment
// points. One class serves the root, the categories and the points; the root
// is the QObject parent of every category and point it reads, the `children`
// lists do not own. GUI thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QComboBox;
class QTableWidget;

class Tknowledge : public QObject
{
    Q_OBJECT
    // Set by the point table's check box (TCheckBox::checkdata).
    Q_PROPERTY(bool picked MEMBER picked)

public:
    explicit Tknowledge(QObject *parent = nullptr);
    ~Tknowledge() override;

    QList<Tknowledge *> children;
    QString id;
    QString name;
    QString help;
    QString video;
    bool picked = false;

    // Appends the categories and points of the text; the list is not emptied.
    void xmltolist(QString xml);
    void listtocombox(QComboBox *combo);
    // The points of the category at index category, one row each.
    void listtotable(QTableWidget *table, int category, bool selectFirst);
};
