// libFuzzer target: every input that loads is composited whole, then a part
// of it again over the first result, on the default threads and on one, so
// that every blend routine, adjustment and effect meets hostile layers.
// Documents of any declared size are composited: the compositor's rasters
// count against the budget the load gives the input, so a large canvas
// declared by a small input answers -4 before it allocates, and the script
// runs the target under a memory limit that a pass past the budget would
// break.
#include "psdcomposite.h"
#include "psddocument.h"
#include "psdtasks.h"

#include <cstdint>
#include <cstdlib>

namespace {

// A composite answers the image, -4 or -100, and a picture only when it
// holds the whole raster.
void check(const PSDDocument &doc, int result)
{
    if (result != 0 && result != -4 && result != -100)
        std::abort();
    if (result == 0 && int64_t(doc.compositePixels.size()) != int64_t(doc.width) * doc.height)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    PSDDocumentPtr doc;
    if (OpenPSDFromMemory(&doc, data, int64_t(size)) < 0 || !doc)
        return 0;
    // The input picks the thread count and the part composited second.
    const uint8_t pick = data[size - 1];
    SetPSDThreadCount(pick & 1 ? 1 : 0);
    check(*doc, CompositeDocumentRect(doc.get(), 0, 0, doc->width, doc->height));
    check(*doc, CompositeDocumentRect(doc.get(), (pick >> 1) & 7, (pick >> 4) & 7, doc->width / 2 + 1,
                                      doc->height / 2 + 1));
    SetPSDThreadCount(0);
    return 0;
}
