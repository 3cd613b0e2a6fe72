// zvip's status window "本地连接 状态": a drawn status picture with a live
// 属性(P) button that opens the connection's properties dialog.
#pragma once

#include <QMainWindow>
#include <QString>

class Ui_MainWindow;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Root folder of the exam drive ("x:/"), handed down to the dialogs.
    void setpath(const QString &text);

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    QString path;
    Ui_MainWindow *ui; // owned
};
