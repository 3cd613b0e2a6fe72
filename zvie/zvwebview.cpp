#include "zvwebview.h"

#include "mainwindow.h"
#include "zvanswerfile.h"
#include "zvwebpage.h"

#include <QNetworkAccessManager>
#include <QRegExp>

ZvWebView::ZvWebView(QWidget *parent)
    : QWebView(parent)
{
    m_page = new ZvWebPage(this);
    m_page->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    setPage(m_page);
    connect(this, &QWebView::linkClicked, this, &ZvWebView::on_webView_linkClicked);
    connect(this, &QWebView::loadFinished, this, &ZvWebView::adjustLocation);
    m_manager = new QNetworkAccessManager(this);
    m_page->setNetworkAccessManager(m_manager);
}

// The base class deletes the page, which reports a last finished load: by
// then this part of the view is gone, so it must not hear it.
ZvWebView::~ZvWebView()
{
    disconnect(this, nullptr, this, nullptr);
    m_page->disconnect(this);
}

QString ZvWebView::normalised(const QUrl &address)
{
    QString text = address.toString().toLower();
    if (!text.contains(QRegExp(QStringLiteral("^http://|https://"))))
        text.prepend(QStringLiteral("http://"));
    if (!text.contains(QRegExp(QStringLiteral("/$"))))
        text.append(QLatin1Char('/'));
    return text;
}

void ZvWebView::handleHomePage()
{
    QString home;
    if (m_window) {
        const QDomElement setting = ZvAnswerFile::section(m_window->answerdocument(), ZvAnswerFile::Setting);
        home = ZvAnswerFile::attribute(setting.firstChild(), QStringLiteral("homepage"));
    }
    handleLoadNewPage(QUrl(home));
}

void ZvWebView::handleBack()
{
    back();
    emit countminus();
}

void ZvWebView::handleForward()
{
    forward();
    emit countplus();
}

void ZvWebView::handleLoadNewPage(QUrl address)
{
    const QString text = normalised(address);
    if (m_window) {
        QDomDocument &doc = m_window->answerdocument();
        m_root = doc.documentElement();
        QDomElement history = ZvAnswerFile::section(doc, ZvAnswerFile::History);
        if (!history.isNull()) {
            bool found = false;
            for (QDomNode child = history.firstChild(); !child.isNull(); child = child.nextSibling())
                found = found || ZvAnswerFile::attribute(child, QStringLiteral("url")) == text;
            if (!found) {
                QDomElement url = doc.createElement(QStringLiteral("url"));
                url.setAttribute(QStringLiteral("url"), text);
                history.appendChild(url);
            }
        }
        m_window->writeanswer();
    }
    load(QUrl(text));
}

void ZvWebView::on_webView_linkClicked(QUrl address)
{
    load(address);
}

void ZvWebView::savehtml()
{
    emit pageurl(url());
}

void ZvWebView::collectionpage()
{
    emit collectionpage_url(url());
}

void ZvWebView::setPageurl()
{
    emit setpageurl(url());
}

void ZvWebView::openpage(QString path)
{
    load(QUrl::fromLocalFile(path));
}

void ZvWebView::adjustLocation()
{
    if (url().toString().contains(QRegExp(QStringLiteral("^http://|https://"))))
        emit LinkUrl(url());
}

void ZvWebView::setpath(QString root)
{
    m_docFolder = root + QStringLiteral("/doc/");
}

void ZvWebView::refeshpage()
{
    reload();
}

void ZvWebView::copywindows()
{
}
