#include "zvwebview.h"

#include "zvcommon.h"
#include "zvnetworkaccessmanager.h"

ZvWebPage::ZvWebPage(QObject *parent)
    : QWebPage(parent)
{
    // The shared manager: every page request carries the browser headers.
    if (commoninstance && commoninstance->netmanager)
        setNetworkAccessManager(commoninstance->netmanager);
}

ZvWebView::ZvWebView(QWidget *parent)
    : QWebView(parent)
{
    webpage = new ZvWebPage(this);
    setPage(webpage);
}
