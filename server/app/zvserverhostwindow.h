// The main window's side of ZvServerHost: GUI-thread work and coded
// messages go to the window's thread, the room summary lands in the
// window's members there. Installed by the start-up before the engine
// starts and removed by the teardown after the engine and workers stopped.
#pragma once

#include "zvserverhost.h"

#include <atomic>

class MainWindow;

class ZvServerHostWindow : public ZvServerHost
{
public:
    explicit ZvServerHostWindow(MainWindow *window);

    void showcodemessage(int code, const QString &argument) override;
    void roomloaded(const QString &schoolname, const QString &roomname, int machinecount) override;
    bool windowVisible() override;
    // Read on the window's thread; empty when the window does not answer
    // within a second.
    Addresses serveraddresses() override;

    // Kept by the window's show and hide events (GUI thread).
    std::atomic<bool> visible{false};

private:
    MainWindow *window; // outlives the installed host
};
