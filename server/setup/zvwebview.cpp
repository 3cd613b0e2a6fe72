#include "zvwebview.h"

ZvWebPage::ZvWebPage(QObject *parent)
    : QWebPage(parent)
{
}

ZvWebView::ZvWebView(QWidget *parent)
    : QWebView(parent)
{
    webpage = new ZvWebPage(this);
    setPage(webpage);
}
