// Load time of libpsdscan.so (LoadPSDFile, layer pixels decoded).
// Usage: psdbench RUNS FILE...   Prints "psdscan file median-ms" lines.
#include "psdscan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A one-pixel document: loading it frees the previous (large) document
// outside the timed part.
const unsigned char kTiny[] = {
    '8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 3,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS FILE...\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    for (int f = 2; f < argc; ++f) {
        std::vector<double> times;
        for (int i = 0; i <= runs; ++i) {
            LoadPSDStream(kTiny, int(sizeof kTiny));
            const auto start = std::chrono::steady_clock::now();
            const int r = LoadPSDFile(argv[f]);
            const auto end = std::chrono::steady_clock::now();
            if (r < 0) {
                std::fprintf(stderr, "%s: load failed with %d\n", argv[f], r);
                return 1;
            }
            if (i > 0)  // the first run warms the file cache
                times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        std::sort(times.begin(), times.end());
        std::printf("psdscan %s %.1f\n", argv[f], times[times.size() / 2]);
    }
    return 0;
}
