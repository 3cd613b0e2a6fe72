#include "zvwebview.h"

#include "zvwebpage.h"

ZvWebView::ZvWebView(QWidget *parent)
    : QWebView(parent)
    , m_page(ZvWebPage::create(this))
{
    setPage(m_page);
    connect(this, &QWebView::loadProgress, this, [this](int value) { m_progress = value >= 100 ? 0 : value; });
}

ZvWebView::~ZvWebView()
{
    // The page reports its stopped load while it goes: no longer to us.
    disconnect(this, &QWebView::loadProgress, this, nullptr);
}
