// zvip's "Internet 协议版本4(TCP/IPv4)属性" dialog and its answer file
// <root>/doc/answer.xml: data/ipset with five address leaves, read and written
// by position. The file is written while loading (missing or unusable file)
// and on 确认 only; a 确认 whose write fails says so and keeps the dialog open.
#pragma once

#include <QDialog>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

class Ui_IPv4Dialog;

class IPv4Dialog : public QDialog
{
    Q_OBJECT
public:
    explicit IPv4Dialog(QWidget *parent = nullptr);
    ~IPv4Dialog() override;

    // Stores the root folder, loads (or creates) the answer file and fills the fields.
    void setpath(const QString &root);
    void loadanswer();
    void showanswer();

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_radioButton_clicked();
    void on_radioButton_3_clicked();
    void on_radioButton_2_clicked();
    void on_radioButton_4_clicked();

private:
    QString answerPath() const;
    void buildDefaultTree();
    bool writeanswer();

    QDomDocument answerdoc;
    QDomElement rootelement; // working root: the document element or the built data element
    QString path;
    Ui_IPv4Dialog *ui; // owned
};
