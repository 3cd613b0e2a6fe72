// Answers every modal message of the client as it appears (OK, or the close
// button while confirm is false) and keeps its text; and the Base64 form of
// a text that pages pass to the client.
#pragma once

#include "tzvgeneraldialog.h"

#include <QApplication>
#include <QLabel>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace ZvClientTest {

class ModalAnswer : public QObject
{
public:
    explicit ModalAnswer(bool ok = true) : confirm(ok)
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            if (auto *dialog = qobject_cast<TZVgeneralDialog *>(QApplication::activeModalWidget())) {
                texts << (dialog->textlabel ? dialog->textlabel->text() : QString());
                if (confirm)
                    dialog->okclicked();
                else
                    dialog->cancleclicked();
            }
        });
        timer.start(50);
    }
    bool confirm;
    QStringList texts;
    QTimer timer;
};

inline QString base64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

} // namespace ZvClientTest
