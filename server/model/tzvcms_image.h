// Record of table CMS_Image: pictures of questions, options and students.
// The picture's bytes are held as base64 text in `content`; the setter
// encodes whatever it is given (bytes as they are, text as UTF-8). The
// column holds the bytes themselves (a blob): Getimagelist reads blob cells
// as bytes and addimagesql writes the decoded bytes as a blob literal, so a
// picture with zero bytes in it survives the round trip.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class TZVCMS_Image : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(QString, fileName)
    ZV_FIELD(int, size)
    Q_PROPERTY(QVariant content READ GETcontent WRITE SETcontent)
    ZV_FIELD(QString, updateTime)
    ZV_FIELD(QString, FK_CMS_Comment_Image_Guid)
    ZV_FIELD(QString, FK_CMS_Article_Image_Guid)
    ZV_FIELD(QString, FK_Zizezizidi_Option_Image_Guid)
    ZV_FIELD(QString, FK_Zizezizidi_AssessmentItem_Image_Guid)

public:
    explicit TZVCMS_Image(QObject *parent = nullptr);

    Q_INVOKABLE QString GETcontent() { return content; }
    Q_INVOKABLE void SETcontent(QVariant value);

    // The picture's bytes (content decoded).
    QByteArray contentbytes() const;

    // Like Getobjectlist, but blob cells arrive as bytes, not as text cut
    // at the first zero byte.
    void Getimagelist(QString sql);

    // Inserts the properties as one row, content as its bytes; journalled
    // like addsql.
    bool addimagesql();

    QString content;
};
