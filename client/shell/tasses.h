// The client's list of assessment points of an operation question, as the
// operation worker uses it to move rule XML between its two forms and to
// apply the pseudo-evaluation operators:
// - the element form: root "rud" whose fifth child ("items") holds one
//   "item" per point with the point's fields as child elements ("extend"
//   packs extend and serialid as "<extend>-<serialid>", "AA" for empty);
// - the attribute form: root "assess", one element per point with the
//   attributes the assessment component reads ("objectid", "id", "para",
//   "value", "intertype", ...).
// One class serves as the list and as its point type: the list owns the
// points in `asslist`. An object is used by one thread at a time.
#pragma once

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class Tasses : public QObject
{
    Q_OBJECT
public:
    explicit Tasses(QObject *parent = nullptr);
    ~Tasses() override;

    QList<Tasses *> asslist; // owned points
    QDomDocument doc;
    QString formkind;        // "lib": the lab form, points in the seventh child
    QString objectid;
    QString objectname;
    QString id;
    QString name;
    QString para;
    QString value;
    QString weight;
    QString errorstr;
    QString extend;
    QString serialid;
    QString intertype;
    QString video;
    QString pseudoevaluation;

    // The attribute form of an element-form rule; empty when the rule has
    // fewer than five children.
    QString elementtoattr(const QString &xml);
    // Appends a point from the commit point's attributes, with "video" and
    // "pseudoevaluation" of the rule point, its value rewritten by the operator.
    bool addasstolist(const QDomNode &commitPoint, const QDomNode &rulePoint);
    // Rewrites the point's value by its pseudo-evaluation operator.
    void changeValueWithpse(Tasses *point, const QString &text);
    // The element-form rule with the value of point i taken from list entry
    // i; empty when the rule has fewer than five children.
    QString asseslisttoxmlstr(const QString &xml);
    // The element-form rule with every value cleared, then set from each
    // attribute-form point with a value that matches a rule point.
    QString attrTodaxml(const QString &xml, const QDomDocument &points);
    // True when the rule's points and the commit points agree value by value.
    bool checkvalueissame(const QString &elementxml, const QString &attrxml);
    void clearlist();

    // The teacher dialog's view of a rule: the points of the element form,
    // each as its child elements' texts (none when the XML does not parse).
    QString module;
    QList<QMap<QString, QString>> pointlist;
    void loadxml(const QString &xml);
};
