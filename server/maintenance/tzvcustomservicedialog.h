// The maintenance tool: a modal dialog of the room server on the central
// databases (base database, question bank, current exam) whose connection
// texts are typed into it. Every action runs inside its slot on the GUI
// thread; while it runs, its log lines appear as they are appended, the
// dialog's buttons and menus are disabled (so that no second action starts
// from the events processed meanwhile) and the server's timers go on.
#pragma once

#include <QDialog>
#include <QDomDocument>
#include <QDomNode>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <functional>

class MainWindow;
class QAction;
class QMenu;
class QMenuBar;
class TZVASIResponse;
class TZVASIResponseItem;
class tzvAssessmentItem;
class tzvmodelparent;
class ZvCentralQuery;
class ZvSpreadsheet;
class tzvCMS_File;
class TZVOpenCommonObject;
class TSoftversion;
class Ui_TZVCustomServiceDialog;

class TZVCustomServiceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TZVCustomServiceDialog(QWidget *parent = nullptr);
    ~TZVCustomServiceDialog() override;

    void initmenu();
    bool makeadmissionhtml(QString schoolguid, QString path);
    void exportschoolaccounts();
    // Builds proxybase.db in the program folder for adminguid; the tag is
    // the caller's label only.
    bool makebasedb(QString tag);
    // One <school code>.db per school of the query (guid, code, ...; the
    // binds its values) from proxybase.db and the school's own data.
    bool makebasedbforschools(const QString &query, const QVariantList &binds);
    bool makeschooldata(QString schoolguid, QString path);

    // Re-scoring of stored answers (tzvrescore.cpp).
    QString scorechoiceanswers();
    QString parsescoreattr(QDomNode node, QString type);
    QString getiocstring(QString name);
    QString loadruleitems();
    QString assessfile(QString assessxml, int type, QString path);
    bool initassessenv();
    bool assessstudent(QString item);
    void assessstudentlist(QString schoolquery);

    MainWindow *mainwindow = nullptr; // not owned
    QString adminguid;
    QMenuBar *menubar = nullptr; // child
    QMenu *commitmenu = nullptr;
    QMenu *madepapermenu = nullptr;
    QMenu *stumenu = nullptr;
    QString inputcode;
    QAction *loadstuaction = nullptr;
    QAction *commitcityaction = nullptr;
    QAction *commitcountyaction = nullptr;
    QAction *commitschoolaction = nullptr;
    QAction *commitstuaction = nullptr;
    QMap<QString, QMap<QString, QString>> schoolaccounts;
    QMap<QString, int> schooltimeindex;
    QAction *exportschoolaction = nullptr;
    QAction *exportcityaction = nullptr;
    QAction *exportcountyaction = nullptr;
    QAction *provinceaction = nullptr;
    QAction *cityaction = nullptr;
    QAction *countyaction = nullptr;
    QAction *schoolaction = nullptr;
    QDomDocument tacticsdoc;
    QDomNode tacticsnode;
    QDomDocument iocdoc;
    QDomNode iocnode;
    QString stuguid;
    // The scoring environment's objects; made by its set-up, children.
    TZVASIResponse *asiresponse = nullptr;
    TZVASIResponseItem *asiresponseitem = nullptr;
    tzvAssessmentItem *assessmentitem = nullptr;
    tzvCMS_File *cmsfile = nullptr;
    TZVOpenCommonObject *opencommonobject = nullptr;
    QObject *assessobject = nullptr;
    TSoftversion *softversion = nullptr;
    bool envready = false;
    Ui_TZVCustomServiceDialog *ui; // owned

public slots:
    void CommitFromCityFun();
    void CommitFromCountyFun();
    void CommitFromSchoolFun();
    void CommitFromStuFun();
    void MadePaperToCityFun();
    void MadePaperToCountyFun();
    void MadePaperToSchoolFun();
    void MadePaperToprovinceFun();
    void ExporthtmlFromschoolfun();
    void ExporthtmlFromcityfun();
    void ExporthtmlFromcountyfun();
    void LoadstuactFun();
    void contentaddpicstr(QString &content);
    void on_pushButton_14_clicked();
    void on_InputExcelbtn_clicked();
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    void on_pushbtn_stardpaper_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_5_clicked();

private:
    // Runs action with the buttons and menus disabled, then restores them.
    void runaction(const std::function<void()> &action);
    // Appends one paragraph to the log and lets it show.
    void say(const QString &text);
    // The rows of a central read; false, with its failure in the log, when
    // the read failed (an empty answer is no failure).
    bool centralrows(ZvCentralQuery &query, const QString &sql, const QVariantList &binds,
                     QMap<int, QVariantMap> &rows);
    QString accountsfault; // the failure line of the last account list read, empty when it succeeded
    bool buildbasedb();
    // Writes rows (central column names) into the keyed file through
    // record: one transaction, or transactions of batch rows when more.
    bool writecentralrows(tzvmodelparent &record, const QMap<int, QVariantMap> &rows,
                          const QString &file = QStringLiteral("proxybase.db"), int batch = 0);
    void areagenerate(int kind, const QString &missing);
    // Asks for an .xls file and reads its first sheet's rows from row 2 up
    // to the first empty A cell, columns 1 to columns; false when cancelled
    // or when the file is no workbook (logged).
    bool readsheet(ZvSpreadsheet &sheet, int columns, QList<QStringList> &rows);
    void importstudents();
    // False, with each refused row in the log, when a column D guid is not
    // of the guid's shape or repeats an earlier row's.
    bool checkguids(const QList<QStringList> &rows);
    // contentaddpicstr on the column of every row.
    void inlinepictures(QMap<int, QVariantMap> &rows, const QString &column);
    // VACUUM on a keyed file of the program folder that has free pages.
    void compactfile(const QString &file);
    bool fillschooldata(const QString &schoolguid, const QString &path);
    QDomDocument schooltimes; // SchoolTime.xml of the current run
    bool schooltimesread = false;
    void exportpages(int scope);

    struct Question
    {
        int type = 0;
        QString answer;
    };
    // The bank as the last set-up read it: questions by upper-cased guid,
    // rule rows (keys without the table name) by upper-cased question guid.
    QMap<QString, Question> questioncache;
    QMap<QString, QList<QVariantMap>> rulecache;
    QString sheetitems;   // the sheet being scored: question guids joined by ","
    QString sheetanswers; // and its answers
    // False, with the failure in the log, when the bank cannot be read.
    bool loadbank();
    bool makecomponent();
    void releasecomponent();
    // Scores the newest sheet of candidate guid in the answer store; false
    // when the store cannot be read or written (nothing changes then), with
    // the reason in rescorefault.
    bool rescorestudent(const QString &guid, const QString &store);
    QString rescorefault;
    QString operationscore(int type, const QString &questionguid, const QString &path, QString *report);
    void runschools(const QString &sql);
};
