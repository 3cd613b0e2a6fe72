#include "psdtasks.h"

#include <algorithm>
#include <atomic>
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

int PSDWorkersFor(int64_t tasks)
{
    return int(std::max<int64_t>(1, std::min<int64_t>(tasks, PSDThreadCount())));
}

void RunPSDTasks(int64_t tasks, const std::function<void(int64_t, int)> &task)
{
    if (tasks <= 0)
        return;
    const int workers = PSDWorkersFor(tasks);
    std::atomic<int64_t> nextTask{0};
    auto work = [&](int worker) {
        for (int64_t i = nextTask.fetch_add(1); i < tasks; i = nextTask.fetch_add(1))
            task(i, worker);
    };
    std::vector<std::thread> threads;
    try {
        threads.reserve(size_t(workers - 1));
        for (int w = 1; w < workers; ++w)
            threads.emplace_back(work, w);
    } catch (const std::system_error &) {
        // Fewer threads: the started ones and this one take every task.
    } catch (const std::bad_alloc &) {
    }
    work(0);
    for (std::thread &t : threads)
        t.join();
}

void TouchPSDPages(void *block, int64_t bytes)
{
    constexpr int64_t kChunk = int64_t(2) << 20;
    constexpr int64_t kPage = 4096;
    if (!block || bytes <= 0)
        return;
    uint8_t *base = static_cast<uint8_t *>(block);
    RunPSDTasks((bytes + kChunk - 1) / kChunk, [base, bytes](int64_t index, int) {
        const int64_t end = std::min(bytes, (index + 1) * kChunk);
        for (int64_t at = index * kChunk; at < end; at += kPage)
            base[at] = 0;  // the block is still zero
    });
}
