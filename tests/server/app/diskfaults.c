/* A disk that fails as a school's can: preloaded into the room server by the
 * tests, armed by files in the folder ZV_DISK_FAULTS names, looked at on every
 * call. "slow" (holding milliseconds) delays every fsync and fdatasync;
 * "failwal" fails the sync of proxy.db's log (proxy.db-wal) with EIO;
 * "failread" fails every read of proxy.db and its log with EIO, and every
 * stat of them (a connection that would answer from its page cache is
 * taken for a read only after its file was looked at);
 * "failreadafter" (holding n) arms "failread" once the n-th sync of proxy.db's
 * log from then on has succeeded (a commit stored, the disk failing after it);
 * "failboth" (holding "n ms") fails the n-th sync of proxy.db's log from then
 * on, and for ms after it every sync of the log and every read, write and
 * stat of proxy.db and its log (a disk failing both ways for a while);
 * "full" (holding a folder) is a disk that fills up: a file in that folder
 * takes its first FULL_AFTER bytes, every write beyond fails with ENOSPC;
 * "holdremove" (holding n): the n-th removal from then on of an answer
 * database (a file "*.db" in a folder "db") hangs, with "held" written,
 * until "holdremove" is removed (a removal stuck on a slow disk).
 * For tests only; never part of a program folder. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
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

/* The file name is proxy.db (whole: 1) or its log (wal: 1). */
static int is_proxydb(const char *name, int whole)
{
    return strcmp(name, "proxy.db-wal") == 0 || (whole && strcmp(name, "proxy.db") == 0);
}

/* The file of fd is proxy.db (whole: 1) or its log. */
static int names_proxydb(int fd, int whole)
{
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t got = readlink(link, path, sizeof path - 1);
    if (got <= 0)
        return 0;
    path[got] = 0;
    const char *name = strrchr(path, '/');
    if (!name)
        return 0;
    return is_proxydb(name + 1, whole);
}

/* Counts a sync of proxy.db's log that succeeded down "failreadafter". */
static void count_sync(void)
{
    char text[32] = {0};
    if (!armed("failreadafter", text, sizeof text))
        return;
    const char *folder = getenv("ZV_DISK_FAULTS");
    char path[4096];
    long left = atol(text) - 1;
    snprintf(path, sizeof path, "%s/%s", folder, left > 0 ? "failreadafter" : "failread");
    FILE *file = fopen(path, "we");
    if (!file)
        return;
    if (left > 0)
        fprintf(file, "%ld", left);
    fclose(file);
    if (left <= 0) {
        snprintf(path, sizeof path, "%s/failreadafter", folder);
        unlink(path);
    }
}

/* The end of the "failboth" window, in CLOCK_MONOTONIC ms; 0 for none. */
static long long failing_until;

static long long now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static int failing_both(void)
{
    long long until = __atomic_load_n(&failing_until, __ATOMIC_SEQ_CST);
    return until && now_ms() < until;
}

/* Counts a sync of proxy.db's log down "failboth"; 1 when this one fails. */
static int starts_failing_both(void)
{
    char text[64] = {0};
    if (!armed("failboth", text, sizeof text))
        return 0;
    long n = 0, ms = 0;
    if (sscanf(text, "%ld %ld", &n, &ms) != 2)
        return 0;
    const char *folder = getenv("ZV_DISK_FAULTS");
    char path[4096];
    snprintf(path, sizeof path, "%s/failboth", folder);
    if (n > 1) {
        FILE *file = fopen(path, "we");
        if (file) {
            fprintf(file, "%ld %ld", n - 1, ms);
            fclose(file);
        }
        return 0;
    }
    unlink(path);
    __atomic_store_n(&failing_until, now_ms() + ms, __ATOMIC_SEQ_CST);
    return 1;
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
    if (names_proxydb(fd, 0) && (armed("failwal", NULL, 0) || failing_both() || starts_failing_both())) {
        errno = EIO;
        return -1;
    }
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, name);
    int done = real(fd);
    if (done == 0 && names_proxydb(fd, 0))
        count_sync();
    return done;
}

int fsync(int fd)
{
    return synced("fsync", fd);
}

int fdatasync(int fd)
{
    return synced("fdatasync", fd);
}

static int read_fails(int fd)
{
    if (!(armed("failread", NULL, 0) || failing_both()) || !names_proxydb(fd, 1))
        return 0;
    errno = EIO;
    return 1;
}

static int write_fails(int fd)
{
    if (!failing_both() || !names_proxydb(fd, 1))
        return 0;
    errno = EIO;
    return 1;
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    static ssize_t (*real)(int, const void *, size_t, off_t);
    if (!real)
        real = (ssize_t(*)(int, const void *, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    return write_fails(fd) ? -1 : real(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off64_t offset)
{
    static ssize_t (*real)(int, const void *, size_t, off64_t);
    if (!real)
        real = (ssize_t(*)(int, const void *, size_t, off64_t))dlsym(RTLD_NEXT, "pwrite64");
    return write_fails(fd) ? -1 : real(fd, buffer, count, offset);
}

ssize_t read(int fd, void *buffer, size_t count)
{
    static ssize_t (*real)(int, void *, size_t);
    if (!real)
        real = (ssize_t(*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
    return read_fails(fd) ? -1 : real(fd, buffer, count);
}

ssize_t pread(int fd, void *buffer, size_t count, off_t offset)
{
    static ssize_t (*real)(int, void *, size_t, off_t);
    if (!real)
        real = (ssize_t(*)(int, void *, size_t, off_t))dlsym(RTLD_NEXT, "pread");
    return read_fails(fd) ? -1 : real(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void *buffer, size_t count, off64_t offset)
{
    static ssize_t (*real)(int, void *, size_t, off64_t);
    if (!real)
        real = (ssize_t(*)(int, void *, size_t, off64_t))dlsym(RTLD_NEXT, "pread64");
    return read_fails(fd) ? -1 : real(fd, buffer, count, offset);
}

#define FULL_AFTER 256

/* How many of count bytes a write to fd may store. */
static size_t room_for(int fd, size_t count)
{
    char folder[4096] = {0};
    if (!armed("full", folder, sizeof folder))
        return count;
    size_t length = strcspn(folder, "\r\n");
    folder[length] = 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t got = readlink(link, path, sizeof path - 1);
    if (length == 0 || got <= 0)
        return count;
    path[got] = 0;
    if (strncmp(path, folder, length) != 0 || path[length] != '/')
        return count;
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        return count;
    if (at >= FULL_AFTER)
        return 0;
    return count < (size_t)(FULL_AFTER - at) ? count : (size_t)(FULL_AFTER - at);
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    static ssize_t (*real)(int, const void *, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    if (write_fails(fd))
        return -1;
    int saved = errno;
    size_t room = room_for(fd, count);
    errno = saved;
    if (count > 0 && room == 0) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, buffer, room);
}

int stat(const char *path, struct stat *info)
{
    static int (*real)(const char *, struct stat *);
    if (!real)
        real = (int (*)(const char *, struct stat *))dlsym(RTLD_NEXT, "stat");
    const char *name = path ? strrchr(path, '/') : NULL;
    if (path && is_proxydb(name ? name + 1 : path, 1) && (armed("failread", NULL, 0) || failing_both())) {
        errno = EIO;
        return -1;
    }
    return real(path, info);
}

/* An answer database: a name ending ".db" in a folder named "db". */
static int is_answerdb(const char *path)
{
    size_t length = strlen(path);
    if (length < 8 || strcmp(path + length - 3, ".db") != 0)
        return 0;
    const char *name = strrchr(path, '/');
    return name && name - path >= 3 && strncmp(name - 3, "/db", 3) == 0;
}

/* Counts an answer database's removal down "holdremove"; the n-th waits.
 * The count is "0" while one waits: others pass. */
static void hold_removal(const char *path)
{
    char text[32] = {0};
    if (!is_answerdb(path) || !armed("holdremove", text, sizeof text))
        return;
    long n = atol(text);
    if (n < 1)
        return;
    const char *folder = getenv("ZV_DISK_FAULTS");
    char counter[4096], held[4096];
    snprintf(counter, sizeof counter, "%s/holdremove", folder);
    snprintf(held, sizeof held, "%s/held", folder);
    FILE *file = fopen(counter, "we");
    if (file) {
        fprintf(file, "%ld", n - 1);
        fclose(file);
    }
    if (n > 1)
        return;
    file = fopen(held, "we");
    if (file)
        fclose(file);
    struct timespec pause = {0, 10000000L};
    while (armed("holdremove", NULL, 0))
        nanosleep(&pause, NULL);
}

int unlink(const char *path)
{
    static int (*real)(const char *);
    if (!real)
        real = (int (*)(const char *))dlsym(RTLD_NEXT, "unlink");
    if (path)
        hold_removal(path);
    return real(path);
}
