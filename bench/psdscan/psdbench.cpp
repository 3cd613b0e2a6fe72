// Load time of psdscan (LoadPSDFile, layer pixels decoded).
// Usage: psdbench [-t THREADS] [-p NAME] RUNS FILE...
// Prints "psdscan file median-ms" lines, or with -p one line
// "psdscan NAME median-ms" for a pass that loads every FILE once.
// THREADS: 0 (the default) the machine's hardware threads, 1 the caller alone.
#include "psdscan.h"
#include "psdtasks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A one-pixel document: loading it frees the previous (large) document
// outside the timed part.
const unsigned char kTiny[] = {
    '8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 3,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Median ms of RUNS timed calls of `pass` after one untimed (the file cache
// warms); a negative result when a load fails.
template <typename Pass>
double medianMs(int runs, Pass pass)
{
    std::vector<double> times;
    for (int i = 0; i <= runs; ++i) {
        double ms = 0;
        if (!pass(&ms))
            return -1;
        if (i > 0)
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool timedLoad(const char *file, double *ms)
{
    LoadPSDStream(kTiny, int(sizeof kTiny));
    const auto start = std::chrono::steady_clock::now();
    const int r = LoadPSDFile(file);
    *ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (r < 0)
        std::fprintf(stderr, "%s: load failed with %d\n", file, r);
    return r >= 0;
}

}  // namespace

int main(int argc, char **argv)
{
    int at = 1;
    const char *passName = nullptr;
    for (; at + 1 < argc && argv[at][0] == '-'; at += 2) {
        if (std::strcmp(argv[at], "-t") == 0)
            SetPSDThreadCount(std::atoi(argv[at + 1]));
        else if (std::strcmp(argv[at], "-p") == 0)
            passName = argv[at + 1];
    }
    if (argc - at < 2) {
        std::fprintf(stderr, "usage: %s [-t THREADS] [-p NAME] RUNS FILE...\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[at]));
    const std::vector<const char *> files(argv + at + 1, argv + argc);
    if (passName) {
        const double ms = medianMs(runs, [&](double *sum) {
            return std::all_of(files.begin(), files.end(), [&](const char *f) { return timedLoad(f, sum); });
        });
        if (ms < 0)
            return 1;
        std::printf("psdscan %s %.2f\n", passName, ms);
        return 0;
    }
    for (const char *f : files) {
        const double ms = medianMs(runs, [&](double *t) { return timedLoad(f, t); });
        if (ms < 0)
            return 1;
        std::printf("psdscan %s %.1f\n", f, ms);
    }
    return 0;
}
