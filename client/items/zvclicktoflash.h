// The host of one Flash object of a page, and the bridge between its movie
// and the client. The movie is a control created from the Flash library of
// the program folder (Flash.dll, i.e. libFlash.so) in the container
// flashWidget; without that library the container stays an empty
// placeholder and every call into the movie answers empty.
//
// Requests of the movie (the control's FlashCall) are recognised by name and
// act on the hosting page or on the lab window that shows the page; calls
// into the movie are external-interface invoke texts, their arguments
// inserted as they stand. The page and the lab window keep guarded pointers
// to their current host, so a host the engine destroyed is never called.
// GUI thread.
#pragma once

#include "zvneighbours.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>

class QFrame;
class QHBoxLayout;
class ZvAxWidget;
class ZvExamWebPage;

class ZvClickToFlash : public ClickToFlash
{
    Q_OBJECT
public:
    // The Flash control's class id and its library in the program folder.
    static const char FlashClassId[];
    static const char FlashLibrary[];

    ZvClickToFlash(const QUrl &url, const QStringList &argNames, const QStringList &argValues, ZvExamWebPage *page);
    ~ZvClickToFlash() override;

    void SoundCtrol(int code) override;
    QString getflashresult() override;

    // An external-interface invoke text: arguments as string elements, not escaped.
    static QString invokeText(const QString &name, const QStringList &arguments = QStringList(),
                              const QString &returnType = QStringLiteral("xml"));
    static bool isAlreadyAccepted(const QUrl &url, const QStringList &argNames, const QStringList &argValues);

    QStringList argNames;
    QStringList argValues;
    QHBoxLayout *layout = nullptr;      // child
    QHBoxLayout *frameLayout = nullptr; // frame's
    QFrame *frame = nullptr;            // child
    QUrl url;
    QPointer<ZvExamWebPage> page;
    ZvAxWidget *flashWidget = nullptr; // child

    // The last constructed host's URL and parameters.
    static QUrl acceptedUrl;
    static QStringList acceptedArgNames;
    static QStringList acceptedArgValues;

public slots:
    void ensurePluginVisible() override;
    void loadplugin() override;
    void flashcall(QString request) override;

private:
    QVariant callMovie(const QString &invoke);
    // The lab window showing the hosting page; null for any other page.
    TZVLibroomdlg *labWindow() const;
    void runScript(const QString &script);
};
