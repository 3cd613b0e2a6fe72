// A running JQ as the tests see and drive it from outside, as a school
// does: its folder laid out beside the room server (with the scripted
// Flash movie library when asked), its processes and those of its task
// programs, the paper's questions by focus steps, its message windows on
// the display (found by title and size, their buttons placed as JQ places
// them), zvie's options dialog, and the Flash movie's script and log. The
// shared services must be up.
#pragma once

#include "zvclienttestenv.h"
#include "zvdemoroomserver.h"
#include "zvxdisplay.h"

#include "tzvgeneraldialog.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace ZvClientTest {

// The parent of a process, from /proc; 0 when it is gone.
inline qint64 parentOf(qint64 pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:"))
                return line.mid(5).trimmed().toLongLong();
        }
    }
    return 0;
}

// Children of a process, from /proc.
inline QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> found;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric && parentOf(pid) == parent)
            found << pid;
    }
    return found;
}

// The running processes of the program file given. A fork of one of them
// that has not run its own program yet (Qt's D-Bus thread forks to look for
// a session bus where none runs) is not another start of it.
inline QList<qint64> processesOf(const QString &program)
{
    const QString wanted = QFileInfo(program).canonicalFilePath();
    QList<qint64> found;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric && QFileInfo("/proc/" + entry + "/exe").canonicalFilePath() == wanted)
            found << pid;
    }
    QList<qint64> started;
    for (const qint64 pid : qAsConst(found)) {
        if (!found.contains(parentOf(pid)))
            started << pid;
    }
    return started;
}

// The candidate's paper as the page gets it.
inline QJsonArray paperQuestions(const DemoRoomServer &room)
{
    const QString account = "usercode=" + room.candidateCode + "&userpasswd=" + room.candidatePassword;
    return QJsonDocument::fromJson(
               commonInstance->synchronizationget(room.url("student/getpaperdata.ashx?" + account), 10000).toUtf8())
        .object().value("data").toObject().value("questionlist").toArray();
}

// The focus steps from the paper's hand-in button back to the first question
// of the type given (the paper ends with one element per question that takes
// the keys, then the hand-in button), with the question's guid; -1 when the
// candidate's paper has none.
inline QPair<int, QString> stepsToQuestion(const DemoRoomServer &room, int type)
{
    const QJsonArray questions = paperQuestions(room);
    for (int i = 0; i < questions.size(); ++i) {
        const QJsonObject question = questions.at(i).toObject();
        if (question.value("interactionType").toVariant().toInt() == type)
            return qMakePair(questions.size() - i + 1, question.value("guid").toString());
    }
    return qMakePair(-1, QString());
}

// JQ's message window with a text, built here as JQ builds it: where its
// 确定 and 取消 are, and its size.
struct MessageButtons {
    QPoint ok = QPoint(-1, -1);
    QPoint cancel = QPoint(-1, -1);
    QSize size;
};

inline MessageButtons messageButtonsOf(const QString &text, bool withCancel = true)
{
    const TZVParentDialog::Variant before = TZVParentDialog::variant();
    TZVParentDialog::setVariant(TZVParentDialog::Variant::Client);
    MessageButtons found;
    {
        TZVgeneralDialog dialog(nullptr);
        QTimer::singleShot(300, &dialog, [&] {
            found.ok = dialog.okbutton->mapTo(&dialog, dialog.okbutton->rect().center());
            if (withCancel)
                found.cancel = dialog.canclebutton->mapTo(&dialog, dialog.canclebutton->rect().center());
            found.size = dialog.size();
            dialog.cancleclicked();
        });
        dialog.showcodemessage(-1, text, withCancel, 0, 0);
    }
    TZVParentDialog::setVariant(before);
    return found;
}

// Xvfb on a screen of the size given, and the demo room server (scoring at
// the hand-in; writerOptions added) from its folder; the failure, or empty.
inline QString startDisplayAndRoom(XDisplay &display, const QSize &screen, DemoRoomServer &room,
                                   const QStringList &writerOptions = QStringList())
{
    if (display.start(screen).isEmpty())
        return QStringLiteral("Xvfb (package xvfb) does not start");
    return room.start(QStringList{"--assess=0"} + writerOptions);
}

// JQ's program folder copied to folder as the demo room lays it out, the
// room server at url its first address; with the scripted Flash movie as
// its Flash control when movie is set.
inline bool copyJqFolder(const QString &folder, const QString &url, bool movie = false)
{
    if (!QDir().mkpath(folder)
        || QProcess::execute("cp", {"-a", QFileInfo(ZvTest::built(ZV_JQ_PROGRAM)).absolutePath() + "/.", folder}) != 0)
        return false;
    if (movie && !QFile::copy(ZvTest::built(ZV_FAKE_MOVIE), folder + "/libFlash.so"))
        return false;
    QString appXml = ZvCommon::getStrFromFile(folder + "/config/app.xml");
    if (!appXml.contains("url=\"http://127.0.0.1/\""))
        return false;
    appXml.replace("url=\"http://127.0.0.1/\"", "url=\"" + url + "\"");
    return ZvCommon::WriteStrFromFile(folder + "/config/app.xml", appXml);
}

// JQ's visible message windows (and those of the other frames titled as
// they are), by id.
inline QStringList messageWindows(const XDisplay &display)
{
    const QString found = display.xdo({"search", "--onlyvisible", "--name", "^Dialog$"});
    return found.isEmpty() ? QStringList() : found.split('\n');
}

// JQ's visible message window nearest in size to the one given, or empty.
inline QString messageWindow(const XDisplay &display, const QSize &size)
{
    QString found;
    int nearest = 100;
    for (const QString &window : messageWindows(display)) {
        const QSize shown = display.size(window);
        const int off = qAbs(shown.width() - size.width()) + qAbs(shown.height() - size.height());
        if (shown.isValid() && off < nearest) {
            found = window;
            nearest = off;
        }
    }
    return found;
}

// Where a button built at point in a window of size built is in that window
// as shown: the buttons close the window's last row, and a wider text (JQ's
// fonts on its display) widens the columns in front of them by at most the
// difference; half of it keeps the click well inside the 50-pixel button.
inline QPoint buttonIn(const QPoint &point, const QSize &built, const QSize &shown)
{
    return QPoint(point.x() + (shown.width() - built.width()) / 2, shown.height() - (built.height() - point.y()));
}

// Whether the room server has taken a client link's connection on its
// port: an established connection whose socket the server holds (a
// connection still waiting to be taken has no inode), from /proc.
inline bool linkTaken(quint16 port)
{
    const QString local = QString(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
            if (f.size() > 9 && QString::fromLatin1(f.at(1)).endsWith(local) && f.at(3) == "01" && f.at(9) != "0")
                return true;
        }
    }
    return false;
}

// The names of the windows the display shows.
inline QStringList shownWindows(const XDisplay &display)
{
    QStringList names;
    for (const QString &id : display.xdo({"search", "--onlyvisible", "--name", ""}).split('\n')) {
        const QString name = id.isEmpty() ? QString() : display.xdo({"getwindowname", id});
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// zvie's homepage set as the candidate sets it: 工具 → Internet 选项, the
// address, 确定 (the dialog's fixed places).
inline bool setZvieHomepage(const XDisplay &display, const QString &address)
{
    const QString zvie = display.window(QString::fromUtf8("诺维JQ"));
    if (zvie.isEmpty()
        || display.xdo({"windowfocus", "--sync", zvie, "key", "--delay", "300", "alt+t", "o"}).isNull())
        return false;
    const QString options = display.window(QString::fromUtf8("Internet属性"));
    return !options.isEmpty() && display.typeInto(options, QPoint(252, 103), address)
           && display.click(options, QPoint(185, 431));
}

// The call text the movie gets for a function with string arguments.
inline QString movieCall(const QString &name, const QStringList &args = {}, const QString &type = "xml")
{
    QString text = "<invoke name=\"" + name + "\" returntype=\"" + type + "\"><arguments>";
    for (const QString &arg : args)
        text += "<string>" + arg + "</string>";
    return text + "</arguments></invoke>";
}

// A lab movie's record of section section whose entries are
// "id|overed|helped" ("-" leaves the attribute out).
inline QString labRecord(const QString &section, const QStringList &entries)
{
    QString xml = "<record><section id=\"" + section + "\">";
    for (const QString &entry : entries) {
        const QStringList f = entry.split('|');
        xml += "<step id=\"" + f.value(0) + "\"";
        if (f.value(1) != "-")
            xml += " overed=\"" + f.value(1) + "\"";
        if (f.value(2) != "-")
            xml += " helped=\"" + f.value(2) + "\"";
        xml += "/>";
    }
    return xml + "</section><section id=\"2\"><step id=\"9\" overed=\"true\"/></section></record>";
}

// The calls the movies of a running JQ got, from the log beside the library.
inline QStringList movieLog(const QString &folder)
{
    QStringList lines;
    QFile log(folder + "/flashmovie.log");
    if (log.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : log.readAll().split('\n'))
            if (!line.isEmpty())
                lines << QString::fromUtf8(QByteArray::fromBase64(line));
    }
    return lines;
}

// The value texts of the points in the root's child number n (from 1).
inline QStringList valuesIn(const QString &xml, int n)
{
    QDomDocument doc;
    doc.setContent(xml);
    QStringList values;
    const QDomNode container = doc.documentElement().childNodes().at(n - 1);
    for (QDomElement p = container.firstChildElement(); !p.isNull(); p = p.nextSiblingElement())
        values << p.firstChildElement("value").text();
    return values;
}

} // namespace ZvClientTest
