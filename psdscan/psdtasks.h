// Work split over threads for the pixel passes of psdscan (channel decoding
// at load, compositing bands). A pass hands out numbered tasks that write
// disjoint memory; the calling thread works too and the call returns when
// every task is done, so results never depend on the thread count.
#pragma once

#include <cstdint>
#include <functional>

// Threads a pass may use: the set count, or the machine's hardware threads
// (at most kMaxPSDThreads) when none is set.
constexpr int kMaxPSDThreads = 16;
int PSDThreadCount();
// 0 returns to the hardware count; 1 runs every pass on the calling thread.
void SetPSDThreadCount(int count);

// Bytes of pixel work that make a share worth a thread: waking one costs
// tens of microseconds, so a pass gets one worker per this much work at
// most, and a pass below it (a small layer, a small document) runs on the
// calling thread alone without waking any.
constexpr int64_t kPSDBytesPerWorker = int64_t(512) << 10;

// Workers a pass of `tasks` tasks over `bytes` bytes of pixel work will use
// (1..PSDThreadCount()): size per-worker scratch with it before the pass.
int PSDWorkersFor(int64_t tasks, int64_t bytes);

// Runs task(index, worker) for index 0..tasks-1 on PSDWorkersFor(tasks,
// bytes) workers (worker 0 is the calling thread). Tasks must not throw.
// When a thread cannot be started its share is done by the others.
void RunPSDTasks(int64_t tasks, int64_t bytes, const std::function<void(int64_t index, int worker)> &task);

// Faults in a fresh block that is about to be written whole, on the workers:
// the kernel zeroes each page where it is first written, and that is cheaper
// spread over threads in one pass than met while the block is filled.
void TouchPSDPages(void *block, int64_t bytes);
