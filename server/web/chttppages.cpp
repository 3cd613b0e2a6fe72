// The two pages the server fills before it sends them: the student's start
// page (placeholders and the module choice) and the login page (title and
// client version). Templates come from the page cache only. Job threads.
#include "chttpiocontext.h"

#include "tzvexamroomstudent.h"
#include "tzvexamstate.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvwebroom.h"

#include <QMutexLocker>

namespace {

const char kClass[] = "CHttpIoContext";
const char kTitleTemplate[] = "<title>{信息技术中考}</title>";

QString titleTag(const QString &title)
{
    return QStringLiteral("<title>") + title + QStringLiteral("</title>");
}

// The module choice of paper method 3: the compulsory module fixed and
// ticked, then each further module once, open while nothing is chosen.
QString moduleList(const TZVExamState &settings, const QString &elective)
{
    if (settings.papermethod != 3 || settings.papermodulegrouplist.isEmpty())
        return QString();
    const QString type = settings.modulenum > 1 ? QStringLiteral("checkbox") : QStringLiteral("radio");
    const QString first =
        settings.papermodulegrouplist.first().toMap().value(QStringLiteral("groupname")).toString();
    QString list = QStringLiteral("<li><input type=\"") + type
                   + QStringLiteral("\" name=\"model2\" disabled=\"disabled\" value=") + first
                   + QStringLiteral(" checked=\"checked\"/>") + first + QStringLiteral("</li>");
    QString listed = first;
    const bool open = elective.isEmpty() || elective == QLatin1String("100");
    for (int i = 1; i < settings.papermodulegrouplist.size(); ++i) {
        const QString name =
            settings.papermodulegrouplist.at(i).toMap().value(QStringLiteral("groupname")).toString();
        if (listed.contains(name))
            continue;
        listed += QLatin1Char(',') + name;
        QString tail;
        if (open)
            tail = QStringLiteral(" />");
        else if (elective.contains(name))
            tail = QStringLiteral(" disabled=\"disabled\" checked=\"checked\" />");
        else
            tail = QStringLiteral(" disabled=\"disabled\"/ />");
        list += QStringLiteral("<li id=\"") + name + QStringLiteral("\"><input type=\"") + type
                + QStringLiteral("\" name=\"model\" value=") + name + tail + name + QStringLiteral("</li>");
    }
    return list;
}

} // namespace

QString CHttpIoContext::makestudentindex(const QString &code, tzvexamroomstudent *student)
{
    return zvGuarded(kClass, "makestudentindex", QString(), [&]() -> QString {
        QString name = QStringLiteral("studentindex.html");
        QString page = readpagefile(name);
        if (page.isEmpty())
            return QStringLiteral("考试需知页面丢失");
        const QSharedPointer<const ZvWebRoom> room = requestroom();
        const QSharedPointer<TZVExamState> settings = room->settings();
        QString elective;
        {
            QMutexLocker locker(&commoninstance->statemutex);
            elective = student->electiveid;
        }
        page.replace(QStringLiteral("诺维考试需知"), settings->examneedsknowtics);
        page.replace(QStringLiteral("诺维考号"), code);
        page.replace(QStringLiteral("诺维姓名"), student->name);
        page.replace(QStringLiteral("诺维性别"), student->sextext);
        page.replace(QStringLiteral("诺维学校"), room->schoolname);
        page.replace(QStringLiteral("诺维图片"), student->picstr);
        page.replace(QStringLiteral("诺维密码"), student->passwd);
        page.replace(QStringLiteral("诺维模块数量"), QString::number(settings->modulenum));
        page.replace(QString::fromUtf8(kTitleTemplate), titleTag(settings->GEThtmltitle()));
        page.replace(QStringLiteral("诺维用户GUID"), student->GETguid());
        page.replace(QStringLiteral("诺维端口"), QString::number(room->clientport));
        page.replace(QStringLiteral("诺维测评"), QString::number(settings->assess));
        page.replace(QStringLiteral("诺维选修模块"), moduleList(*settings, elective));
        return page;
    });
}

void CHttpIoContext::sendloginpage(const QString &name, bool keepalive)
{
    zvGuardedVoid(kClass, "sendloginpage", [&] {
        QString page_name = name;
        QString page = readpagefile(page_name);
        if (page.isEmpty()) {
            HttpSendError("404 Not Found", QByteArray("登录页面丢失"), keepalive);
            return;
        }
        const QSharedPointer<const ZvWebRoom> room = requestroom();
        const QString title = room->settings()->GEThtmltitle();
        page.replace(QString::fromUtf8(kTitleTemplate), titleTag(title));
        page.replace(QStringLiteral("{信息技术中考}</h1>"), title + QStringLiteral("</h1>"));
        page.replace(QStringLiteral("jqversion"), room->clientversion);
        HttpSendstr(page.toUtf8(), keepalive);
    });
}
