// JQ driven from outside as a school runs it: its program folder laid out
// beside the demo room, its client process, the exam paper's focus steps,
// and its message windows on the X display (found by title and size, their
// buttons placed as JQ places them). The shared services must be up.
#pragma once

#include "zvclienttestenv.h"
#include "zvdemoroomserver.h"
#include "zvxdisplay.h"

#include "tzvgeneraldialog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace ZvClientTest {

// Children of a process, from /proc.
inline QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> found;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile status("/proc/" + entry + "/status");
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:") && line.mid(5).trimmed().toLongLong() == parent)
                found << pid;
        }
    }
    return found;
}

// The focus steps from the paper's hand-in button back to the first question
// of the type given (the paper ends with one element per question that takes
// the keys, then the hand-in button), with the question's guid; -1 when the
// candidate's paper has none.
inline QPair<int, QString> stepsToQuestion(const DemoRoomServer &room, int type)
{
    const QString account = "usercode=" + room.candidateCode + "&userpasswd=" + room.candidatePassword;
    const QJsonArray questions =
        QJsonDocument::fromJson(
            commonInstance->synchronizationget(room.url("student/getpaperdata.ashx?" + account), 10000).toUtf8())
            .object().value("data").toObject().value("questionlist").toArray();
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
// room server at url its first address.
inline bool copyJqFolder(const QString &folder, const QString &url)
{
    if (!QDir().mkpath(folder)
        || QProcess::execute("cp", {"-a", QFileInfo(ZvTest::built(ZV_JQ_PROGRAM)).absolutePath() + "/.", folder}) != 0)
        return false;
    QString appXml = ZvCommon::getStrFromFile(folder + "/config/app.xml");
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

} // namespace ZvClientTest
