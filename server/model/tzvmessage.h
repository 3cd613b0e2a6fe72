// Record of table RuRA_Message_Message: the room's queue of pending work
// (score uploads addressed "uploadscore", base-data downloads addressed by
// table name). The property TO forms the column RuRA_Message_Message_TO,
// which SQLite takes as the column RuRA_Message_Message_to that the
// hand-written statements use. Also serves as a plain statement runner.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class tzvMessage : public tzvmodelparent
{
    Q_OBJECT
    Q_PROPERTY(QString name READ GETNAME WRITE SETNAME)
    ZV_FIELD(QString, from)
    ZV_FIELD(QString, TO)

public:
    explicit tzvMessage(QObject *parent = nullptr);

    Q_INVOKABLE QString GETNAME() { return name; }
    Q_INVOKABLE void SETNAME(QString value) { name = value; }

    QString name;
};
