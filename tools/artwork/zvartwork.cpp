// zvartwork <source root>: draws the pictures that the programs ship (program
// icons, the message dialog's icons, the stock student photos and zvip's
// pictures of the imitated Windows dialogs, zvie's buttons, options tabs
// and not-found picture) and writes them into the source
// tree. Run it by hand after changing a drawing, then commit the files:
//   cmake --build build --target zvartwork
//   QT_QPA_PLATFORM=offscreen build/tools/artwork/zvartwork .
// zvip's pictures are grabbed from real widgets in the style and font the
// program runs with, so their pages have the colour of the live dialogs.
#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabWidget>
#include <QTextStream>
#include <QVector>

#include <cstdio>

namespace {

QString g_root;
QString g_preview; // optional: PNG copies of every picture, for a look

bool ensureFolder(const QString &file)
{
    return QDir().mkpath(QFileInfo(file).absolutePath());
}

// --- file writers ----------------------------------------------------------

// An .ico file of 32-bit DIB entries (with the 1-bit AND mask that readers
// of the format expect), one per image.
bool writeIco(const QString &path, const QList<QImage> &images)
{
    QByteArray bodies;
    QByteArray directory;
    QDataStream dir(&directory, QIODevice::WriteOnly);
    dir.setByteOrder(QDataStream::LittleEndian);
    const int headerSize = 6 + 16 * images.size();
    for (const QImage &source : images) {
        const QImage image = source.convertToFormat(QImage::Format_ARGB32);
        const int w = image.width();
        const int h = image.height();
        QByteArray entry;
        QDataStream out(&entry, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        out << quint32(40) << qint32(w) << qint32(h * 2) << quint16(1) << quint16(32) << quint32(0)
            << quint32(0) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
        for (int y = h - 1; y >= 0; --y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x)
                out << quint8(qBlue(line[x])) << quint8(qGreen(line[x])) << quint8(qRed(line[x]))
                    << quint8(qAlpha(line[x]));
        }
        const int maskStride = ((w + 31) / 32) * 4;
        for (int y = h - 1; y >= 0; --y) {
            QByteArray row(maskStride, '\0');
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                if (qAlpha(line[x]) == 0)
                    row[x / 8] = char(row.at(x / 8) | (0x80 >> (x % 8)));
            }
            out.writeRawData(row.constData(), row.size());
        }
        dir << quint8(w >= 256 ? 0 : w) << quint8(h >= 256 ? 0 : h) << quint8(0) << quint8(0) << quint16(1)
            << quint16(32) << quint32(entry.size()) << quint32(headerSize + bodies.size());
        bodies += entry;
    }
    QByteArray file;
    QDataStream head(&file, QIODevice::WriteOnly);
    head.setByteOrder(QDataStream::LittleEndian);
    head << quint16(0) << quint16(1) << quint16(images.size());
    file += directory + bodies;
    QFile target(path);
    return ensureFolder(path) && target.open(QIODevice::WriteOnly) && target.write(file) == file.size();
}

// GIF's variable-length LZW: codes are packed least significant bit first
// into sub-blocks of at most 255 bytes.
class LzwWriter
{
public:
    explicit LzwWriter(int minCodeSize)
        : minCodeSize(minCodeSize)
    {
    }

    QByteArray encode(const QByteArray &pixels)
    {
        const int clear = 1 << minCodeSize;
        const int end = clear + 1;
        QHash<quint32, int> table;
        int next = end + 1;
        codeSize = minCodeSize + 1;
        put(clear);
        int prefix = -1;
        for (char c : pixels) {
            const int k = quint8(c);
            if (prefix < 0) {
                prefix = k;
                continue;
            }
            const quint32 key = (quint32(prefix) << 8) | quint32(k);
            const auto found = table.constFind(key);
            if (found != table.constEnd()) {
                prefix = found.value();
                continue;
            }
            put(prefix);
            if (next < 4096) {
                table.insert(key, next++);
                if (next > (1 << codeSize) && codeSize < 12)
                    ++codeSize;
            } else {
                put(clear);
                table.clear();
                next = end + 1;
                codeSize = minCodeSize + 1;
            }
            prefix = k;
        }
        if (prefix >= 0)
            put(prefix);
        put(end);
        if (bitCount > 0)
            bytes.append(char(bitBuffer & 0xff));
        QByteArray blocks;
        for (int i = 0; i < bytes.size(); i += 255) {
            const QByteArray block = bytes.mid(i, 255);
            blocks.append(char(block.size()));
            blocks.append(block);
        }
        blocks.append('\0');
        return blocks;
    }

private:
    void put(int code)
    {
        bitBuffer |= quint32(code) << bitCount;
        bitCount += codeSize;
        while (bitCount >= 8) {
            bytes.append(char(bitBuffer & 0xff));
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    }

    int minCodeSize;
    int codeSize = 0;
    quint32 bitBuffer = 0;
    int bitCount = 0;
    QByteArray bytes;
};

bool writeGifData(const QString &path, const QSize &size, QVector<QRgb> colours, const QByteArray &pixels);

// A GIF89a of the picture: pixels with alpha below 128 become the
// transparent colour, the others are blended on white and quantised.
bool writeGif(const QString &path, const QImage &source)
{
    QImage flat(source.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, source);
    }
    // Exact colours when there are few, else fewer bits per channel until
    // they fit (one entry stays free for the transparent colour).
    const QImage alpha = source.convertToFormat(QImage::Format_ARGB32);
    QVector<QRgb> colours;
    QHash<QRgb, int> index;
    for (int drop = 0; drop < 8; ++drop) {
        colours.clear();
        index.clear();
        const int mask = 0xff & ~((1 << drop) - 1);
        for (int y = 0; y < flat.height() && colours.size() <= 255; ++y) {
            for (int x = 0; x < flat.width(); ++x) {
                if (qAlpha(alpha.pixel(x, y)) < 128)
                    continue;
                const QRgb c = flat.pixel(x, y);
                const QRgb q = qRgb(qRed(c) & mask, qGreen(c) & mask, qBlue(c) & mask);
                if (!index.contains(q)) {
                    index.insert(q, colours.size());
                    colours.append(q);
                }
            }
        }
        if (colours.size() <= 255) {
            QByteArray pixels;
            for (int y = 0; y < flat.height(); ++y) {
                for (int x = 0; x < flat.width(); ++x) {
                    const QRgb c = flat.pixel(x, y);
                    pixels.append(qAlpha(alpha.pixel(x, y)) < 128
                                      ? char(colours.size())
                                      : char(index.value(qRgb(qRed(c) & mask, qGreen(c) & mask, qBlue(c) & mask))));
                }
            }
            return writeGifData(path, source.size(), colours, pixels);
        }
    }
    return false;
}

bool writeGifData(const QString &path, const QSize &size, QVector<QRgb> colours, const QByteArray &pixels)
{
    const int transparent = colours.size();
    colours.append(qRgb(255, 255, 255));
    int bits = 1;
    while ((1 << bits) < colours.size())
        ++bits;
    const int minCodeSize = qMax(2, bits);
    colours.resize(1 << bits);

    QByteArray file("GIF89a");
    QDataStream out(&file, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(size.width()) << quint16(size.height()) << quint8(0x80 | (bits - 1)) << quint8(transparent)
        << quint8(0);
    for (QRgb c : colours)
        out << quint8(qRed(c)) << quint8(qGreen(c)) << quint8(qBlue(c));
    // Graphic control extension: the transparent colour.
    out << quint8(0x21) << quint8(0xf9) << quint8(4) << quint8(0x01) << quint16(0) << quint8(transparent)
        << quint8(0);
    out << quint8(0x2c) << quint16(0) << quint16(0) << quint16(size.width()) << quint16(size.height())
        << quint8(0);
    out << quint8(minCodeSize);
    const QByteArray data = LzwWriter(minCodeSize).encode(pixels);
    out.writeRawData(data.constData(), data.size());
    out << quint8(0x3b);
    QFile target(path);
    return ensureFolder(path) && target.open(QIODevice::WriteOnly) && target.write(file) == file.size();
}

bool writeImage(const QString &path, const QImage &image, const char *format, int quality = -1)
{
    return ensureFolder(path) && image.save(path, format, quality);
}

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// --- program icon ----------------------------------------------------------

// A blue tile holding an answer sheet with a green tick.
QImage logo(int size)
{
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QLinearGradient tile(0, 0, 0, s);
    tile.setColorAt(0, QColor(51, 153, 230));
    tile.setColorAt(1, QColor(20, 90, 170));
    p.setPen(QPen(QColor(14, 64, 128), qMax(1.0, s / 32)));
    p.setBrush(tile);
    const qreal m = qMax(0.5, s / 32);
    p.drawRoundedRect(QRectF(m, m, s - 2 * m, s - 2 * m), s * 0.18, s * 0.18);

    const QRectF sheet(s * 0.24, s * 0.16, s * 0.52, s * 0.68);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.drawRoundedRect(sheet, s * 0.05, s * 0.05);
    if (size >= 24) {
        p.setPen(QPen(QColor(150, 170, 195), qMax(1.0, s / 24), Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const qreal y = sheet.top() + sheet.height() * (0.2 + 0.16 * i);
            p.drawLine(QPointF(sheet.left() + sheet.width() * 0.18, y),
                       QPointF(sheet.right() - sheet.width() * 0.18, y));
        }
    }
    QPainterPath tick;
    tick.moveTo(s * 0.34, s * 0.62);
    tick.lineTo(s * 0.46, s * 0.74);
    tick.lineTo(s * 0.80, s * 0.38);
    p.setPen(QPen(QColor(40, 170, 60), qMax(2.0, s * 0.11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    return image;
}

// --- message dialog icons --------------------------------------------------

QImage roundIcon(const QColor &light, const QColor &dark, const QString &glyph, bool tick)
{
    const int size = 32;
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient fill(QPointF(12, 10), 22);
    fill.setColorAt(0, light);
    fill.setColorAt(1, dark);
    p.setPen(QPen(dark.darker(130), 1.2));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    p.setPen(QPen(Qt::white, 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (tick) {
        QPainterPath path;
        path.moveTo(9, 16.5);
        path.lineTo(14, 21.5);
        path.lineTo(23, 11);
        p.drawPath(path);
    } else {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(21);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, glyph);
    }
    return image;
}

// --- stock photos ----------------------------------------------------------

// A head-and-shoulders silhouette, 120 x 160, as on an admission ticket.
QImage photo(const QColor &background, const QColor &figure, bool longHair)
{
    const int w = 120;
    const int h = 160;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient light(0, 0, 0, h);
    light.setColorAt(0, background.lighter(112));
    light.setColorAt(1, background.darker(104));
    p.fillRect(image.rect(), light);
    p.setPen(Qt::NoPen);
    p.setBrush(figure);
    if (longHair) {
        QPainterPath hair;
        hair.addRoundedRect(QRectF(30, 26, 60, 88), 28, 30);
        p.drawPath(hair);
    }
    QPainterPath shoulders;
    shoulders.moveTo(8, h);
    shoulders.cubicTo(10, 122, 32, 112, 60, 110);
    shoulders.cubicTo(88, 112, 110, 122, 112, h);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    p.drawRect(QRectF(50, 92, 20, 22)); // neck
    p.drawEllipse(QRectF(36, 30, 48, 62)); // head
    // A collar line to tell the figure from the background.
    p.setPen(QPen(background.lighter(120), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(48, 118), QPointF(60, 132));
    p.drawLine(QPointF(72, 118), QPointF(60, 132));
    return image;
}

// --- zvip's pictures -------------------------------------------------------

// The widget's children drawn on a transparent picture, so that it shows
// the colour of whatever page it is put on.
QImage grabWidget(QWidget *widget, const QRect &area = QRect())
{
    widget->ensurePolished();
    widget->show();
    QApplication::processEvents();
    const QRect source = area.isNull() ? widget->rect() : area;
    QImage image(source.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(source), QWidget::DrawChildren);
    return image;
}

template <typename W>
W *place(QWidget *parent, const QRect &geometry)
{
    auto *widget = new W(parent);
    widget->setGeometry(geometry);
    return widget;
}

template <typename W>
W *place(QWidget *parent, const QRect &geometry, const QString &text)
{
    W *widget = place<W>(parent, geometry);
    widget->setText(text);
    return widget;
}

// The status dialog of a network connection (常规 tab), 358 x 356. The live
// 属性(P) button of the status window covers the drawn one at 18, 314.
QImage statusDialog()
{
    QWidget window;
    window.setFixedSize(358, 356);
    auto *tabs = place<QTabWidget>(&window, QRect(2, 4, 354, 302));
    auto *page = new QWidget;
    tabs->addTab(page, QStringLiteral("常规"));

    auto *link = place<QGroupBox>(page, QRect(8, 6, 334, 156));
    link->setTitle(QStringLiteral("连接"));
    const QStringList names{QStringLiteral("IPv4 连接:"), QStringLiteral("IPv6 连接:"), QStringLiteral("媒体状态:"),
                            QStringLiteral("持续时间:"), QStringLiteral("速度:")};
    const QStringList values{QStringLiteral("Internet"), QStringLiteral("无网络访问权限"), QStringLiteral("已启用"),
                             QStringLiteral("00:42:17"), QStringLiteral("100.0 Mbps")};
    for (int i = 0; i < names.size(); ++i) {
        place<QLabel>(link, QRect(12, 20 + 20 * i, 120, 18), names.at(i));
        place<QLabel>(link, QRect(140, 20 + 20 * i, 180, 18), values.at(i));
    }
    place<QPushButton>(link, QRect(12, 124, 92, 23), QStringLiteral("详细信息(E)..."));

    auto *activity = place<QGroupBox>(page, QRect(8, 170, 334, 100));
    activity->setTitle(QStringLiteral("活动"));
    auto *sent = place<QLabel>(activity, QRect(60, 22, 110, 18), QStringLiteral("已发送 ——"));
    sent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *computer = place<QLabel>(activity, QRect(176, 18, 26, 26));
    computer->setStyleSheet(QStringLiteral("background-color: rgb(51, 102, 153); border: 1px solid rgb(20, 50, 90);"));
    place<QLabel>(activity, QRect(208, 22, 110, 18), QStringLiteral("—— 已接收"));
    place<QLabel>(activity, QRect(12, 58, 60, 18), QStringLiteral("字节:"));
    auto *out = place<QLabel>(activity, QRect(80, 58, 100, 18), QStringLiteral("1,284,913"));
    out->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *in = place<QLabel>(activity, QRect(200, 58, 100, 18), QStringLiteral("9,517,062"));
    in->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    place<QPushButton>(&window, QRect(18, 314, 84, 21), QStringLiteral("属性(P)"));
    place<QPushButton>(&window, QRect(112, 314, 84, 21), QStringLiteral("禁用(D)"));
    place<QPushButton>(&window, QRect(206, 314, 84, 21), QStringLiteral("诊断(G)"));
    return grabWidget(&window);
}

// The adapter line of the properties dialog, 337 x 76, drawn in a tab
// widget like the one it is shown on.
QImage adapterLine()
{
    QTabWidget tabs;
    auto *page = new QWidget;
    tabs.addTab(page, QStringLiteral("网络"));
    tabs.setFixedSize(337 + 40, 76 + 60);
    tabs.ensurePolished();
    tabs.show();
    QApplication::processEvents();
    auto *area = new QWidget(page);
    area->setGeometry(0, 0, 337, 76);
    place<QLabel>(area, QRect(20, 6, 200, 18), QStringLiteral("连接时使用:"));
    auto *adapter = place<QLineEdit>(area, QRect(20, 26, 300, 22), QStringLiteral("Intel(R) PRO/1000 MT Network Connection"));
    adapter->setReadOnly(true);
    adapter->setCursorPosition(0);
    place<QPushButton>(area, QRect(232, 52, 88, 22), QStringLiteral("配置(C)..."));
    return grabWidget(area);
}

// --- exam client ----------------------------------------------------------

// A caption or tool button: a rounded tile with a white sign.
QImage button(int w, int h, const QColor &fill, const QString &sign)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(fill.darker(130));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
    QFont font = QApplication::font();
    font.setPixelSize(qMax(8, h * 3 / 5));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, sign);
    return image;
}

// The client's splash: the program's tile on a blue band with its name.
QImage splash()
{
    QImage image(480, 300, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 0, 300);
    band.setColorAt(0, QColor(0, 181, 246));
    band.setColorAt(1, QColor(0, 120, 190));
    p.fillRect(image.rect(), band);
    p.drawImage(40, 86, logo(128));
    QFont font = QApplication::font();
    font.setPixelSize(56);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(190, 90, 270, 80), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("JQ"));
    font.setPixelSize(20);
    font.setBold(false);
    p.setFont(font);
    p.drawText(QRect(190, 170, 270, 40), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("V2.29"));
    return image;
}

bool clientPictures()
{
    const QString shipped = g_root + "/client/app/resources/img/";
    const QString compiled = g_root + "/client/shell/img/";
    const QColor blue(0, 140, 175);
    const QColor light(0, 181, 246);
    const QColor red(200, 60, 50);
    struct Picture {
        const char *name;
        int w, h;
        QColor fill;
        const char *sign;
    };
    const Picture pictures[] = {
        {"add.png", 25, 25, blue, "+"},          {"addhover.png", 25, 25, light, "+"},
        {"close.png", 28, 24, blue, "x"},        {"max.png", 28, 24, blue, "[ ]"},
        {"maxhover.png", 28, 24, light, "[ ]"},  {"min.png", 28, 24, blue, "-"},
        {"deltab.png", 14, 14, blue, "x"},       {"deltabhover.png", 14, 14, red, "x"},
        {"back.png", 34, 34, blue, "<"},         {"next.png", 34, 34, blue, ">"},
        {"refresh.png", 34, 34, blue, "o"},      {"stop.png", 34, 34, red, "x"},
        {"main.png", 34, 34, blue, "H"},         {"tool-normal.png", 34, 34, blue, "="},
        {"tool.png", 34, 34, light, "="},        {"swtich.png", 50, 34, blue, "<>"},
        {"swtichhover.png", 50, 34, light, "<>"}, {"u10_normal.png", 34, 34, QColor(241, 253, 255), ""},
        {"personal-1.png", 50, 34, blue, "JQ"},  {"personal-2.png", 50, 34, light, "JQ"},
        {"about.png", 50, 34, blue, "i"},        {"abouthover.png", 50, 34, light, "i"},
    };
    bool ok = true;
    for (const Picture &picture : pictures)
        ok = writeImage(shipped + picture.name, button(picture.w, picture.h, picture.fill, QString::fromLatin1(picture.sign)),
                        "PNG") && ok;
    ok = writeGif(shipped + "closehover.gif", button(28, 24, red, QStringLiteral("x"))) && ok;
    ok = writeGif(shipped + "minhover.gif", button(28, 24, light, QStringLiteral("-"))) && ok;
    ok = writeImage(compiled + "LOGO.png", logo(40), "PNG") && ok;
    ok = writeImage(compiled + "deltab.png", button(14, 14, blue, QStringLiteral("x")), "PNG") && ok;
    ok = writeImage(compiled + "deltabhover.png", button(14, 14, red, QStringLiteral("x")), "PNG") && ok;
    ok = writeImage(compiled + "norvel.jpg", splash(), "JPG", 90) && ok;
    return ok;
}

// --- zvie's pictures --------------------------------------------------------

// A 20 x 20 button picture: a round blue disc with a white glyph.
QImage browserButton(const QString &kind)
{
    QImage image = canvas(20, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient disc(QPointF(8, 7), 12);
    disc.setColorAt(0, QColor(120, 190, 250));
    disc.setColorAt(1, QColor(30, 110, 200));
    p.setPen(QPen(QColor(20, 80, 150), 1));
    p.setBrush(disc);
    if (kind != QLatin1String("home"))
        p.drawEllipse(QRectF(1.5, 1.5, 17, 17));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (kind == QLatin1String("back") || kind == QLatin1String("forward") || kind == QLatin1String("go")) {
        const bool left = kind == QLatin1String("back");
        const qreal tip = left ? 5.5 : 14.5;
        const qreal tail = left ? 14.5 : 5.5;
        p.drawLine(QPointF(tail, 10), QPointF(tip, 10));
        p.drawLine(QPointF(tip, 10), QPointF(10, 5.5));
        p.drawLine(QPointF(tip, 10), QPointF(10, 14.5));
    } else if (kind == QLatin1String("refresh")) {
        p.drawArc(QRectF(5, 5, 10, 10), 60 * 16, 280 * 16);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        QPolygonF head;
        head << QPointF(12.2, 2.8) << QPointF(16.2, 6.2) << QPointF(11.2, 7.6);
        p.drawPolygon(head);
    } else { // home: a house
        QPainterPath house;
        house.moveTo(10, 2);
        house.lineTo(18.5, 10);
        house.lineTo(16, 10);
        house.lineTo(16, 18);
        house.lineTo(4, 18);
        house.lineTo(4, 10);
        house.lineTo(1.5, 10);
        house.closeSubpath();
        p.setPen(QPen(QColor(20, 80, 150), 1));
        p.setBrush(disc);
        p.drawPath(house);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 12, 4, 6));
    }
    return image;
}

// A picture of one tab of the options dialog: group boxes with captions,
// check boxes and buttons, drawn from real widgets.
QImage optionsTab(int tab)
{
    QWidget page;
    const QSize size = tab == 1 ? QSize(393, 277) : QSize(395, 405);
    page.setFixedSize(size);
    page.setStyleSheet(QStringLiteral("background-color: rgb(252, 252, 252);"));
    const QStringList groups[] = {
        {QStringLiteral("浏览历史记录"), QStringLiteral("搜索"), QStringLiteral("选项卡"), QStringLiteral("外观")},
        {QStringLiteral("选择要查看的区域或更改安全设置"), QStringLiteral("该区域的安全级别")},
        {QStringLiteral("设置"), QStringLiteral("位置"), QStringLiteral("弹出窗口阻止程序")},
        {QStringLiteral("家长控制"), QStringLiteral("证书"), QStringLiteral("自动完成"), QStringLiteral("源和网页快讯")},
        {QStringLiteral("拨号和虚拟专用网络设置"), QStringLiteral("局域网(LAN)设置")},
        {QStringLiteral("默认的 Web 浏览器"), QStringLiteral("管理加载项"), QStringLiteral("HTML 编辑"), QStringLiteral("Internet 程序")},
        {QStringLiteral("设置"), QStringLiteral("重置 Internet Explorer 设置")}};
    const QStringList &names = groups[tab - 1];
    const int top = 6;
    const int height = (size.height() - top - 8) / names.size();
    for (int i = 0; i < names.size(); ++i) {
        auto *box = place<QGroupBox>(&page, QRect(8, top + i * height, size.width() - 16, height - 6));
        box->setTitle(names.at(i));
        place<QLabel>(box, QRect(12, 20, size.width() - 50, 16), QStringLiteral("可以在此更改%1。").arg(names.at(i)));
        if (height > 70)
            place<QPushButton>(box, QRect(size.width() - 120, height - 36, 88, 22), QStringLiteral("设置(S)"));
    }
    return grabWidget(&page).convertToFormat(QImage::Format_RGB32);
}

// The small picture beside the home page address, 32 x 33.
QImage homePageIcon()
{
    QImage image(32, 33, QImage::Format_RGB32);
    image.fill(QColor(252, 252, 252));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(QRectF(1, 2, 30, 30), browserButton(QStringLiteral("home")));
    return image;
}

// The not-found picture: a grey page with "404" and a broken link.
QImage notFoundPicture()
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(245, 247, 250));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(190, 200, 215), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(20, 20, 280, 160), 10, 10);
    QFont font = p.font();
    font.setPixelSize(64);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(60, 120, 200));
    p.drawText(QRectF(20, 30, 280, 90), Qt::AlignCenter, QStringLiteral("404"));
    font.setPixelSize(16);
    font.setBold(false);
    p.setFont(font);
    p.setPen(QColor(90, 100, 115));
    p.drawText(QRectF(20, 120, 280, 40), Qt::AlignCenter, QStringLiteral("找不到该网页"));
    return image;
}

bool browserPictures()
{
    const QString folder = g_root + "/zvie/Image/";
    QList<QImage> icons;
    for (int size : {16, 32, 48})
        icons << browserButton(QStringLiteral("go")).scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    bool ok = writeIco(folder + "1.ico", icons);
    ok = writeImage(folder + "back.png", browserButton(QStringLiteral("back")), "PNG") && ok;
    ok = writeImage(folder + "forward.png", browserButton(QStringLiteral("forward")), "PNG") && ok;
    ok = writeImage(folder + "go.png", browserButton(QStringLiteral("go")), "PNG") && ok;
    ok = writeImage(folder + "Refesh.png", browserButton(QStringLiteral("refresh")), "PNG") && ok;
    ok = writeImage(folder + "homepageicon.png", browserButton(QStringLiteral("home")), "PNG") && ok;
    ok = writeImage(folder + "homepageicon.jpg", homePageIcon(), "JPG", 90) && ok;
    ok = writeImage(folder + "404.jpg", notFoundPicture(), "JPG", 90) && ok;
    for (int tab = 1; tab <= 7; ++tab)
        ok = writeImage(folder + QStringLiteral("tab%1.jpg").arg(tab), optionsTab(tab), "JPG", 90) && ok;
    return ok;
}

void preview(const QString &name, const QImage &image)
{
    if (!g_preview.isEmpty())
        writeImage(g_preview + "/" + name + ".png", image.scaled(image.size() * (image.width() < 100 ? 4 : 1)), "PNG");
}

bool run()
{
    if (!g_preview.isEmpty()) {
        for (int size : {16, 32, 64})
            preview(QStringLiteral("logo%1").arg(size), logo(size));
        preview("success", roundIcon(QColor(120, 210, 90), QColor(40, 150, 40), QString(), true));
        preview("prompt", roundIcon(QColor(255, 200, 80), QColor(225, 130, 20), QStringLiteral("!"), false));
        preview("confirm", roundIcon(QColor(110, 180, 245), QColor(30, 110, 200), QStringLiteral("?"), false));
    }
    const QString dialogIcons = g_root + "/resources/dialogs/zvproxydata/lhgdialog/lhgdialog/skins/icons/";
    QList<QImage> logos;
    for (int size : {16, 24, 32, 48, 64})
        logos << logo(size);
    bool ok = writeIco(g_root + "/resources/logo/logo.ico", logos);
    ok = writeGif(dialogIcons + "success.gif", roundIcon(QColor(120, 210, 90), QColor(40, 150, 40), QString(), true)) && ok;
    ok = writeGif(dialogIcons + "prompt.gif", roundIcon(QColor(255, 200, 80), QColor(225, 130, 20), QStringLiteral("!"), false)) && ok;
    ok = writeGif(dialogIcons + "confirm.gif", roundIcon(QColor(110, 180, 245), QColor(30, 110, 200), QStringLiteral("?"), false)) && ok;
    ok = writeImage(g_root + "/server/app/img/default.jpg", photo(QColor(214, 220, 228), QColor(150, 160, 172), false), "JPG", 90) && ok;
    ok = writeImage(g_root + "/server/app/resources/img/man.jpg", photo(QColor(200, 218, 238), QColor(70, 96, 130), false), "JPG", 90) && ok;
    ok = writeImage(g_root + "/server/app/resources/img/woman.jpg", photo(QColor(240, 214, 222), QColor(128, 78, 96), true), "JPG", 90) && ok;
    ok = writeImage(g_root + "/tasks/zvip/Image/ip1.png", statusDialog(), "PNG") && ok;
    ok = writeImage(g_root + "/tasks/zvip/Image/2.png", adapterLine(), "PNG") && ok;
    ok = clientPictures() && ok;
    ok = browserPictures() && ok;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: zvartwork <source root> [preview folder]\n");
        return 2;
    }
    // zvip's pictures use the font its forms are laid out for.
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QApplication::setFont(font);
    g_root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (argc == 3)
        g_preview = QString::fromLocal8Bit(argv[2]);
    if (!run()) {
        std::fprintf(stderr, "zvartwork: a picture could not be written\n");
        return 1;
    }
    return 0;
}
