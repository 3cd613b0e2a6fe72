// Record of table Zizezizidi_RUDRuleItem: one scoring rule of an operation
// question, and the three documents rules travel in:
// - the client rule document (maptoxml): root "rud" with flag, msg, id,
//   module and "items", one "item" per rule, written indented by one space,
//   UTF-8, base64; the client posts it back with values (UpdateTodb,
//   Updaterulexml store them in argv of the candidate's answer database);
// - the scoring document (Ruleitemxml): one "item" element with attributes
//   per rule, appended to the record's current element (rootnode);
// - the scoring result (Updateargv): one child per rule with guid, value
//   and pseudoevaluation attributes; the stored text is what the value
//   converter makes of the child.
// The rule 9999/5 never enters the scoring document, and a posted value for
// it is stored only when it is "1".
//
// The accessors of the rud* properties keep their historical aam names.
// A record is used by one thread at a time (a request or the evaluation
// thread); the converter is installed once at start-up.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

#include <functional>

class tzvRUDRuleItem : public tzvmodelparent
{
    Q_OBJECT
    Q_PROPERTY(int rudSectionID READ GETaamSectionID WRITE SETaamSectionID)
    Q_PROPERTY(QString rudSectionDescription READ GETaamSectionDescription WRITE SETaamSectionDescription)
    Q_PROPERTY(int rudItemID READ GETaamItemID WRITE SETaamItemID)
    Q_PROPERTY(QString rudItemDescription READ GETaamItemDescription WRITE SETaamItemDescription)
    ZV_FIELD(int, weight)
    ZV_FIELD(QString, extend)
    ZV_FIELD(QString, args)
    ZV_FIELD(QString, argv)
    ZV_FIELD(QString, FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid)
    ZV_FIELD(QString, intertype)
    ZV_FIELD(QString, pseudoevaluation)

public:
    explicit tzvRUDRuleItem(QObject *parent = nullptr);

    Q_INVOKABLE int GETaamSectionID() { return rudSectionID; }
    Q_INVOKABLE void SETaamSectionID(int value) { rudSectionID = value; }
    Q_INVOKABLE QString GETaamSectionDescription() { return rudSectionDescription; }
    Q_INVOKABLE void SETaamSectionDescription(QString value) { rudSectionDescription = value; }
    Q_INVOKABLE int GETaamItemID() { return rudItemID; }
    Q_INVOKABLE void SETaamItemID(int value) { rudItemID = value; }
    Q_INVOKABLE QString GETaamItemDescription() { return rudItemDescription; }
    Q_INVOKABLE void SETaamItemDescription(QString value) { rudItemDescription = value; }

    // Turns one scoring-result node into the text stored as argv (empty:
    // store nothing). The rule list class of the scoring library installs
    // its conversion; until then the node's "value" attribute is taken.
    using ValueConvert = std::function<QString(const QDomNode &)>;
    static void setValueConvert(ValueConvert convert);

    // The client rule document of resultlist, base64.
    QString maptoxml();
    void valuetonode(QDomNode parent, QString name, QString value);
    // Stores the client rule document posted after "tzvaamrulexml=".
    QString UpdateTodb(QMap<QString, QString> &params) override;
    QString Updaterulexml(QString xml);
    // Stores a scoring result; false when it does not parse or the commit fails.
    bool Updateargv(QString xml);
    // Appends the scoring-document item of currentmap to rootnode.
    void Ruleitemxml();

    int rudSectionID = 0;
    QString rudSectionDescription;
    int rudItemID = 0;
    QString rudItemDescription;
};
