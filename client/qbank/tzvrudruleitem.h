// The rule-item record of the local bank (table RUDRuleItem): the assessment
// points of operation questions, and the drawing's filter of questions by the
// (section, item) pairs a page asks for.
#pragma once

#include "tzvmodelparent.h"

#include <QMap>

class tzvRUDRuleItem : public tzvmodelparent
{
    Q_OBJECT
    Q_PROPERTY(int SectionID READ GETSectionID WRITE SETSectionID)
    Q_PROPERTY(QString SectionDescription READ GETSectionDescription WRITE SETSectionDescription)
    Q_PROPERTY(int ItemID READ GETItemID WRITE SETItemID)
    Q_PROPERTY(QString ItemDescription READ GETItemDescription WRITE SETItemDescription)
    Q_PROPERTY(int weight READ GETweight WRITE SETweight)
    Q_PROPERTY(QString extend READ GETextend WRITE SETextend)
    Q_PROPERTY(QString args READ GETargs WRITE SETargs)
    Q_PROPERTY(QString argv READ GETargv WRITE SETargv)
    Q_PROPERTY(QString fk_Question_Id READ GETfk_Question_Id WRITE SETfk_Question_Id)
    Q_PROPERTY(QString pseudoevaluation READ GETpseudoevaluation WRITE SETpseudoevaluation)

public:
    explicit tzvRUDRuleItem(QObject *parent = nullptr);

    Q_INVOKABLE int GETSectionID() const { return SectionID; }
    Q_INVOKABLE void SETSectionID(int value) { SectionID = value; }
    Q_INVOKABLE QString GETSectionDescription() const { return SectionDescription; }
    Q_INVOKABLE void SETSectionDescription(const QString &value) { SectionDescription = value; }
    Q_INVOKABLE int GETItemID() const { return ItemID; }
    Q_INVOKABLE void SETItemID(int value) { ItemID = value; }
    Q_INVOKABLE QString GETItemDescription() const { return ItemDescription; }
    Q_INVOKABLE void SETItemDescription(const QString &value) { ItemDescription = value; }
    Q_INVOKABLE int GETweight() const { return weight; }
    Q_INVOKABLE void SETweight(int value) { weight = value; }
    Q_INVOKABLE QString GETextend() const { return extend; }
    Q_INVOKABLE void SETextend(const QString &value) { extend = value; }
    Q_INVOKABLE QString GETargs() const { return args; }
    Q_INVOKABLE void SETargs(const QString &value) { args = value; }
    Q_INVOKABLE QString GETargv() const { return argv; }
    Q_INVOKABLE void SETargv(const QString &value) { argv = value; }
    Q_INVOKABLE QString GETfk_Question_Id() const { return fk_Question_Id; }
    Q_INVOKABLE void SETfk_Question_Id(const QString &value) { fk_Question_Id = value; }
    Q_INVOKABLE void SETpseudoevaluation(const QString &value) { pseudoevaluation = value; }
    Q_INVOKABLE QString GETpseudoevaluation() const { return pseudoevaluation; }

    // Keeps the questions of statement (bound with binds, "?" placeholders)
    // whose rule items match the pairs held in objlist under 1..n: every
    // pair with precision 1, any pair otherwise. The ids go to questionids
    // (joined by ","); answers their number.
    int Getquestionbyrule(const QString &statement, int precision, const QVariantList &binds = QVariantList());
    // The grouping document of objlist (ordered by question id) in doc.
    void xmltolist();
    // The room server's insert of this point (a new guid).
    QString Getinsertsql();
    // Appends <name>text</name> to parent (made in doc).
    void addtextnode(QDomNode parent, const QString &name, const QString &text);

    int SectionID = 0;
    QString SectionDescription;
    int ItemID = 0;
    QString ItemDescription;
    int weight = 0;
    QString extend;
    QString args;
    QString argv;
    QString fk_Question_Id;
    QString pseudoevaluation;

    QMap<QString, QString> requiredmap; // "S-I" -> ""
    QString questionids;
};
