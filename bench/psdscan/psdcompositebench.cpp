// Composite time of the compositing facility: the document loaded (layer
// pixels decoded) and flattened. Also prints the peak memory beside the
// decoded layer bytes, and the largest difference from the composite stored
// in the file (colours matted with white, as stored).
// Usage: psdcompositebench RUNS FILE [THREADS]   Prints "psdscan file median-ms" and
// "memory ..." / "difference ..." lines.
#include "psdcomposite.h"
#include "psddocument.h"
#include "psdtasks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <vector>

namespace {

uint32_t be16(const std::vector<uint8_t> &b, size_t at)
{
    return at + 2 <= b.size() ? uint32_t(b[at]) << 8 | b[at + 1] : 0;
}

uint32_t be32(const std::vector<uint8_t> &b, size_t at)
{
    return be16(b, at) << 16 | be16(b, at + 2);
}

// The stored composite as planes R, G, B, A (empty when it cannot be read).
std::vector<uint8_t> storedPlanes(const char *path, int *channels)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 26)
        return {};
    *channels = int(be16(b, 12));
    const int64_t h = be32(b, 14), w = be32(b, 18);
    size_t at = 26;
    for (int i = 0; i < 3 && at + 4 <= b.size(); ++i)
        at += 4 + be32(b, at);
    if (at + 2 > b.size())
        return {};
    const uint32_t compression = be16(b, at);
    at += 2;
    std::vector<uint8_t> planes(size_t(w * h * *channels));
    if (compression == 0 && at + planes.size() <= b.size())
        std::copy(b.begin() + int64_t(at), b.begin() + int64_t(at + planes.size()), planes.begin());
    else if (compression != 1
             || DecodePSDRunLength(b.data() + at, int64_t(b.size() - at), h * *channels, planes.data(),
                                   int64_t(planes.size()))
                 < int64_t(planes.size()))
        return {};
    return planes;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s RUNS FILE [THREADS]\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const char *file = argv[2];
    if (argc == 4)
        SetPSDThreadCount(std::atoi(argv[3]));  // default: the machine's hardware threads
    std::vector<double> times, composites;
    PSDDocumentPtr doc;
    for (int i = 0; i <= runs; ++i) {
        doc.reset();
        const auto start = std::chrono::steady_clock::now();
        int r = OpenPSDFromFile(&doc, file, 0);
        const auto loaded = std::chrono::steady_clock::now();
        if (r >= 0)
            r = CompositeDocumentRect(doc.get(), 0, 0, doc->width, doc->height);
        const auto end = std::chrono::steady_clock::now();
        if (i > 0)
            composites.push_back(std::chrono::duration<double, std::milli>(end - loaded).count());
        if (r < 0) {
            std::fprintf(stderr, "%s: failed with %d\n", file, r);
            return 1;
        }
        if (i > 0)  // the first run warms the file cache
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    std::sort(composites.begin(), composites.end());
    std::printf("psdscan %s %.1f\n", file, times[times.size() / 2]);
    std::printf("split %s load-ms %.1f composite-ms %.1f\n", file, times[times.size() / 2] - composites[composites.size() / 2],
                composites[composites.size() / 2]);

    int64_t layerBytes = 0;
    for (const PSDLayerRecord &l : doc->layers)
        layerBytes += int64_t(l.pixels.size()) * 4;
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const double peak = double(usage.ru_maxrss) * 1024;
    std::printf("memory %s peak-MB %.0f decoded-layers-MB %.0f ratio %.2f\n", file, peak / 1048576,
                double(layerBytes) / 1048576, peak / double(layerBytes));

    int channels = 0;
    const std::vector<uint8_t> planes = storedPlanes(file, &channels);
    if (planes.empty()) {
        std::printf("difference %s none (no stored composite)\n", file);
        return 0;
    }
    const int64_t n = int64_t(doc->width) * doc->height;
    int largest = 0;
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t p = doc->compositePixels[size_t(i)];
        const double a = (p >> 24) / 255.0;
        for (int c = 0; c < 3; ++c) {
            const int ours = int(((p >> (16 - 8 * c)) & 0xFF) * a + 255 * (1 - a) + 0.5);
            largest = std::max(largest, std::abs(ours - int(planes[size_t(c * n + i)])));
        }
    }
    std::printf("difference %s largest %d\n", file, largest);
    return 0;
}
