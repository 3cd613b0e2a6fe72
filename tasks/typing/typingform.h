// The form of the typing windows of type and zvwrite: a stats bar (time,
// total, typed and correct counts), the model field readtext above the
// typing field writetext, and the key rule of the typing test.
#pragma once

#include <QRect>
#include <QString>

class QEvent;
class QGroupBox;
class QLabel;
class QLCDNumber;
class QMainWindow;
class QObject;
class QTextEdit;

class TypingForm
{
public:
    // What differs between the two windows.
    struct Look {
        QRect timeLabel;
        QRect lcd;
        QString statsStyle;
    };

    QGroupBox *groupBox = nullptr;
    QLCDNumber *lcdNumber = nullptr;
    QLabel *textcount = nullptr;
    QLabel *textcomplete = nullptr;
    QLabel *right_count = nullptr;
    QTextEdit *readtext = nullptr;
    QTextEdit *writetext = nullptr;

    void setupUi(QMainWindow *window, const Look &look);
    // Flat LCD, no context menus, the typing field wraps at 68 columns.
    void setupFields();
    // Puts filter in front of both fields and their viewports (which get
    // the mouse and drag-and-drop events).
    void installGuard(QObject *filter);
    // The copy guard of the typing test: Ctrl+C (Control alone) on either
    // field and Ctrl+V on the typing field, and the paths X11 adds to the
    // typing field: a middle-button paste of the selection and a drop.
    // Other keys (Shift+Insert, Ctrl+Insert among them) pass.
    bool isRefused(QObject *watched, QEvent *event) const;
    bool isBlockedKey(QObject *watched, QEvent *event) const;
};
