// zvschooldb: writes the school and paper databases of the central
// stand-in's demo school.
//   zvschooldb <data folder> [--students N] [--photobytes B] [--questions Q]
//   zvschooldb <data folder> --import <file>   the offline room's import file
#include "zvschooldb.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("The stand-in's data folder."));
    options.addOption({QStringLiteral("students"), QStringLiteral("Generated candidates."), QStringLiteral("n"), "0"});
    options.addOption({QStringLiteral("photobytes"), QStringLiteral("Bytes per generated photo."), QStringLiteral("n"), "0"});
    options.addOption({QStringLiteral("questions"), QStringLiteral("Generated questions."), QStringLiteral("n"), "0"});
    options.addOption({QStringLiteral("import"), QStringLiteral("Write the offline import file instead."),
                        QStringLiteral("file")});
    options.process(app);
    if (options.positionalArguments().size() != 1) {
        QTextStream(stderr) << "zvschooldb: a data folder is required\n";
        return 2;
    }
    ZvSchoolDb::Extra extra;
    extra.students = qBound(0, options.value(QStringLiteral("students")).toInt(), 1000000);
    extra.photobytes = qBound(0, options.value(QStringLiteral("photobytes")).toInt(), 10 * 1024 * 1024);
    extra.questions = qBound(0, options.value(QStringLiteral("questions")).toInt(), 100000);
    QString error;
    const QString folder = options.positionalArguments().first();
    const bool written = options.isSet(QStringLiteral("import"))
                             ? ZvSchoolDb::writeImport(folder, options.value(QStringLiteral("import")), &error)
                             : ZvSchoolDb::write(folder, extra, &error);
    if (!written) {
        QTextStream(stderr) << "zvschooldb: " << error << "\n";
        return 1;
    }
    return 0;
}
