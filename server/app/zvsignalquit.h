// SIGINT and SIGTERM end the server as the tray's confirmed quit does
// (MainWindow::exitapp), so the teardown runs when the run command stops
// it. The signal handler only writes one byte into a pipe; the GUI thread
// reads it through a socket notifier. A signal that came before the main
// window existed (held) is acted on once it does.
#pragma once

class MainWindow;

namespace ZvSignalQuit {

// Catches the signals before the main window exists; install acts on them.
void hold();

// Call once on the GUI thread after the main window exists.
void install(MainWindow *window);

} // namespace ZvSignalQuit
