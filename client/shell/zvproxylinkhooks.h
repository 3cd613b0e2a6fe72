// What the window and the pages reach of the proxy link (a library above
// this one): the program installs these at start-up, before the main window
// is built. Unset hooks leave the least forms of zvneighbours in place.
#pragma once

#include <QString>

#include <functional>

class QObject;
class TZVDownListDialog;
class TZVGetproxyip;
class ZvWebPage;

struct ZvProxyLinkHooks {
    // Starts the heartbeat link of an exam on page; returns the object that
    // owns it (deleted with the page), nullptr when none is installed.
    std::function<QObject *(ZvWebPage *page, const QString &host, int port, const QString &userguid)> startLink;
    // Stops a link made by startLink after the paper was handed in.
    std::function<void(QObject *link)> stopLink;
    std::function<TZVGetproxyip *(QObject *parent)> makeProxyFinder;
    std::function<TZVDownListDialog *()> makeDownListDialog;
};

ZvProxyLinkHooks &zvProxyLinkHooks();
