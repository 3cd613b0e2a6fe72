// libFuzzer target: every input is loaded from memory and from a file, both
// loads must agree, and every getter is asked about every layer (every
// property of every effect, every text, fill and adjustment answer).
#include "psdscan.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string scratchPath()
{
    const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/psdfuzz-" + std::to_string(getpid()) + ".psd";
}

void touch(const char *text)
{
    if (text)
        (void)std::string(text).size();
}

void askEverything()
{
    for (int what = 0; what <= 3; ++what)
        GetPSDImageInfo(what);
    for (int layer = -1; layer < 40; ++layer) {
        for (int what = 0; what <= 11; ++what) {
            const char *text = GetPSDLayerInfo(layer, what);
            if (text)
                (void)std::string(text).size();
        }
        for (int effect = 2; effect <= 13; ++effect) {
            for (int property = 0; property <= 26; ++property) {
                const char *text = GetPSDLayerEffect(layer, effect, property);
                if (text)
                    (void)std::string(text).size();
            }
        }
        for (int what = 0; what <= 24; ++what)
            touch(GetPSDLayerTypeTool(layer, what));
        for (int type = 13; type <= 17; ++type) {
            for (int what = 0; what <= 8; ++what)
                touch(GetPSDLayerFilling(layer, type, what));
        }
        for (int type = 16; type <= 21; ++type) {
            for (int what = 0; what <= 146; ++what)
                touch(GetPSDLayerAdjustment(layer, type, what));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const int fromMemory = LoadPSDStream(data, int(size));
    askEverything();

    static const std::string path = scratchPath();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const int fromFile = LoadPSDFile(path.c_str());
    if (fromFile != fromMemory) {
        std::fprintf(stderr, "file and memory loads disagree: %d and %d\n", fromFile, fromMemory);
        std::abort();
    }
    askEverything();
    return 0;
}
