#include "tzvuploadcontent.h"

#include "chttpiocontext.h"
#include "ciobuffer.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zviocp.h"

#include <QDateTime>

TZVUploadContent *uploadcontent = new TZVUploadContent; // lives until the process ends

namespace {

const char kClass[] = "TZVUploadContent";
constexpr qint64 kClassSizes[TZVUploadContent::kArrayClasses] = {
    2052, 102400, 512000, 1048580, 2097156, 5242884, 10485768, 20971524, 31457284};
constexpr int kClassesAtStart[TZVUploadContent::kArrayClasses] = {200, 50, 50, 10, 10, 10, 2, 0, 0};
constexpr int kObjsAtStart = 20;
constexpr int kBuffersAtStart = 1100;
constexpr int kContextsAtStart = 1000;
constexpr int kRefill = 100;
constexpr int kBufferCapacity = 32768 + 1; // a receive and its spare byte

QByteArray *zeroArray(qint64 size)
{
    return new QByteArray(int(qMax<qint64>(size, 0)), '0');
}

} // namespace

TZVUploadContent::TZVUploadContent() = default;

TZVUploadContent::~TZVUploadContent() = default; // pooled items are freed by clearall

void TZVUploadContent::registerObjKind(ObjPool pool, ObjFactory factory, ObjReset reset)
{
    QMutexLocker locker(&objMutex);
    factories[pool] = std::move(factory);
    resets[pool] = std::move(reset);
}

void TZVUploadContent::setFallbackFactory(ObjFactory factory)
{
    QMutexLocker locker(&objMutex);
    fallback = std::move(factory);
}

TZVUploadContent::ObjPool TZVUploadContent::poolForKind(const QString &kind)
{
    switch (kind.toInt()) { // not a number reads as 0
    case 2:
        return BatchPool;
    case 100:
        return MaterialPool;
    case 101:
        return RuleItemPool;
    case 102:
        return AssessmentPool;
    default:
        return StudentPool;
    }
}

int TZVUploadContent::classForSize(qint64 size)
{
    for (int i = 0; i < kArrayClasses - 1; ++i) {
        if (size <= kClassSizes[i])
            return i;
    }
    return kArrayClasses - 1;
}

qint64 TZVUploadContent::classSize(int arrayClass)
{
    return kClassSizes[qBound(0, arrayClass, kArrayClasses - 1)];
}

QObject *TZVUploadContent::makeObj(ObjPool pool)
{
    if (factories[pool])
        return factories[pool]();
    return fallback ? fallback() : new QObject;
}

void TZVUploadContent::initpools()
{
    initobjpool(kObjsAtStart);
    for (int i = 0; i < kArrayClasses; ++i) {
        if (kClassesAtStart[i] > 0)
            initarrpool(kClassesAtStart[i], kClassSizes[i], i);
    }
    Initbuffer();
}

void TZVUploadContent::initobjpool(int count)
{
    static const ObjPool order[] = {StudentPool, BatchPool, AssessmentPool, MaterialPool,
                                    RuleItemPool};
    for (int n = 0; n < count; ++n) {
        for (ObjPool pool : order)
            objPools[pool].push_back(makeObj(pool));
    }
}

bool TZVUploadContent::initarrpool(int count, qint64 size, int pool)
{
    for (int n = 0; n < count; ++n)
        arrPools[pool].push_back(zeroArray(size));
    return true;
}

void TZVUploadContent::Initbuffer()
{
    zvGuardedVoid(kClass, "Initbuffer", [&] {
        {
            QMutexLocker locker(&bufferMutex);
            for (int i = 0; i < kBuffersAtStart; ++i)
                bufferList.append(new CIoBuffer(CIoBuffer::IoAccept));
        }
        QMutexLocker locker(&contextMutex);
        for (int i = 0; i < kContextsAtStart; ++i)
            contextList.append(new CHttpIoContext);
    });
}

CIoBuffer *TZVUploadContent::GetBuffer()
{
    return zvGuarded(kClass, "GetBuffer", static_cast<CIoBuffer *>(nullptr), [&] {
        const ZvIocp::SpinningLocker locker(bufferMutex);
        if (bufferList.isEmpty()) {
            for (int i = 0; i < kRefill; ++i)
                bufferList.append(new CIoBuffer(CIoBuffer::IoAccept));
        }
        return bufferList.takeFirst();
    }) ?: new CIoBuffer(CIoBuffer::IoAccept);
}

void TZVUploadContent::InsertBuffer(CIoBuffer *buffer)
{
    zvGuardedVoid(kClass, "InsertBuffer", [&] {
        if (!buffer)
            return;
        buffer->ReleaseBody();
        // A buffer that grew for a large reply keeps only the receive size.
        if (buffer->GetCapacity() > kBufferCapacity)
            buffer->Shrink(kBufferCapacity - 1);
        {
            const ZvIocp::SpinningLocker locker(bufferMutex);
            if (bufferList.size() < kBuffersAtStart) {
                bufferList.append(buffer);
                return;
            }
        }
        delete buffer; // a burst is over: the pool keeps its start-up size
    });
}

CHttpIoContext *TZVUploadContent::GetcionContent()
{
    return zvGuarded(kClass, "GetcionContent", static_cast<CHttpIoContext *>(nullptr), [&] {
        const ZvIocp::SpinningLocker locker(contextMutex);
        if (contextList.isEmpty()) {
            for (int i = 0; i < kRefill; ++i)
                contextList.append(new CHttpIoContext);
        }
        return contextList.takeFirst();
    });
}

void TZVUploadContent::InsertCIoContext(CHttpIoContext *context)
{
    zvGuardedVoid(kClass, "InsertCIoContext", [&] {
        const ZvIocp::SpinningLocker locker(contextMutex);
        contextList.append(context);
    });
}

QByteArray *TZVUploadContent::createarr(qint64 size, int pool)
{
    return zvGuarded(kClass, "createarr:", static_cast<QByteArray *>(nullptr), [&] {
        QByteArray *array = nullptr;
        {
            QMutexLocker locker(&arrMutex);
            std::vector<QByteArray *> &arrays = arrPools[pool];
            if (!arrays.empty()) {
                array = arrays.back();
                arrays.pop_back();
                if (array)
                    array->fill('0', int(size));
            }
        }
        return array ? array : zeroArray(size);
    }) ?: zeroArray(size);
}

QByteArray *TZVUploadContent::GetMemArr(qint64 size)
{
    try {
        const int arrayClass = classForSize(size);
        return createarr(kClassSizes[arrayClass], arrayClass);
    } catch (...) {
        const QByteArray method = ":GetMemArr-size:" + QByteArray::number(size);
        ZvCrashGuard::report("TZVUploadContent-", method.constData());
        return zeroArray(size);
    }
}

bool TZVUploadContent::InsertArrtoMap(qint64 size, QByteArray *array)
{
    zvGuardedVoid(kClass, "InsertArrtoMap", [&] {
        if (!array) {
            ZvCommon::CreateDirIfMissing(appdir + "log");
            ZvCommon::WriteStrFromFile(appdir + "log/"
                                           + QDateTime::currentDateTime().toString("yyyyMMddhhmmss")
                                           + "InsertArrtoMap.txt",
                                       QStringLiteral("InsertArrtoMap空对象了"));
            return;
        }
        const int arrayClass = classForSize(size);
        // Arrays beyond their class size (the largest class grows in place)
        // and arrays beyond the start-up count of their class are freed, so
        // that a burst of large requests does not stay in memory.
        if (array->capacity() <= kClassSizes[arrayClass] + kClassSizes[arrayClass] / 2) {
            QMutexLocker locker(&arrMutex);
            if (int(arrPools[arrayClass].size()) < kClassesAtStart[arrayClass]) {
                arrPools[arrayClass].push_back(array);
                return;
            }
        }
        delete array;
    });
    return true;
}

QObject *TZVUploadContent::GetObj(const QString &kind)
{
    QObject *object = zvGuarded(kClass, "GetObj", static_cast<QObject *>(nullptr), [&] {
        const ObjPool pool = poolForKind(kind);
        QMutexLocker locker(&objMutex);
        std::vector<QObject *> &objects = objPools[pool];
        if (objects.empty())
            return makeObj(pool);
        QObject *taken = objects.back();
        objects.pop_back();
        return taken;
    });
    if (object)
        return object;
    QMutexLocker locker(&objMutex);
    return fallback ? fallback() : new QObject;
}

void TZVUploadContent::InsertObj(const QString &kind, QObject *object)
{
    zvGuardedVoid(kClass, "InsertObj", [&] {
        if (!object)
            return;
        const ObjPool pool = poolForKind(kind);
        ObjReset reset;
        {
            QMutexLocker locker(&objMutex);
            reset = resets[pool];
        }
        if (reset)
            reset(object); // empties its rows and points it back at the room database
        QMutexLocker locker(&objMutex);
        objPools[pool].push_back(object);
    });
}

void TZVUploadContent::clearall()
{
    {
        QMutexLocker locker(&arrMutex);
        for (std::vector<QByteArray *> &arrays : arrPools) {
            qDeleteAll(arrays);
            arrays.clear();
        }
    }
    {
        QMutexLocker locker(&objMutex);
        for (std::vector<QObject *> &objects : objPools) {
            for (QObject *object : objects)
                object->deleteLater();
            objects.clear();
        }
    }
    {
        QMutexLocker locker(&bufferMutex);
        while (!bufferList.isEmpty())
            delete bufferList.takeFirst();
    }
    QMutexLocker locker(&contextMutex);
    while (!contextList.isEmpty())
        delete contextList.takeFirst();
}

int TZVUploadContent::bufferCount()
{
    QMutexLocker locker(&bufferMutex);
    return bufferList.size();
}

int TZVUploadContent::contextCount()
{
    QMutexLocker locker(&contextMutex);
    return contextList.size();
}

int TZVUploadContent::arrayCount(int arrayClass)
{
    QMutexLocker locker(&arrMutex);
    return int(arrPools[qBound(0, arrayClass, kArrayClasses - 1)].size());
}

int TZVUploadContent::objCount(ObjPool pool)
{
    QMutexLocker locker(&objMutex);
    return int(objPools[pool].size());
}
