// The exam documents printed from a page: password cards saved on the
// desktop, the resit and exam-site forms and the admission tickets through
// the print preview. The preview runner paints onto a PDF file, read back
// with poppler-utils (pdfinfo, pdftotext, pdfimages, pdftoppm). JQ from its folder on
// a private X display shows the preview for each printed document.
#include "zvclienttestenv.h"
#include "zvmodalanswer.h"
#include "zvxdisplay.h"

#include "jqentry.h"
#include "tzvprintexamdialog.h"
#include "tprogressview.h"
#include "zvexamwebpage.h"
#include "zvitemsinstall.h"
#include "zvneighbours.h"
#include "zvprintexamdialog.h"

#include <QBuffer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <memory>

namespace {

using ZvClientTest::base64;
using ZvClientTest::ModalAnswer;

// The preview runner of the tests: paints the preview's own printer into
// pdfPath and records its printable width in inches.
QString pdfPath;
int previews = 0;
double printableInches = 0;
QRectF printable; // inches
void paintToPdf(QPrintPreviewDialog *preview)
{
    ++previews;
    QPrinter *printer = preview->printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdfPath);
    printable = printer->pageRect(QPrinter::Inch);
    printableInches = printable.width();
    emit preview->paintRequested(printer);
}

QString run(const QString &program, const QStringList &args)
{
    QProcess tool;
    tool.start(program, args);
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return QString();
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    return out.isNull() ? QString("") : out; // null only when the tool failed
}

int pdfPages(const QString &pdf)
{
    const QRegularExpressionMatch m =
        QRegularExpression("Pages:\\s+(\\d+)").match(run("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of each page, laid out as printed.
QStringList pdfText(const QString &pdf)
{
    QStringList pages = run("pdftotext", {"-layout", pdf, "-"}).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// One line of layout text holding needle.
QString lineWith(const QString &text, const QString &needle)
{
    for (const QString &line : text.split('\n'))
        if (line.contains(needle))
            return line.simplified();
    return QString();
}

QString student(const QString &number, const QString &name, const QString &school = "第一中学",
                const QString &room = "第一考场", const QString &photo = QString())
{
    return "<s><n>" + number + "</n><m>" + name + "</m><x>男</x><p>pw" + number + "</p><r>" + room.toHtmlEscaped()
           + "</r><c>" + school.toHtmlEscaped() + "</c><t>9:00</t><i>" + photo.toHtmlEscaped() + "</i></s>";
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// JQ started from a copy of its folder, its home page on room printing the
// admission tickets of xml once loaded; ended with the object.
struct PrintingJq
{
    QTemporaryDir folder;
    QTemporaryDir sockets;
    QTemporaryDir drives;
    QProcess jq;

    bool start(ZvClientTest::HttpServer &room, const QString &xml, const QString &display)
    {
        const QString jqFolder = QFileInfo(ZvTest::built(ZV_JQ_PROGRAM)).absolutePath();
        if (QProcess::execute("cp", {"-a", jqFolder + "/.", folder.path() + "/"}) != 0)
            return false;
        QString appXml = ZvCommon::getStrFromFile(folder.path() + "/config/app.xml");
        appXml.replace("url=\"http://127.0.0.1/\"", "url=\"" + room.url() + "\"");
        if (!ZvCommon::WriteStrFromFile(folder.path() + "/config/app.xml", appXml))
            return false;
        room.answers["networkcheck.ashx"].body = "OK+";
        room.answers[""].body = ("<html><head><script>window.onload = function () { window.setTimeout(function () {"
                                 "  zvplus.printAdmissionTicket('" + base64(xml) + "'); }, 300); };"
                                 "</script></head><body>打印</body></html>")
                                    .toUtf8();
        return ZvClientTest::startJqOfFolder(jq, folder.path(), sockets.path(), drives.path(), display);
    }

    ~PrintingJq()
    {
        if (jq.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(jq.processId()), SIGTERM);
        if (!jq.waitForFinished(30000)) {
            jq.kill();
            jq.waitForFinished(10000);
        }
    }
};

QString students(int count)
{
    QString xml = "<root>";
    for (int i = 1; i <= count; ++i)
        xml += student(QString::number(i), "学生" + QString::number(i));
    return xml + "</root>";
}

} // namespace

class tst_PrintDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir clientDir;
    QTemporaryDir home;
    QTemporaryDir scratch;
    QByteArray savedConfig;
    QString desktop;

    QString web() const { return clientDir.path() + "/web/"; }

    // The page slot slot called with xml, as a page calls it.
    void print(const QString &slot, const QString &xml)
    {
        ZvExamWebPage page;
        QVERIFY(QMetaObject::invokeMethod(&page, slot.toLatin1(), Q_ARG(QString, base64(xml))));
    }

    QStringList webFiles(const QString &pattern) const
    {
        return QDir(web()).entryList({pattern}, QDir::Files, QDir::Name);
    }

    void clearWeb()
    {
        QDir(web()).removeRecursively();
        QVERIFY(QDir().mkpath(web() + "style"));
        for (const QString &sheet : {"style.css", "print.css"})
            QVERIFY(QFile::copy(ZvTest::sourceDir() + "/client/app/resources/web/style/" + sheet, web() + "style/" + sheet));
    }

private slots:
    void initTestCase()
    {
        ZvClientTest::programFolder();
        QVERIFY(ZvClientTest::copyClientFiles(clientDir.path()));
        for (const QString &shipped : {"img/passwd.da", "img/studentbu.da", "img/room.da", "img/student.da"})
            QVERIFY2(QFileInfo::exists(clientDir.path() + "/" + shipped), qPrintable(shipped));
        ZvClientTest::useFolder(clientDir.path() + "/");
        // The user's desktop folder, as the desktop settings name it.
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        desktop = home.path() + "/桌面";
        QVERIFY(QDir().mkpath(desktop));
        QVERIFY(ZvCommon::WriteStrFromFile(home.path() + "/user-dirs.dirs",
                                           "XDG_DESKTOP_DIR=\"" + desktop + "\"\n"));
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        zvInstallItems();
        ZvProgressView::install();
        ZvPrintexamDialog::setPreviewRunner(&paintToPdf);
        pdfPath = scratch.path() + "/printed.pdf";
    }

    void cleanupTestCase()
    {
        ZvPrintexamDialog::setPreviewRunner(nullptr);
        TZvprintexamDialog::setFactory(nullptr);
        Tprogressview::setFactory(nullptr);
        ZvClientTest::useFolder(ZvClientTest::programFolder());
        ZvClientTest::restoreEnv("XDG_CONFIG_HOME", savedConfig);
    }

    void init()
    {
        QFile::remove(pdfPath);
        previews = 0;
    }

    // The cards on the desktop: three to a page, cut lines between them and
    // after the last unless it ends a page; the room cell shows the room;
    // texts stay texts; only the owner reads the file; no preview.
    void passwordCards_data()
    {
        QTest::addColumn<int>("cards");
        QTest::addColumn<QString>("shape");
        QTest::newRow("four") << 4 << "card cut card cut card break card cut";
        QTest::newRow("three") << 3 << "card cut card cut card";
        QTest::newRow("one") << 1 << "card cut";
        QTest::newRow("none") << 0 << "";
    }

    void passwordCards()
    {
        QFETCH(int, cards);
        QFETCH(QString, shape);
        QString xml = "<root>";
        for (int i = 1; i <= cards; ++i)
            xml += QString("<c><a>考点%1</a><b>&lt;i&gt;姓名%1</b><t>场次%1</t><z>ZK%1</z><r>考场%1</r><p>PW%1</p>"
                           "<s>座%1</s><e>时间%1</e></c>")
                       .arg(i);
        QFile::remove(desktop + "/密码表.html");
        print("printPwd", xml + "</root>");
        QCOMPARE(previews, 0);
        const QString html = ZvCommon::getStrFromFile(desktop + "/密码表.html");
        QVERIFY(html.startsWith(ZvCommon::getStrFromFile(clientDir.path() + "/img/passwd.da")));
        QVERIFY(html.endsWith("</body></html>"));
        QCOMPARE(QFile(desktop + "/密码表.html").permissions() & 0x0077, QFileDevice::Permissions());
        QStringList found;
        static const QRegularExpression marks("<table width|请沿此虚线进行裁剪|page-break-after");
        for (auto it = marks.globalMatch(html); it.hasNext();) {
            const QString mark = it.next().captured();
            found << (mark.startsWith("<table") ? "card" : mark.startsWith("page") ? "break" : "cut");
        }
        QCOMPARE(found.join(' '), shape);
        for (int i = 1; i <= cards; ++i) {
            QVERIFY(html.contains(QString("场：</td><td>考场%1</td>").arg(i)));
            QVERIFY(html.contains(QString("名：</td><td>&lt;i&gt;姓名%1</td>").arg(i)));
            QVERIFY(html.contains(QString("<td>密&nbsp;&nbsp;码：</td><td>PW%1</td></tr>").arg(i)));
        }
        QVERIFY(!html.contains("<i>"));
    }

    // A card of another shape keeps its heading and an empty table; XML
    // that does not parse leaves the template and the closing tags.
    void passwordCardsOfOtherShapes_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("blocks");
        QTest::newRow("seven children") << "<root><c><a/><b/><c/><d/><e/><f/><g/></c></root>"
                                        << "<table width=\"700\" align=\"center\"></table>";
        QTest::newRow("not XML") << "<root><c>" << "";
    }

    void passwordCardsOfOtherShapes()
    {
        QFETCH(QString, xml);
        QFETCH(QString, blocks);
        print("printPwd", xml);
        const QString html = ZvCommon::getStrFromFile(desktop + "/密码表.html");
        const QString start = ZvCommon::getStrFromFile(clientDir.path() + "/img/passwd.da");
        QVERIFY(html.startsWith(start));
        QVERIFY(html.endsWith("</body></html>"));
        if (blocks.isEmpty())
            QCOMPARE(html, start + "</body></html>");
        else
            QVERIFY(html.contains(blocks));
    }

    // A desktop file that cannot be written: message 18 with its name.
    void passwordCardsThatCannotBeSaved()
    {
        const QString path = desktop + "/密码表.html";
        QFile::remove(path);
        QVERIFY(QDir().mkpath(path)); // a folder in its place
        ModalAnswer answer;
        print("printPwd", students(1));
        QDir(path).removeRecursively();
        QCOMPARE(answer.texts, QStringList{"密码表.html被占用,请关闭占用的应用程序再重试。"});
    }

    // The forms printed through the preview, read back page by page.
    void forms_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QStringList>("rows"); // "a|b": one printed line holds a and b and no other student
        const QString resitInfo = "<i><u>第一中学</u><b>第二批</b><w>病假</w></i>";
        QTest::newRow("resit of three")
            << "printResitRecord"
            << "<root>" + resitInfo + "<l><s><n>A001</n><m>甲</m></s><s><n>A002</n><m>乙</m></s>"
                                      "<s><n>A003</n><m>&lt;b&gt;丙</m></s></l></root>"
            << "bukao.html" << QStringList{"霁川省中考信息技术考试补考表", "第一中学", "第二批", "病假", "<b>丙"}
            << QStringList{"title"} << QStringList{"A001|A002", "A003|"};
        QTest::newRow("resit with its title")
            << "printResitRecord"
            << "<root><i title=\"某区补考表\"><u>二中</u><b>1</b><w>2</w></i><l><s><n>B1</n><m>丁</m></s></l></root>"
            << "bukao.html" << QStringList{"某区补考表", "二中"} << QStringList{"霁川省中考信息技术考试补考表"}
            << QStringList{"B1|"};
        QTest::newRow("resit not XML") << "printResitRecord" << "<root><i>" << "bukao.html"
                                       << QStringList{"霁川省中考信息技术考试补考表", "学校单位", "学生列表"}
                                       << QStringList() << QStringList();
        const QString siteInfo = "<i><a>第一中学</a><b>王老师</b><c>0101</c><d>电信</d><e>100M</e></i>";
        const QString room = "<r><a>%1</a><b>40</b><c>i5</c><d>i3</d><e>赛扬</e></r>";
        QTest::newRow("exam site, a room of four children left out")
            << "printApplySheet"
            << "<root>" + siteInfo + "<l>" + room.arg("一号考场") + "<r><a>二号考场</a><b/><c/><d/></r>"
                   + room.arg("三号考场") + "</l></root>"
            << "rooms.html"
            << QStringList{"霁川省初中信息技术学业水平考试", "考点申报表", "第一中学", "王老师", "电信", "100M",
                           "一号考场", "三号考场", "其他需要说明的情况"}
            << QStringList{"二号考场", "title"} << QStringList();
    }

    void forms()
    {
        QFETCH(QString, slot);
        QFETCH(QString, xml);
        QFETCH(QString, file);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QFETCH(QStringList, rows);
        clearWeb();
        print(slot, xml);
        QCOMPARE(previews, 1);
        const QStringList written = webFiles("*" + file);
        QCOMPARE(written.size(), 1);
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d" + file + "$").match(written.first()).hasMatch());
        QVERIFY(pdfPages(pdfPath) >= 1);
        const QString text = pdfText(pdfPath).join('\n');
        for (const QString &want : present)
            QVERIFY2(text.contains(want), qPrintable(want));
        for (const QString &unwanted : absent)
            QVERIFY2(!text.contains(unwanted), qPrintable(unwanted));
        static const QRegularExpression anyStudent("[AB]\\d+");
        for (const QString &row : rows) {
            const QStringList pair = row.split('|');
            const QString line = lineWith(text, pair[0]);
            QVERIFY2(!line.isEmpty(), qPrintable(row));
            QStringList numbers;
            for (auto it = anyStudent.globalMatch(line); it.hasNext();)
                numbers << it.next().captured();
            QCOMPARE(numbers, pair.last().isEmpty() ? QStringList{pair[0]} : pair);
        }
    }

    // An exam-site form without a five-part information element: nothing
    // is written or previewed, and nothing is said.
    void examSiteWithoutItsInformation_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::newRow("four parts") << "<root><i><a/><b/><c/><d/></i><l/></root>";
        QTest::newRow("six parts") << "<root><i><a/><b/><c/><d/><e/><f/></i><l/></root>";
        QTest::newRow("not XML") << "<root";
    }

    void examSiteWithoutItsInformation()
    {
        QFETCH(QString, xml);
        clearWeb();
        ModalAnswer answer;
        print("printApplySheet", xml);
        QCOMPARE(previews, 0);
        QVERIFY(webFiles("*.html").isEmpty());
        QVERIFY(answer.texts.isEmpty());
    }

    // Tickets: three to a page image, one image per printed page, scaled to
    // the printable width; only the pages made are printed.
    void tickets_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("lastPageTickets");
        QTest::newRow("four") << students(4) << 2 << 1;
        QTest::newRow("three") << students(3) << 1 << 3;
        QTest::newRow("six") << students(6) << 2 << 3;
        QString seven = students(7);
        seven.replace(student("4", "学生4"), "<s><n>4</n><m>坏</m></s>");
        QTest::newRow("seven, one malformed") << seven << 2 << 3;
        QTest::newRow("not XML") << "<root><s>" << 0 << 0;
    }

    void tickets()
    {
        QFETCH(QString, xml);
        QFETCH(int, pages);
        QFETCH(int, lastPageTickets);
        clearWeb();
        // Images of an earlier, longer print.
        for (const QString &stale : {"1.jpg", "3.jpg", "4.jpg"})
            QVERIFY(ZvCommon::WriteStrFromFile(web() + stale, QString("stale")));
        print("printAdmissionTicket", xml);
        QCOMPARE(previews, 1);
        QStringList images;
        for (int k = 1; k <= pages; ++k)
            images << QString::number(k) + ".jpg";
        std::sort(images.begin(), images.end());
        QCOMPARE(webFiles("*.jpg"), images);
        if (pages == 0) {
            QVERIFY(!QFileInfo::exists(web() + "student.html"));
            return;
        }
        const QString last = ZvCommon::getStrFromFile(web() + "student.html");
        QCOMPARE(last.count("<div class=\"admission\">"), lastPageTickets);
        QVERIFY(!last.contains("坏"));
        QCOMPARE(pdfPages(pdfPath), pages);
        // pdfimages: one image per page, as wide as the printable area.
        const QStringList listed = run("pdfimages", {"-list", pdfPath}).split('\n', Qt::SkipEmptyParts).mid(2);
        QCOMPARE(listed.size(), pages);
        for (int k = 1; k <= pages; ++k) {
            const QStringList columns = listed[k - 1].simplified().split(' ');
            QCOMPARE(columns[0].toInt(), k);
            const QImage image(web() + QString::number(k) + ".jpg");
            QCOMPARE(columns[3].toInt(), image.width());
            const double inches = image.width() / columns[12].toDouble();
            QVERIFY2(qAbs(inches - printableInches) < 0.05, qPrintable(listed[k - 1]));
        }
        // The first page as printed: the ticket's frame starts at the top
        // left of the printable area.
        QVERIFY(!run("pdftoppm", {"-r", "50", "-f", "1", "-l", "1", "-png", pdfPath, scratch.path() + "/page"}).isNull());
        const QImage printed(scratch.path() + "/page-1.png");
        QVERIFY(!printed.isNull());
        int left = printed.width();
        int top = printed.height();
        for (int y = 0; y < printed.height(); ++y)
            for (int x = 0; x < printed.width(); ++x)
                if (qGray(printed.pixel(x, y)) < 128) {
                    left = qMin(left, x);
                    top = qMin(top, y);
                }
        QVERIFY2(qAbs(left / 50.0 - printable.x()) < 0.1, qPrintable(QString::number(left)));
        QVERIFY2(top / 50.0 >= printable.y() - 0.05 && top / 50.0 < printable.y() + 0.4, qPrintable(QString::number(top)));
    }

    // One ticket's block: wide for long names, cut texts, the photo only as
    // an image of a data or web address, texts as texts.
    void ticketBlock_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        const QString school25 = QString(25, QChar(0x5b66));
        const QString room40 = QString("一二三四五六七八九十").repeated(4);
        QTest::newRow("school of 25")
            << "<root>" + student("1", "甲", school25) + "</root>"
            << QStringList{"width: 750px;", "<span>" + school25 + "</span>", "<h1>霁川省初中信息技术准考证</h1>"}
            << QStringList{"width: 650px;", "class=\"admission-p\""};
        QTest::newRow("school of 24")
            << "<root title=\"\">" + student("1", "甲", school25.left(24)) + "</root>"
            << QStringList{"width: 650px;", "<h1>霁川省初中信息技术准考证</h1>"} << QStringList{"width: 750px;"};
        QTest::newRow("room of 40")
            << "<root title=\"&lt;b&gt;某区准考证\">" + student("1", "甲", "一中", room40) + "</root>"
            << QStringList{"<span>" + room40.left(31) + "</span>", "width: 750px;", "<h1>&lt;b&gt;某区准考证</h1>"}
            << QStringList{room40.left(32)};
        QTest::newRow("texts stay texts")
            << "<root>" + student("1", "&lt;i&gt;甲") + "</root>"
            << QStringList{"<span class=\"adminssion-info\">&lt;i&gt;甲</span>"} << QStringList{"<i>"};
    }

    void ticketBlock()
    {
        QFETCH(QString, xml);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        clearWeb();
        print("printAdmissionTicket", xml);
        const QString html = ZvCommon::getStrFromFile(web() + "student.html");
        for (const QString &want : present)
            QVERIFY2(html.contains(want), qPrintable(want));
        for (const QString &unwanted : absent)
            QVERIFY2(!html.contains(unwanted), qPrintable(unwanted));
        QCOMPARE(pdfPages(pdfPath), 1);
    }

    // A ticket's photo: a data: URI's image at most as large as the ticket
    // prints it (scaled down, never decoded past its pixel limit), its
    // empty place for a photo not taken (no image, too many pixels, a web
    // address off the page's server), no block for anything else.
    void ticketPhotos_data()
    {
        QTest::addColumn<QString>("image"); // the image element's text
        QTest::addColumn<QSize>("shown");   // the photo printed; empty: its place; invalid: no block
        const auto dataImage = [](const QImage &image, const char *format) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, format);
            return "<img src=\"data:image/" + QString(format).toLower() + ";base64," + bytes.toBase64() + "\" />";
        };
        const auto filled = [](int width, int height, QImage::Format format) {
            QImage image(width, height, format);
            image.fill(0);
            return image;
        };
        QTest::newRow("PNG as it is") << dataImage(filled(60, 80, QImage::Format_RGB32), "PNG") << QSize(60, 80);
        QTest::newRow("PNG larger than printed: scaled")
            << dataImage(filled(990, 1260, QImage::Format_Mono), "PNG") << QSize(330, 420);
        QTest::newRow("wide JPEG: scaled to the width")
            << dataImage(filled(1320, 600, QImage::Format_RGB32), "JPEG") << QSize(330, 150);
        QTest::newRow("PNG of 12000 x 12000: refused")
            << dataImage(filled(12000, 12000, QImage::Format_Mono), "PNG") << QSize(0, 0);
        QTest::newRow("not an image") << "<img src=\"data:image/png;base64,iVBORw0KGgo=\" />" << QSize(0, 0);
        QTest::newRow("web photo off the page's server")
            << "<IMG alt='x' src='http://127.0.0.1:9/p.jpg'/>" << QSize(0, 0);
        QTest::newRow("script photo") << "<img src=\"x\" onerror=\"zvplus.UpdateFile()\"/>" << QSize();
        QTest::newRow("file photo") << "<img src=\"file:///etc/passwd\"/>" << QSize();
        QTest::newRow("no photo") << "" << QSize();
    }

    void ticketPhotos()
    {
        QFETCH(QString, image);
        QFETCH(QSize, shown);
        clearWeb();
        print("printAdmissionTicket", "<root>" + student("1", "甲", "一中", "一室", image) + "</root>");
        QCOMPARE(pdfPages(pdfPath), 1);
        const QString html = ZvCommon::getStrFromFile(web() + "student.html");
        const QRegularExpressionMatch photo =
            QRegularExpression("<img src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\" class=\"admission-p\">").match(html);
        const bool place = html.contains("<div class=\"admission-p\"");
        QVERIFY(!html.contains("onerror") && !html.contains("passwd") && !html.contains("p.jpg"));
        if (!shown.isValid()) {
            QVERIFY(!photo.hasMatch() && !place);
        } else if (shown.isEmpty()) {
            QVERIFY(!photo.hasMatch() && place);
        } else {
            QVERIFY(photo.hasMatch() && !place);
            QCOMPARE(QImage::fromData(QByteArray::fromBase64(photo.captured(1).toLatin1())).size(), shown);
        }
    }

    // A document that cannot be saved in web/: message 18 with its name,
    // nothing printed.
    void documentsThatCannotBeSaved_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("name");
        QTest::newRow("resit") << "printResitRecord" << "<root><i/><l/></root>" << "bukao.html";
        QTest::newRow("exam site") << "printApplySheet" << "<root><i><a/><b/><c/><d/><e/></i><l/></root>"
                                   << "rooms.html";
        QTest::newRow("tickets") << "printAdmissionTicket" << students(2) << "student.html";
    }

    void documentsThatCannotBeSaved()
    {
        QFETCH(QString, slot);
        QFETCH(QString, xml);
        QFETCH(QString, name);
        QDir(web()).removeRecursively();
        QVERIFY(ZvCommon::WriteStrFromFile(clientDir.path() + "/web", QString("a file in the folder's place")));
        ModalAnswer answer;
        print(slot, xml);
        QFile::remove(clientDir.path() + "/web");
        QCOMPARE(answer.texts.size(), 1);
        QVERIFY2(answer.texts.first().endsWith(name + "被占用,请关闭占用的应用程序再重试。"), qPrintable(answer.texts.first()));
        QCOMPARE(previews, 0);
    }

    // A missing template: message 1, nothing built, no preview.
    void missingTemplate_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("xml");
        QTest::newRow("cards") << "printPwd" << "passwd.da" << students(1);
        QTest::newRow("resit") << "printResitRecord" << "studentbu.da" << "<root><i/><l/></root>";
        QTest::newRow("exam site") << "printApplySheet" << "room.da" << "<root><i><a/><b/><c/><d/><e/></i><l/></root>";
        QTest::newRow("tickets") << "printAdmissionTicket" << "student.da" << students(2);
    }

    void missingTemplate()
    {
        QFETCH(QString, slot);
        QFETCH(QString, name);
        QFETCH(QString, xml);
        clearWeb();
        QFile::remove(desktop + "/密码表.html");
        const QString path = clientDir.path() + "/img/" + name;
        QVERIFY(QFile::rename(path, path + ".away"));
        ModalAnswer answer;
        print(slot, xml);
        QVERIFY(QFile::rename(path + ".away", path));
        QCOMPARE(answer.texts, QStringList{"基础数据丢失请重新安装JQ。"});
        QCOMPARE(previews, 0);
        QVERIFY(webFiles("*").isEmpty());
        QVERIFY(!QFileInfo::exists(desktop + "/密码表.html"));
    }
    // JQ started from its folder: its room page prints the four documents;
    // the cards go to the desktop without a preview, each other document
    // opens the preview window once its files are written.
    void jqFromItsFolderPrints()
    {
        ZvClientTest::XDisplay display;
        QVERIFY2(!display.start().isEmpty(), "Xvfb (package xvfb) does not start");
        QTemporaryDir folder;
        QTemporaryDir sockets;
        QTemporaryDir jqDrives;
        QTemporaryDir jqHome;
        const QString jqFolder = QFileInfo(ZvTest::built(ZV_JQ_PROGRAM)).absolutePath();
        QCOMPARE(QProcess::execute("cp", {"-a", jqFolder + "/.", folder.path() + "/"}), 0);
        const QString jqDesktop = jqHome.path() + "/Desktop";
        QVERIFY(QDir().mkpath(jqDesktop));
        ZvClientTest::HttpServer room;
        QString appXml = ZvCommon::getStrFromFile(folder.path() + "/config/app.xml");
        QVERIFY(appXml.contains("url=\"http://127.0.0.1/\""));
        appXml.replace("url=\"http://127.0.0.1/\"", "url=\"" + room.url() + "\"");
        QVERIFY(ZvCommon::WriteStrFromFile(folder.path() + "/config/app.xml", appXml));
        room.answers["networkcheck.ashx"].body = "OK+";
        const QString resit = "<root><i><u>第一中学</u><b>一</b><w>病</w></i><l><s><n>A1</n><m>甲</m></s></l></root>";
        const QString site = "<root><i><a>一中</a><b/><c/><d/><e/></i><l/></root>";
        const QString cards = "<root><c><a/><b/><t/><z/><r>一号考场</r><p/><s/><e/></c></root>";
        room.answers[""].body = ("<html><head><script>"
                                 "window.onload = function () { window.setTimeout(function () {"
                                 "  zvplus.printPwd('" + base64(cards) + "');"
                                 "  zvplus.printResitRecord('" + base64(resit) + "');"
                                 "  zvplus.printApplySheet('" + base64(site) + "');"
                                 "  zvplus.printAdmissionTicket('" + base64(students(4)) + "');"
                                 "}, 300); };"
                                 "</script></head><body>打印</body></html>")
                                    .toUtf8();

        QProcess jq;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", jqHome.path());
        env.remove("XDG_CONFIG_HOME");
        QVERIFY(ZvClientTest::startJqOfFolder(jq, folder.path(), sockets.path(), jqDrives.path(), display.name, env));
        // JQ ends with the test, whatever its outcome.
        const std::unique_ptr<QProcess, void (*)(QProcess *)> ender(&jq, [](QProcess *process) {
            ::kill(pid_t(process->processId()), SIGTERM);
            if (!process->waitForFinished(30000)) {
                process->kill();
                process->waitForFinished(10000);
            }
        });

        const QString jqWeb = folder.path() + "/web/";
        const auto written = [&jqWeb](const QString &pattern) {
            return QDir(jqWeb).entryList({pattern}, QDir::Files, QDir::Name);
        };
        // Waits for the preview that follows the files of one document, and closes it.
        QString previous;
        const auto closePreview = [&display, &previous]() {
            QString shown;
            for (int i = 0; i < 150 && (shown.isEmpty() || shown == previous); ++i) {
                shown = display.window("Print Preview");
                if (shown == previous)
                    QTest::qWait(200);
            }
            if (shown.isEmpty() || shown == previous)
                return false;
            previous = shown;
            return !display.xdo({"windowfocus", "--sync", shown, "key", "Escape"}).isNull();
        };
        QTRY_COMPARE_WITH_TIMEOUT(written("*bukao.html").size(), 1, 60000);
        const QString html = ZvCommon::getStrFromFile(jqDesktop + "/密码表.html");
        QVERIFY(html.contains("场：</td><td>一号考场</td>"));
        QVERIFY(closePreview());
        QTRY_COMPARE_WITH_TIMEOUT(written("*rooms.html").size(), 1, 60000);
        QVERIFY(closePreview());
        QTRY_COMPARE_WITH_TIMEOUT(written("*.jpg"), QStringList({"1.jpg", "2.jpg"}), 60000);
        QVERIFY(QFileInfo::exists(jqWeb + "student.html"));
        QVERIFY(closePreview());
    }

    // JQ started from its folder prints tickets whose photos lie on its
    // page's server, on another server, and one of 12000 x 12000 pixels on
    // its server: only its own server is asked, the huge photo keeps its
    // empty place, and the client stays under 400 MB all along.
    void jqFromItsFolderTakesTicketPhotosFromItsServerOnly()
    {
        ZvClientTest::XDisplay display;
        QVERIFY2(!display.start().isEmpty(), "Xvfb (package xvfb) does not start");
        ZvClientTest::HttpServer room;
        ZvClientTest::HttpServer other;
        QImage small(200, 250, QImage::Format_RGB32);
        small.fill(Qt::gray);
        QImage huge(12000, 12000, QImage::Format_Mono);
        huge.fill(0);
        room.answers["small.png"].body = png(small);
        room.answers["huge.png"].body = png(huge);
        other.answers["far.png"].body = png(small);
        const QString tickets = "<root>" + student("1", "近", "一中", "一室", "<img src=\"" + room.url("small.png") + "\"/>")
                                + student("2", "远", "一中", "一室", "<img src=\"" + other.url("far.png") + "\"/>")
                                + student("3", "大", "一中", "一室", "<img src=\"" + room.url("huge.png") + "\"/>")
                                + "</root>";
        PrintingJq printing;
        QProcess &jq = printing.jq;
        QVERIFY(printing.start(room, tickets, display.name));
        const QString preview = display.window("Print Preview");
        QVERIFY2(!preview.isEmpty(), "the print preview does not show");
        const QString html = ZvCommon::getStrFromFile(printing.folder.path() + "/web/student.html");
        QCOMPARE(html.count("<div class=\"admission\">"), 3);
        QCOMPARE(html.count("<img src=\"data:image/png;base64,"), 1);
        QCOMPARE(html.count("<div class=\"admission-p\""), 2);
        QVERIFY(!html.contains("far.png") && !html.contains("huge.png") && !html.contains("small.png"));
        QCOMPARE(other.requests.size(), 0);
        QStringList asked;
        for (const QByteArray &request : room.requests)
            asked << QString::fromLatin1(request.split(' ').value(1));
        QVERIFY2(asked.contains("/small.png") && asked.contains("/huge.png"), qPrintable(asked.join(' ')));
        // The client's peak memory, the supervisor's child.
        qint64 peak = -1;
        for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
            QFile status("/proc/" + entry + "/status");
            if (!status.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromLatin1(status.readAll());
            if (!text.contains(QRegularExpression("\\nPPid:\\s+" + QString::number(jq.processId()) + "\\n")))
                continue;
            const QRegularExpressionMatch kb = QRegularExpression("VmHWM:\\s+(\\d+) kB").match(text);
            peak = kb.hasMatch() ? kb.captured(1).toLongLong() * 1024 : -1;
        }
        QVERIFY(peak > 0);
        QVERIFY2(peak < 400LL * 1024 * 1024, qPrintable(QString("%1 MB").arg(peak / 1024 / 1024)));
        QVERIFY(!display.xdo({"windowfocus", "--sync", preview, "key", "Escape"}).isNull());
    }

    // A photo on the page's server that fails on the way (the connection
    // closed, no answer in time) leaves its place empty, and the print asks
    // that server for no more photos.
    void ticketPhotosStopAtAServerThatFails_data()
    {
        QTest::addColumn<bool>("silent"); // the server never answers; else it closes the connection
        QTest::newRow("connection closed") << false;
        QTest::newRow("no answer in time") << true;
    }

    void ticketPhotosStopAtAServerThatFails()
    {
        QFETCH(bool, silent);
        ZvClientTest::XDisplay display;
        QVERIFY2(!display.start().isEmpty(), "Xvfb (package xvfb) does not start");
        ZvClientTest::HttpServer room;
        QImage small(200, 250, QImage::Format_RGB32);
        small.fill(Qt::gray);
        room.answers["small.png"].body = png(small);
        (silent ? room.answers["lost.png"].silent : room.answers["lost.png"].closed) = true;
        const QString tickets = "<root>" + student("1", "甲", "一中", "一室", "<img src=\"" + room.url("lost.png") + "\"/>")
                                + student("2", "乙", "一中", "一室", "<img src=\"" + room.url("small.png") + "\"/>")
                                + "</root>";
        PrintingJq printing;
        QVERIFY(printing.start(room, tickets, display.name));
        // The print waits for the photo that does not come up to its limit.
        QString preview = display.window("Print Preview");
        if (preview.isEmpty())
            preview = display.window("Print Preview");
        QVERIFY2(!preview.isEmpty(), "the print preview does not show");
        const QString html = ZvCommon::getStrFromFile(printing.folder.path() + "/web/student.html");
        QCOMPARE(html.count("<div class=\"admission\">"), 2);
        QCOMPARE(html.count("<div class=\"admission-p\""), 2);
        QStringList asked;
        for (const QByteArray &request : room.requests)
            asked << QString::fromLatin1(request.split(' ').value(1));
        QVERIFY2(asked.contains("/lost.png") && !asked.contains("/small.png"), qPrintable(asked.join(' ')));
        QVERIFY(!display.xdo({"windowfocus", "--sync", preview, "key", "Escape"}).isNull());
    }
};

ZV_TEST(tst_PrintDialog)
#include "tst_printdialog.moc"
