// zvip's windows on the candidate's display, driven from outside: where its
// controls sit (its dialogs built here with its font give the places its
// own windows have on the display) and the address the network question
// asks for, entered there as the candidate enters it.
#pragma once

#include "zvxdisplay.h"

#include "../../tasks/zvip/attributedialog.h"
#include "../../tasks/zvip/ipv4dialog.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>

namespace ZvClientTest {

struct ZvipPlaces {
    QPoint properties; // 属性(P) of the status window
    QPoint ipv4Row;
    QPoint ipv4Button;
    QPoint fields[5];
    QPoint confirm;
};

// The centre of a window's child, in the window's coordinates; (-1, -1)
// when it has none of that name.
inline QPoint centreOf(QWidget *top, const char *name)
{
    auto *child = top->findChild<QWidget *>(name);
    return child ? child->mapTo(top, child->rect().center()) : QPoint(-1, -1);
}

inline ZvipPlaces zvipPlaces()
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    ZvipPlaces places;
    places.properties = QPoint(24 + 84 / 2, 314 + 21 / 2); // the status window has no menu or status bar
    AttributeDialog properties;
    properties.setFont(font);
    properties.show();
    places.ipv4Row = centreOf(&properties, "label_7");
    places.ipv4Button = centreOf(&properties, "pushButton_3");
    IPv4Dialog ipv4;
    ipv4.setFont(font);
    ipv4.show();
    const char *const fields[] = {"lineEdit", "lineEdit_2", "lineEdit_3", "lineEdit_4", "lineEdit_5"};
    for (int i = 0; i < 5; ++i)
        places.fields[i] = centreOf(&ipv4, fields[i]);
    places.confirm = centreOf(&ipv4, "pushButton");
    return places;
}

// The address the network question asks for (192.168.1.10), entered in
// zvip's windows: 属性(P) of the status window, the IPv4 row, 属性, the five
// fields, 确认. The step that failed, or empty.
inline QString enterZvipAddress(const XDisplay &display, const ZvipPlaces &at)
{
    const QString status = display.window(QString::fromUtf8("本地连接 状态"));
    if (status.isEmpty())
        return QStringLiteral("zvip's status window does not show");
    if (!display.click(status, at.properties))
        return QStringLiteral("属性(P) of the status window was not clicked");
    const QString properties = display.window(QString::fromUtf8("本地连接 属性"));
    if (properties.isEmpty())
        return QStringLiteral("zvip's properties window does not show");
    if (!display.click(properties, at.ipv4Row) || !display.click(properties, at.ipv4Button))
        return QStringLiteral("the IPv4 row or its 属性 was not clicked");
    const QString ipv4 = display.window(QString::fromUtf8("Internet 协议版本4"));
    if (ipv4.isEmpty())
        return QStringLiteral("zvip's IPv4 window does not show");
    const QStringList typed{"192.168.1.10", "255.255.255.0", "192.168.1.1", "8.8.8.8", ""};
    for (int i = 0; i < 5; ++i) {
        if (!display.typeInto(ipv4, at.fields[i], typed.at(i)))
            return QString("the IPv4 window's field %1 was not typed into").arg(i + 1);
    }
    if (!display.click(ipv4, at.confirm))
        return QStringLiteral("确认 of the IPv4 window was not clicked");
    return QString();
}

} // namespace ZvClientTest
