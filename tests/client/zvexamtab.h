// The exam page of one of the client window's tabs.
#pragma once

#include "mainwindow.h"
#include "mainwindowform.h"
#include "zvexamwebpage.h"
#include "zvwebview.h"

#include <QTabWidget>

namespace ZvClientTest {

// Null when the tab holds no exam page.
inline ZvExamWebPage *examPageOf(MainWindow *window, int index)
{
    QWidget *body = window->ui->tabbrowerWidget->widget(index);
    ZvWebView *view = body ? body->findChild<ZvWebView *>() : nullptr;
    return view ? qobject_cast<ZvExamWebPage *>(view->page()) : nullptr;
}

} // namespace ZvClientTest
