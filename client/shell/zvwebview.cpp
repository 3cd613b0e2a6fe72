#include "zvwebview.h"

#include "zvwebpage.h"

ZvWebView::ZvWebView(QWidget *parent)
    : QWebView(parent)
    , m_page(new ZvWebPage(this))
{
    setPage(m_page);
    connect(this, &QWebView::loadProgress, this, [this](int value) { m_progress = value >= 100 ? 0 : value; });
}
