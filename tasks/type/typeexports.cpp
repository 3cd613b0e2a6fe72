// C exports of libtype.so. No system header is included here: "open" and
// "close" are the host's names for the library's two calls; the version
// script keeps them out of global symbol resolution.
#include "typeapi.h"

extern "C" __attribute__((visibility("default"))) int open(const char *folder, int mode, TextCallback encode,
                                                            TextCallback decode)
{
    return TypeLibrary::openWindow(folder, mode, encode, decode);
}

extern "C" __attribute__((visibility("default"))) void close()
{
    TypeLibrary::closeWindow();
}
