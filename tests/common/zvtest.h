// Test registry: every QtTest class of a test binary registers itself with
// ZV_TEST(Class) and the shared main runs them in registration order.
// "-class Name" on the command line runs only that class; other arguments
// are passed to QTest::qExec unchanged.
#pragma once

#include <QObject>
#include <QString>
#include <QtTest/QtTest>
#include <functional>

namespace ZvTest {

using Factory = std::function<QObject *()>;
bool registerClass(const char *name, Factory factory);

// Source tree root (tests read fixtures from tests/data under it).
QString sourceDir();
// A path under tests/data.
QString dataPath(const QString &relative);
// The build tree root (tests start helper programs built there).
QString buildDir();
// A built file named relative to the test program's folder (the path macros
// of zv_test_paths), as an absolute path.
QString built(const char *relative);
// A TCP port free for a server another process starts. Taken below the
// range the kernel hands out for outgoing connections and port 0, so no
// other test's connection takes it between the probe and the server's own
// listen.
quint16 freePort();

} // namespace ZvTest

#define ZV_TEST(Class)                                                            \
    static const bool zvTestRegistered_##Class =                                 \
        ZvTest::registerClass(#Class, [] { return static_cast<QObject *>(new Class); });
