// Windows found by title. Each of our programs that others find by window
// title registers that title with a ZvWindowLink: it listens on a local
// socket whose name is derived from the title (a hash, so any title is a safe
// name) and obeys the one-line commands "close" and "raise". The sending side
// (closetitledlg, showtitledlg) connects, writes the command and leaves; a
// title nobody listens on is simply not found. Runs on the owner's thread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QWidget;

class ZvWindowLink : public QObject
{
    Q_OBJECT
public:
    // Registers window under its title and follows later title changes.
    // "close" closes the window, "raise" raises and activates it.
    explicit ZvWindowLink(QWidget *window, QObject *parent = nullptr);
    // Registers a title without a window: "close" quits the application.
    explicit ZvWindowLink(const QString &title, QObject *parent = nullptr);
    ~ZvWindowLink() override;

    // False when another live listener already holds the title.
    bool isListening() const;
    QString title() const { return m_title; }

    // The local socket name for a title.
    static QString serverName(const QString &title);
    // Sends one command to the listener of title; false when nobody listens.
    static bool send(const QString &title, const QByteArray &command);

signals:
    void closeRequested();
    void raiseRequested();

private:
    bool listen(const QString &title);
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    void run(const QByteArray &command);

    QLocalServer *m_server = nullptr; // child of this
    QPointer<QWidget> m_window;
    QString m_title;
};
