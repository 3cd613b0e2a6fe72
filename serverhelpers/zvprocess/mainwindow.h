// The server's start-up progress window: an animated picture (loading.gif in
// the program folder) in a frameless box that stays on top and has no
// taskbar button. Its title is its whole interface: ZVProxy closes it by
// that title at the end of its start-up (the window link's "close").
#pragma once

#include <QMainWindow>

class QLabel;
class QMovie;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int FixedWidth = 483;
    static constexpr int FixedHeight = 303;

    // picturePath: the animation; a missing or unreadable file leaves the box blank.
    explicit MainWindow(const QString &picturePath, QWidget *parent = nullptr);

    QMovie *movie() const { return m_movie; }
    QLabel *label() const { return m_label; }

    static QString title();

private:
    QLabel *m_label;  // child of the central widget
    QMovie *m_movie;  // child of this
};
