// The list of supported applications: for each application the components
// that open and score an answer document need (application id, main-window
// class, automation ProgID, registry key of the open command) and what the
// messages show (names, titles). One class serves as the list and as its
// record type: the list object holds `softlist`; every record is a further
// instance, created without parent by loadxmltolist and owned by the list.
//
// A list is filled once by its owner and only read afterwards, on the
// owner's thread; records are never changed after loading. No locking.
#pragma once

#include <QDomDocument>
#include <QList>
#include <QObject>
#include <QString>

class TSoftversion : public QObject
{
    Q_OBJECT

public:
    explicit TSoftversion(QObject *parent = nullptr);
    ~TSoftversion() override;

    // The built-in list (":/new/prefix1/img/environment.xml") as text.
    static QString builtinxml();

    // Replaces the records with those of the application-list XML: every
    // child node of the root, in order (a non-element node gives an empty
    // record). Text that does not parse leaves the list empty.
    void loadxmltolist(QString xml);

    // Index of the first record whose module name equals name, ignoring
    // case and treating the prefixes "RUD" and "AAM" as the same; -1 when none.
    int indexofname(QString name);
    // Index of the first record whose description equals text, ignoring case; -1 when none.
    int indexofnetworkname(QString text);
    // Index of the first record of the application id; -1 when none.
    int indexofappid(int appid);

    // The list.
    QDomDocument doc;
    QList<TSoftversion *> softlist; // owned

    // A record.
    int appid = 0;
    QString name;
    QString windowclass;
    QString comstr;
    QString regcommand;
    QString modulename;
    QString wintitle;
    QString appext;
    QString softtitle;
    QString description;

private:
    void clearlist();
};
