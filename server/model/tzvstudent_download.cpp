// tzvStudent::addstu: one candidate from the central service's student
// export. The photo goes to zvproxydata/pic/<code>.jpg (the code cleaned to
// a plain file name) and is journalled as a file entry for a standby; the
// insert of the candidate and the removal of its outbox row run in one
// transaction. Caller's thread (the request waits in a local event loop).
#include "tzvstudent.h"

#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvsqltext.h"

#include <QDomDocument>
#include <QFile>

namespace {

const char kClass[] = "tzvStudent";
const char kNoPhoto[] = "00000000-0000-0000-0000-000000000000";
// A photo entry of the standby journal: the standby copies the file.
const char kPhotoEntry[] = "zvfile pic/";
const int kStudentFields = 30;

int number(const QDomNodeList &fields, int at)
{
    return fields.at(at).toElement().text().toInt();
}

} // namespace

QString tzvStudent::addstu(QString guid)
{
    return zvGuarded(kClass, "addstu", QStringLiteral("ERRaddstu"), [&]() -> QString {
        const QString reply = httpgetdata(serveraddress + QStringLiteral("appcode/ExportStudent"),
                                          QStringLiteral("guid=") + guid, 1, 0);
        const QString failed = QStringLiteral("网络异常数据出错") + reply;
        if (!reply.contains(QLatin1String("+OK")))
            return failed;
        QDomDocument export_;
        export_.setContent(reply.mid(4));
        const QDomNodeList fields = export_.documentElement().firstChildElement().childNodes();
        if (fields.count() < kStudentFields)
            return failed;

        setguid(fields.at(0).toElement().text());
        SETidentity(fields.at(1).toElement().text());
        SETsex(number(fields, 2));
        SETexamType(number(fields, 3));
        SETreExam(number(fields, 4));
        SETinceptASIRes(number(fields, 5));
        SETexamBatchGuid(fields.at(14).toElement().text());
        SETforce(number(fields, 15));
        SETcode(fields.at(16).toElement().text());
        SETname(fields.at(17).toElement().text());
        SETpass(fields.at(18).toElement().text());
        SETdbstate(number(fields, 22));
        SETremainstime(0);
        SETexamBatchGuid(GETexamBatchGuid().toUpper());

        const QDomNodeList photo = fields.at(29).childNodes();
        if (photo.at(0).toElement().text() != QLatin1String(kNoPhoto)) {
            const QString photoName = photoNameOf(GETcode());
            QFile file(appdir + QStringLiteral("zvproxydata/pic/") + photoName);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return QStringLiteral("文件打开失败");
            file.write(QByteArray::fromBase64(photo.at(3).toElement().text().toLatin1()));
            file.close();
            WriteBackdatatoMessage(QLatin1String(kPhotoEntry) + photoName);
        }

        databasename = QStringLiteral("proxy.db");
        const QString upper = GETguid().toUpper();
        if (Getcount(QStringLiteral("select count(1) from Examination_Student where Examination_Student_guid=")
                     + zvSqlQuote(upper))
            != 0)
            return QStringLiteral("+OK");
        sqlmap.clear();
        sqlmap.insert(1, addsqlgroup());
        sqlmap.insert(2, QStringLiteral("delete from RuRA_Message_Message where RuRA_Message_Message_guid=")
                             + zvSqlQuote(upper));
        return Sqltran(sqlmap) ? QStringLiteral("+OK") : QStringLiteral("数据库执行出错");
    });
}
