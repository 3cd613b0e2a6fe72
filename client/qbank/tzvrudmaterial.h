// The material record of the local bank (table RUDMaterial). Nothing in the
// client creates it; it carries the record base's statement builders.
#pragma once

#include "tzvmodelparent.h"

class tzvRUDMaterial : public tzvmodelparent
{
    Q_OBJECT
    Q_PROPERTY(QString doctype READ GETdoctype WRITE SETdoctype)
    Q_PROPERTY(int size READ GETsize WRITE SETsize)
    Q_PROPERTY(QString fk_Question_Id READ GETfk_Question_Id WRITE SETfk_Question_Id)
    Q_PROPERTY(QString updateTime READ GETupdateTime WRITE SETupdateTime)

public:
    explicit tzvRUDMaterial(QObject *parent = nullptr)
        : tzvmodelparent(parent)
    {
        tablename = QStringLiteral("RUDMaterial");
    }

    Q_INVOKABLE QString GETgroupName() const { return groupName; }
    Q_INVOKABLE void SETgroupName(const QString &value) { groupName = value; }
    Q_INVOKABLE QString GETdoctype() const { return doctype; }
    Q_INVOKABLE void SETdoctype(const QString &value) { doctype = value; }
    Q_INVOKABLE void SETfk_Question_Id(const QString &value) { fk_Question_Id = value; }
    Q_INVOKABLE QString GETfk_Question_Id() const { return fk_Question_Id; }
    Q_INVOKABLE void SETfk_User_Id(const QString &value) { fk_User_Id = value; }
    Q_INVOKABLE QString GETfk_User_Id() const { return fk_User_Id; }
    Q_INVOKABLE void SETzoneguid(const QString &value) { zoneguid = value; }
    Q_INVOKABLE QString GETzoneguid() const { return zoneguid; }
    Q_INVOKABLE void SETupdateTime(const QString &value) { updateTime = value; }
    Q_INVOKABLE QString GETupdateTime() const { return updateTime; }
    Q_INVOKABLE int GETsize() const { return size; }
    Q_INVOKABLE void SETsize(int value) { size = value; }

    QString groupName;
    QString doctype;
    int size = 0;
    QString fk_Question_Id;
    QString fk_User_Id;
    QString zoneguid;
    QString updateTime;
};
