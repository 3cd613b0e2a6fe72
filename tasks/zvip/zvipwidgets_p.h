// Building blocks of zvip's hand-written forms.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

// A child widget with its object name and geometry.
template <typename W>
W *makeWidget(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *widget = new W(parent);
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
}

// The same with a text (labels, buttons, radio buttons).
template <typename W>
W *makeWidget(QWidget *parent, const QString &name, const QRect &geometry, const QString &text)
{
    W *widget = makeWidget<W>(parent, name, geometry);
    widget->setText(text);
    return widget;
}
