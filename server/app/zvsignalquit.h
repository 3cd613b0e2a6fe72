// SIGINT and SIGTERM end the server as the tray's confirmed quit does
// (MainWindow::exitapp), so the teardown runs when the run command stops
// it. The signal handler only writes one byte into a pipe; the GUI thread
// reads it through a socket notifier.
#pragma once

class MainWindow;

namespace ZvSignalQuit {

// Call once on the GUI thread after the main window exists.
void install(MainWindow *window);

} // namespace ZvSignalQuit
