// Prints N admission tickets (default 1000) the way a page asks for them:
// the pages are built, rendered to images and painted into a PDF through
// the preview's paint slot. Prints the time per page and the peak memory.
// Run offscreen: QT_QPA_PLATFORM=offscreen zvprintbench [count [folder]]; the
// pages, images and PDF stay in folder when one is given.
#include "zvcommon.h"
#include "zvprintexamdialog.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

QString pdfPath;
qint64 paintMs = 0;

void paintToPdf(QPrintPreviewDialog *preview)
{
    QElapsedTimer clock;
    clock.start();
    QPrinter *printer = preview->printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdfPath);
    emit preview->paintRequested(printer);
    paintMs = clock.elapsed();
}

QString photo()
{
    QImage image(110, 140, QImage::Format_RGB32);
    image.fill(QColor(200, 210, 230));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "<img src=\"data:image/png;base64," + QString::fromLatin1(bytes.toBase64()) + "\" />";
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    QTemporaryDir scratch;
    const QDir folder(argc > 2 ? QString::fromLocal8Bit(argv[2]) : scratch.path());
    QDir().mkpath(folder.path() + "/img");
    if (!QFile::copy(QStringLiteral(ZV_SOURCE_DIR "/client/app/resources/img/student.da"),
                     folder.path() + "/img/student.da")) {
        std::fprintf(stderr, "student.da not found\n");
        return 1;
    }
    appPath = folder.path() + "/";
    pdfPath = folder.path() + "/tickets.pdf";

    const QString picture = photo().toHtmlEscaped();
    QString xml = "<root>";
    for (int i = 1; i <= count; ++i)
        xml += QString("<s><n>2026%1</n><m>学生%1</m><x>男</x><p>pw%1</p><r>第一考场</r><c>第一中学</c>"
                       "<t>2026-06-20 09:00</t><i>%2</i></s>")
                   .arg(i)
                   .arg(picture);
    xml += "</root>";

    ZvPrintexamDialog::setPreviewRunner(&paintToPdf);
    ZvPrintexamDialog dialog;
    QElapsedTimer clock;
    clock.start();
    dialog.Printstudent(xml);
    const qint64 totalMs = clock.elapsed();
    const int pages = dialog.pagecount - 1;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("tickets %d, pages %d, PDF %lld bytes\n", count, pages, static_cast<long long>(QFile(pdfPath).size()));
    std::printf("total %.2f s, %.3f s per page (of which painting to PDF %.3f s per page)\n", totalMs / 1000.0,
                pages ? totalMs / 1000.0 / pages : 0.0, pages ? paintMs / 1000.0 / pages : 0.0);
    std::printf("peak memory %.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
