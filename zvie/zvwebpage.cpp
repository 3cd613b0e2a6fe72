#include "zvwebpage.h"

#include "mainwindow.h"
#include "zvanswerfile.h"
#include "zvresource.h"

#include <QDir>
#include <QFile>
#include <QNetworkRequest>
#include <QRegExp>
#include <QSaveFile>
#include <QUrl>
#include <QWebFrame>
#include <zvdrives.h>

namespace {

const char *const NotFoundHtml =
    "<html><head><title>Not_Find</title></head><body><center><img src=\"404.jpg\"></center></body></html>";

// The fields of the send form, by name.
const char *const MailFields[] = {"souemail", "theremail", "fileemail", "captionemail", "textemail"};

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

ZvWebPage::ZvWebPage(QObject *parent)
    : QWebPage(parent)
    , m_view(parent)
{
    connect(mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, &ZvWebPage::publishPlus);
}

QString ZvWebPage::searchHost()
{
    return QStringLiteral("www.zvsearch.com");
}

QString ZvWebPage::decodeFormValue(const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) != '%' || i + 2 >= bytes.size()) {
            out += bytes.at(i); // also a "%" without two characters after it
            continue;
        }
        const int high = hexValue(bytes.at(i + 1));
        const int low = hexValue(bytes.at(i + 2));
        out += char(((high < 0 ? 15 : high) * 16 + low) & 0xFF);
        i += 2;
    }
    return QString::fromUtf8(out);
}

void ZvWebPage::setpath(QString root)
{
    m_docFolder = root + QStringLiteral("/doc");
    m_resourceFolder = root + QStringLiteral("/resource/");
    m_resourceLocal = QDir::cleanPath(ZvDrives::map(m_resourceFolder));
    m_resourceUrl = QUrl::fromLocalFile(m_resourceLocal + QLatin1Char('/')).toString();
}

bool ZvWebPage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    const QString address = request.url().toString();
    emit changeurl(address);
    // A clicked link is handed back to the view, which loads it and brings it
    // here again: it is mapped and recorded on that second pass only.
    const bool delegated = type == NavigationTypeLinkClicked && linkDelegationPolicy() == DelegateAllLinks;
    QString mapped = address;
    if (!delegated)
        mapped = navigate(address);
    else if (!m_resourceLocal.isEmpty())
        mapped.remove(QStringLiteral("http://"));
    emit urlChange(mapped);
    return QWebPage::acceptNavigationRequest(frame, request, type);
}

QString ZvWebPage::navigate(const QString &address)
{
    if (m_resourceLocal.isEmpty())
        return address;
    static const QRegExp search(QStringLiteral("s?wd="));
    if (address.contains(QLatin1String("http://"))) {
        QString site = address;
        site.remove(QStringLiteral("http://"));
        QString path = ZvResource::find(m_resourceLocal, site + QStringLiteral("index.htm"));
        if (path.isEmpty())
            path = notFoundPage();
        emit postpage(path);
        return site;
    }
    if (address.contains(m_resourceUrl + QStringLiteral("mail."), Qt::CaseInsensitive)) {
        if (address.contains(QLatin1String("/list.htm"), Qt::CaseInsensitive))
            recordInbox();
        const int send = address.indexOf(QLatin1String("/ok.htm?"), 0, Qt::CaseInsensitive);
        if (send >= 0)
            recordMail(address.mid(send + 8));
        return address;
    }
    if (address.contains(search)) {
        const QString first = address.split(QLatin1Char('&'), Qt::SkipEmptyParts).value(0);
        QStringList pieces = first.split(QLatin1Char('='), Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            pieces.removeFirst();
        const QString words = pieces.join(QString());
        recordSearch(words);
        const QString result = searchHost() + QLatin1Char('/') + words + QStringLiteral(".htm");
        QString path = ZvResource::find(m_resourceLocal, result);
        if (path.isEmpty())
            path = ZvResource::isSafe(words) ? ZvResource::resolve(m_resourceLocal, result) : notFoundPage();
        emit postpage(path);
    }
    return address;
}

QString ZvWebPage::notFoundPage()
{
    QFile picture(QStringLiteral(":/Image/Image/404.jpg"));
    if (picture.open(QIODevice::ReadOnly))
        writeWhole(m_resourceLocal + QStringLiteral("/404.jpg"), picture.readAll());
    const QString page = m_resourceLocal + QStringLiteral("/404.htm");
    writeWhole(page, QByteArray(NotFoundHtml));
    return page;
}

MainWindow *ZvWebPage::mainWindow() const
{
    for (QObject *object = parent(); object; object = object->parent()) {
        if (auto *window = qobject_cast<MainWindow *>(object))
            return window;
    }
    return nullptr;
}

void ZvWebPage::recordInbox()
{
    MainWindow *window = mainWindow();
    if (!window)
        return;
    QDomDocument &doc = window->answerdocument();
    QDomElement inbox = ZvAnswerFile::section(doc, ZvAnswerFile::Inbox);
    if (!inbox.isNull()) {
        bool found = false;
        for (QDomNode child = inbox.firstChild(); !child.isNull(); child = child.nextSibling())
            found = found || ZvAnswerFile::attribute(child, QStringLiteral("inbox")) == QLatin1String("Yes");
        if (!found) {
            QDomElement email = doc.createElement(QStringLiteral("email"));
            email.setAttribute(QStringLiteral("inbox"), QStringLiteral("Yes"));
            inbox.appendChild(email);
        }
    }
    window->writeanswer();
}

void ZvWebPage::recordMail(const QString &query)
{
    // The fields are taken by name; a query without all five is no sent mail.
    QHash<QString, QString> values;
    for (const QString &pair : query.split(QLatin1Char('&'))) {
        const int equals = pair.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString name = pair.left(equals);
        if (!values.contains(name))
            values.insert(name, pair.mid(equals + 1));
    }
    for (const char *field : MailFields) {
        if (!values.contains(QLatin1String(field)))
            return;
    }
    MainWindow *window = mainWindow();
    if (!window)
        return;
    QDomDocument &doc = window->answerdocument();
    QDomElement section = ZvAnswerFile::section(doc, ZvAnswerFile::Email);
    if (!section.isNull()) {
        QDomElement email = section.firstChildElement();
        if (email.isNull()) {
            email = doc.createElement(QStringLiteral("email"));
            section.appendChild(email);
        }
        for (const char *field : MailFields)
            email.setAttribute(QLatin1String(field), decodeFormValue(values.value(QLatin1String(field))));
    }
    window->writeanswer();
}

void ZvWebPage::recordSearch(const QString &words)
{
    MainWindow *window = mainWindow();
    if (!window)
        return;
    QDomDocument &doc = window->answerdocument();
    QDomElement section = ZvAnswerFile::section(doc, ZvAnswerFile::Search);
    if (!section.isNull()) {
        bool found = false;
        for (QDomNode child = section.firstChild(); !child.isNull(); child = child.nextSibling())
            found = found || ZvAnswerFile::attribute(child, QStringLiteral("name")) == words;
        if (!found) {
            QDomElement seach = doc.createElement(QStringLiteral("seach"));
            seach.setAttribute(QStringLiteral("name"), words);
            seach.setAttribute(QStringLiteral("url"), QStringLiteral("http://") + searchHost());
            section.appendChild(seach);
        }
    }
    window->writeanswer();
}

bool ZvWebPage::isSitePage(const QUrl &url) const
{
    if (m_resourceLocal.isEmpty() || !url.isLocalFile())
        return false;
    return QDir::cleanPath(url.toLocalFile()).startsWith(m_resourceLocal + QLatin1Char('/'));
}

// zvplus is given to the pages of the simulated sites only.
void ZvWebPage::publishPlus()
{
    QWebFrame *frame = mainFrame();
    if (isSitePage(frame->requestedUrl()) || isSitePage(frame->url()))
        frame->addToJavaScriptWindowObject(QStringLiteral("zvplus"), this);
}
