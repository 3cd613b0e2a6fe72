// The list of supported applications as the client's pages use it: one
// class serves as the list and as its record type. Filled and read on the
// owner's thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class TSoftversion : public QObject
{
    Q_OBJECT

public:
    explicit TSoftversion(QObject *parent = nullptr);
    ~TSoftversion() override;

    // Appends a record per child element of the root, in order.
    void loadxmltolist(QString xml);
    // Index of the first record whose module name equals name, ignoring case; -1 when none.
    int indexofname(QString name);
    // Index of the first record whose description equals text, ignoring case; -1 when none.
    int indexofnetworkname(QString text);

    QList<TSoftversion *> softlist; // owned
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
};
