// The list model of the assessment points of one operation question, shared
// by the room server and the exam client.
// - The element form: root "rud" with "flag", "msg", "id", "module" and
//   "items" (the library form has two more children before "items"); one
//   "item" per point whose children are the point's fields; "extend" packs
//   extend and serialid as "<extend>-<serialid>", "AA" standing for empty.
// - The component attribute form: root "assess" with one "kp" per point, the
//   fields as attributes; a component's result has the same shape.
// - A pseudo-evaluation expression ("非空", or an operator word and an
//   argument joined by ";") turns a found value into "1" or "0".
// - A table with one row per present point (listtotable, GUI thread only);
//   deleted points stay in `points` marked with their deletion batch.
// One class serves as the list and as each of its points. The list owns its
// points: emptying `points` or destroying the list deletes them.
// An object is used by its owner's thread only; nothing is locked.
#pragma once

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QObject>
#include <QString>

class QTableWidget;
class Tasses;

// The points of a list, deleted with it and when it is emptied.
class TassesPoints
{
public:
    TassesPoints() = default;
    ~TassesPoints() { clear(); }
    TassesPoints(const TassesPoints &) = delete;
    TassesPoints &operator=(const TassesPoints &) = delete;

    void append(Tasses *point) { list.append(point); }
    void clear();
    Tasses *at(int i) const { return list.at(i); }
    int size() const { return list.size(); }
    int count() const { return list.size(); }
    bool isEmpty() const { return list.isEmpty(); }
    QList<Tasses *>::const_iterator begin() const { return list.cbegin(); }
    QList<Tasses *>::const_iterator end() const { return list.cend(); }

private:
    QList<Tasses *> list;
};

class Tasses : public QObject
{
    Q_OBJECT

public:
    explicit Tasses(QObject *parent = nullptr);
    ~Tasses() override;

    TassesPoints points;
    QString libExtra1;
    QString libExtra2;
    QDomDocument document;
    QString mode; // "lib": the library form when writing
    QString id;
    QString sectionID;
    QString sectionDescription;
    QString itemID;
    QString itemDescription;
    QString parameter;
    QString value;
    QString errorMsg;
    QString weight;
    QString extend;
    QString serialid;
    QString flag;
    QString msg;
    QString questionId;
    QString module;
    QString video;
    QString pseudoevaluation;
    QString intertype;
    bool picked = false;
    // On a point: 0 present, n > 0 deleted in batch n. On the list: the
    // latest batch still open for undo (its owner keeps it).
    int deletionMark = 0;

public slots:
    // Appends a point made from a result node; video and the expression come
    // from the standard node. Always true.
    bool addasstolist(QDomNode result, QDomNode standard);
    // Updates weight and value of the first point the result node belongs
    // to and restores it when deleted; false when there is none.
    bool checkassfromlist(QDomNode result, QDomNode standard);
    bool checkdelassid(int batch);
    // Every ticked point is deleted in batch; true when there was one.
    bool delassfromlist(int batch);
    // Every point of batch is present again. Always true.
    bool recoveryassfromlist(int batch);
    // Appends the points of an element-form text and sets the head fields.
    // Always true.
    bool xmltolist(QString xml);
    // One row per present point, seven columns. Always true.
    bool listtotable(QTableWidget *table);
    QString listtoxmlstr();
    // The element-form document with the value of point i in item i.
    QString asseslisttoxmlstr(QString xml);
    // The request of the attribute form; empty for fewer than five children.
    QString elementtoattr(QString xml);
    void valuetonode(QDomNode parent, QString name, QString text);
    // True when item i's values equal result child i's "value", one by one.
    bool checkvalueissame(QString xml, QString result);
    QString clearpara(QString text);
    // Applies the expression of point to found; may set point's value.
    void changeValueWithpse(Tasses *point, QString found);
    // The element-form text with the found values of result written in.
    QString attrTodaxml(QString xml, QDomDocument result);
    // The element-form text with every item's "value" emptied.
    QString clearxmlStardxml(QString xml);

    // The room server's forms: the match without the standard node, and the
    // node's "value" after its own expression (the rule items' converter).
    bool checkassfromlist(QDomNode result);
    QString pseudoevaluationConvert(QDomNode node);

private:
    Tasses *matchingPoint(const QDomNode &result, const QDomNode *standard) const;
    bool updateMatch(const QDomNode &result, const QDomNode *standard);
};
