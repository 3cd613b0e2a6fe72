// zvie's one window: the imitation menu bar, the address bar and the web
// view; it owns the answer document and the root path of the exam drive and
// wires every object of the program to the others.
#pragma once

#include <QDomDocument>
#include <QMainWindow>

class QGridLayout;
class ZvAddressBar;
class Zvcollection;
class ZvMenu;
class Zvproxy;
class ZvSavaHtml;
class ZvSetting;
class ZvWebView;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void setrootpath(QString root);
    void loadanswer();

    QDomDocument &answerdocument() { return m_answer; }
    QString rootpath() const { return m_root; }
    // The answer file on this machine: <root>/doc/answer.xml through the drive layer.
    QString answerpath() const;
    // Writes the whole answer document to the answer file.
    bool writeanswer();

    ZvMenu *menu() const { return m_menu; }
    ZvAddressBar *addressbar() const { return m_addressBar; }
    ZvWebView *webview() const { return m_webView; }
    ZvSavaHtml *savehtml() const { return m_saveHtml; }
    ZvSetting *setting() const { return m_setting; }
    Zvcollection *collection() const { return m_collection; }
    Zvproxy *proxy() const { return m_proxy; }

signals:
    void postpath(QString root);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ZvMenu *m_menu;
    QWidget *m_central;
    ZvAddressBar *m_addressBar;
    QGridLayout *m_grid;
    ZvWebView *m_webView;
    ZvSavaHtml *m_saveHtml;
    ZvSetting *m_setting;
    Zvcollection *m_collection;
    Zvproxy *m_proxy;
    QDomDocument m_answer;
    QString m_root;
};
