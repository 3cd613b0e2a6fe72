#pragma once

// The exam client's program entry. A start without the supervised mark is
// the supervisor: it hands its last argument to a running client (and ends),
// or runs the client as its child and starts it again after a crash, with
// message 3. The child is the client itself: splash, shared services, the
// main window on its first page, the event loop.
int zvJqMain(int argc, char **argv);

// The environment entry that marks the supervised child.
extern const char jqSupervisedMark[]; // "ZV_JQ_SUPERVISED"
// The title of the crash message window (found by title like every window).
extern const char jqCrashMessageTitle[];
