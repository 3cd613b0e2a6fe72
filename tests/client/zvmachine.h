// Another machine of the room on this one, for a program that must meet
// the room server from an address of its own, as each student machine does
// (the room server tells its candidates' machines apart by address): a
// network namespace joined to this machine's by a veth pair. A program
// started through program() runs in it, reaches this machine at
// hostAddress and is seen here from address; X displays are reached
// through their socket files. Needs root and iproute2 (ip); start() says
// why it cannot make one.
#pragma once

#include <QCoreApplication>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>

namespace ZvClientTest {

class Machine
{
public:
    ~Machine()
    {
        if (!name.isEmpty()) {
            ip({"netns", "del", name});
            ip({"link", "del", name + "h"});
        }
    }

    // The failure, or empty once the machine is up.
    QString start()
    {
        static std::atomic<int> made{0};
        const qint64 pid = QCoreApplication::applicationPid();
        const int n = made++;
        // One /30 per machine: the process and its count keep them apart.
        const QString prefix = QStringLiteral("10.%1.%2.").arg(100 + pid % 100).arg((pid / 100) % 256);
        const int base = (n % 63) * 4;
        hostAddress = prefix + QString::number(base + 1);
        address = prefix + QString::number(base + 2);
        const QString wanted = QStringLiteral("zvm%1x%2").arg(pid % 1000000).arg(n);
        const QString host = wanted + "h", inside = wanted + "m";
        if (!ip({"netns", "add", wanted}))
            return QStringLiteral("no network namespace could be made (root and iproute2 are needed)");
        name = wanted;
        const QList<QStringList> steps = {
            {"link", "add", host, "type", "veth", "peer", "name", inside},
            {"link", "set", inside, "netns", name},
            {"addr", "add", hostAddress + "/30", "dev", host},
            {"link", "set", host, "up"},
            {"netns", "exec", name, "ip", "addr", "add", address + "/30", "dev", inside},
            {"netns", "exec", name, "ip", "link", "set", inside, "up"},
            {"netns", "exec", name, "ip", "link", "set", "lo", "up"},
        };
        for (const QStringList &step : steps) {
            if (!ip(step))
                return QStringLiteral("ip ") + step.join(' ') + QStringLiteral(" failed");
        }
        return QString();
    }

    // The program and arguments that run program with args on this machine.
    QPair<QString, QStringList> program(const QString &program, const QStringList &args = {}) const
    {
        return {QStringLiteral("ip"), QStringList{"netns", "exec", name, program} + args};
    }

    QString name;
    QString hostAddress; // this machine, as the other one reaches it
    QString address;     // the other machine, as this one sees it

private:
    static bool ip(const QStringList &args)
    {
        QProcess tool;
        tool.start(QStringLiteral("ip"), args);
        return tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }
};

} // namespace ZvClientTest
