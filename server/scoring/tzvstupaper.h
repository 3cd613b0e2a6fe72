// Paper thread object. The main window keeps one as its child and never
// starts it; the node search that runs it comes with the central-service
// exchanges.
#pragma once

#include <QStringList>
#include <QThread>

class TZvStupaper : public QThread
{
    Q_OBJECT

public:
    explicit TZvStupaper(QObject *parent = nullptr);

    QString mode;
    QStringList urllist;
    QString result;

signals:
    void quitloop();

protected:
    void run() override;
};
