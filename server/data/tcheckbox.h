// The check box of column 0 of the teacher's tables: it carries a pointer to
// its row's data item and copies its state into the item's `picked` flag
// when the user clicks it (the builder connects clicked(bool) to one slot).
#pragma once

#include <QCheckBox>

class TCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit TCheckBox(QWidget *parent = nullptr);
    ~TCheckBox() override;

    void *item = nullptr; // not owned; set by the table builder

public slots:
    // A knowledge point: its QObject property "picked".
    void checkdata(bool state);
    // An assessment point (a Tasses).
    void asscheckdata(bool state);
};
