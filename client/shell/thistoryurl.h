// The browsing history: a list of visited addresses kept in
// config/histroy.xml under the working folder. The object serves both as the
// list and as one entry. Nothing in the client creates one yet.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

class Thistoryurl : public QObject
{
    Q_OBJECT

public:
    explicit Thistoryurl(QObject *parent = nullptr);
    ~Thistoryurl() override;

    static QString historyPath();

    QList<Thistoryurl *> entries; // owned
    QString url;
    QString name;
    QDateTime lasttime;
    int weight = 0;

public slots:
    void importxmltolist();
    void savelisttoxml();
    void addurltolist(QString url, QString name);
};
