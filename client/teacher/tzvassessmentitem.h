// The question export: one question of an authoring page into a package
// file xml/<code><guid>.xml under the client folder. The package carries SQL
// Server insert statements (Base64 except the material and standard ones)
// for the question, its options, the object-storage images its HTML shows
// (with their bytes) and, for operation questions, the material, the
// standard document (with their texts) and the scoring points.
// Each statement is built in one pass from its values: texts quoted with
// every "'" doubled, numbers checked to be numbers. The package file is
// replaced whole or not at all.
// GUI thread; one object per export; downloads wait in local event loops.
#pragma once

#include "zvquestionexporter.h"

#include <QDomDocument>
#include <QObject>
#include <QString>
#include <QStringList>

class TzvAssessmentItem : public QObject, public ZvQuestionExporter
{
    Q_OBJECT
public:
    explicit TzvAssessmentItem(QObject *parent = nullptr);

    // Installs this exporter as the exam page's (the program does it once).
    static void install();

    QString questiontoxml(QString xml) override;
    QString materialtosql() override;

    QString itemtosql(const QDomNode &question);
    QString optiontosql(const QDomNode &option);
    void valuetonode(QDomNode parent, const QString &name, const QString &value);
    // The HTML with its object-storage images rewritten to the server path;
    // their img elements are appended to the package.
    QString imagestosql(const QString &html, const QString &kind, const QString &owner);
    QString ruleitemtosql();

    // The object-storage base of config/config.xml ("" when none is set).
    static QString objectStoreUrl();
    // The package file of the last questiontoxml ("" when none).
    QString filePath() const { return m_path; }

private:
    bool writePackage();

    QDomDocument document;
    QDomNode root;
    QString guid;
    int sortId = 0;
    QString code;
    QString content;
    QString answer;
    float score = 0;
    float difficulty = 0;
    QStringList typeList;
    QString updateTime;
    QString createTime;

    QString m_failure; // the export's failure text; "" while it goes well
    QString m_path;
    QString m_storeUrl;
};
