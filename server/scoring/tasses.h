// The list model of the assessment points of an operation question, with
// its two XML forms:
// - the element form: root "rud" with "flag", "msg", "id", "module" and
//   "items" (the lib form has two more children before "items"), one "item"
//   per point whose children are the point's fields; "extend" packs
//   extend and serialid as "<extend>-<serialid>", "AA" standing for empty;
// - the attribute form: one element per point with the fields as
//   attributes ("objectid", "objectname", "id", "name", "para", ...), as
//   the assessment side writes it, and the root "assess" of elementtoattr.
// One class serves as the list and as its point type: the list object owns
// the points in `asslist`; every point is a further instance without parent.
//
// A point may carry a pseudo-evaluation text ("非空", or an operator word
// and a reference joined by ";") that turns an assessed value into "1" or
// "0" (pseudovaluetostr). The scoring side installs pseudoevaluationConvert
// as the rule items' value converter (zvInstallRuleValueConvert).
//
// An object is used by one thread at a time; no locking.
#pragma once

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QObject>
#include <QString>

class QTableWidget;

class Tasses : public QObject
{
    Q_OBJECT

public:
    explicit Tasses(QObject *parent = nullptr);
    ~Tasses() override;

    QList<Tasses *> asslist; // owned points
    QString libvalue1;
    QString libvalue2;
    QDomDocument doc;
    QString formkind;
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
    QString questionid;
    QString module;
    QString video;
    QString pseudoevaluation;
    QString intertype;
    bool asscheck = false;
    int delassid = 0;

public slots:
    // Appends a point read from an attribute-form node; video and the
    // pseudo-evaluation come from the standard node. Always true.
    bool addasstolist(QDomNode node, QDomNode standard);
    // Updates weight and value of the first point matching the node (by
    // para, objectid, id, extend, serialid) and restores it when deleted.
    bool checkassfromlist(QDomNode node);
    bool checkdelassid(int mark);
    // Every selected point is deleted under mark; true when there was one.
    bool delassfromlist(int mark);
    // Every point deleted under mark is present again. Always true.
    bool recoveryassfromlist(int mark);
    // Reads the element form (a root of fewer than five children changes
    // nothing). Always true.
    bool xmltolist(QString xml);
    // The server shows no table of points: the table is left untouched.
    bool listtotable(QTableWidget *table);
    // The element form of the present points.
    QString listtoxmlstr();
    // The element-form document with each point's value written into the
    // "value" children of its item; empty on failure.
    QString asseslisttoxmlstr(QString xml);
    // The attribute form (root "assess", one "kp" per item) of an
    // element-form document; empty on failure.
    QString elementtoattr(QString xml);
    // The node's "value" after the node's pseudo-evaluation.
    QString pseudoevaluationConvert(QDomNode node);
    void valuetonode(QDomNode parent, QString name, QString text);
    // True when the values of the element-form items agree with the
    // "value" attributes of the attribute-form elements, one by one.
    bool checkvalueissame(QString elementxml, QString attrxml);

private:
    void pseudovaluetostr(Tasses *point, const QString &text);
    void clearlist();
};

// Installs the rule items' value converter: each scoring-result node goes
// through a scratch list object's pseudoevaluationConvert.
void zvInstallRuleValueConvert();
