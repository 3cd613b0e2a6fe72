/* A disk that fails as a school's can: preloaded into the room server by the
 * tests, armed by files in the folder ZV_DISK_FAULTS names, looked at on every
 * sync. "slow" (holding milliseconds) delays every fsync and fdatasync;
 * "failwal" fails the sync of proxy.db's log (proxy.db-wal) with EIO. For
 * tests only; never part of a program folder. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int armed(const char *name, char *text, size_t size)
{
    const char *folder = getenv("ZV_DISK_FAULTS");
    if (!folder)
        return 0;
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    FILE *file = fopen(path, "re");
    if (!file)
        return 0;
    if (text && size) {
        size_t got = fread(text, 1, size - 1, file);
        text[got] = 0;
    }
    fclose(file);
    return 1;
}

static int names_wal(int fd)
{
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t got = readlink(link, path, sizeof path - 1);
    if (got <= 0)
        return 0;
    path[got] = 0;
    const char *tail = "/proxy.db-wal";
    size_t n = strlen(tail);
    return (size_t)got >= n && strcmp(path + got - n, tail) == 0;
}

static int synced(const char *name, int fd)
{
    char text[32] = {0};
    if (armed("slow", text, sizeof text)) {
        long ms = atol(text);
        struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
        while (nanosleep(&wait, &wait) != 0) {
        }
    }
    if (armed("failwal", NULL, 0) && names_wal(fd)) {
        errno = EIO;
        return -1;
    }
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, name);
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
