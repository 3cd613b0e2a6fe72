// The lab and oral-English item window: shows the item page in its own view
// (whose movies reach the window as its view's libdialog), keeps the item's
// data, drives the current movie's recording and speech recognition, and
// builds the knowledge hand-over for the movie and the teacher's control
// form. One window for the whole run, made by the main window. GUI thread.
#pragma once

#include "zvneighbours.h"

#include <QDomDocument>

class QGroupBox;
class QVBoxLayout;
class ZvExamWebPage;

class ZvLibroomdlg : public TZVLibroomdlg
{
    Q_OBJECT
public:
    explicit ZvLibroomdlg(QWidget *parent = nullptr);
    ~ZvLibroomdlg() override;

    void openlibpage() override;
    QString htmlbase64() override;
    QString controlxml(int mode) override;
    // The assessment document with the verdicts of the current movie's
    // record, stored under itemname; unchanged and not stored when it has
    // no point container.
    QString stuassessdoc(const QString &assessxml) override;
    // The oral-English answer scored into itemhtml and the document's
    // rates; the document unchanged when it has fewer than five children.
    QString stuenglishassessdoc(const QString &assessxml) override;
    // The teacher's list of points with the record's verdicts (shared with
    // the caller's document).
    QString teacherrecordcheck(QDomDocument doc) override;
    // The number the page's "getCurrentTime()" answers, 0 for none.
    float pagecurrenttime();
    // The movie's recogniser answer into recognizedtext.
    void getrecognizer();

    // The form's boxes.
    QVBoxLayout *verticalLayout = nullptr;
    QGroupBox *groupBox1 = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QGroupBox *libpage_groupbox = nullptr;

public slots:
    void loadobject();
    QString knowledgecontent() override;
    QString Getrecordanswer(QString) { return QString(); }
    void SetValuetoNode(QDomNode node, QString text, QDomDocument doc);
    void GetrecordselectorFromassessxml(QString assessxml);
    void SetPageAnswer() {}
    void startSound() override;
    void StopSound(QString mode) override;
    void loaded(bool ok) override;

private:
    ZvExamWebPage *itemPage() const;
    // The current movie's record into recorddoc and recordnode.
    void readRecord();
};
