// JPEG thumbnails (image resources 1033 and 1036), decoded by libjpeg in
// buffered-image mode; the pixels kept are those of the last output pass.
// The stream is taken from the resource block whole (it is bounded by the
// block, so by the source), libjpeg's memory is capped by the document's
// budget and a progressive stream may hold at most kMaxJpegScans scans.
// libjpeg reports fatal errors by longjmp, so the decoding frame holds only
// plain C data; every buffer it owns is released on both ways out.
#include "psddocument.h"

#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Messages are formatted and dropped: a library loaded by other programs
// does not write to their standard error.
void onMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
}

void onFatal(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 1);
}

void onProgress(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
        std::longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 1);
}

// Converts one batch of output rows in place to three (or four) bytes a pixel.
bool convertRows(j_decompress_ptr cinfo, uint8_t *rows, JDIMENSION count, size_t rowBytes)
{
    const JDIMENSION width = cinfo->output_width;
    switch (cinfo->out_color_space) {
    case JCS_GRAYSCALE:
        for (JDIMENSION r = 0; r < count; ++r) {
            uint8_t *row = rows + r * rowBytes;
            for (JDIMENSION x = width; x-- > 0;) {
                const uint8_t g = row[x];
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = g;
            }
        }
        return true;
    case JCS_RGB:
        return true;
    case JCS_CMYK:
        for (JDIMENSION r = 0; r < count; ++r) {
            uint8_t *p = rows + r * rowBytes;
            for (JDIMENSION x = 0; x < width; ++x, p += 4) {
                const uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
                if (cinfo->saw_Adobe_marker) {
                    p[0] = uint8_t(k * c / 255);
                    p[1] = uint8_t(k * m / 255);
                    p[2] = uint8_t(k * y / 255);
                } else {
                    p[0] = uint8_t((255 - k) * (255 - c) / 255);
                    p[1] = uint8_t((255 - k) * (255 - m) / 255);
                    p[2] = uint8_t((255 - k) * (255 - y) / 255);
                }
                p[3] = 255;
            }
        }
        return true;
    default:
        return false;
    }
}

struct DecodedImage {
    uint8_t *bytes;  // malloc'ed; the caller frees it
    JDIMENSION width, height;
    int components;
};

// 0 on success, -401 on any failure of the decoder.
int decodeJpeg(const uint8_t *data, unsigned long size, int64_t budget, DecodedImage *out)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress;
    uint8_t *volatile image = nullptr;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onFatal;
    err.pub.output_message = onMessage;
    if (setjmp(err.jump)) {
        std::free(image);
        jpeg_destroy_decompress(&cinfo);
        return PSD_ERR_THUMBNAIL;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = long(budget > LONG_MAX ? LONG_MAX : budget);
    progress.progress_monitor = onProgress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.buffered_image = TRUE;
    // Coefficients and output together must fit in the budget.
    if (int64_t(cinfo.image_width) * cinfo.image_height * (cinfo.num_components * 2 + 4) > budget) {
        jpeg_destroy_decompress(&cinfo);
        return PSD_ERR_THUMBNAIL;
    }
    jpeg_start_decompress(&cinfo);
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    const int components = cinfo.output_components == 4 ? 4 : 3;
    if (cinfo.output_components > components) {
        jpeg_destroy_decompress(&cinfo);
        return PSD_ERR_THUMBNAIL;
    }
    const size_t rowBytes = size_t(cinfo.output_width) * size_t(components);
    image = static_cast<uint8_t *>(std::malloc(rowBytes * cinfo.output_height + 1));
    if (!image) {
        jpeg_destroy_decompress(&cinfo);
        return PSD_ERR_THUMBNAIL;
    }
    do {
        jpeg_start_output(&cinfo, cinfo.input_scan_number);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[8];
            const JDIMENSION first = cinfo.output_scanline;
            JDIMENSION want = cinfo.output_height - first;
            if (want > 8)
                want = 8;
            for (JDIMENSION r = 0; r < want; ++r)
                rows[r] = image + (first + r) * rowBytes;
            const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, want);
            if (got == 0 || !convertRows(&cinfo, image + first * rowBytes, got, rowBytes)) {
                std::free(image);
                jpeg_destroy_decompress(&cinfo);
                return PSD_ERR_THUMBNAIL;
            }
        }
        jpeg_finish_output(&cinfo);
    } while (!jpeg_input_complete(&cinfo));
    jpeg_finish_decompress(&cinfo);
    out->bytes = image;
    out->width = cinfo.output_width;
    out->height = cinfo.output_height;
    out->components = components;
    jpeg_destroy_decompress(&cinfo);
    return PSD_OK;
}

} // namespace

int ReadPSDJpegThumbnail(PSDVector<uint32_t> *out, int32_t *outWidth, int32_t *outHeight, int64_t dataSize,
                         PSDDocument *doc)
{
    // The source must hold the whole stream.
    if (dataSize <= 0 || dataSize > PSDRemaining(doc))
        return PSD_ERR_THUMBNAIL;
    std::vector<uint8_t> stream(static_cast<size_t>(dataSize));
    if (ReadPSDBytes(doc, stream.data(), dataSize) != dataSize)
        return PSD_ERR_THUMBNAIL;
    DecodedImage image = {nullptr, 0, 0, 0};
    const int r = decodeJpeg(stream.data(), (unsigned long)stream.size(), doc->memoryBudget, &image);
    if (r != PSD_OK)
        return r;
    const int64_t count = int64_t(image.width) * image.height;
    if (!ChargePSDMemory(doc, count * 4)) {
        std::free(image.bytes);
        return PSD_ERR_MEMORY;
    }
    try {
        out->resize(size_t(count));
    } catch (...) {
        std::free(image.bytes);
        return PSD_ERR_MEMORY;
    }
    const uint8_t *p = image.bytes;
    for (int64_t i = 0; i < count; ++i, p += image.components) {
        const uint32_t alpha = image.components == 4 ? p[3] : 255;
        (*out)[size_t(i)] = PackARGB(alpha, p[0], p[1], p[2]);
    }
    std::free(image.bytes);
    *outWidth = int32_t(image.width);
    *outHeight = int32_t(image.height);
    return PSD_OK;
}
