// zvip's "本地连接 属性" dialog: seven connection components; pressing a row
// selects it and shows its description, only row 5 (TCP/IPv4) enables 属性,
// which (like a double click on row 5) opens the IPv4 dialog.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class Ui_AttributeDialog;

class AttributeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AttributeDialog(QWidget *parent = nullptr);
    ~AttributeDialog() override;

    void setpath(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_5_clicked();

private:
    void openIPv4Dialog();
    int rowOf(QObject *watched) const;

    QString path;
    Ui_AttributeDialog *ui; // owned
};
