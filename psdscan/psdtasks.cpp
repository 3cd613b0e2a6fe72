// The worker threads are started on first use and kept, each idle on its own
// condition variable, until the library is unloaded or the process ends; one pass runs
// at a time. A pass asked for while another runs (another thread's load, or
// a task that starts a pass) is done on its caller's thread alone.
#include "psdtasks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_threadCount{0};

int hardwareThreads()
{
    static const int n = std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxPSDThreads);
    return n;
}

class WorkerPool {
public:
    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        for (const std::unique_ptr<std::condition_variable> &wake : m_wakes)
            wake->notify_one();
        for (std::thread &t : m_threads)
            t.join();
    }

    // False when a pass is running already.
    bool run(int64_t tasks, int workers, const std::function<void(int64_t, int)> &task)
    {
        std::unique_lock<std::mutex> pass(m_passMutex, std::try_to_lock);
        if (!pass.owns_lock())
            return false;
        startThreads(workers - 1);
        const int helpers = std::min(workers - 1, int(m_threads.size()));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_task = &task;
            m_tasks = tasks;
            m_next.store(0, std::memory_order_relaxed);
            m_helpers = helpers;
            m_busy = helpers;
            ++m_generation;
        }
        // Only the helpers of this pass are woken; the other threads sleep on.
        for (int id = 1; id <= helpers; ++id)
            m_wakes[size_t(id - 1)]->notify_one();
        work(0);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_busy == 0; });
        m_task = nullptr;
        return true;
    }

private:
    void startThreads(int wanted)
    {
        try {
            while (int(m_threads.size()) < wanted) {
                const int id = int(m_threads.size()) + 1;
                if (m_wakes.size() < size_t(id))
                    m_wakes.push_back(std::make_unique<std::condition_variable>());
                std::condition_variable *wake = m_wakes[size_t(id - 1)].get();
                m_threads.emplace_back([this, id, wake] { loop(id, *wake); });
            }
        } catch (const std::system_error &) {
            // Fewer threads: the started ones and the caller take every task.
        } catch (const std::bad_alloc &) {
        }
    }

    void work(int worker)
    {
        for (int64_t i = m_next.fetch_add(1); i < m_tasks; i = m_next.fetch_add(1))
            (*m_task)(i, worker);
    }

    void loop(int id, std::condition_variable &wake)
    {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            wake.wait(lock, [&] { return m_stopping || (m_task && m_generation != seen && id <= m_helpers); });
            if (m_stopping)
                return;
            seen = m_generation;
            lock.unlock();
            work(id);
            lock.lock();
            if (--m_busy == 0)
                m_done.notify_one();
        }
    }

    std::mutex m_passMutex;  // held by the caller for a whole pass
    std::mutex m_mutex;      // guards what follows but m_next
    std::condition_variable m_done;
    // One per thread (worker id - 1), so that a pass wakes only its helpers;
    // only the pass holder adds to these.
    std::vector<std::unique_ptr<std::condition_variable>> m_wakes;
    std::vector<std::thread> m_threads;
    const std::function<void(int64_t, int)> *m_task = nullptr;
    int64_t m_tasks = 0;
    std::atomic<int64_t> m_next{0};
    int m_helpers = 0;  // workers 1..m_helpers take part in the pass
    int m_busy = 0;     // of them, still working
    uint64_t m_generation = 0;
    bool m_stopping = false;
};

WorkerPool &pool()
{
    static WorkerPool p;
    return p;
}

}  // namespace

int PSDThreadCount()
{
    const int set = g_threadCount.load(std::memory_order_relaxed);
    return set > 0 ? set : hardwareThreads();
}

void SetPSDThreadCount(int count)
{
    g_threadCount.store(std::clamp(count, 0, kMaxPSDThreads), std::memory_order_relaxed);
}

int PSDWorkersFor(int64_t tasks, int64_t bytes)
{
    const int64_t shares = std::max<int64_t>(0, bytes) / kPSDBytesPerWorker;
    return int(std::max<int64_t>(1, std::min({tasks, shares, int64_t(PSDThreadCount())})));
}

void RunPSDTasks(int64_t tasks, int64_t bytes, const std::function<void(int64_t, int)> &task)
{
    if (tasks <= 0)
        return;
    const int workers = PSDWorkersFor(tasks, bytes);
    if (workers > 1 && pool().run(tasks, workers, task))
        return;
    for (int64_t i = 0; i < tasks; ++i)
        task(i, 0);
}

void TouchPSDPages(void *block, int64_t bytes)
{
    constexpr int64_t kChunk = int64_t(2) << 20;
    constexpr int64_t kPage = 4096;
    if (!block || bytes <= 0)
        return;
    uint8_t *base = static_cast<uint8_t *>(block);
    RunPSDTasks((bytes + kChunk - 1) / kChunk, bytes, [base, bytes](int64_t index, int) {
        const int64_t end = std::min(bytes, (index + 1) * kChunk);
        for (int64_t at = index * kChunk; at < end; at += kPage)
            base[at] = 0;  // the block is still zero
    });
}
