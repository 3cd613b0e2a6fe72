// psdscan: reads a Photoshop document (version 1, RGB) into the library's one
// current document and answers questions about it as short GBK texts.
//
// Loads return the entry count of the layer group resource (0 or more) or a
// negative code. A returned text is owned by the library and stays valid until
// the next call of any export; null means no such layer or item, or a hidden
// layer. Calls are not synchronised: callers serialise them.
#pragma once

#if defined(_WIN32)
#define PSDSCAN_EXPORT __declspec(dllexport)
#else
#define PSDSCAN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

PSDSCAN_EXPORT int LoadPSDFile(const char *path);
PSDSCAN_EXPORT int LoadPSDStream(const void *data, int length);

PSDSCAN_EXPORT const char *GetPSDImageInfo(int what);
PSDSCAN_EXPORT const char *GetPSDLayerInfo(int layer, int what);
PSDSCAN_EXPORT const char *GetPSDLayerEffect(int layer, int effect, int property);
PSDSCAN_EXPORT const char *GetPSDLayerTypeTool(int layer, int what);
PSDSCAN_EXPORT const char *GetPSDLayerFilling(int layer, int type, int what);
PSDSCAN_EXPORT const char *GetPSDLayerAdjustment(int layer, int type, int what);

#ifdef __cplusplus
}
#endif
