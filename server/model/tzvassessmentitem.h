// Record of table Zizezizidi_AssessmentItem: one question. In proxy.db a
// row carries the correct answer and the full marks; in a candidate's
// answer database the candidate's answer and the marks earned. UpdateTodb
// saves a choice answer of the logged-in candidate (update.ashx, kind 102).
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class tzvAssessmentItem : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(int, iD)
    ZV_FIELD(int, sortID)
    ZV_FIELD(QString, title)
    ZV_FIELD(int, interactionType)
    ZV_FIELD(QString, interactionDescription)
    ZV_FIELD(QString, content)
    ZV_FIELD(QString, answer)
    ZV_FIELD(QString, comment)
    ZV_FIELD(float, score)
    ZV_FIELD(QString, zongheparm)
    ZV_FIELD(int, seconds)
    ZV_FIELD(QString, feedBack)
    ZV_FIELD(int, reuseable)
    ZV_FIELD(QString, keys)
    ZV_FIELD(float, difficulty)
    ZV_FIELD(int, countOfUsed)
    ZV_FIELD(QString, dateTimeLatestUsed)
    ZV_FIELD(QString, dateTimeCreated)
    ZV_FIELD(QString, auditGuids)
    ZV_FIELD(QString, metadataGuid)
    ZV_FIELD(QString, FK_RuRA_WEB_Security_User_AssessmentItem_Guid)
    ZV_FIELD(QString, FK_Zizezizidi_Assessment_AssessmentItem_Guid)
    ZV_FIELD(QString, FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid)
    ZV_FIELD(QString, FK_Zizezizidi_AssessmentItemBank_AssessmentItem_Guid)
    ZV_FIELD(QString, commitdocname)

public:
    explicit tzvAssessmentItem(QObject *parent = nullptr);

    // Parameters "questionguid" and "answer" (percent-encoded); stores the
    // decoded answer in the attached student's answer database. "+OK",
    // "ERR参数错误" or "ERR数据库执行失败".
    QString UpdateTodb(QMap<QString, QString> &params) override;

    // content read as base64 (the bytes as UTF-8 up to a zero byte), and
    // content's UTF-8 bytes as base64.
    QString Getcontentfrombase64();
    QString Contenttobase64();
};
