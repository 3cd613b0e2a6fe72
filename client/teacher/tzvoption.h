// The record of one answer option while the question export converts it.
#pragma once

#include <QObject>
#include <QString>

class tzvOption : public QObject
{
    Q_OBJECT
public:
    explicit tzvOption(QObject *parent = nullptr);

    QString guid;
    QString content;
    QString state;
    QString sortId;
    QString questionGuid;
};
