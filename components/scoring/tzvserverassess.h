// The scoring component's object (Projectserverzvass.dll): the server creates
// one per application through DllGetClassObject with
// ZvClassIds::Projectserverzvass and calls it by signature.
//
// One evaluation: getusercode names the work folder
// c:/myexam/<candidate code>/<evaluation id>/ (through the drive layer; both
// names must be plain folder names), strtodir unpacks packed folder texts
// (zvdirdata) into it or its "doc" folder, opendoc reads the answer document
// of that name from "doc" (ZvAnswerDocument), loadcommitxml answers every
// rule element of the commit XML with the value found in the document at the
// rule's "para" (of several entries there, the first that satisfies the
// rule's pseudo-evaluation, ZvRuleEntry), closedoc closes the document and getcommitxmlvalue hands the
// answered XML back. A document that cannot be read makes opendoc answer
// "+ERROR" and leaves every value empty. Nothing is written outside the work
// folder. An object is used by one thread at a time.
#pragma once

#include "zvanswerdocument.h"

#include <QObject>
#include <QString>

class TZVServerAssess : public QObject
{
    Q_OBJECT
public:
    // Starts the object for an application; "+OK".
    Q_INVOKABLE QString init(const int &appid, const QString &name, const QString &comstr,
                             const QString &windowclass, const QString &regcommand, const QString &wintitle);
    // Names the work folder; "+OK", or "+ERROR" when a name would leave the work root.
    // The second argument is not used.
    Q_INVOKABLE QString getusercode(const QString &code, QString &uuid, QString evaluationId);
    // Unpacks text into the work folder (target empty) or its sub-folder target;
    // "createdoc" creates the "doc" folder. "+OK" or "+ERROR".
    Q_INVOKABLE QString strtodir(const QString &target, const QString &text);
    // Reads the document name (the last part of a path; of a list separated by
    // ",", the first that exists) from the "doc" folder; "+OK" or "+ERROR".
    Q_INVOKABLE QString opendoc(const QString &name, const int &appid, const int &mode);
    // Answers the rules; "+OK", or "+ERROR" when the XML does not parse.
    Q_INVOKABLE QString loadcommitxml(const QString &xml);
    Q_INVOKABLE QString closedoc(const QString &mode);
    // The rules with their values, or empty when no rules were loaded.
    Q_INVOKABLE QString getcommitxmlvalue();
    // End of a model and release of the object: forget everything.
    Q_INVOKABLE QString freemodel(const QString &mode);
    Q_INVOKABLE QString freeobj();

private:
    QString workPath(const QString &relative, bool create) const;
    void reset();

    QString m_work; // "<code>/<evaluation id>" below the work root, empty before getusercode
    ZvAnswerDocument m_document;
    QString m_result;
};
