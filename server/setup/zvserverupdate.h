// The room menu's downloads of programs from the central service: the
// server version check with the update tool (start-up and 检查更新) and the
// school's fix-up program (异常处理). A downloaded program is checked (size,
// the central digest when the service gives one), written to a new file in
// the program folder, renamed into place with the execute bit and started
// from there; a failed check or write starts nothing. GUI thread only: the
// HTTP waits run local event loops.
#pragma once

#include <QByteArray>
#include <QString>

class ZvSetupHost;

class ZvServerUpdate
{
public:
    enum Outcome { Current, Started, Failed };

    // The smallest update tool accepted, and the largest fix-up download
    // that is refused.
    static const int ToolMinBytes = 102400;
    static const int FixupMaxRefusedBytes = 1024;
    // The update tool's download limit (ZV_UPDATE_TOOL_MS may shorten it).
    static const int ToolTimeoutMs = 120000;

    explicit ZvServerUpdate(ZvSetupHost *host);

    // The version check: Current (resulttext says why nothing is due),
    // Started (the tool runs), Failed (resulttext says why).
    Outcome checkupdate();
    // 检查更新: the check, then its text unless the tool was started.
    void softpage();
    // 异常处理: fetches and starts the school's fix-up program, then
    // reloads the main page.
    void showmainpage();

    // Whether reply names a newer version than running (both read as
    // numbers; a reply of 1 or more than 9 characters never does).
    static bool isnewer(const QString &reply, const QString &running);
    // Whether path may be fetched under the central address: relative,
    // without scheme, host, "..", "\" (also percent-encoded).
    static bool isrelativepath(const QString &path);
    // Writes bytes to a new file in the program folder and renames it to
    // name with the execute bit; false when anything fails.
    static bool installprogram(const QString &name, const QByteArray &bytes);

    QString resulttext;

private:
    QString baseaddress() const;
    QString fetchdigest(const QString &name) const;

    ZvSetupHost *host; // not owned
};
