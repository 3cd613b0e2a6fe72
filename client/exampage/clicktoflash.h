// Stand-in of the Flash plug-in: the page's plug-in factory hands every
// Flash object to a ClickToFlash that plays nothing. It keeps the bridge's
// calls: the movie's requests (flashcall, reachable from page script through
// the object element as a movie would send them) act on the hosting page,
// and the calls the client would send into the movie are kept in sentCalls.
// GUI thread.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWebPluginFactory>
#include <QWidget>

class ZvExamWebPage;

class ClickToFlash : public QWidget
{
    Q_OBJECT
public:
    ClickToFlash(ZvExamWebPage *page, const QUrl &url, QWidget *parent = nullptr);

    // Sends the movie one fixed call: 1 StartRecord, 2 StopRecord, 4 GetAction,
    // 5 SetSoundUrl, 6 getRecognizer; 3 and other codes send nothing.
    void SoundCtrol(int code);
    // The invoke document of a call into the movie (arguments as strings).
    static QString invokeXml(const QString &name, const QStringList &arguments = QStringList());

    QUrl movieUrl;
    QStringList sentCalls; // what the movie would have received

public slots:
    void flashcall(QString request);
    void ensurePluginVisible();
    void loadplugin() {} // nothing to load: the stand-in plays nothing

private:
    void callMovie(const QString &xml);
    QPointer<ZvExamWebPage> m_page;
};

class WebPluginFactory : public QWebPluginFactory
{
    Q_OBJECT
public:
    explicit WebPluginFactory(ZvExamWebPage *page);
    QList<Plugin> plugins() const override;
    QObject *create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
                    const QStringList &argumentValues) const override;

private:
    ZvExamWebPage *m_page; // the factory is the page's child
};
