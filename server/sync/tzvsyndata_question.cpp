// tzvsyndata: the download of one question (DownSigleQuestion) with its
// options and images, and the storing of one image record
// (SaveImgfromNode).
//
// The central service sends its object graph as XML after a four-character
// prefix; the question record's children are read by position, the paper
// link, option list and image list by name. The question row, its image
// rows and option rows go into proxy.db in one transaction with bound
// values; the image files are written under zvproxydata/pic/ only after it
// committed, each then journalled for a standby as a file entry. An image's
// guid and extension must match a plain pattern before they form a file
// name; an image that does not is left out.
// After a stored question the question store is loaded again.
//
// Caller's thread, holding the object's turn.
#include "tzvsyndata.h"
#include "tzvsyndata_p.h"

#include "tzvassessmentitem.h"
#include "tzvoption.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvjournalentry.h"
#include "zvsyncsql.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QMutexLocker>
#include <QRegularExpression>

using ZvCentral::integer;

namespace {

const char kClass[] = "tzvsyndata";
// A question record with fewer children is no question.
const int kQuestionFields = 13;
// The paper link is looked for from this position on.
const int kPaperLinkFrom = 15;

struct Image
{
    QString guid;
    QString extension; // from the last "." on, the dot included; may be empty
    QByteArray bytes;

    // The file under zvproxydata/pic/: the extension cut to four characters,
    // as the paper pages read it.
    QString fileName() const { return guid + extension.left(4); }
    ZvBoundSql insert() const
    {
        return {QStringLiteral("insert into CMS_Image (CMS_Image_guid,CMS_Image_fileName) values (?,?)"),
                {guid, guid + extension}, false};
    }
};

QDomNode childAt(const QDomNode &record, int position)
{
    return record.childNodes().at(position);
}

// All character data inside the child at position; empty for a missing
// position or a node that is no element.
QString textAt(const QDomNode &record, int position)
{
    const QDomNode child = childAt(record, position);
    return child.isElement() ? child.toElement().text() : QString();
}

QString attribute(const QDomNode &node, const QString &name)
{
    return node.isElement() ? node.toElement().attribute(name) : QString();
}

// The text of a node's first child, when that child is an element.
QString firstChildText(const QDomNode &node)
{
    const QDomNode first = node.firstChild();
    return first.isElement() ? first.toElement().text() : QString();
}

// One image record: guid, file name, (unread), Base64 bytes. False for a
// record with fewer than four children or a guid or extension that may not
// form a file name.
bool readImage(const QDomNode &node, Image *image)
{
    static const QRegularExpression guidPattern(QStringLiteral("^[0-9A-Za-z-]{1,64}$"));
    static const QRegularExpression extensionPattern(QStringLiteral("^(\\.[0-9A-Za-z]{1,10})?$"));
    if (node.childNodes().count() < 4)
        return false;
    image->guid = textAt(node, 0);
    const QString name = textAt(node, 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    image->extension = dot >= 0 ? name.mid(dot) : QString();
    if (!guidPattern.match(image->guid).hasMatch() || !extensionPattern.match(image->extension).hasMatch())
        return false;
    image->bytes = QByteArray::fromBase64(textAt(node, 3).toLatin1());
    return true;
}

bool writeImage(const Image &image)
{
    return ZvCommon::WriteStrFromFile(appdir + QStringLiteral("zvproxydata/pic/") + image.fileName(), image.bytes);
}

// What one question brings: its statements in order and its images.
struct QuestionWrite
{
    QList<ZvBoundSql> statements;
    QList<Image> images;

    void addImages(const QDomNode &list)
    {
        for (QDomNode node = list.firstChild(); !node.isNull(); node = node.nextSibling()) {
            Image image;
            if (!readImage(node, &image))
                continue; // takes no place in the statements
            statements << image.insert();
            images << image;
        }
    }

    void addOption(const QDomNode &record)
    {
        tzvOption option;
        option.setguid(textAt(record, 0));
        option.SETiD(integer(textAt(record, 1)));
        option.SETcontent(option.Contenttobase64(textAt(record, 2)));
        option.SETdbstate(integer(textAt(record, 3)));
        option.SETFK_Zizezizidi_AssessmentItem_Option_Guid(firstChildText(childAt(record, 4)).toUpper());
        addImages(childAt(record, 5));
        statements << ZvBoundSql::insertOf(&option, option.tablename);
    }
};

// A standby copies the image file: its name goes to the journal as a file
// entry, after the rows that name it. A name that is no picture name (no
// extension) is not journalled: as text it would be no statement either.
void journalImage(const Image &image)
{
    if (ZvJournalEntry::fileOf(image.fileName()).isEmpty())
        return;
    tzvmodelparent record(nullptr);
    record.databasename = QStringLiteral("proxy.db");
    record.WriteBackdatatoMessage(image.fileName());
}

} // namespace

QString tzvsyndata::DownSigleQuestion(QString guid)
{
    return zvGuarded(kClass, "DownSigleQuestion", QStringLiteral("ERR下载出错"), [&]() -> QString {
        QMutexLocker turn(&syncmutex);
        ZvSyncSql proxy;
        if (proxy.count({QStringLiteral("select count(1) from Zizezizidi_AssessmentItem where "
                                        "upper(Zizezizidi_AssessmentItem_guid)=?"),
                         {guid.toUpper()}},
                        "DownSigleQuestion")
            > 0) {
            qDebug() << guid + QStringLiteral("题目已存在");
            return QStringLiteral("+OK");
        }

        const QString reply = centralcall(QStringLiteral("appcode/ExportAssessmentItem"), QStringLiteral("Guid=") + guid,
                                          true, ZvCentral::kLongRequestMs);
        QDomDocument graph;
        graph.setContent(reply.mid(4)); // the prefix is never looked at
        const QDomNode record = graph.documentElement().firstChild();
        if (record.childNodes().count() < kQuestionFields)
            return QStringLiteral("ERR下载出错");

        tzvAssessmentItem question;
        question.setguid(textAt(record, 0));
        question.SETsortID(integer(textAt(record, 1)));
        question.SETtitle(textAt(record, 2));
        question.SETinteractionType(integer(textAt(record, 4)));
        question.SETcontent(textAt(record, 6));
        question.SETanswer(textAt(record, 7));
        question.SETscore(float(integer(textAt(record, 9))));
        question.SETdifficulty(textAt(record, 14).trimmed().toFloat());
        question.SETcountOfUsed(integer(textAt(record, 15)));
        question.SETcommitdocname(textAt(record, 20));
        question.SETdbstate(1);
        const QDomNodeList children = record.childNodes();
        for (int i = kPaperLinkFrom; i < children.count(); ++i) {
            const QDomNode child = children.at(i);
            if (child.nodeName() == QLatin1String("ERNavigate")
                && attribute(child, QStringLiteral("TypeName")) == QLatin1String("Zizezizidi.Assessment")) {
                question.SETFK_Zizezizidi_Assessment_AssessmentItem_Guid(firstChildText(child).toUpper());
                break;
            }
        }

        QuestionWrite write;
        write.statements << ZvBoundSql::insertOf(&question, question.tablename);
        const bool choice = question.GETinteractionType() <= 2;
        for (int i = 0; i < children.count(); ++i) {
            const QDomNode child = children.at(i);
            const QString target = attribute(child, QStringLiteral("TargetType"));
            if (choice) {
                if (child.nodeName() != QLatin1String("Association"))
                    continue;
                if (target == QLatin1String("CMS.Image")) {
                    write.addImages(child);
                } else if (target == QLatin1String("Zizezizidi.Option")) {
                    for (QDomNode option = child.firstChild(); !option.isNull(); option = option.nextSibling()) {
                        if (option.isElement())
                            write.addOption(option);
                    }
                }
            } else if (target == QLatin1String("CMS.Image")) {
                write.addImages(child); // operation and true/false questions keep no options
            }
        }
        if (!proxy.run(write.statements, "DownSigleQuestion"))
            return choice ? QStringLiteral("试题数据库操作失败") : QStringLiteral("ERR试题数据库操作失败");

        for (const Image &image : qAsConst(write.images)) {
            // A file that cannot be written does not undo the question.
            if (writeImage(image))
                journalImage(image);
        }
        LoadQuestionToMap(); // the question store with the new question; its answer is not needed here
        return QStringLiteral("+OK");
    });
}

QString tzvsyndata::SaveImgfromNode(QDomNode node)
{
    return zvGuarded(kClass, "SaveImgfromNode", QString(), [&]() -> QString {
        Image image;
        if (!readImage(node, &image))
            return QString();
        if (writeImage(image))
            journalImage(image);
        return image.insert().text();
    });
}
