#include "zvtest.h"
#include "zvtsanqt_p.h"

#include <QApplication>
#include <QDir>
#include <memory>
#include <vector>

namespace {

struct Entry {
    const char *name;
    ZvTest::Factory factory;
};

std::vector<Entry> &registry()
{
    static std::vector<Entry> entries;
    return entries;
}

} // namespace

bool ZvTest::registerClass(const char *name, Factory factory)
{
    registry().push_back({name, std::move(factory)});
    return true;
}

QString ZvTest::sourceDir()
{
    const QByteArray env = qgetenv("ZV_TEST_SOURCE_DIR");
    return env.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(env);
}

QString ZvTest::dataPath(const QString &relative)
{
    return sourceDir() + "/tests/data/" + relative;
}

QString ZvTest::buildDir()
{
    const QByteArray env = qgetenv("ZV_BUILD_DIR");
    return env.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(env);
}

QString ZvTest::built(const char *relative)
{
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QString::fromUtf8(relative)));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QStringList args = app.arguments();
    QString only;
    const int classArg = args.indexOf("-class");
    if (classArg >= 0 && classArg + 1 < args.size()) {
        only = args.at(classArg + 1);
        args.removeAt(classArg + 1);
        args.removeAt(classArg);
    }

    int failed = 0;
    for (const Entry &entry : registry()) {
        if (!only.isEmpty() && only != QLatin1String(entry.name))
            continue;
        std::unique_ptr<QObject> test(entry.factory());
        failed += QTest::qExec(test.get(), args);
    }
    return failed == 0 ? 0 : 1;
}
