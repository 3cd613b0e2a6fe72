// Record of table Zizezizidi_RUDMaterial: the answer file of an operation
// question, one row per question in a student's answer database. The web
// server borrows these records (kind "100") to store an uploaded answer,
// tell its stored size and clear it, on its job threads.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class tzvRUDMaterial : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(QString, fileName)
    ZV_FIELD(QString, content)
    ZV_FIELD(int, size)
    ZV_FIELD(QString, FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid)

public:
    // The largest result page of an oral-English item that is stored (real
    // pages stay far below it).
    static constexpr qint64 kMaxItemPageBytes = qint64(4) << 20;

    explicit tzvRUDMaterial(QObject *parent = nullptr);

    // The answer document of an upload body in request: the bytes between
    // "norvelcontent=" and "&tzvaamrulexml=", up to a zero byte, and the
    // position of the second marker in *rule. False when the markers are
    // not both there in that order.
    static bool uploadedContent(const QByteArray &request, QByteArray *content, int *rule = nullptr);

    // Stores the packed answer of an upload body "norvelcontent=<answer>
    // &tzvaamrulexml=<rules>" (taken from `requestdata`, positions after
    // "headerlen") for the parameter "questionguid" in the answer database
    // of the attached `student`. "+OK", "ERR参数出错" (no student, or a
    // body without its markers: nothing stored) or "ERR数据库执行失败".
    // With "filename" "word.txt" the whole body (Base64 text, up to
    // "postlen", at most kMaxItemPageBytes) is the answer instead. The
    // question's guid is matched in upper case, as the paper stores it.
    QString UpdateTodb(QMap<QString, QString> &params) override;

    // Empties the stored answer, rule values and answer column of the
    // question "questionguid" in one transaction and logs it to log.txt.
    QString clearquestion(QMap<QString, QString> &params);

    Q_INVOKABLE QString addRUDMaterial(QString unused);
    // The stored size of the question's answer file on `databasename`; "0"
    // when the question has no answer-file row.
    Q_INVOKABLE QString getFilesize(QString questionguid);

private:
    QString storeItemPage(const QByteArray &request, qint64 headerlen, QMap<QString, QString> &params,
                          const QString &questionguid);
    QString storeAnswer(const QByteArray &blob, const QString &size, const QString &questionguid);
};
