// The question exporter in its least form: one question of an authoring
// page into a question file of SQL insert texts, xml/<code><id>.xml under
// the client folder, and for operation questions its material, standard
// document and scoring points added to the same file. The teacher tools
// install the full exporter through setFactory.
// GUI thread; one object per export.
#pragma once

#include <QDomDocument>
#include <QObject>
#include <QString>
#include <QStringList>

class TzvAssessmentItem : public QObject
{
    Q_OBJECT
public:
    explicit TzvAssessmentItem(QObject *parent = nullptr);

    using Factory = TzvAssessmentItem *(*)();
    static void setFactory(Factory factory);
    // A new exporter without parent (the caller deletes it).
    static TzvAssessmentItem *create();

    // Writes the question file of the question XML; "OK" or an error text.
    virtual QString questiontoxml(QString xml);
    // Downloads the material and the standard document and adds them and
    // the scoring points to the question file; "OK" or an error text.
    virtual QString materialtosql();

    // The question file of the last questiontoxml ("" when none).
    QString filePath() const { return m_path; }

    QString guid;
    QString code;
    int questiontype = 0;
    QString materialDownloadInfo;
    QString standardDocDownloadInfo;
    QString rudFile; // the assessment XML as the page gives it (Base64)

protected:
    QString itemtosql(const QDomNode &question);
    QString optiontosql(const QDomNode &option);
    void valuetonode(QDomNode parent, const QString &name, const QString &value);
    bool writeFile();

    QDomDocument m_document;
    QDomNode m_root;
    QString m_path;
    QStringList m_types;
};
