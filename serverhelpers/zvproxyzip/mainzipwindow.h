// ZVProxyZip's window: pack mode ("zip": the web files, the script-library
// folders and the server program into data.db beside the tool) and update
// mode ("unzip": the current package from the central service restored
// into the program folder, the server restarted). After a failed update the
// window stays with its message and 手动升级; the old server is started
// again only when the user leaves the tool (a starting server ends every
// running ZVProxyZip). The slots only wire; the
// work is in mainzipwindow_pack.cpp and mainzipwindow_update.cpp.
// Everything runs on the GUI thread; the download thread only transfers.
#pragma once

#include <QEventLoop>
#include <QList>
#include <QMainWindow>
#include <QVariantMap>

#include <functional>

class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class ZvAxObject;
class ZvPackageDb;
class ZvUpdateStage;

namespace ZvZip {
class downthread;
}

class MainZipWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int WatchdogMs = 15000;
    // The checksum and mirror-list requests.
    static constexpr int RequestTimeoutMs = 30000;

    explicit MainZipWindow(QWidget *parent = nullptr);
    ~MainZipWindow() override;

    // Message boxes go through here (title, text); tests record them instead.
    static std::function<void(QWidget *, const QString &, const QString &)> messagebox;
    // Ends a program of the program folder by name ("zvproxy.exe" ...).
    static std::function<void(const QString &)> endprogram;

    bool loadconverdll();
    void setmode(const QString &mode);
    QString downloadfile(qint64 offset, const QString &url, const QString &path);

    bool updateproxy();
    QString readbackurl();
    bool packfolders(ZvPackageDb &package);
    bool packfile(ZvPackageDb &package, const QString &name, const QString &ftype);

    QEventLoop waitloop;
    qint64 downbytes = 0;
    qint64 lastbytes = 0;
    ZvAxObject *pressobj = nullptr;    // owned
    ZvZip::downthread *downobj = nullptr; // no parent; deleteLater with the window
    bool refetched = false;
    QTimer *watchtimer = nullptr;      // no parent; deleteLater with the window
    QString baseurl;
    QString errortext;
    bool serverended = false; // the update ended the server and has not started one

    QGroupBox *groupBox_unzip = nullptr;
    QProgressBar *progressBar = nullptr;
    QGroupBox *groupBox = nullptr;
    QPushButton *pushButton_Upproxy = nullptr;
    QGroupBox *groupBox_zip = nullptr;
    QLineEdit *lineEdit = nullptr;
    QPushButton *pushButton_4 = nullptr;
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_2 = nullptr;
    QPushButton *pushBtn_zip = nullptr;

public slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_Upproxy_clicked();
    void on_pushButton_4_clicked();
    void readdata2(qint64 n);
    void dosomething();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildform();
    // Starts the old server when an update ended it and none replaced it.
    void leave();
    // One row of the package into the stage; false on failure (message shown).
    bool restorerow(const QVariantMap &row, ZvUpdateStage &stage);
    bool fetchpackage(const QString &checksum);
    bool failupdate(const QString &text);
    void restartserver();
};
