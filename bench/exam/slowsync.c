/* A disk that syncs slowly: preloaded into the room server by the exam
 * bench, it adds ZV_SYNC_DELAY_MS milliseconds to every fsync and fdatasync.
 * For benches only; never part of a program folder. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static void pause_for_sync(void)
{
    static long delay_ms = -1;
    if (delay_ms < 0) {
        const char *text = getenv("ZV_SYNC_DELAY_MS");
        delay_ms = text ? atol(text) : 0;
    }
    if (delay_ms > 0) {
        struct timespec wait = {delay_ms / 1000, (delay_ms % 1000) * 1000000L};
        while (nanosleep(&wait, &wait) != 0) {
        }
    }
}

/* The C library's call of that name, after the delay. */
static int synced(const char *name, int fd)
{
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, name);
    pause_for_sync();
    return real(fd);
}

int fsync(int fd)
{
    return synced("fsync", fd);
}

int fdatasync(int fd)
{
    return synced("fdatasync", fd);
}
