// A frameless popup listing the stored addresses that contain a text, with
// the row under the mouse highlighted. Nothing in the client creates one yet.
#pragma once

#include <QColor>
#include <QDialog>
#include <QModelIndex>

class QTableWidget;
class QVBoxLayout;
class Thistoryurl;

class Ui_Thistorytable
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QTableWidget *tablehistoryWidget = nullptr;
    void setupUi(QDialog *dialog);
};

class Thistorytable : public QDialog
{
    Q_OBJECT

public:
    explicit Thistorytable(QWidget *parent = nullptr);
    ~Thistorytable() override;

    void inidata();
    void setRowColor(int row, const QColor &colour);

    Thistoryurl *history = nullptr;
    int popupWidth = 0;
    int popupLeft = 0;
    int shownRows = 0;
    int previousRow = 0;
    QColor rowColour{255, 255, 255, 255};
    Ui_Thistorytable *form; // owned

public slots:
    void textedit(QString text);
    void saveurltohistory(QString url, QString name);
    void mycellEntered(int row, int column);
    void on_tablehistoryWidget_clicked(QModelIndex index);
};
