// Completion ports and overlapped socket operations (see zviocp.h).
//
// Ports: a mutex, a condition and a packet queue. A closed port is marked,
// wakes its waiters and is kept until the process ends, so a handle that a
// thread still holds fails instead of reaching freed memory.
//
// A port with sockets has a poller set per usable processor (up to 8), and
// each socket is watched by one of them. A listener is watched by all but
// the last; while the port has few connections per set, a connection joins
// the set of the poller that accepted it (unless that set holds kSetSlack
// more than the emptiest) and stays with that thread, as with workers that
// own their connections; with more, connections are dealt out in turn. A
// waiting thread that finds nothing queued takes a set nobody polls (the one
// it polled last first) and polls it; a set is never polled by two threads
// at once, so they do not contend for its lock in the kernel. A thread that
// finds every set taken sleeps on the condition. A poller finishes what the
// readiness allows and takes the first packet itself: a completion costs no
// hand-off from a poller thread. On connections that stay open it takes the
// others of that look on its next calls as well, without the port's lock,
// and no more threads poll or hold packets than the port has sets, so that
// none is preempted with a batch (a batch nobody took from for a whole lapse
// goes to the queue; a set nobody polled for a lapse is taken by the
// watching sleeper). While connections come in on a port that is not light,
// what a poller finds on them goes to the queue for any thread and no thread
// is kept from polling; the connections it accepted it takes on itself. The
// set a poller leaves goes to a sleeper when there is room for one;
// otherwise the pollers look at the sets nobody polls in turn, so no socket
// waits for one particular thread. Threads spin before they sleep because on
// a busy server the next packet comes within microseconds and a sleep and
// wake-up cost far more; a packet posted while nobody spins wakes one
// sleeper, which wakes the next for what is left, or kicks a poller asleep
// in a set's wait.
//
// Sockets are watched for output only from their first send that waits for
// room: otherwise every acknowledgement of a reply would be reported.
//
// Sockets: one state record per descriptor number, found without a lock in a
// table of chunks and reused when the number is reused. The record's mutex
// guards its pending operations; every try of a pending operation (by the
// caller, or by the poller thread on readiness) happens under it, so an
// edge-triggered readiness report is never lost between a try that would
// block and the storing of the operation. A generation number in the poller
// tag drops reports meant for an earlier socket of the same number.
// A receive that found the socket drained is not tried again until
// readiness is reported, which saves a system call per request.
// A listener out of descriptors keeps its accepts pending: the connections
// wait in the backlog, and closing a socket (or retryStarvedAccepts) tries
// them again, since no new readiness would come for them.
#include "zviocp.h"
#include "zviocp_p.h"

#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

thread_local int t_lastError = 0;

const ZvIocpPoller *g_poller = nullptr;

// --- ports ---------------------------------------------------------------

struct Packet {
    quint32 bytes;
    quintptr key;
    ZvIocp::Overlapped *overlapped;
    int status;
};

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

// A lock held for a few instructions, rarely wanted by two threads at once
// (a socket's record, a poller's batch): cheaper than a mutex when free. A
// thread that finds it taken spins, then yields until it is free.
class SpinLock
{
public:
    bool try_lock()
    {
        return !held.load(std::memory_order_relaxed)
               && !held.exchange(true, std::memory_order_acquire);
    }
    void lock()
    {
        for (int round = 0; !try_lock(); ++round) {
            if (round < 64)
                cpuRelax();
            else
                sched_yield();
        }
    }
    void unlock() { held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held{false};
};

// One of a port's poller sets: polled by one thread at a time.
struct PollSet {
    void *set = nullptr;
    bool polled = false;  // a thread polls it
    bool blocked = false; // its poller sleeps in the set's wait
    quint32 polls = 0;     // times taken
    quint32 pollsSeen = 0; // polls when the port last looked
    std::atomic<int> sockets{0}; // connections it watches (listeners not counted)
};

constexpr int kMaxSets = 8;

// The completions a poller found beyond the one it takes: its thread takes
// them on its next calls without the port's lock, the way a thread that
// owns its sockets works through what one wait reported. A batch nobody
// took from for a whole kLeadLapse (a handler that takes long, a thread that
// does not come back) goes to the port's queue. All fields under mutex.
struct LocalBatch {
    SpinLock mutex;
    std::deque<Packet> packets;
    std::atomic<int> left{0}; // packets.size(), readable without the mutex
    quint32 taken = 0;        // packets taken so far
    quint32 seen = 0;         // taken when the port last looked
};

// Spells that found nothing make the next ones rarer: at a human pace the
// next packet comes long after any spell, which would then cost processor
// time for every request. A port without credit spins on one call in
// kSpinProbe, and each spell that finds work gives credit back.
constexpr int kSpinCredit = 16;
constexpr int kSpinCreditPerFind = 4;
constexpr unsigned kSpinProbe = 16;

struct Port {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Packet> queue;
    std::atomic<int> queued{0}; // queue.size(), readable without the mutex
    int waiters = 0;            // threads asleep on ready
    int waking = 0;             // sleepers woken that have not run yet
    int spinners = 0;           // threads watching queued before they sleep
    bool spinning = true;       // waiters may spin before they sleep
    bool closed = false;
    // The poller sets, made with the first socket; each socket is watched
    // by one of them, chosen in turn.
    PollSet sets[kMaxSets];
    int setCount = 0;
    int nextSet = 0;            // the set of the next socket
    int freeSets = 0;           // sets nobody polls
    int pollers = 0;            // threads polling a set
    int blocked = 0;            // pollers asleep in a set's wait
    int kickedSet = -1;         // a set whose poller was kicked and has not come back
    // Threads handling a packet of this port: they come back to it.
    std::atomic<int> serving{0};
    bool watching = false;      // a sleeper sleeps for kLeadLapse only
    // Every thread's batch of this port (made on first use, kept with the
    // port), and when the port last looked for batches left waiting.
    std::vector<LocalBatch *> batches;
    std::chrono::steady_clock::time_point batchesSeen;
    // When a poller last accepted connections or a thread not polling last
    // posted a packet.
    std::chrono::steady_clock::time_point sharedAt;
    // Connections the sets watch; few per set make the port light (see
    // lightPort).
    std::atomic<int> sockets{0};
    // Spinning pays off here (see kSpinCredit).
    std::atomic<int> spinCredit{kSpinCredit};
    std::atomic<unsigned> spinCalls{0};
};

// The port whose set this thread is polling.
thread_local const Port *t_polling = nullptr;
// The first completion this thread found polling, kept for itself without
// passing through the queue.
thread_local bool t_holding = false;
thread_local Packet t_held;
// The others it found in one look at the set, kept in its batch or queued
// for any thread together afterwards under one lock (see queueFound); the
// connections it accepted apart.
thread_local std::vector<Packet> t_found;
thread_local std::vector<Packet> t_foundAccepted;
thread_local bool t_accepting = false; // what the poller finds goes to t_foundAccepted
// This thread's batches, one per port it polled.
thread_local std::vector<std::pair<const Port *, LocalBatch *>> t_batches;
// The set this thread polled last (of t_lastPort): it takes that one again
// first, or the one after it to look at the others in turn.
thread_local const Port *t_lastPort = nullptr;
thread_local int t_lastSet = 0;
// The port whose packet this thread is handling; it comes back to that port
// when it is done.
thread_local const Port *t_serving = nullptr;

// A set its poller left waits for a thread to come back from its packet,
// or for the one sleeper that sleeps this long at a time (a handler that
// takes long keeps no set from being polled for longer); the others sleep
// kIdleLapse.
constexpr std::chrono::milliseconds kLeadLapse(20);
constexpr std::chrono::milliseconds kIdleLapse(1000);
// A poller's time on one set while other sets have nobody to poll them.
constexpr std::chrono::milliseconds kTurnLapse(2);

// True when the threads polling or handling this port's packets (and more
// on their way) fill its sets (one per processor): a thread kept out
// sleeps, and those handling packets come back to poll. On a port that is
// not light, not while connections come in or packets are posted by threads
// not polling (within the last kSharedLapse): threads busy with short
// connections may be waiting in the kernel. Port locked.
constexpr std::chrono::milliseconds kSharedLapse(1);

// A port with few connections per set is light: a connection stays with
// the set of the poller that accepted it, and what a poller finds it takes
// on itself, as a server whose workers own their connections does; hand-offs
// between threads would cost more than they save. With more connections the
// sets share the load (see queueFound and associate).
constexpr int kLightSocketsPerSet = 12;
bool lightPort(const Port *port)
{
    return port->sockets.load(std::memory_order_relaxed) <= kLightSocketsPerSet * port->setCount;
}

bool crowded(const Port *port, int more)
{
    return port->serving.load(std::memory_order_relaxed) + port->pollers + more >= port->setCount
           && (lightPort(port) || std::chrono::steady_clock::now() - port->sharedAt > kSharedLapse);
}

// A set nobody polls needs a thread, or its readiness would wait: when the
// threads handling packets, which come back, and the sleepers woken already
// are fewer than the free sets, claims a sleeper, which the caller wakes
// after unlocking. Port locked.
bool claimSleeperForSet(Port *port)
{
    if (port->waiters <= port->waking
        || port->freeSets <= port->waking + port->serving.load(std::memory_order_relaxed)
        || crowded(port, port->waking))
        return false;
    ++port->waking;
    return true;
}

// A thread with nothing to take watches the port for this long before it
// sleeps: a poller by polling the set, a thread waiting on a port without
// sockets by watching the queue. A few spinners per port at most, none on a
// single processor. Long enough for the next connection of a busy server:
// a sleep and a wake-up cost more processor time than this (on a virtual
// machine above all).
constexpr std::chrono::microseconds kSpinTime(100);

// Whether a thread may spin on the port now.
bool spinPaysOff(Port *port)
{
    return port->spinCredit.load(std::memory_order_relaxed) > 0
           || port->spinCalls.fetch_add(1, std::memory_order_relaxed) % kSpinProbe == 0;
}

// A spell of spinning ended, with work found or not.
void spun(Port *port, bool found)
{
    int credit = port->spinCredit.load(std::memory_order_relaxed);
    const int next = found ? qMin(kSpinCredit, credit + kSpinCreditPerFind) : qMax(0, credit - 1);
    if (next != credit)
        port->spinCredit.compare_exchange_strong(credit, next, std::memory_order_relaxed);
}

int maxSpinners()
{
    static const int count = [] {
        const int processors = ZvIocp::usableProcessors();
        return processors < 2 ? 0 : qMin(4, processors / 2);
    }();
    return count;
}

// Poller sets per port, each polled by one thread at a time: readiness
// found by one poller is finished by it, so a set per processor keeps them
// all busy, and no two threads contend for one set's lock in the kernel.
std::atomic<int> g_forcedSets{0}; // see zvIocpForceSetsPerPort

int setsPerPort()
{
    static const int count = [] {
        const int processors = ZvIocp::usableProcessors();
        return maxSpinners() < 2 ? 1 : qBound(2, processors, kMaxSets);
    }();
    const int forced = g_forcedSets.load(std::memory_order_relaxed);
    return forced > 0 ? qMin(forced, kMaxSets) : count;
}

// Takes a set nobody polls, the one this thread polled last first; -1 when
// all are polled. Port locked.
int takeSet(Port *port)
{
    const int start = t_lastPort == port ? t_lastSet : port->nextSet;
    for (int i = 0; i < port->setCount; ++i) {
        const int index = (start + i) % port->setCount;
        PollSet &slot = port->sets[index];
        if (!slot.polled) {
            slot.polled = true;
            ++slot.polls;
            --port->freeSets;
            t_lastPort = port;
            t_lastSet = index;
            return index;
        }
    }
    return -1;
}

LocalBatch *batchOf(const Port *port)
{
    for (const auto &entry : t_batches) {
        if (entry.first == port)
            return entry.second;
    }
    return nullptr;
}

// Queues packets for any thread and empties them; dropped when the port is
// closed. Port locked.
template <typename Packets>
void queuePackets(Port *port, Packets &packets)
{
    if (packets.empty())
        return;
    if (!port->closed) {
        port->queue.insert(port->queue.end(), packets.begin(), packets.end());
        port->queued.fetch_add(int(packets.size()), std::memory_order_release);
    }
    packets.clear();
}

// Keeps the completions this poller found beyond the one it holds in its
// batch, or queues them (see crowded); dropped when the port closed
// meanwhile. Port locked.
void queueFound(Port *port)
{
    if (t_found.empty() && t_foundAccepted.empty())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!t_foundAccepted.empty())
        port->sharedAt = now; // connections come in
    // While connections come in on a port that is not light, what one finds
    // on them goes to any thread: short connections wait on each other less.
    // The connections it accepted it keeps (taking one on costs little).
    if (!lightPort(port) && now - port->sharedAt <= kSharedLapse)
        queuePackets(port, t_found);
    t_found.insert(t_found.end(), t_foundAccepted.begin(), t_foundAccepted.end());
    t_foundAccepted.clear();
    if (t_found.empty())
        return;
    if (port->closed) {
        t_found.clear();
        return;
    }
    LocalBatch *batch = batchOf(port);
    if (!batch) {
        batch = new LocalBatch; // kept with the port (see the file comment)
        port->batches.push_back(batch);
        t_batches.emplace_back(port, batch);
    }
    std::lock_guard<SpinLock> guard(batch->mutex);
    batch->packets.insert(batch->packets.end(), t_found.begin(), t_found.end());
    batch->left.store(int(batch->packets.size()), std::memory_order_relaxed);
    batch->seen = batch->taken - 1; // fresh: not taken from since the last look
    t_found.clear();
}

// The next packet of this thread's batch; false when there is none.
bool takeFromBatch(const Port *port, Packet *packet)
{
    LocalBatch *batch = batchOf(port);
    if (!batch || batch->left.load(std::memory_order_relaxed) == 0)
        return false;
    std::lock_guard<SpinLock> guard(batch->mutex);
    if (batch->packets.empty())
        return false;
    *packet = batch->packets.front();
    batch->packets.pop_front();
    batch->left.store(int(batch->packets.size()), std::memory_order_relaxed);
    ++batch->taken;
    return true;
}

// A batch holds packets; its thread may be held up. Port locked.
bool batchesWaiting(const Port *port)
{
    for (const LocalBatch *batch : port->batches) {
        if (batch->left.load(std::memory_order_relaxed) > 0)
            return true;
    }
    return false;
}

// At most once a kLeadLapse: queues the batches nobody took from since the
// last look, and returns a set nobody polled since then (-1: none). Port
// locked.
int lookForStale(Port *port)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - port->batchesSeen < kLeadLapse)
        return -1;
    port->batchesSeen = now;
    int unpolled = -1;
    for (int i = 0; i < port->setCount; ++i) {
        PollSet &slot = port->sets[i];
        if (!slot.polled && slot.polls == slot.pollsSeen && unpolled < 0)
            unpolled = i;
        slot.pollsSeen = slot.polls;
    }
    for (LocalBatch *batch : port->batches) {
        if (batch->left.load(std::memory_order_relaxed) == 0)
            continue;
        std::lock_guard<SpinLock> guard(batch->mutex);
        if (batch->taken != batch->seen) {
            batch->seen = batch->taken;
            continue;
        }
        queuePackets(port, batch->packets);
        batch->left.store(0, std::memory_order_relaxed);
    }
    return unpolled;
}

void releaseSet(Port *port, int index)
{
    port->sets[index].polled = false;
    ++port->freeSets;
}

// Port and socket locks are held for a few instructions: a thread that
// finds one taken spins a little before it sleeps on it (a sleep and
// wake-up cost far more here), as do spinners that see a packet at once.
// A few microseconds at most: a holder that is not running frees it later.
constexpr int kLockSpins = 100;
template <typename Mutex>
void acquire(std::unique_lock<Mutex> &lock)
{
    for (int round = 0; round < kLockSpins; ++round) {
        if (lock.try_lock())
            return;
        cpuRelax();
    }
    lock.lock();
}

// Yields of one spell of spinning at most: an idle server's spinners give
// way a few times, not at every turn.
constexpr int kSpinYields = 2;

// Unlocked. Returns when done() holds or at until.
template <typename Done>
bool spin(std::chrono::steady_clock::time_point until, Done done)
{
    int spins = 0;
    int yields = 0;
    for (;;) {
        for (int round = 0; round < 64; ++round) {
            if (done())
                return true;
            cpuRelax();
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
        // Lets a thread with work run first when the processors are all busy.
        if ((++spins & 15) == 0 && yields < kSpinYields) {
            ++yields;
            sched_yield();
        }
    }
}

// A poller before it blocks: readiness found here is finished at once, and
// its completions come back to this thread.
void spinOnSet(Port *port, void *set, std::chrono::steady_clock::time_point until)
{
    int round = 0;
    spun(port, spin(until, [&] {
        if ((round++ & 63) == 0)
            g_poller->wait(set, 0);
        return t_holding || port->queued.load(std::memory_order_acquire) > 0;
    }));
}

void spinOnQueue(Port *port, std::chrono::steady_clock::time_point until)
{
    spun(port, spin(until, [port] { return port->queued.load(std::memory_order_acquire) > 0; }));
}

// Closed ports, kept reachable until the process ends (the list is never destroyed).
std::mutex g_closedPortsLock;
std::vector<Port *> *const g_closedPorts = new std::vector<Port *>;

Port *portOf(ZvIocp::Handle handle)
{
    return reinterpret_cast<Port *>(handle);
}

// A sleeper woken for a packet wakes the next one for what is left behind;
// a burst wakes another sleeper only for every so many packets queued, so
// that the poster does not pay a wake-up per packet.
constexpr int kPacketsPerWake = 4;

// Someone must take a queued packet: a spinning thread, the thread that
// handles this port's packet and comes back, a sleeper, else a poller asleep
// in the set's wait. Unlocks.
void wakeForPacket(Port *port, std::unique_lock<std::mutex> &lock)
{
    bool wake = false;
    void *kick = nullptr;
    if (port->spinners > 0 || port->pollers > port->blocked) {
        // a spinning thread takes it
    } else if (port->setCount > 0 && t_serving == port && port->watching) {
        // this thread takes it when it comes back, or the sleeper that
        // watches after its lapse (a poster that never comes back, such as
        // one closing sockets, holds up nothing)
    } else if (port->waking > 0 && int(port->queue.size()) <= port->waking * kPacketsPerWake) {
        // a woken sleeper takes it, and wakes the next one for what is left
    } else if (port->waiters > port->waking) {
        ++port->waking;
        wake = true;
    } else if (port->blocked > 0 && port->kickedSet < 0 && t_polling != port) {
        for (int i = 0; i < port->setCount; ++i) {
            if (port->sets[i].blocked) {
                port->kickedSet = i;
                kick = port->sets[i].set;
                break;
            }
        }
    }
    lock.unlock();
    if (wake)
        port->ready.notify_one();
    if (kick)
        g_poller->kick(kick);
}

// Posts a packet; false when the port is closed or missing.
bool postPacket(ZvIocp::Handle handle, const Packet &packet)
{
    Port *port = portOf(handle);
    if (!port)
        return false;
    if (t_polling == port) {
        // dropped if the port closes meanwhile
        if (!t_holding) {
            t_held = packet;
            t_holding = true;
        } else {
            (t_accepting ? t_foundAccepted : t_found).push_back(packet);
        }
        return true;
    }
    std::unique_lock<std::mutex> lock(port->mutex, std::defer_lock);
    acquire(lock);
    if (port->closed)
        return false;
    port->queue.push_back(packet);
    port->sharedAt = std::chrono::steady_clock::now();
    port->queued.fetch_add(1, std::memory_order_release);
    wakeForPacket(port, lock);
    return true;
}

// --- sockets -------------------------------------------------------------

struct PendingAccept {
    ZvIocp::Socket acceptSocket; // -1: the connection keeps its own number, written at into
    void *into;
    char *output;
    quint32 localLength;
    quint32 remoteLength;
    ZvIocp::Overlapped *overlapped;
};

// The listening socket whose accepts wait for a free descriptor; -1 none.
std::atomic<int> g_starvedListener{-1};

struct SockState {
    SpinLock mutex;
    quint32 generation = 0;
    ZvIocp::Handle port = 0;
    quintptr key = 0;
    bool watched = false;
    void *set = nullptr; // the set watching it
    bool spread = false; // a listener, watched by the accepting sets (see associate)
    // The counts of connections that include it (set's and port's).
    std::atomic<int> *setCounted = nullptr;
    std::atomic<int> *portCounted = nullptr;
    std::deque<PendingAccept> accepts;
    // False once a receive found the socket drained and no readiness came
    // since: the next receive then waits for readiness without a try.
    bool mayRead = true;
    bool ended = false; // the peer closed or the socket failed: always try
    ZvIocp::Buf recvBuf;
    ZvIocp::Overlapped *recvOverlapped = nullptr;
    ZvIocp::Buf sendBufs[2]; // sent one after the other
    int sendParts = 0;
    quint32 sendDone = 0;       // bytes of all parts sent so far
    ZvIocp::Overlapped *sendOverlapped = nullptr;
    // A caller tries its receive or send at once without the lock (a send
    // can take microseconds); meanwhile readiness reports only count, the
    // caller tries again when one came, and a close waits for the try.
    bool recvTrying = false;
    bool sendTrying = false;
    bool acceptTrying = false;      // a thread runs acceptPending
    bool watchingOutput = false;    // the set reports room for sends too
    quint32 acceptGeneration = 0;   // generation when acceptPending began
    quint32 readReports = 0;
    quint32 writeReports = 0;
};

constexpr int kChunkBits = 10;
constexpr int kChunkSize = 1 << kChunkBits;
constexpr int kChunks = 1 << 11; // 2M descriptors
std::atomic<SockState *> g_chunks[kChunks];

SockState *stateOf(int fd)
{
    if (fd < 0 || fd >= kChunkSize * kChunks)
        return nullptr;
    std::atomic<SockState *> &slot = g_chunks[fd >> kChunkBits];
    SockState *chunk = slot.load(std::memory_order_acquire);
    if (!chunk) {
        auto *fresh = new SockState[kChunkSize];
        if (slot.compare_exchange_strong(chunk, fresh, std::memory_order_acq_rel))
            chunk = fresh;
        else
            delete[] fresh; // another thread won; chunk holds its table
    }
    return &chunk[fd & (kChunkSize - 1)];
}

int errorFromErrno(int error)
{
    switch (error) {
    case ECONNRESET:
    case EPIPE:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
        return ZvIocp::ErrorNetnameDeleted;
    case ECONNABORTED:
        return ZvIocp::WsaEConnAborted;
    case ENOTSOCK:
    case EBADF:
        return ZvIocp::WsaENotSock;
    case ENOBUFS:
    case ENOMEM:
        return ZvIocp::WsaENoBufs;
    case EINVAL:
        return ZvIocp::ErrorInvalidParameter;
    default:
        return ZvIocp::WsaEOther;
    }
}

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

void complete(const SockState &state, ZvIocp::Overlapped *overlapped, quint32 bytes, int status)
{
    overlapped->internal = quintptr(status);
    overlapped->internalHigh = bytes;
    postPacket(state.port, Packet{bytes, state.key, overlapped, status});
}

// One accept4: the connection's descriptor, or -1 with errno.
int acceptOnce(int listenFd, sockaddr_in *remote)
{
    for (;;) {
        socklen_t remoteLength = sizeof *remote;
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr *>(remote), &remoteLength,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0 || (errno != EINTR && errno != ECONNABORTED))
            return fd;
    }
}

// An accept that found no connection: stays pending until the next
// readiness; out of descriptors or memory: until a descriptor is freed.
void acceptFailed(int listenFd)
{
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        g_starvedListener.store(listenFd);
}

// Finishes op with the accepted connection fd; state.mutex held.
void finishAccept(SockState &state, PendingAccept &op, int fd, const sockaddr_in &remote)
{
    if (op.into) {
        if (!stateOf(fd)) { // beyond the table
            ::close(fd);
            complete(state, op.overlapped, 0, ZvIocp::WsaENoBufs);
            return;
        }
        std::memcpy(op.into, &fd, sizeof fd);
        std::memset(op.output, 0, op.localLength + op.remoteLength);
        std::memcpy(op.output + op.localLength, &remote,
                    std::min<size_t>(sizeof remote, op.remoteLength));
        complete(state, op.overlapped, 0, ZvIocp::NoError);
        return;
    }
    // The accepted connection takes the number of the socket the caller made.
    const int moved = ::dup3(fd, op.acceptSocket, O_CLOEXEC);
    ::close(fd);
    if (moved < 0) {
        complete(state, op.overlapped, 0, errorFromErrno(errno));
        return;
    }
    sockaddr_in local{};
    socklen_t localLength = sizeof local;
    ::getsockname(op.acceptSocket, reinterpret_cast<sockaddr *>(&local), &localLength);
    std::memset(op.output, 0, op.localLength + op.remoteLength);
    std::memcpy(op.output, &local, std::min<size_t>(sizeof local, op.localLength));
    std::memcpy(op.output + op.localLength, &remote,
                std::min<size_t>(sizeof remote, op.remoteLength));
    complete(state, op.overlapped, 0, ZvIocp::NoError);
}

// Runs with state.mutex held. Returns true when the operation is finished
// (its completion posted), false when it would block.
bool tryAccept(int listenFd, SockState &state, PendingAccept &op)
{
    sockaddr_in remote{};
    const int fd = acceptOnce(listenFd, &remote);
    if (fd < 0) {
        acceptFailed(listenFd);
        return false;
    }
    finishAccept(state, op, fd, remote);
    return true;
}

// Accepts for the pending accepts of a listener until none is waiting,
// with state.mutex (held by lock) free during each accept4, so that
// accepts posted meanwhile do not wait for the loop. One thread runs it at
// a time; readiness reported meanwhile makes it try again.
void acceptPending(int listenFd, SockState &state, std::unique_lock<SpinLock> &lock)
{
    state.acceptTrying = true;
    while (!state.accepts.empty()) {
        const quint32 seen = state.readReports;
        lock.unlock();
        sockaddr_in remote{};
        const int fd = acceptOnce(listenFd, &remote);
        const int error = errno;
        acquire(lock);
        if (fd >= 0) {
            if (state.accepts.empty() || state.generation != state.acceptGeneration) {
                ::close(fd); // the listener was closed meanwhile
                break;
            }
            PendingAccept op = state.accepts.front();
            state.accepts.pop_front();
            finishAccept(state, op, fd, remote);
            continue;
        }
        errno = error;
        acceptFailed(listenFd);
        if (!wouldBlock(error) || state.readReports == seen)
            break;
    }
    state.acceptTrying = false;
}

// Returns -1 would block, 0 when received (count in *n, 0 at the end of
// the stream) or an errno. *drained: the socket holds no more bytes for now
// (a short read took all there was; bytes arriving later are reported).
int recvOnce(int fd, const ZvIocp::Buf &buf, quint32 *n, bool *drained)
{
    for (;;) {
        const ssize_t got = ::recv(fd, buf.buf, buf.len, 0);
        if (got >= 0) {
            *drained = got > 0 && quint32(got) < buf.len;
            *n = quint32(got);
            return 0;
        }
        if (errno != EINTR) {
            if (!wouldBlock(errno))
                return errno;
            *drained = true;
            return -1;
        }
    }
}

// tryRecv and trySend run with state.mutex held. Each returns true when the
// operation is finished (its completion posted), false when it would block.
bool tryRecv(int fd, SockState &state)
{
    quint32 n = 0;
    bool drained = false;
    const int result = recvOnce(fd, state.recvBuf, &n, &drained);
    if (drained)
        state.mayRead = false;
    if (result < 0)
        return false;
    complete(state, state.recvOverlapped, n, result == 0 ? ZvIocp::NoError : errorFromErrno(result));
    state.recvOverlapped = nullptr;
    return true;
}

// Sends what is left of the parts (buffers one after the other) after
// *done bytes. Returns -1 would block, otherwise 0 (all sent) or an errno.
int sendSome(int fd, const ZvIocp::Buf *parts, int count, quint32 *done)
{
    for (;;) {
        iovec pieces[2];
        int n = 0;
        quint32 skip = *done;
        for (int i = 0; i < count && i < 2; ++i) {
            if (skip >= parts[i].len) {
                skip -= parts[i].len;
                continue;
            }
            pieces[n].iov_base = parts[i].buf + skip;
            pieces[n].iov_len = parts[i].len - skip;
            skip = 0;
            ++n;
        }
        if (n == 0)
            return 0;
        ssize_t sent;
        if (n == 1) {
            sent = ::send(fd, pieces[0].iov_base, pieces[0].iov_len, MSG_NOSIGNAL);
        } else {
            msghdr message{};
            message.msg_iov = pieces;
            message.msg_iovlen = size_t(n);
            sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        }
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return wouldBlock(errno) ? -1 : errno;
        }
        *done += quint32(sent);
    }
}

bool trySend(int fd, SockState &state)
{
    const int result = sendSome(fd, state.sendBufs, state.sendParts, &state.sendDone);
    if (result < 0)
        return false;
    complete(state, state.sendOverlapped, result == 0 ? state.sendDone : 0,
             result == 0 ? ZvIocp::NoError : errorFromErrno(result));
    state.sendOverlapped = nullptr;
    return true;
}

quint64 tagOf(int fd, quint32 generation)
{
    return (quint64(generation) << 32) | quint32(fd);
}

} // namespace

// Tries the pending accepts of a listener that ran out of descriptors.
void retryStarved()
{
    const int fd = g_starvedListener.exchange(-1);
    SockState *state = stateOf(fd);
    if (!state)
        return;
    std::unique_lock<SpinLock> lock(state->mutex, std::defer_lock);
    acquire(lock);
    if (!state->watched || state->acceptTrying) // that thread tries them already
        return;
    while (!state->accepts.empty() && tryAccept(fd, *state, state->accepts.front()))
        state->accepts.pop_front();
}

void zvIocpForceSetsPerPort(int count)
{
    g_forcedSets.store(count, std::memory_order_relaxed);
}

int zvIocpSetOf(int fd)
{
    SockState *state = stateOf(fd);
    if (!state)
        return -1;
    std::unique_lock<SpinLock> lock(state->mutex, std::defer_lock);
    acquire(lock);
    if (!state->watched)
        return -1;
    Port *port = portOf(state->port);
    const std::lock_guard<std::mutex> portLock(port->mutex);
    for (int i = 0; i < port->setCount; ++i) {
        if (port->sets[i].set == state->set)
            return i;
    }
    return -1;
}

// Poller report: finish what the readiness allows.
void zvIocpSocketReady(quint64 tag, bool readable, bool writable, bool ended)
{
    const int fd = int(quint32(tag));
    SockState *state = stateOf(fd);
    if (!state)
        return;
    std::unique_lock<SpinLock> lock(state->mutex, std::defer_lock);
    acquire(lock);
    if (state->generation != quint32(tag >> 32) || !state->watched)
        return;
    if (readable) {
        state->mayRead = true;
        state->ended = state->ended || ended;
        ++state->readReports;
        // A busy port's listener is served by its first set alone, as
        // connections are spread in turn anyway: the other accepting sets'
        // pollers would only race it for the same connections.
        const bool mine = !state->spread || !t_polling || lightPort(t_polling)
                          || t_polling->sets[t_lastSet].set == state->set;
        if (mine && !state->accepts.empty() && !state->acceptTrying) {
            state->acceptGeneration = state->generation;
            // Connections accepted here are kept apart (see queueFound).
            t_accepting = true;
            acceptPending(fd, *state, lock);
            t_accepting = false;
            if (state->generation != quint32(tag >> 32) || !state->watched)
                return; // closed during the loop
        }
        if (state->recvOverlapped && !state->recvTrying)
            tryRecv(fd, *state);
    }
    if (writable) {
        ++state->writeReports;
        if (state->sendOverlapped && !state->sendTrying)
            trySend(fd, *state);
    }
}

namespace ZvIocp {

bool startup()
{
    static const bool started = [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        g_poller = zvIocpEpollPoller();
        return true;
    }();
    return started;
}

int lastError()
{
    return t_lastError;
}

int usableProcessors()
{
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return CPU_COUNT(&allowed);
    return qMax(1, int(std::thread::hardware_concurrency()));
}

void setLastError(int error)
{
    t_lastError = error;
}

Handle createPort(bool waitersSpin)
{
    auto *port = new Port;
    port->spinning = waitersSpin;
    return reinterpret_cast<Handle>(port);
}

bool closePort(Handle handle)
{
    Port *port = portOf(handle);
    if (!port) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(port->mutex);
        if (port->closed) {
            setLastError(ErrorInvalidHandle);
            return false;
        }
        port->closed = true;
        port->queue.clear();
        port->queued.store(0);
        for (LocalBatch *batch : port->batches) {
            std::lock_guard<SpinLock> guard(batch->mutex);
            batch->packets.clear();
            batch->left.store(0);
        }
        for (int i = 0; i < port->setCount; ++i) {
            if (port->sets[i].polled)
                g_poller->kick(port->sets[i].set);
        }
    }
    port->ready.notify_all();
    std::lock_guard<std::mutex> lock(g_closedPortsLock);
    g_closedPorts->push_back(port); // kept (see the file comment)
    return true;
}

bool postCompletion(Handle port, quint32 bytes, quintptr key, Overlapped *overlapped)
{
    if (!postPacket(port, Packet{bytes, key, overlapped, NoError})) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    return true;
}

bool getCompletion(Handle handle, quint32 *bytes, quintptr *key, Overlapped **overlapped,
                   quint32 timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    *overlapped = nullptr;
    Port *port = portOf(handle);
    if (!port) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    const auto deliver = [&](const Packet &packet) {
        *bytes = packet.bytes;
        *key = packet.key;
        *overlapped = packet.overlapped;
        if (packet.status != NoError) {
            setLastError(packet.status);
            return false;
        }
        return true;
    };
    Packet packet;
    if (takeFromBatch(port, &packet)) {
        // Still serving this port: it comes back for the rest.
        if (t_serving != port) {
            if (t_serving)
                const_cast<Port *>(t_serving)->serving.fetch_sub(1, std::memory_order_relaxed);
            port->serving.fetch_add(1, std::memory_order_relaxed);
            t_serving = port;
        }
        return deliver(packet);
    }
    // Back from a packet of this port: counted as serving until the lock is
    // held, so that no sleeper is woken for the set this thread takes.
    const Port *served = t_serving;
    t_serving = nullptr;
    if (served && served != port)
        const_cast<Port *>(served)->serving.fetch_sub(1, std::memory_order_relaxed);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(port->mutex, std::defer_lock);
    acquire(lock);
    if (served == port)
        port->serving.fetch_sub(1, std::memory_order_relaxed);
    if (port->closed) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    const auto leave = [&](int error) {
        const bool wake = claimSleeperForSet(port);
        lock.unlock();
        if (wake)
            port->ready.notify_one();
        setLastError(error);
        return false;
    };
    // One spell of spinning per call, however often the thread loses a
    // packet to another one.
    Clock::time_point spinUntil{};
    bool watched = false; // the watching sleeper found a set nobody polled
    const auto canSpin = [&] {
        if (maxSpinners() == 0 || timeoutMs == 0 || !port->spinning)
            return false;
        if (spinUntil == Clock::time_point{}) {
            const Clock::time_point now = Clock::now();
            spinUntil = spinPaysOff(port) ? now + kSpinTime : now;
        }
        return Clock::now() < spinUntil;
    };
    while (!port->closed && port->queue.empty()) {
        int remainingMs = -1;
        if (timeoutMs != Infinite) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - Clock::now() + std::chrono::microseconds(999));
            if (left.count() <= 0 || timeoutMs == 0) {
                if (port->freeSets == 0 || timeoutMs != 0)
                    return leave(WaitTimeout);
                remainingMs = 0; // one look at the set without waiting
            } else {
                remainingMs = int(qMin<qint64>(left.count(), 1 << 30));
            }
        }
        // A thread kept from polling sleeps; the watching sleeper polls a
        // set nobody polled for its lapse.
        const bool keptOut = remainingMs != 0 && !watched && crowded(port, 0);
        const int index = port->freeSets > 0 && !keptOut ? takeSet(port) : -1;
        if (index >= 0) {
            PollSet &slot = port->sets[index];
            ++port->pollers;
            // More sets free than threads on their way: another sleeper polls one.
            const bool wakeMore = claimSleeperForSet(port);
            lock.unlock();
            if (wakeMore)
                port->ready.notify_one();
            t_polling = port;
            if (remainingMs != 0 && canSpin())
                spinOnSet(port, slot.set, spinUntil);
            acquire(lock);
            queueFound(port);
            if (!t_holding && !port->closed && port->queue.empty() && remainingMs != 0)
                lookForStale(port);
            if (!t_holding && (remainingMs == 0 || (port->queue.empty() && !port->closed))) {
                // Sets nobody polls while no thread sleeps to take them
                // (fewer threads than sets, or the others busy): the sets are
                // looked at in turn, this one for a short lapse.
                int waitMs = remainingMs;
                const bool turn = port->freeSets > 0 && remainingMs != 0;
                if (turn) {
                    const int lapseMs = int(kTurnLapse.count());
                    waitMs = remainingMs < 0 ? lapseMs : qMin(remainingMs, lapseMs);
                } else if (batchesWaiting(port)) {
                    // back to look at them after a lapse
                    const int lapseMs = int(kLeadLapse.count());
                    waitMs = remainingMs < 0 ? lapseMs : qMin(remainingMs, lapseMs);
                }
                slot.blocked = true;
                ++port->blocked;
                lock.unlock();
                g_poller->wait(slot.set, waitMs);
                acquire(lock);
                queueFound(port);
                slot.blocked = false;
                --port->blocked;
                if (port->kickedSet == index)
                    port->kickedSet = -1;
                if (turn && !t_holding && port->queue.empty())
                    t_lastSet = index + 1; // nothing here: the next set's turn
            }
            t_polling = nullptr;
            --port->pollers;
            releaseSet(port, index);
            if (t_holding && !port->closed)
                break;
            t_holding = false;
            if (remainingMs == 0 && port->queue.empty())
                return leave(port->closed ? ErrorAbandonedWait : WaitTimeout);
            continue;
        }
        // A port with sockets has its pollers spinning already.
        if (port->setCount == 0 && port->spinners < maxSpinners() && canSpin()) {
            ++port->spinners;
            lock.unlock();
            spinOnQueue(port, spinUntil);
            acquire(lock);
            --port->spinners;
            continue;
        }
        ++port->waiters;
        const bool watch = port->setCount > 0 && !port->watching;
        if (watch)
            port->watching = true;
        const Clock::time_point lapse = Clock::now() + (watch ? kLeadLapse : kIdleLapse);
        if (port->setCount > 0)
            port->ready.wait_until(lock, timeoutMs == Infinite ? lapse : qMin(lapse, deadline));
        else if (timeoutMs == Infinite)
            port->ready.wait(lock);
        else
            port->ready.wait_until(lock, deadline);
        --port->waiters;
        if (watch) {
            port->watching = false;
            // A set nobody polled for a whole lapse: this thread polls it,
            // however many threads are busy.
            const int unpolled = lookForStale(port);
            if (unpolled >= 0) {
                watched = true;
                t_lastPort = port;
                t_lastSet = unpolled;
            }
        }
        if (port->waking > 0)
            --port->waking;
    }
    if (port->closed) {
        t_holding = false;
        setLastError(ErrorAbandonedWait);
        return false;
    }
    if (t_holding) {
        packet = t_held;
        t_holding = false;
    } else {
        packet = port->queue.front();
        port->queue.pop_front();
        port->queued.fetch_sub(1, std::memory_order_relaxed);
    }
    // A set this thread leaves goes to a sleeper unless threads come back
    // for it; packets left behind (a poller's batch, a burst) to a spinner or
    // a sleeper: this thread may not come back (a stop packet ends it).
    port->serving.fetch_add(1, std::memory_order_relaxed);
    const bool wakeForSet = claimSleeperForSet(port);
    if (!port->queue.empty())
        wakeForPacket(port, lock);
    else
        lock.unlock();
    if (wakeForSet)
        port->ready.notify_one();
    t_serving = port;
    return deliver(packet);
}

Socket createSocket()
{
    startup();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setLastError(errorFromErrno(errno));
        return InvalidSocket;
    }
    if (!stateOf(fd)) { // beyond the table
        ::close(fd);
        setLastError(WsaENoBufs);
        return InvalidSocket;
    }
    return fd;
}

Socket createAcceptSocket()
{
    startup();
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) {
        setLastError(errorFromErrno(errno));
        return InvalidSocket;
    }
    if (!stateOf(fd)) { // beyond the table
        ::close(fd);
        setLastError(WsaENoBufs);
        return InvalidSocket;
    }
    return fd;
}

// The sets that watch a listener: all but the last, so that while
// connections come and go one processor is left to the threads that do not
// poll (jobs, recycling) and to the kernel's network work. The last set
// takes connections in turn and by the balance rule.
int acceptingSets(int setCount)
{
    return setCount > 1 ? setCount - 1 : setCount;
}

// On a light port a new connection joins the set of the poller that
// accepted it unless that set watches this many more than the emptiest one.
constexpr int kSetSlack = 16;

bool isListening(int fd)
{
    int listening = 0;
    socklen_t length = sizeof listening;
    return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening;
}

// Drops the socket from the counts of connections. State locked.
void uncount(SockState &state)
{
    if (!state.setCounted)
        return;
    state.setCounted->fetch_sub(1, std::memory_order_relaxed);
    state.portCounted->fetch_sub(1, std::memory_order_relaxed);
    state.setCounted = nullptr;
    state.portCounted = nullptr;
}

// The set a socket of target joins: a listener the first (and the other
// accepting sets as well, returned in spreadTo), a connection the accepting
// poller's on a light port, else the next in turn. Port locked.
int placeSocket(Port *target, int fd, std::vector<void *> *spreadTo)
{
    if (t_lastPort == target && lightPort(target)) {
        // This thread polled t_lastSet last (accepted there): no syscall
        // to tell a listener on this path, only pollers take it.
        int index = t_lastSet % target->setCount;
        int emptiest = index;
        for (int i = 0; i < target->setCount; ++i) {
            if (target->sets[i].sockets.load(std::memory_order_relaxed)
                < target->sets[emptiest].sockets.load(std::memory_order_relaxed))
                emptiest = i;
        }
        if (target->sets[index].sockets.load(std::memory_order_relaxed)
            > target->sets[emptiest].sockets.load(std::memory_order_relaxed) + kSetSlack)
            index = emptiest;
        return index;
    }
    if (t_lastPort != target && isListening(fd)) {
        for (int i = 1; i < acceptingSets(target->setCount); ++i)
            spreadTo->push_back(target->sets[i].set);
        return 0;
    }
    const int index = target->nextSet;
    target->nextSet = (target->nextSet + 1) % target->setCount;
    return index;
}

bool associate(Socket socket, Handle port, quintptr key)
{
    SockState *state = stateOf(socket);
    if (!state || !port || !g_poller) {
        setLastError(ErrorInvalidParameter);
        return false;
    }
    std::unique_lock<SpinLock> lock(state->mutex, std::defer_lock);
    acquire(lock);
    void *set = nullptr;
    std::atomic<int> *setCount = nullptr;
    std::vector<void *> spreadTo;
    Port *target = portOf(port);
    if (state->watched && state->port == port) {
        set = state->set;
    } else {
        std::unique_lock<std::mutex> portLock(target->mutex, std::defer_lock);
        acquire(portLock);
        if (target->setCount == 0) {
            for (int i = 0; i < setsPerPort(); ++i) {
                void *made = g_poller->createSet();
                if (!made)
                    break;
                target->sets[target->setCount++].set = made;
                ++target->freeSets;
            }
        }
        if (target->setCount > 0) {
            PollSet &slot = target->sets[placeSocket(target, socket, &spreadTo)];
            set = slot.set;
            setCount = &slot.sockets;
        }
        // Threads already asleep on the port: they poll the new sets.
        const bool wake = claimSleeperForSet(target);
        portLock.unlock();
        if (wake)
            target->ready.notify_one();
    }
    if (!set) {
        setLastError(WsaENoBufs);
        return false;
    }
    if (state->watched && state->set != set) { // moved to another port
        if (state->spread) {
            Port *old = portOf(state->port);
            const std::lock_guard<std::mutex> oldLock(old->mutex);
            for (int i = 0; i < old->setCount; ++i)
                g_poller->unwatch(old->sets[i].set, socket);
        } else {
            g_poller->unwatch(state->set, socket);
        }
        uncount(*state);
        state->watched = false;
        state->spread = false;
    }
    if (!state->watched) {
        // The watch reports bytes that are there already: a receive posted
        // before that report waits for it rather than trying a read that
        // mostly finds nothing on a fresh connection.
        state->mayRead = false;
        state->ended = false;
        state->watchingOutput = false;
        const quint64 tag = tagOf(socket, state->generation);
        if (!g_poller->watch(set, socket, tag)) {
            setLastError(errorFromErrno(errno));
            return false;
        }
        state->watched = true;
        state->set = set;
        // Every accepting poller takes the listener's connections itself
        // (see placeSocket); a set that fails to watch it only accepts less.
        for (void *other : spreadTo)
            state->spread = g_poller->watch(other, socket, tag) || state->spread;
        if (spreadTo.empty() && setCount) {
            uncount(*state); // a stale count of an earlier socket of this number
            setCount->fetch_add(1, std::memory_order_relaxed);
            target->sockets.fetch_add(1, std::memory_order_relaxed);
            state->setCounted = setCount;
            state->portCounted = &target->sockets;
        }
    }
    state->port = port;
    state->key = key;
    return true;
}

bool closeSocket(Socket socket)
{
    SockState *state = stateOf(socket);
    if (!state) {
        setLastError(WsaENotSock);
        return false;
    }
    std::unique_lock<SpinLock> lock(state->mutex, std::defer_lock);
    acquire(lock);
    // A try on the descriptor ends first.
    while (state->recvTrying || state->sendTrying || state->acceptTrying) {
        lock.unlock();
        sched_yield();
        acquire(lock);
    }
    // No unwatch: closing the only descriptor of the socket ends its watch,
    // and a report still on its way carries the old generation.
    ++state->generation;
    state->watched = false;
    state->set = nullptr;
    state->spread = false;
    uncount(*state);
    for (const PendingAccept &op : state->accepts)
        complete(*state, op.overlapped, 0, ErrorOperationAborted);
    state->accepts.clear();
    if (state->recvOverlapped)
        complete(*state, state->recvOverlapped, 0, ErrorOperationAborted);
    if (state->sendOverlapped)
        complete(*state, state->sendOverlapped, 0, ErrorOperationAborted);
    state->recvOverlapped = nullptr;
    state->sendOverlapped = nullptr;
    state->port = 0;
    state->key = 0;
    // Closed under the lock: the number cannot be reused before the record is reset.
    const bool closed = ::close(socket) == 0;
    lock.unlock();
    if (g_starvedListener.load(std::memory_order_relaxed) >= 0)
        retryStarved(); // a descriptor is free now
    if (!closed) {
        setLastError(WsaENotSock);
        return false;
    }
    return true;
}

namespace {

bool startAccept(Socket listenSocket, Socket acceptSocket, void *into, void *output,
                 quint32 localLength, quint32 remoteLength, Overlapped *overlapped)
{
    SockState *state = stateOf(listenSocket);
    if (!state || (acceptSocket < 0 && !into) || !output || !overlapped
        || localLength < sizeof(sockaddr_in) || remoteLength < sizeof(sockaddr_in)) {
        setLastError(ErrorInvalidParameter);
        return false;
    }
    std::unique_lock<SpinLock> lock(state->mutex, std::defer_lock);
    acquire(lock);
    if (!state->watched) {
        setLastError(ErrorInvalidParameter);
        return false;
    }
    PendingAccept op{acceptSocket, into, static_cast<char *>(output), localLength, remoteLength,
                     overlapped};
    if (state->accepts.empty() && !state->acceptTrying && tryAccept(listenSocket, *state, op))
        return true;
    state->accepts.push_back(op);
    setLastError(IoPending);
    return false;
}

} // namespace

bool acceptEx(Socket listenSocket, Socket acceptSocket, void *output, quint32 localLength,
              quint32 remoteLength, Overlapped *overlapped)
{
    return startAccept(listenSocket, acceptSocket, nullptr, output, localLength, remoteLength,
                       overlapped);
}

bool acceptNew(Socket listenSocket, Socket *acceptedSocket, void *output, quint32 localLength,
               quint32 remoteLength, Overlapped *overlapped)
{
    if (!acceptedSocket) {
        setLastError(ErrorInvalidParameter);
        return false;
    }
    return startAccept(listenSocket, InvalidSocket, acceptedSocket, output, localLength,
                       remoteLength, overlapped);
}

void retryStarvedAccepts()
{
    if (g_starvedListener.load(std::memory_order_relaxed) >= 0)
        retryStarved();
}

bool acceptsStarved()
{
    return g_starvedListener.load(std::memory_order_relaxed) >= 0;
}

void getAcceptExSockaddrs(const void *output, quint32 localLength, quint32 /*remoteLength*/,
                          sockaddr_in *local, sockaddr_in *remote)
{
    const char *area = static_cast<const char *>(output);
    if (local)
        std::memcpy(local, area, sizeof *local);
    if (remote)
        std::memcpy(remote, area + localLength, sizeof *remote);
}

namespace {

// Starts an overlapped receive or send (slot says which) with state->mutex
// held by lock; null with lastError set when it cannot start.
SockState *startOperation(Socket socket, Overlapped *overlapped, Overlapped *SockState::*slot,
                          std::unique_lock<SpinLock> &lock)
{
    SockState *state = stateOf(socket);
    if (!state || !overlapped) {
        setLastError(ErrorInvalidParameter);
        return nullptr;
    }
    lock = std::unique_lock<SpinLock>(state->mutex, std::defer_lock);
    acquire(lock);
    if (!state->watched || state->*slot) {
        setLastError(ErrorInvalidParameter);
        return nullptr;
    }
    state->*slot = overlapped;
    return state;
}

// The end of a receive or send tried at once: result as recvOnce/sendSome.
// With post false a finished operation posts no completion (the caller
// finishes it).
int finishAtOnce(SockState &state, Overlapped *SockState::*slot, int result, quint32 bytes,
                 bool post = true)
{
    if (result < 0) {
        setLastError(IoPending);
        return -1;
    }
    Overlapped *overlapped = state.*slot;
    state.*slot = nullptr;
    if (result != 0) {
        setLastError(errorFromErrno(result)); // failed at once: no completion
        return -1;
    }
    if (post) {
        complete(state, overlapped, bytes, NoError);
    } else {
        overlapped->internal = NoError;
        overlapped->internalHigh = bytes;
    }
    return 0;
}

int sendWith(Socket socket, const Buf *bufs, int count, Overlapped *overlapped, bool post,
             quint32 *sent)
{
    if (count < 1 || count > 2) {
        setLastError(ErrorInvalidParameter);
        return -1;
    }
    std::unique_lock<SpinLock> lock;
    SockState *state = startOperation(socket, overlapped, &SockState::sendOverlapped, lock);
    if (!state)
        return -1;
    for (int i = 0; i < count; ++i)
        state->sendBufs[i] = bufs[i];
    state->sendParts = count;
    state->sendDone = 0;
    state->sendTrying = true;
    quint32 seen = state->writeReports;
    quint32 done = 0;
    int result;
    for (;;) {
        lock.unlock();
        result = sendSome(socket, bufs, count, &done);
        acquire(lock);
        if (result >= 0 || state->writeReports == seen)
            break;
        seen = state->writeReports; // room came during the try
    }
    state->sendTrying = false;
    state->sendDone = done;
    if (result < 0 && !state->watchingOutput) {
        // The first send that waits for room: from now on room is reported
        // (room that came already as well).
        if (!g_poller->watchOutput(state->set, socket, tagOf(socket, state->generation))) {
            state->sendOverlapped = nullptr;
            setLastError(errorFromErrno(errno));
            return -1;
        }
        state->watchingOutput = true;
    }
    if (sent)
        *sent = done;
    return finishAtOnce(*state, &SockState::sendOverlapped, result, done, post);
}

} // namespace

int recv(Socket socket, const Buf &buf, Overlapped *overlapped)
{
    std::unique_lock<SpinLock> lock;
    SockState *state = startOperation(socket, overlapped, &SockState::recvOverlapped, lock);
    if (!state)
        return -1;
    state->recvBuf = buf;
    if (!state->mayRead && !state->ended) { // drained: waits for readiness
        setLastError(IoPending);
        return -1;
    }
    state->recvTrying = true;
    quint32 seen = state->readReports;
    quint32 n = 0;
    int result;
    for (;;) {
        lock.unlock();
        bool drained = false;
        result = recvOnce(socket, buf, &n, &drained);
        acquire(lock);
        if (drained && state->readReports == seen)
            state->mayRead = false;
        if (result >= 0 || state->readReports == seen)
            break;
        seen = state->readReports; // bytes came during the try
    }
    state->recvTrying = false;
    return finishAtOnce(*state, &SockState::recvOverlapped, result, n);
}

int send(Socket socket, const Buf &buf, Overlapped *overlapped)
{
    return sendWith(socket, &buf, 1, overlapped, true, nullptr);
}

int sendSkippingPort(Socket socket, const Buf &buf, Overlapped *overlapped, quint32 *sent)
{
    return sendWith(socket, &buf, 1, overlapped, false, sent);
}

int sendSkippingPort(Socket socket, const Buf *bufs, int count, Overlapped *overlapped,
                     quint32 *sent)
{
    return sendWith(socket, bufs, count, overlapped, false, sent);
}

void lockSpinning(QMutex &mutex)
{
    for (int round = 0; round < kLockSpins; ++round) {
        if (mutex.tryLock())
            return;
        cpuRelax();
    }
    mutex.lock();
}

SpinningLocker::~SpinningLocker()
{
    m_mutex.unlock();
}

// --- events --------------------------------------------------------------

struct Event::Data {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled;
};

Event::Event(bool signalled)
    : d(new Data)
{
    d->signalled = signalled;
}

Event::~Event()
{
    delete d;
}

void Event::set()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->signalled = true;
    d->changed.notify_all();
}

void Event::reset()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->signalled = false;
}

bool Event::wait(quint32 timeoutMs)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    if (timeoutMs == Infinite) {
        d->changed.wait(lock, [this] { return d->signalled; });
        return true;
    }
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return d->signalled; });
}

} // namespace ZvIocp
