#include "zvprintexamdialog.h"

#include "tzvgeneraldialog.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvneighbours.h"
#include "zvthreadnet.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <memory>

namespace {

ZvPrintexamDialog::PreviewRunner previewRunner = nullptr;

const QString cardHeading = QStringLiteral("霁川省初中毕业升学考试加试信息技术登录密码表");
const QString resitTitle = QStringLiteral("霁川省中考信息技术考试补考表");
const QString siteTitle = QStringLiteral("霁川省初中信息技术学业水平考试");
const QString ticketTitle = QStringLiteral("霁川省初中信息技术准考证");
const int ticketPageWidth = 800;
const QString ticketPageStart = QStringLiteral("<table><tr><td><div style=\"height:10px\"></div></td></tr>");

void showMessage(int code, const QString &arg = QString())
{
    TZVgeneralDialog message(nullptr);
    message.showcodemessage(code, arg, false, 0, 0);
}

// The template img/<name>: its text up to the first zero byte; null (and
// message 1 shown) when it is missing.
QString templateText(const QString &name)
{
    QFile file(appPath + QStringLiteral("img/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("TZvprintexamDialog: the template %s is missing.", qPrintable(file.fileName()));
        showMessage(1);
        return QString();
    }
    const QString text = ZvCommon::getStrFromByteArray(file.readAll());
    return text.isNull() ? QStringLiteral("") : text; // an empty template is still one
}

QList<QDomElement> elementsOf(const QDomElement &element)
{
    QList<QDomElement> list;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        list << child;
    return list;
}

// The escaped text of the n-th child of element.
QString childText(const QDomElement &element, int n)
{
    return elementsOf(element).value(n).text().toHtmlEscaped();
}

QDomElement rootOf(const QString &xml)
{
    // XML that does not parse counts as an empty document.
    QDomDocument document;
    if (!document.setContent(xml))
        return QDomElement();
    return document.documentElement();
}

QString webFolder()
{
    return appPath + QStringLiteral("web/");
}

// The photo's address when text is one image element with a data:image or
// http(s) source; "" otherwise.
QString photoSource(const QString &text)
{
    static const QRegularExpression image(
        QStringLiteral("^\\s*<img\\s[^<>]*?\\bsrc\\s*=\\s*(\"([^\"]*)\"|'([^']*)')[^<>]*>\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = image.match(text);
    if (!match.hasMatch())
        return QString();
    const QString source = (match.capturedLength(2) > 0 ? match.captured(2) : match.captured(3)).trimmed();
    const QString lower = source.toLower();
    if (lower.startsWith(QLatin1String("data:image/")) || lower.startsWith(QLatin1String("http://"))
        || lower.startsWith(QLatin1String("https://")))
        return source;
    return QString();
}

// A data: URI's bytes when it holds an image in Base64; empty otherwise.
QByteArray dataImageBytes(const QString &source)
{
    static const QRegularExpression form(QStringLiteral("^data:image/[a-z0-9.+-]+;base64,([A-Za-z0-9+/=\\s]*)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(source);
    return match.hasMatch() ? QByteArray::fromBase64(match.captured(1).toLatin1()) : QByteArray();
}

// The bytes at address, at most ZvPrintexamDialog::photoBytesLimit of them;
// empty when the reply fails, is larger or does not come in time.
// serverLost is set when the server was not reached or did not answer.
QByteArray fetchPhoto(const QUrl &address, bool *serverLost)
{
    const ZvBlockingReply reply = zvBlockingRequest(QNetworkRequest(address), ZvPrintexamDialog::photoWaitMs, nullptr,
                                                    ZvPrintexamDialog::photoBytesLimit);
    switch (reply.error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        *serverLost = true;
        break;
    default:
        *serverLost = *serverLost || reply.timedOut;
    }
    return reply.ok && reply.status == 200 ? reply.body : QByteArray();
}

// The photo as a PNG data: URI no larger than the ticket prints it; empty
// when the bytes are no image or one of more pixels than may be decoded.
QString photoImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QString();
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > ZvPrintexamDialog::photoPixelsLimit)
        return QString();
    const QSize box = ZvPrintexamDialog::photoBox;
    if (size.width() > box.width() || size.height() > box.height())
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return QString();
    QByteArray png;
    QBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG"))
        return QString();
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QString stampedName(const QString &suffix)
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss")) + suffix;
}

} // namespace

ZvPrintexamDialog::ZvPrintexamDialog(QWidget *parent)
    : TZvprintexamDialog(parent)
{
    setObjectName(QStringLiteral("TZvprintexamDialog"));
    resize(621, 426);
    setWindowTitle(QStringLiteral("Dialog"));
    webView = new QWebView(this);
    webView->setObjectName(QStringLiteral("webView"));
    webView->setGeometry(110, 60, 409, 259);
    webView->setUrl(QUrl(QStringLiteral("about:blank")));
}

ZvPrintexamDialog::~ZvPrintexamDialog() = default;

void ZvPrintexamDialog::setPreviewRunner(PreviewRunner runner)
{
    previewRunner = runner;
}

QString ZvPrintexamDialog::passwdBlocks(const QString &xml)
{
    static const QString cells[8][2] = {
        {QStringLiteral("<tr><td>准考证号：</td><td>"), QStringLiteral("</td>")},
        {QStringLiteral("<td>密&nbsp;&nbsp;码：</td><td>"), QStringLiteral("</td></tr>")},
        {QStringLiteral("<tr><td>姓&nbsp;&nbsp;&nbsp;&nbsp;名：</td><td>"), QStringLiteral("</td>")},
        {QStringLiteral("<td>座位号：</td><td>"), QStringLiteral("</td></tr>")},
        {QStringLiteral("<tr><td>考点名称：</td><td colspan=\"3\" >"), QStringLiteral("</td></tr>")},
        {QStringLiteral("<tr><td>考&nbsp;&nbsp;&nbsp;&nbsp;场：</td><td>"), QStringLiteral("</td>")},
        {QStringLiteral("<td>场&nbsp;&nbsp;次：</td><td>"), QStringLiteral("</td></tr>")},
        {QStringLiteral("<tr><td>考试时间：</td><td colspan=\"3\">"), QStringLiteral("</td></tr>")},
    };
    // The room cell shows child 4, the one child no other cell shows.
    static const int fields[8] = {3, 5, 1, 6, 0, 4, 2, 7};
    QString html;
    const QList<QDomElement> cards = elementsOf(rootOf(xml));
    for (int i = 0; i < cards.size(); ++i) {
        html += QStringLiteral("<div style=\"height: 30px\"></div><div style=\"text-align: center; font-size: 25px;\">")
                + cardHeading
                + QStringLiteral("</div><div style=\"height: 20px\"></div><table width=\"700\" align=\"center\">");
        if (elementsOf(cards[i]).size() >= 8) {
            for (int c = 0; c < 8; ++c)
                html += cells[c][0] + childText(cards[i], fields[c]) + cells[c][1];
        }
        html += QStringLiteral("</table>");
        if ((i + 1) % 3 != 0)
            html += QStringLiteral("<div style=\"height:50px;\"></div><hr style=\"border:1px dashed ; height:2px\">"
                                   "<div style=\"text-align:center; margin-top:-16px;\">请沿此虚线进行裁剪</div>"
                                   "<div style=\"height:50px;\"></div>");
        else if (i + 1 < cards.size())
            html += QStringLiteral("<div style=\"page-break-after: always;\"></div>");
    }
    return html + QStringLiteral("</body></html>");
}

QString ZvPrintexamDialog::bukaoBlocks(const QString &xml)
{
    const QList<QDomElement> parts = elementsOf(rootOf(xml));
    const QDomElement info = parts.value(0);
    const QString title = info.attribute(QStringLiteral("title"));
    QString html;
    if (!title.isEmpty())
        html += QStringLiteral("<h1 class=\"title\">") + title.toHtmlEscaped()
                + QStringLiteral("</h1></div><!--end header-->");
    else
        html += QStringLiteral("<h1 class=\"title\">") + resitTitle
                + QStringLiteral("</h1></td></div><!--end header-->");
    html += QStringLiteral("<table class=\"table mb-20\" style=\"height=955pt\">"
                           "<tr><td height=\"31\" class=\"fw-bold\" colspan=\"4\">基本信息</td></tr>"
                           "<tr><td width=\"25%\" class=\"fw-bold\">学校单位</td><td width=\"75%\" colspan=\"3\">")
            + childText(info, 0)
            + QStringLiteral("</td></tr><tr><td class=\"fw-bold\">考试批次</td><td colspan=\"3\">") + childText(info, 1)
            + QStringLiteral("</td></tr><tr><td class=\"fw-bold\">补考理由</td><td colspan=\"3\">") + childText(info, 2)
            + QStringLiteral("</td></tr>"
                             "<tr><td height=\"31\" class=\"fw-bold\" colspan=\"4\" bgcolor=\"#00FFFF\">学生列表</td></tr>"
                             "<tr><td class=\"fw-bold\">学号</td><td class=\"fw-bold\">姓名</td>"
                             "<td class=\"fw-bold\">学号</td><td class=\"fw-bold\">姓名</td></tr>");
    const QList<QDomElement> students = elementsOf(parts.value(1));
    const int n = students.size();
    for (int k = 0; k < n; k += 2) {
        if (elementsOf(students[k]).size() == 2)
            html += QStringLiteral("<tr><td>") + childText(students[k], 0) + QStringLiteral("</td><td>")
                    + childText(students[k], 1) + QStringLiteral("</td>");
        if (k + 1 < n) {
            if (elementsOf(students[k + 1]).size() == 2)
                html += QStringLiteral("<td>") + childText(students[k + 1], 0) + QStringLiteral("</td><td>")
                        + childText(students[k + 1], 1) + QStringLiteral("</td></tr>");
        } else {
            html += QStringLiteral("<td></td><td></td></tr>");
        }
    }
    return html + QStringLiteral("</table></div><!--end page--></div></body></html>");
}

QString ZvPrintexamDialog::examroomBlocks(const QString &xml)
{
    const QList<QDomElement> parts = elementsOf(rootOf(xml));
    const QDomElement info = parts.value(0);
    if (elementsOf(info).size() != 5)
        return QString();
    const QString title = info.attribute(QStringLiteral("title"));
    QString html = QStringLiteral("<h1 class=\"title\">") + (title.isEmpty() ? siteTitle : title.toHtmlEscaped())
                   + QStringLiteral("<br>考点申报表</h1><p>（加盖公章）</p></div><!--end header-->");
    html += QStringLiteral("<table class=\"table mb-20\"><tr><td width=\"25%\" height=\"31\" class=\"fw-bold\">学校名称</td>"
                           "<td colspan=\"3\">")
            + childText(info, 0)
            + QStringLiteral("</td></tr><tr><td class=\"fw-bold\">考务管理员</td><td>") + childText(info, 1)
            + QStringLiteral("</td><td class=\"fw-bold\">联系电话</td><td>") + childText(info, 2)
            + QStringLiteral("</td></tr><tr><td class=\"fw-bold\">网络运营商</td><td>") + childText(info, 3)
            + QStringLiteral("</td><td class=\"fw-bold\">网络带宽</td><td>") + childText(info, 4)
            + QStringLiteral("</td></tr></table>");
    html += QStringLiteral("<table class=\"table mb-20\"><tr><td colspan=\"5\" class=\"fw-bold\">考场实际配置</td> </tr>");
    for (const QDomElement &room : elementsOf(parts.value(1))) {
        if (elementsOf(room).size() != 5)
            continue;
        html += QStringLiteral("<tr><td width=\"17%\" class=\"fw-bold\">考场名称</td><td>") + childText(room, 0)
                + QStringLiteral("</td><td width=\"15%\" class=\"fw-bold\">考试机数量</td><td>") + childText(room, 1)
                + QStringLiteral("</td></tr><tr><td>管理机配置</td><td class=\"ta-l\" colspan=\"3\">") + childText(room, 2)
                + QStringLiteral("</td></tr><tr><td>备用管理机配置</td><td class=\"ta-l\" colspan=\"3\">")
                + childText(room, 3)
                + QStringLiteral("</td></tr><tr><td>考试机配置</td><td class=\"ta-l\" colspan=\"3\">") + childText(room, 4)
                + QStringLiteral("</td></tr>");
    }
    html += QStringLiteral("</table>");
    return html
           + QStringLiteral("<table class=\"table\"><tr><td class=\"fw-bold\">其他需要说明的情况</td></tr>"
                            "<tr><td></td></tr><tr><td class=\"ta-l\"><span  class=\"fw-bold\">注意：</span>"
                            "本表一式两份，打印后加盖公章，一份学校留存，一份上报。</td></tr> </table>"
                            "</div><!--end page--></div></body></html>");
}

QString ZvPrintexamDialog::photoBlock(const QString &text, bool *serverLost) const
{
    const QString source = photoSource(text);
    if (source.isEmpty())
        return QString();
    // Only the room server's own photos and data: URIs are read; a photo
    // that is not taken leaves its place empty.
    QByteArray bytes = dataImageBytes(source);
    if (bytes.isEmpty()) {
        const QUrl address(source);
        const QString origin = ZvCommon::originOf(address);
        if (origin.isEmpty() || origin != ZvCommon::originOf(pageAddress))
            qWarning("TZvprintexamDialog: the photo %s is not on the page's server; it is not fetched.",
                     qPrintable(address.toString(QUrl::RemoveUserInfo)));
        else if (*serverLost)
            qWarning("TZvprintexamDialog: the page's server did not answer; the photo %s is not fetched.",
                     qPrintable(address.toString(QUrl::RemoveUserInfo)));
        else
            bytes = fetchPhoto(address, serverLost);
    }
    const QString image = bytes.isEmpty() ? QString() : photoImage(bytes);
    if (image.isEmpty())
        return QStringLiteral("<div style=\"float:left;margin-left: 20px\"><div class=\"admission-p\" "
                              "style=\"text-align:center;line-height:140px;color:#888\">照片</div></div>");
    return QStringLiteral("<div style=\"float:left;margin-left: 20px\"><img src=\"") + image
           + QStringLiteral("\" class=\"admission-p\"></div>");
}

QString ZvPrintexamDialog::ticket(const QDomElement &student, const QString &title, const QString &photo)
{
    const QList<QDomElement> fields = elementsOf(student);
    const QString school = fields.value(5).text();
    const QString room = fields.value(4).text();
    const bool wide = school.size() >= 25 || room.size() >= 25;
    QString html = QStringLiteral(" <tr><td><div class=\"admission\"><div style=\"margin: 0 auto;width: ")
                   + (wide ? QStringLiteral("750") : QStringLiteral("650")) + QStringLiteral("px;\">");
    html += QStringLiteral("<h1>") + title.toHtmlEscaped()
            + QStringLiteral("</h1><div style=\"float: left;padding-left: 10px\">"
                             "<div style=\"padding:2px 8px 8px 8px\"><b>姓<ins class=\"half-word\"></ins>名：</b>"
                             "<span class=\"adminssion-info\">")
            + childText(student, 1) + QStringLiteral("</span><b>性别：</b><span>") + childText(student, 2)
            + QStringLiteral("</span></div><div style=\"padding: 8px\"><b>考<ins class=\"half-word\"></ins>号：</b>"
                             "<span class=\"adminssion-info\">")
            + childText(student, 0)
            + QStringLiteral("</span></div><div style=\"padding: 8px\"><b>密<ins class=\"half-word\"></ins>码：</b><span>")
            + childText(student, 3)
            + QStringLiteral("</span></div><div style=\"padding: 8px\"><b>所在学校：</b><span>")
            + school.left(31).toHtmlEscaped()
            + QStringLiteral("</span></div><div style=\"padding: 8px\"><b>所在考场：</b><span>")
            + room.left(31).toHtmlEscaped()
            + QStringLiteral("</span></div><div style=\"padding: 8px\"><b>考试时间：</b><span>")
            + childText(student, 6) + QStringLiteral("</span></div></div>");
    return html + photo + QStringLiteral("</div></div><div style=\"height:50px\"></div></td></tr>");
}

void ZvPrintexamDialog::printpasswdhtml(const QString &xml)
{
    zvGuardedVoid("TZvprintexamDialog", "printpasswdhtml", [&] {
        const QString start = templateText(QStringLiteral("passwd.da"));
        if (start.isNull())
            return;
        const QString html = start + passwdBlocks(xml);
        const QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).replace('\\', '/')
                             + QStringLiteral("/密码表.html");
        QFile file(path);
        // The cards hold the candidates' passwords: owner-only.
        const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                            && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (!opened || file.write(html.toUtf8()) < 0 || !file.flush())
            showMessage(18, QStringLiteral("密码表.html"));
    });
}

void ZvPrintexamDialog::printbukao(const QString &xml)
{
    zvGuardedVoid("TZvprintexamDialog", "printbukao", [&] {
        const QString start = templateText(QStringLiteral("studentbu.da"));
        if (start.isNull())
            return;
        const QString name = stampedName(QStringLiteral("bukao.html"));
        if (savecontenttohtml(start + bukaoBlocks(xml), name))
            printhtml(name);
    });
}

void ZvPrintexamDialog::printexamroom(const QString &xml)
{
    zvGuardedVoid("TZvprintexamDialog", "printexamroom", [&] {
        const QString start = templateText(QStringLiteral("room.da"));
        if (start.isNull())
            return;
        const QString blocks = examroomBlocks(xml);
        if (blocks.isNull())
            return;
        const QString name = stampedName(QStringLiteral("rooms.html"));
        if (savecontenttohtml(start + blocks, name))
            printhtml(name);
    });
}

bool ZvPrintexamDialog::savecontenttohtml(const QString &html, const QString &name)
{
    QDir().mkpath(webFolder());
    QFile file(webFolder() + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(html.toUtf8()) < 0 || !file.flush()) {
        showMessage(18, name);
        return false;
    }
    return true;
}

bool ZvPrintexamDialog::loadPage(const QString &path)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool finished = false;
    bool ok = false;
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    const QMetaObject::Connection loaded = connect(webView, &QWebView::loadFinished, &loop, [&](bool success) {
        finished = true;
        ok = success;
        loop.quit();
    });
    webView->setUrl(QUrl::fromUserInput(path));
    if (!finished) {
        limit.start(loadLimitMs);
        loop.exec();
    }
    disconnect(loaded);
    if (!ok) {
        qWarning("TZvprintexamDialog: %s did not load; nothing is printed.", qPrintable(path));
        showMessage(-1, QFileInfo(path).fileName() + QStringLiteral("加载失败,未能打印。"));
    }
    return ok;
}

void ZvPrintexamDialog::runPreview(QPrinter *printer, QWidget *parent, void (ZvPrintexamDialog::*paint)(QPrinter *))
{
    QPrintPreviewDialog preview(printer, parent);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, paint);
    if (previewRunner)
        previewRunner(&preview);
    else
        preview.exec();
}

bool ZvPrintexamDialog::printhtml(const QString &name)
{
    if (!loadPage(webFolder() + name))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageMargins(QMarginsF(5, 10, 5, 5), QPageLayout::Point);
    runPreview(&printer, nullptr, &ZvPrintexamDialog::printPreview);
    return true;
}

void ZvPrintexamDialog::printPreview(QPrinter *printer)
{
    webView->print(printer);
}

void ZvPrintexamDialog::Printstudent(const QString &xml)
{
    zvGuardedVoid("TZvprintexamDialog", "Printstudent", [&] {
        std::unique_ptr<Tprogressview> progress(Tprogressview::create(nullptr));
        progress->inidata();
        progress->updateprocess(5, QStringLiteral("加载基础数据"));
        const QString start = templateText(QStringLiteral("student.da"));
        if (start.isNull())
            return;
        const QDomElement root = rootOf(xml);
        QString title = root.attribute(QStringLiteral("title"));
        if (title.isEmpty())
            title = ticketTitle;
        // Images of an earlier print go first, so none is printed again.
        const QDir web(webFolder());
        static const QRegularExpression imageName(QStringLiteral("^[0-9]+\\.jpg$"));
        for (const QString &old : web.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
            if (imageName.match(old).hasMatch())
                QFile::remove(web.filePath(old));
        }
        // Pages are laid out wider than the widest ticket, so that each
        // image fills the printed width.
        webView->page()->setViewportSize(QSize(ticketPageWidth, ticketPageWidth * 3 / 4));
        int made = 0;
        int onPage = 0;
        QString page = start + ticketPageStart;
        const auto finishPage = [&] {
            page += QStringLiteral("</table><table></table></body></html>");
            if (!savecontenttohtml(page, QStringLiteral("student.html")) || !loadPage(webFolder() + QStringLiteral("student.html")))
                return false;
            savehtmltoimage(QString::number(++made));
            page = start + ticketPageStart;
            onPage = 0;
            return true;
        };
        const QList<QDomElement> students = elementsOf(root);
        bool photoServerLost = false;
        for (int i = 0; i < students.size(); ++i) {
            progress->updateprocess(1, QStringLiteral("加载第") + QString::number(i + 1) + QStringLiteral("个学生"));
            if (elementsOf(students[i]).size() != 8)
                continue;
            if (onPage == 3 && !finishPage())
                return;
            page += ticket(students[i], title, photoBlock(elementsOf(students[i]).value(7).text(), &photoServerLost));
            ++onPage;
        }
        if (onPage > 0 && !finishPage())
            return;
        progress->updateprocess(100, QStringLiteral("生成图像"));
        pagecount = made + 1;
        QPrinter printer(QPrinter::HighResolution);
        progress->hide();
        runPreview(&printer, this, &ZvPrintexamDialog::plotPic);
    });
}

void ZvPrintexamDialog::savehtmltoimage(QString n)
{
    QWebFrame *frame = webView->page()->mainFrame();
    const QSize size = frame->contentsSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    webView->page()->setViewportSize(size);
    frame->render(&painter);
    painter.end();
    QDir().mkpath(webFolder());
    n += QStringLiteral(".jpg");
    image.save(webFolder() + n);
}

void ZvPrintexamDialog::plotPic(QPrinter *printer)
{
    QPainter painter(printer);
    const QRect area = painter.viewport();
    for (int k = 1; k < pagecount; ++k) {
        const QImage image(webFolder() + QString::number(k) + QStringLiteral(".jpg"));
        QSize size = image.size();
        size.scale(area.size(), Qt::KeepAspectRatio);
        painter.setViewport(area.x(), area.y(), size.width(), size.height());
        painter.setWindow(image.rect());
        painter.drawImage(0, 0, image);
        if (k + 1 < pagecount)
            printer->newPage();
    }
}
