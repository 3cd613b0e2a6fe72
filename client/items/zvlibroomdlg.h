// The lab and oral-English item window: shows the item page in its own view
// (whose movies reach the window as its view's libdialog), keeps the item's
// data, drives the current movie's recording and speech recognition, and
// builds the knowledge hand-over for the movie and the teacher's control
// form. One window for the whole run, made by the main window. GUI thread.
#pragma once

#include "zvneighbours.h"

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
    void SetPageAnswer() {}
    void startSound() override;
    void StopSound(QString mode) override;
    void loaded(bool ok) override;

private:
    ZvExamWebPage *itemPage() const;
};
