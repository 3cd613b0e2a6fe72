// The paper-pool thread and its factory. LoadQuestionToMap creates the
// thread once, gives it the exam's paper method and exam code and starts
// it; the thread makes the factory on itself, lets it check the pool folder
// and runs its event loop until the synchronisation object stops it.
//
// So far the factory takes stock only: at its start it enters every ready
// paper of the running exam found in zvproxydata/dbback/ into Paperpoolmap
// and deletes incomplete and foreign files. Building new papers comes with
// the pool's builders.
#pragma once

#include "tzvmodelparent.h"

#include <QThread>

class tzvpaperFactory : public tzvmodelparent
{
    Q_OBJECT

public:
    explicit tzvpaperFactory(QObject *parent = nullptr);

    // Checks the pool folder and counts the pool.
    void Startpaperfactory();
    // Every "*.bak" file directly in the pool folder: one with a journal
    // beside it, or of another exam code, or without one, is deleted; one
    // of this exam enters the pool.
    void CheckPaperPool();
    // Enters one paper file name into the pool and counts it.
    void AddPaperToPool(const QString &name);

    int papermethod = 0;
    int papercount = 0;
    QString examcode; // upper case
};

class tzvpaperThread : public QThread
{
    Q_OBJECT

public:
    explicit tzvpaperThread(QObject *parent = nullptr);

    // Set by the creator before the first start.
    int papermethod = 0;
    QString examcode;

protected:
    void run() override;
};
