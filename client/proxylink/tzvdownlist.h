// The download manager: list entries (TzvDownlistclass), the list file
// web/downxml.xml (written on every change; finished entries come back at
// the next start) and the hidden dialog that the download page reaches as
// "zvdn". Files go to the fixed download folder "c:/RODezedaru/" (mapped
// through ZvDrives). GUI thread only; the transfers run on their own
// threads (ZvDownUrl).
#pragma once

#include "zvneighbours.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QLineEdit;
class QUrl;
class ZvDownUrl;

class TzvDownlistclass : public QObject
{
    Q_OBJECT
public:
    explicit TzvDownlistclass(QObject *parent = nullptr);

    QList<TzvDownlistclass *> entrylist; // the holder's list only; not owned
    QString url;
    QString extname;
    QString filename; // "c:/RODezedaru/<name>"
    QString filepath;
    QString fileguid;
    QString divid;
    QString runid;
    QString mycanvasid;
    QString downusertimeid;
    QString downid;
    QString downimgid;
    ZvDownUrl *downurl = nullptr; // child
    QString downusertime;
    QString speedtext;
    double lastdownsize = 0;
    double downsize = 0;
    double totalsize = 0;
    quint32 starttick = 0;
    // "0" new, "1" transferring, "2" finished, "3" stopped, "4" all bytes
    // arrived, "5" failed (ended short or with an error; can be resumed).
    QString downstate = QStringLiteral("0");
};

class ZvDownListDialog : public TZVDownListDialog
{
    Q_OBJECT
public:
    explicit ZvDownListDialog(QWidget *parent = nullptr);
    ~ZvDownListDialog() override;

    void inidata(const QString &url, const QString &name) override;
    void savefiletolocal(const QByteArray &data, int length, const QString &name) override;
    // Stops running transfers and writes the list file (end of the run).
    void savelisttoxml() override;
    void loadxmltolist();

    static QString getnamefromdisposition(const QString &text);
    // A path (drive form) under which no file exists yet.
    static QString getnewfilename(const QString &path);
    // The list file's path.
    static QString listfile();
    // The download folder in drive form, with a trailing "/".
    static QString downfolder();

    TzvDownlistclass *entry(int id) const;
    TzvDownlistclass *downlist = nullptr; // child; the holder of the list
    QString downpath = QStringLiteral("C:\\RODezedaru");
    QString downstrlist;
    QString newdivstr;

    // Opens a URL with the desktop (tests replace it).
    static std::function<void(const QUrl &)> &desktopOpener();

public slots:
    void updateprogress(double received, double total, int id);
    void downover(int id);
    QString getdivhtml(int id);
    QString gettablehtml(int id);
    void loaded() {}
    void printhtml() {}
    void clearlist();
    void opendirectory(int id);
    void openfilename(int id);
    void stopdown(int id);
    void startdown(int id);
    void clearfromlist(int id);
    void clearfromdownstr(QString id);
    void removetable(int id);
    QString Getdownvalue(int id);
    QString Getdownstrlist();
    QString adddivfromlist();
    QString addnewdivfromlist();

private:
    QString reservename(const QString &name) const;
    TzvDownlistclass *newentry(QObject *parent);
    void addelapsed(TzvDownlistclass *entry, bool restart);
    void writelistfile();
    void showinfolder(const QString &path);
    void showdownlistpage();

    QLineEdit *divlineEdit = nullptr;
    QLineEdit *tablelineEdit = nullptr;
    QHash<int, QPointer<TzvDownlistclass>> entries; // every entry made, by id
    int lastid = 0;
};
