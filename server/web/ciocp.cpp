#include "ciocp.h"

#include "chttpiocontext.h"
#include "ciobuffer.h"
#include "ciocontext.h"
#include "tzvuploadcontent.h"
#include "zvtick.h"
#include "zvweblimits.h"
#include "zvwebguard_p.h"

#include <QDebug>

#include <malloc.h>

#include <mutex>

namespace {
const char kClass[] = "CIOCP";
std::atomic<CIOCP *> g_engine{nullptr};
// The closed-client thread wakes at least this often: it recycles what the
// last closing left queued and closes connections that ran out of time.
constexpr quint32 kTickMs = 500;
// Blocks from this size up come straight from the system and go back to it
// when freed (a fixed threshold: glibc would otherwise raise it after the
// first large free and keep the memory of every large reply).
constexpr int kSystemBlockSize = 1 << 20;
} // namespace

CIOCP::CIOCP()
{
    zvWebGuardedVoid(kClass, "CIOCP0", nullptr, [&] {
        g_engine.store(this);
        // The processors the process may use (a pinned server gets fewer threads).
        jobThreadCount = ThreadCountFor(ZvIocp::usableProcessors());
        ioThreadCount = jobThreadCount;
        ZvIocp::startup();
        ZvWebLimits::load();
        mallopt(M_MMAP_THRESHOLD, kSystemBlockSize);
    });
}

CIOCP::~CIOCP()
{
    zvWebGuardedVoid(kClass, "~CIOCP0", nullptr, [&] { Stop(); });
}

CIOCP *CIOCP::instance()
{
    return g_engine.load();
}

qint32 CIOCP::ThreadCountFor(int processors)
{
    return qMin(2 * qMax(processors, 1) + 2, 10);
}

bool CIOCP::Start()
{
    return zvWebGuarded(kClass, "Start", nullptr, false, [&] {
        if (!CreateCompletionPorts())
            return false;
        StartThreads();
        return true;
    });
}

bool CIOCP::CreateCompletionPorts()
{
    return zvWebGuarded(kClass, "CreateCompletionPorts", "ciocp报错12", false, [&] {
        ioPort = ZvIocp::createPort();
        if (!ioPort)
            return false;
        jobPort = ZvIocp::createPort();
        if (!jobPort)
            return false;
        // Recycling is not urgent: its thread sleeps as soon as it is done.
        freeClientPort = ZvIocp::createPort(false);
        return freeClientPort != 0;
    });
}

void CIOCP::StartThreads()
{
    zvWebGuardedVoid(kClass, "StartThreads", "ciocp报错4", [&] {
        running.reset(new std::atomic<quint64>[size_t(qMax(jobThreadCount, 1))]);
        for (qint32 i = 0; i < jobThreadCount; ++i)
            running[size_t(i)].store(0);
        nextSlot.store(0);
        // Counted before they run, so that a Stop right after Start waits for them.
        const auto launch = [this](void (*procedure)(CIOCP *)) {
            ++runningThreads;
            try {
                threads.emplace_back(procedure, this);
            } catch (...) {
                --runningThreads; // a thread that fails to start is not counted
            }
        };
        for (qint32 i = 0; i < jobThreadCount; ++i)
            launch(&CIOCP::ThreadJob);
        for (qint32 i = 0; i < ioThreadCount; ++i)
            launch(&CIOCP::ThreadIoWorker);
        launch(&CIOCP::ThreadFreeClient);
    });
}

void CIOCP::AddJob(CIoContext *context, CIoBuffer *buffer, std::function<void()> resume)
{
    zvWebGuardedVoid(kClass, "AddJob", "ciocp报错9", [&] {
        {
            const ZvIocp::SpinningLocker held(jobLock);
            // Taken under the lock: the queue runs in the order requests came in.
            const quint64 now = ZvTick::count64();
            if (context && !resume)
                context->SetCameAt(now);
            jobQueue.push_back(Job{context, buffer, now, std::move(resume)});
        }
        WakenOneJobThread();
    });
}

void CIOCP::WakenOneJobThread()
{
    zvWebGuardedVoid(kClass, "WakenOneJobThread", "ciocp报错11",
                     [&] { ZvIocp::postCompletion(jobPort, 0, 1, nullptr); });
}

std::pair<CIoContext *, CIoBuffer *> CIOCP::GetJob()
{
    using Pair = std::pair<CIoContext *, CIoBuffer *>;
    return zvWebGuarded(kClass, "GetJob", "ciocp报错越界了", Pair(nullptr, nullptr), [&] {
        const Job job = takeJob(-1);
        return Pair(job.context, job.buffer);
    });
}

CIOCP::Job CIOCP::takeJob(int slot)
{
    const ZvIocp::SpinningLocker held(jobLock);
    if (jobQueue.empty())
        return Job();
    Job job = std::move(jobQueue.front());
    jobQueue.pop_front();
    // Shown before the lock goes: the request is never out of sight of HandledUpTo.
    if (slot >= 0 && slot < jobThreadCount && running)
        running[size_t(slot)].store(job.cameAt, std::memory_order_relaxed);
    return job;
}

void CIOCP::ProcessJob(int slot)
{
    zvWebGuardedVoid(kClass, "ProcessJob", "ciocp报错越界了2", [&] {
        Job job = takeJob(slot);
        if (job.context) {
            if (job.resume)
                job.context->ResumeJob(job.resume);
            else
                job.context->OnJob(job.buffer);
        }
    });
    if (slot >= 0 && slot < jobThreadCount && running)
        running[size_t(slot)].store(0, std::memory_order_release);
}

bool CIOCP::HandledUpTo(quint64 moment)
{
    const ZvIocp::SpinningLocker held(jobLock);
    if (!jobQueue.empty() && jobQueue.front().cameAt < moment)
        return false;
    if (!running)
        return true;
    for (qint32 i = 0; i < jobThreadCount; ++i) {
        const quint64 at = running[size_t(i)].load(std::memory_order_acquire);
        if (at != 0 && at < moment)
            return false;
    }
    return true;
}

void CIOCP::Park(CIoContext *context, std::function<bool()> ready, std::function<void()> resume)
{
    QMutexLocker locker(&parkLock);
    parked.push_back(Parked{context, std::move(ready), std::move(resume)});
}

int CIOCP::ParkedCount()
{
    QMutexLocker locker(&parkLock);
    return int(parked.size());
}

void CIOCP::resumeParked(bool all)
{
    std::vector<Parked> due;
    {
        QMutexLocker locker(&parkLock);
        std::vector<Parked> waiting;
        for (Parked &one : parked) {
            // A test that fails resumes the request: its resumption replies.
            bool ready = true;
            if (!all && one.ready)
                zvWebGuardedVoid(kClass, "resumeParked", "ciocp报错13", [&] { ready = one.ready(); });
            (ready ? due : waiting).push_back(std::move(one));
        }
        parked.swap(waiting);
    }
    for (Parked &one : due) {
        if (all)
            one.context->OnClosed(); // the engine stops: no reply comes
        else
            AddJob(one.context, nullptr, std::move(one.resume));
    }
}

void CIOCP::AddClosedClient(CIoContext *context)
{
    zvWebGuardedVoid(kClass, "AddClosedClient", "ciocp报错10", [&] {
        bool wake = false;
        {
            QMutexLocker locker(&closedLock);
            if (context)
                closedClients.push_back(context);
            // A wake-up per closing would cost more than the closing; a
            // listener waiting for descriptors gets one at once.
            wake = ++unannounced >= kClosingsPerWake || !context || ZvIocp::acceptsStarved()
                   || CIoContext::AcceptsMissing();
            if (wake)
                unannounced = 0;
        }
        if (wake)
            ZvIocp::postCompletion(freeClientPort, 0, 1, nullptr);
    });
}

int CIOCP::ClosedClientCount()
{
    QMutexLocker locker(&closedLock);
    return int(closedClients.size());
}

void CIOCP::StopThreads()
{
    zvWebGuardedVoid(kClass, "StopThreads", "ciocp报错5", [&] {
        stopEvent.reset();
        ZvIocp::postCompletion(freeClientPort, 0, 0, nullptr);
        for (qint32 i = 0; i < jobThreadCount; ++i)
            ZvIocp::postCompletion(jobPort, 0, 0, nullptr);
        for (qint32 i = 0; i < ioThreadCount; ++i)
            ZvIocp::postCompletion(ioPort, 0, 0, nullptr);
        bool ended = true;
        if (runningThreads > 0)
            ended = stopEvent.wait(3000);
        // All counted out: each thread is past its last use of the engine, so
        // the joins are immediate. Otherwise leave the stragglers running;
        // they end when their port is closed below.
        for (std::thread &thread : threads) {
            if (ended)
                thread.join();
            else
                thread.detach();
        }
        threads.clear();
    });
}

void CIOCP::CloseHandles()
{
    zvWebGuardedVoid(kClass, "CloseHandles", "ciocp报错1", [&] {
        for (std::atomic<ZvIocp::Handle> *port : {&jobPort, &ioPort, &freeClientPort}) {
            const ZvIocp::Handle handle = port->exchange(0);
            if (handle)
                ZvIocp::closePort(handle);
        }
    });
}

void CIOCP::Stop()
{
    zvWebGuardedVoid(kClass, "Stop", "ciocp报错2", [&] {
        StopThreads();
        CloseHandles();
    });
}

void CIOCP::threadEnded()
{
    if (--runningThreads < 1)
        stopEvent.set();
}

void CIOCP::recycle(CIoContext *context)
{
    if (!context)
        return;
    context->CloseSocket();
    // Every queued connection is a pooled HTTP connection context.
    uploadcontent->InsertCIoContext(static_cast<CHttpIoContext *>(context));
}

void CIOCP::ThreadIoWorker(CIOCP *engine)
{
    bool portGone = false;
    while (!portGone) {
        bool stop = false;
        zvGuardedVoid(kClass, "ThreadIoWorker", [&] {
            quint32 bytes = 0;
            quintptr key = 0;
            ZvIocp::Overlapped *record = nullptr;
            const bool ok = ZvIocp::getCompletion(engine->ioPort, &bytes, &key, &record,
                                                  ZvIocp::Infinite);
            auto *context = reinterpret_cast<CIoContext *>(key);
            CIoBuffer *buffer = CIoBuffer::FromOverlapped(record);
            if (ok) {
                if (!context) {
                    stop = true;
                } else if (buffer) {
                    buffer->SetTransferred(qint32(bytes));
                    context->ProcessIoMsg(buffer);
                }
                return;
            }
            const int error = ZvIocp::lastError();
            if (error == ZvIocp::WaitTimeout)
                return; // wait again
            if (context && buffer) {
                // A failed operation ends its connection (error 64: the peer reset it).
                buffer->SetTransferred(qint32(bytes));
                if (error == ZvIocp::ErrorNetnameDeleted)
                    context->OnClosed();
                else
                    context->OnIoFailed(buffer);
            } else if (!record && (error == ZvIocp::ErrorInvalidHandle
                                   || error == ZvIocp::ErrorAbandonedWait)) {
                portGone = true; // the engine closed the port: nothing more can arrive
            }
        });
        if (stop)
            break;
    }
    engine->threadEnded();
}

void CIOCP::ThreadJob(CIOCP *engine)
{
    zvWebGuardedVoid(kClass, "ThreadJob", "ciocp报错8", [&] {
        quint32 bytes = 0;
        quintptr key = 0;
        ZvIocp::Overlapped *record = nullptr;
        const int slot = engine->nextSlot.fetch_add(1);
        while (ZvIocp::getCompletion(engine->jobPort, &bytes, &key, &record, ZvIocp::Infinite)
               && key != 0)
            engine->ProcessJob(slot);
    });
    engine->threadEnded();
    qDebug().noquote() << QStringLiteral("这里退出了12");
}

void CIOCP::ThreadFreeClient(CIOCP *engine)
{
    zvWebGuardedVoid(kClass, "ThreadFreeClient", "ciocp报错62333", [&] {
        size_t pending = 0;
        qint64 nextSweep = CIoContext::NowMs() + kTickMs;
        for (;;) {
            quint32 bytes = 0;
            quintptr key = 0;
            ZvIocp::Overlapped *record = nullptr;
            // A wake-up is a batch of closings (key 1) or, when none came for a while, a tick.
            if (ZvIocp::getCompletion(engine->freeClientPort, &bytes, &key, &record, kTickMs)) {
                if (key == 0)
                    break;
            } else if (ZvIocp::lastError() != ZvIocp::WaitTimeout) {
                break;
            }
            // Only the entries that were queued at the previous wake-up; they
            // are closed outside the lock, so closings never wait for them.
            std::vector<CIoContext *> batch;
            {
                QMutexLocker locker(&engine->closedLock);
                auto &queue = engine->closedClients;
                const size_t count = qMin(pending, queue.size());
                batch.assign(queue.begin(), queue.begin() + std::ptrdiff_t(count));
                queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(count));
                pending = queue.size();
            }
            for (CIoContext *context : batch) {
                zvWebGuardedVoid(kClass, "ciocp报错6ThreadFreeClient", "ciocp报错6111",
                                 [&] { engine->recycle(context); });
            }
            if (!batch.empty())
                CIoContext::RepostAccepts(); // descriptors were freed
            engine->resumeParked(false);
            const qint64 now = CIoContext::NowMs();
            if (now >= nextSweep) {
                CIoContext::CloseTimedOut(now);
                CIoContext::RepostAccepts();
                ZvIocp::retryStarvedAccepts();
                nextSweep = now + kTickMs;
            }
        }
        engine->resumeParked(true);
        QMutexLocker locker(&engine->closedLock);
        for (CIoContext *context : engine->closedClients)
            engine->recycle(context);
        // Emptied, so that a restarted engine cannot hand the same context out twice.
        engine->closedClients.clear();
    });
    engine->threadEnded();
}
