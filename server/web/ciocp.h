// The thread and queue engine under the HTTP server. Three completion ports:
// the I/O port (every socket; key = its CIoContext, overlapped = a
// CIoBuffer's), the job port (key 1 = a job was queued, 0 = stop) and the
// closed-client port (key 1 = connections were queued, 0 = stop). I/O threads
// hand completions to their contexts, job threads run queued requests, and
// one closed-client thread closes and recycles ended connections one wake-up
// late. Closings wake it in batches (every kClosingsPerWake closings; every
// closing while accepts wait for a descriptor), and it wakes twice a second
// anyway: it then recycles what the last wake-up left queued (at a
// descriptor limit a freed descriptor lets a waiting client in), closes
// connections past their time-out and re-posts accepts that found no
// descriptor. The GUI thread constructs, starts and stops the engine.
//
// Every queued request carries the moment it came in (ZvTick, taken under
// the queue's lock, so the queue runs in that order), and each job thread
// shows the moment of the request it runs: HandledUpTo tells whether every
// request that came in before a moment has been handled. A request whose
// job leaves it waiting (Park) holds no thread: the closed-client thread
// looks at it at each wake-up and queues its resumption once it is ready.
#pragma once

#include "zviocp.h"

#include <QMutex>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

class CIoBuffer;
class CIoContext;

class CIOCP
{
public:
    CIOCP();
    virtual ~CIOCP();

    static constexpr int kClosingsPerWake = 32;

    // The process-wide engine: the last one constructed; never cleared.
    static CIOCP *instance();
    // min(2 × processors + 2, 10).
    static qint32 ThreadCountFor(int processors);

    bool Start();
    bool CreateCompletionPorts();
    void StartThreads();
    // Queues a request that came in now; with resume, a parked request's
    // resumption (run instead of the context's job).
    void AddJob(CIoContext *context, CIoBuffer *buffer, std::function<void()> resume = {});
    void WakenOneJobThread();
    std::pair<CIoContext *, CIoBuffer *> GetJob();
    // Runs the next job on the job thread of that slot.
    void ProcessJob(int slot = -1);
    // True when no request that came in before moment (ZvTick) is queued or
    // run by a job thread.
    bool HandledUpTo(quint64 moment);
    // A request left unanswered by its job: resume runs on a job thread once
    // ready() says so (any thread but a job thread may ask; a stop closes it).
    void Park(CIoContext *context, std::function<bool()> ready, std::function<void()> resume);
    int ParkedCount();
    void AddClosedClient(CIoContext *context);
    void StopThreads();
    void CloseHandles();
    void Stop();

    ZvIocp::Handle IoPort() const { return ioPort.load(); }
    qint32 RunningThreads() const { return runningThreads.load(); }
    qint32 JobThreadCount() const { return jobThreadCount; }
    qint32 IoThreadCount() const { return ioThreadCount; }
    int ClosedClientCount();

    static void ThreadIoWorker(CIOCP *engine);
    static void ThreadJob(CIOCP *engine);
    static void ThreadFreeClient(CIOCP *engine);

private:
    struct Job {
        CIoContext *context = nullptr;
        CIoBuffer *buffer = nullptr;
        quint64 cameAt = 0;
        std::function<void()> resume;
    };
    struct Parked {
        CIoContext *context = nullptr;
        std::function<bool()> ready;
        std::function<void()> resume;
    };
    void threadEnded();
    void recycle(CIoContext *context);
    Job takeJob(int slot);
    // The closed-client thread: queues the parked requests that are ready;
    // at the stop (all) closes them.
    void resumeParked(bool all);

    std::atomic<ZvIocp::Handle> ioPort{0};
    std::atomic<ZvIocp::Handle> jobPort{0};
    std::atomic<ZvIocp::Handle> freeClientPort{0};
    std::deque<Job> jobQueue;
    // Per job thread, the moment the request it runs came in; 0 when idle.
    std::unique_ptr<std::atomic<quint64>[]> running;
    std::atomic<int> nextSlot{0};
    QMutex parkLock;
    std::vector<Parked> parked;
    ZvIocp::Event stopEvent{true};
    std::atomic<qint32> runningThreads{0};
    qint32 jobThreadCount = 0;
    qint32 ioThreadCount = 0;
    QMutex jobLock;
    std::deque<CIoContext *> closedClients;
    int unannounced = 0; // closings queued since the last wake-up was posted
    QMutex closedLock;
    std::vector<std::thread> threads;
};
