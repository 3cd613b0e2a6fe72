// The demo question's network settings typed into zvip's address dialog and
// saved, as a candidate does it: the dialog writes x:/doc/answer.xml.
// Callers include zvip's ipv4dialog.h their own way (the client tests build
// the dialog's source without zvip's include folder) and name the class.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

namespace ZvZvipEntry {

// False when the dialog lacks one of its fields or its save button.
template<typename Dialog>
bool typeNetworkSettings()
{
    Dialog dialog;
    dialog.setpath("x:/");
    const QStringList typed{"192.168.1.10", "255.255.255.0", "192.168.1.1", "8.8.8.8", ""};
    const char *const fields[] = {"lineEdit", "lineEdit_2", "lineEdit_3", "lineEdit_4", "lineEdit_5"};
    for (int i = 0; i < 5; ++i) {
        auto *edit = dialog.template findChild<QLineEdit *>(fields[i]);
        if (!edit)
            return false;
        edit->clear();
        QTest::keyClicks(edit, typed.at(i));
    }
    auto *save = dialog.template findChild<QPushButton *>("pushButton");
    if (!save)
        return false;
    QTest::mouseClick(save, Qt::LeftButton);
    return true;
}

} // namespace ZvZvipEntry
