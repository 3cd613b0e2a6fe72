// ZVProxyZip: the server's package tool.
//   ZVProxyZip zip                  pack the web files into data.db beside the tool
//   ZVProxyZip unzip <base address> update the program folder from the central service
// Any other first argument ends the program at once.
#include "mainzipwindow.h"

#include "tzvsqlitectrol.h"
#include "zvcalendar.h"
#include "zvcommon.h"

#include <QApplication>
#include <QTextCodec>

int main(int argc, char **argv)
{
    // Before any thread (the download and the swap log with dates).
    ZvCalendar::prepare();
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
    ZvCommon::setVariant(ZvCommon::Variant::PackageTool);
    TzvSqlitectrol::setDefaultForm(TzvSqlitectrol::Form::Zip);
    commoninstance->init();

    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const QString base = args.value(2);
    if (mode != QLatin1String("zip") && mode != QLatin1String("unzip"))
        return 0;
    MainZipWindow window;
    if (!window.loadconverdll())
        return 0;
    if (mode == QLatin1String("unzip")) {
        if (base.isEmpty())
            return 0;
        window.baseurl = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    }
    window.setmode(mode);
    return app.exec();
}
