// The package tool in the app tests: a server folder to pack and the
// tool's pack run in process.
#pragma once

#include "mainzipwindow.h"
#include "zvapptestenv.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QtTest>

namespace ZvPackageToolTest {

// A server folder to pack at source: the web content, the dialog
// icons, stand-ins of the script libraries and the built server, with
// mark appended to each of markedPages.
inline bool writeServerSource(const QString &source, const QStringList &markedPages, const QByteArray &mark)
{
    const QString shipped = QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath();
    if (!ZvAppTestEnv::copyTree(ZvTest::sourceDir() + "/server/web/content", source)
        || !ZvAppTestEnv::copyTree(ZvTest::sourceDir() + "/resources/dialogs", source)
        || !QFile::copy(shipped + "/ZVProxy", source + "ZVProxy"))
        return false;
    for (const char *library : {"angular", "bootstrap", "bootstrap-ui", "blockUI"}) {
        QFile stub(source + "zvproxydata/" + library + "/" + library + ".js");
        if (!QDir().mkpath(QFileInfo(stub).path()) || !stub.open(QIODevice::WriteOnly) || stub.write("/* library */") < 0)
            return false;
    }
    for (const QString &page : markedPages) {
        QFile file(source + page);
        if (!file.open(QIODevice::Append) || file.write(mark) != mark.size())
            return false;
    }
    return true;
}

// Packs source with the package tool into the data.db of folder (which
// holds the tool's library), as the tool run from folder does; the
// texts the tool showed.
inline QStringList packWithTool(const QString &source, const QString &folder)
{
    const QString savedDir = appdir;
    const QByteArray savedEnv = qgetenv("ZV_APPDIR");
    appdir = folder;
    qputenv("ZV_APPDIR", folder.toLocal8Bit());
    QStringList shown;
    const auto savedBox = MainZipWindow::messagebox;
    MainZipWindow::messagebox = [&shown](QWidget *, const QString &, const QString &text) { shown << text; };
    {
        MainZipWindow tool;
        tool.loadconverdll();
        tool.setmode("zip");
        tool.lineEdit->setText(source);
        QTest::mouseClick(tool.pushButton_4, Qt::LeftButton);
    }
    MainZipWindow::messagebox = savedBox;
    appdir = savedDir;
    if (savedEnv.isNull())
        qunsetenv("ZV_APPDIR");
    else
        qputenv("ZV_APPDIR", savedEnv);
    return shown;
}

} // namespace ZvPackageToolTest
