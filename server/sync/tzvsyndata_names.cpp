// tzvsyndata: question-type names, section titles, the map lookup, the
// request host and the slots that answer without doing anything. None uses
// a member, so any thread may call them on any instance.
#include "tzvsyndata.h"

#include "zvcrashguard.h"
#include "zvquestiontypes.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

const char kClass[] = "tzvsyndata";

QMutex g_hostLock;
QString g_requesthost; // under g_hostLock

struct TypeNames
{
    int type;
    const char *display;
    const char *component;
};

// Types without an entry answer "题目" in both columns.
const TypeNames kTypeNames[] = {
    {1, "选择题", "选择题"},
    {2, "多选题", "多选题"},
    {3, "判断题", "判断题"},
    {4, "文件与文件夹", "RUDWindows"},
    {5, "Word 2003", "RUDWord"},
    {6, "Word 2010", "RUDWord2010"},
    {7, "Excel 2003", "RUDExcel"},
    {8, "Excel 2010", "RUDExcel2010"},
    {9, "PowerPoint 2003", "RUDPowerpoint"},
    {10, "PowerPoint 2010", "RUDPowerpoint2010"},
    {11, "题目", "RUDFrontpage"},
    {13, "Access 2013", "RUDAccess"},
    {14, "Access 2010", "RUDAccess2010"},
    {15, "IE", "AAMIE"},
    {16, "Email", "RUDEmail"},
    {17, "Flash", "RUDFlash"},
    {18, "Photoshop", "RUDPhotoshop"},
    {21, "综合应用", "RUDZonghe"},
    {24, "VB", "AAMVB"},
    {25, "打字测验", "RUDCharacterInput"},
    {26, "题目", "AAMIP"},
    {27, "题目", "RUDFlash"},
};

const TypeNames *typeNames(int type)
{
    for (const TypeNames &entry : kTypeNames) {
        if (entry.type == type)
            return &entry;
    }
    return nullptr;
}

QString pointsText(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

QString tzvsyndata::Getquestionname(int type)
{
    const TypeNames *names = typeNames(type);
    return QString::fromUtf8(names ? names->display : "题目");
}

QString tzvsyndata::GetTypename(int type)
{
    const TypeNames *names = typeNames(type);
    return QString::fromUtf8(names ? names->component : "题目");
}

void tzvsyndata::Madesectiontitle(QByteArray &page, QByteArray &section, int type, float points, int count)
{
    zvGuardedVoid(kClass, "Madesectiontitle", [&] {
        const QString name = questiontypemap.value(type);
        const QString title = QStringLiteral("<div class=\"test-title\">") + name + QStringLiteral("（每题")
                              + pointsText(double(points)) + QStringLiteral("分，共")
                              + pointsText(double(points * float(count))) + QStringLiteral("分）</div>");
        section.prepend(title.toUtf8());
        page.append(section);
        section.clear();
    });
}

QMap<QString, QMap<QString, QVariant>>
tzvsyndata::GetItemMapFromMap(QMap<QString, QMap<QString, QMap<QString, QVariant>>> maps, QString key)
{
    return maps.value(key);
}

void tzvsyndata::SaveHostfromHeader(const QString &header)
{
    zvGuardedVoid(kClass, "SaveHostfromHeader", [&] {
        QMutexLocker locker(&g_hostLock);
        if (!g_requesthost.isEmpty() && g_requesthost != QLatin1String("127.0.0.1"))
            return;
        const int at = header.indexOf(QLatin1String("Host:"));
        if (at <= 0)
            return;
        const int from = at + 5;
        const int end = header.indexOf(QLatin1String("\r\n"), from);
        g_requesthost = header.mid(from, end < 0 ? -1 : end - from).trimmed();
    });
}

QString tzvsyndata::requesthost()
{
    QMutexLocker locker(&g_hostLock);
    return g_requesthost;
}

QString tzvsyndata::UpdateQuestionScore()
{
    return QStringLiteral("+OK");
}

QString tzvsyndata::synbaseData(QString)
{
    return QStringLiteral("+OK");
}

QString tzvsyndata::synExamPaperData(QString)
{
    return QStringLiteral("+OK");
}

QString tzvsyndata::Downroomrecord()
{
    return QStringLiteral("+OK");
}

QString tzvsyndata::Madesigstupaper(QString, QString, int)
{
    return QStringLiteral("+OK");
}

// The slots below have no work of their own; they answer "+OK" so that a
// sequence calling them goes on.
QString tzvsyndata::DownQuestionList()
{
    return QStringLiteral("+OK");
}

QString tzvsyndata::DownstufromMsg()
{
    return QStringLiteral("+OK");
}

QString tzvsyndata::DownMaterialfromMsg()
{
    return QStringLiteral("+OK");
}

QString tzvsyndata::commitpaper(QString)
{
    return QStringLiteral("+OK");
}

QString tzvsyndata::UpdatestuState(QString)
{
    return QStringLiteral("+OK");
}
