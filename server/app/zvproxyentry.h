#pragma once

// The room server's program entry: single-instance probe, preparation of the
// machine, main window and start-up steps, then the event loop. Returns the
// process exit code (0 for a second start and every failed start-up).
int zvProxyMain(int argc, char **argv);
