// The question record of the local bank (table questioninfo): the values by
// which questions are drawn, and the drawing's selection of question ids.
#pragma once

#include "tzvmodelparent.h"

class tzvQuestionInfo : public tzvmodelparent
{
    Q_OBJECT
    Q_PROPERTY(QString knowledgeguid READ GETknowledgeguid WRITE SETknowledgeguid)
    Q_PROPERTY(QString zoneguid READ GETzoneguid WRITE SETzoneguid)
    Q_PROPERTY(qint64 sensitometry READ GETsensitometry WRITE SETsensitometry)
    Q_PROPERTY(float difficultypoint READ GETdifficultypoint WRITE SETdifficultypoint)
    Q_PROPERTY(QString updatetime READ GETupdatetime WRITE SETupdatetime)
    Q_PROPERTY(int interactionType READ GETinteractionType WRITE SETinteractionType)

public:
    explicit tzvQuestionInfo(QObject *parent = nullptr);

    Q_INVOKABLE void SETknowledgeguid(const QString &value) { knowledgeguid = value; }
    Q_INVOKABLE QString GETknowledgeguid() const { return knowledgeguid; }
    Q_INVOKABLE void SETzoneguid(const QString &value) { zoneguid = value; }
    Q_INVOKABLE QString GETzoneguid() const { return zoneguid; }
    Q_INVOKABLE void SETerrornumber(qint64 value) { errornumber = value; }
    Q_INVOKABLE qint64 GETerrornumber() const { return errornumber; }
    Q_INVOKABLE void SETcorrectnumber(qint64 value) { correctnumber = value; }
    Q_INVOKABLE qint64 GETcorrectnumber() const { return correctnumber; }
    Q_INVOKABLE void SETsensitometry(qint64 value) { sensitometry = value; }
    Q_INVOKABLE qint64 GETsensitometry() const { return sensitometry; }
    Q_INVOKABLE void SETdifficultypoint(float value) { difficultypoint = value; }
    Q_INVOKABLE float GETdifficultypoint() const { return difficultypoint; }
    Q_INVOKABLE void SETupdatetime(const QString &value) { updatetime = value; }
    Q_INVOKABLE QString GETupdatetime() const { return updatetime; }
    Q_INVOKABLE void SETinteractionType(int value) { interactionType = value; }
    Q_INVOKABLE int GETinteractionType() const { return interactionType; }

    // The selection of the current criteria: "?" placeholders in the text,
    // their values in wherebinds (in text order).
    QString Getwheresql();
    // The ids of that selection joined by ",".
    QString Getguidlist();
    // One entry per row of objlist: its guid -> its updatetime.
    void Getguidtimemap(QMap<QString, QString> &map);

    QString knowledgeguid;
    QString zoneguid;
    qint64 sensitometry = 0;
    float difficultypoint = 0;
    QString updatetime;
    int interactionType = 0;
    qint64 errornumber = 0;
    qint64 correctnumber = 0;
    QString begintime;
    QString endtime;
    QVariantList wherebinds;
};
