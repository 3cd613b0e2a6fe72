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
#pragma once

#include "zviocp.h"

#include <QMutex>

#include <atomic>
#include <deque>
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
    void AddJob(CIoContext *context, CIoBuffer *buffer);
    void WakenOneJobThread();
    std::pair<CIoContext *, CIoBuffer *> GetJob();
    void ProcessJob();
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
    void threadEnded();
    void recycle(CIoContext *context);

    std::atomic<ZvIocp::Handle> ioPort{0};
    std::atomic<ZvIocp::Handle> jobPort{0};
    std::atomic<ZvIocp::Handle> freeClientPort{0};
    std::deque<std::pair<CIoContext *, CIoBuffer *>> jobQueue;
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
