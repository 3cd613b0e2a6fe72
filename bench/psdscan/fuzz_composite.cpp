// libFuzzer target: every input that loads is composited whole, then a part
// of it again over the first result, on the default threads and on one, so
// that every blend routine, adjustment and effect meets hostile layers.
#include "psdcomposite.h"
#include "psddocument.h"
#include "psdtasks.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Larger documents only cost time: the pixel paths are the same.
constexpr int64_t kMaxFuzzPixels = int64_t(1) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    PSDDocumentPtr doc;
    if (OpenPSDFromMemory(&doc, data, int64_t(size)) < 0 || !doc)
        return 0;
    if (int64_t(doc->width) * doc->height > kMaxFuzzPixels)
        return 0;
    // The input picks the thread count and the part composited second.
    const uint8_t pick = data[size - 1];
    SetPSDThreadCount(pick & 1 ? 1 : 0);
    CompositeDocumentRect(doc.get(), 0, 0, doc->width, doc->height);
    CompositeDocumentRect(doc.get(), (pick >> 1) & 7, (pick >> 4) & 7, doc->width / 2 + 1, doc->height / 2 + 1);
    SetPSDThreadCount(0);
    return 0;
}
