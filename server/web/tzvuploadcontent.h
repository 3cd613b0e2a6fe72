// The server's one store of reusable objects: the engine's I/O buffers and
// connection contexts, the byte arrays that collect POST requests (in nine
// size classes), and the table objects the request handlers borrow by kind.
// Every pool has its own lock and no operation holds two; a take from an
// empty pool makes what it hands out, so no take fails while memory lasts.
// After a burst the pools give memory back: a buffer comes back with the
// receive size at most, and what is given back beyond the start-up counts
// (buffers; arrays of a class, at least two) is freed, as is an array that
// grew past its class.
//
// Table objects: the record classes register a factory (and a give-back
// reset) for their pool; kinds are read as numbers: 2 exam batches, 100
// answer materials, 101 scoring-rule items, 102 assessment items, anything
// else students. A pool without a factory hands out the fallback object
// (a plain QObject until the record base class registers its own).
#pragma once

#include <QList>
#include <QMutex>
#include <QObject>

#include <functional>
#include <vector>

class CHttpIoContext;
class CIoBuffer;
class QByteArray;

class TZVUploadContent : public QObject
{
public:
    enum ObjPool { StudentPool, BatchPool, MaterialPool, RuleItemPool, AssessmentPool, ObjPoolCount };
    static constexpr int kArrayClasses = 9;

    using ObjFactory = std::function<QObject *()>;
    using ObjReset = std::function<void(QObject *)>;

    TZVUploadContent();
    ~TZVUploadContent() override;

    // The record classes plug in here; call before the pools are filled.
    void registerObjKind(ObjPool pool, ObjFactory factory, ObjReset reset = ObjReset());
    void setFallbackFactory(ObjFactory factory);

    void initpools();
    void initobjpool(int count);
    bool initarrpool(int count, qint64 size, int pool);
    void Initbuffer();

    CIoBuffer *GetBuffer();
    void InsertBuffer(CIoBuffer *buffer);
    CHttpIoContext *GetcionContent();
    void InsertCIoContext(CHttpIoContext *context);

    QByteArray *GetMemArr(qint64 size);
    QByteArray *createarr(qint64 size, int pool);
    bool InsertArrtoMap(qint64 size, QByteArray *array);

    QObject *GetObj(const QString &kind);
    void InsertObj(const QString &kind, QObject *object);

    void clearall();

    // Which pool a kind text selects, which array class a size selects.
    static ObjPool poolForKind(const QString &kind);
    static int classForSize(qint64 size);
    static qint64 classSize(int arrayClass);

    int bufferCount();
    int contextCount();
    int arrayCount(int arrayClass);
    int objCount(ObjPool pool);

private:
    QObject *makeObj(ObjPool pool);

    QMutex objMutex;
    QMutex arrMutex;
    QMutex bufferMutex;
    QMutex contextMutex;
    std::vector<QByteArray *> arrPools[kArrayClasses];
    std::vector<QObject *> objPools[ObjPoolCount];
    QList<CIoBuffer *> bufferList;
    QList<CHttpIoContext *> contextList;
    ObjFactory factories[ObjPoolCount];
    ObjReset resets[ObjPoolCount];
    ObjFactory fallback;
};

// The process-wide pool object, made before the program entry runs.
extern TZVUploadContent *uploadcontent;
