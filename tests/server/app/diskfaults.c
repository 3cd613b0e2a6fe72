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
 * until "holdremove" is removed (a removal stuck on a slow disk);
 * "readonly" (holding a folder) is a folder on a read-only file system: an
 * open for writing or creating, an access asking W_OK, a mkdir, rename,
 * link or unlink of that folder or an entry in it fails with EROFS.
 * For tests only; never part of a program folder. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
    /* Plain system calls: write() runs this too, also inside a signal
     * handler (Qt's child-process handler), where stdio's allocation could
     * wait for good on a lock the interrupted code holds. */
    int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    if (text && size) {
        ssize_t got = syscall(SYS_read, fd, text, size - 1);
        text[got > 0 ? got : 0] = 0;
    }
    syscall(SYS_close, fd);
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
    if (!path)
        return 0;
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

/* The canonical form of path as seen from dirfd, resolving the folder only
 * where the entry does not exist (yet). 0 when it cannot be told. */
static int canonical(int dirfd, const char *path, char *out)
{
    char full[PATH_MAX];
    if (path[0] == '/' || dirfd == AT_FDCWD) {
        snprintf(full, sizeof full, "%s", path);
    } else {
        char link[64], base[PATH_MAX];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        ssize_t got = readlink(link, base, sizeof base - 1);
        if (got <= 0)
            return 0;
        base[got] = 0;
        snprintf(full, sizeof full, "%s/%s", base, path);
    }
    if (realpath(full, out))
        return 1;
    char *slash = strrchr(full, '/');
    char parent[PATH_MAX];
    if (!slash)
        snprintf(parent, sizeof parent, ".");
    else
        snprintf(parent, sizeof parent, "%.*s", slash == full ? 1 : (int)(slash - full), full);
    char resolved[PATH_MAX];
    if (!realpath(parent, resolved))
        return 0;
    snprintf(out, PATH_MAX, "%s/%s", resolved, slash ? slash + 1 : full);
    return 1;
}

/* Path (from dirfd) lies in the "readonly" folder; errno is kept. */
static int on_readonly(int dirfd, const char *path)
{
    int saved = errno;
    char folder[PATH_MAX] = {0}, resolved[PATH_MAX];
    int hit = 0;
    if (path && armed("readonly", folder, sizeof folder)) {
        size_t length = strcspn(folder, "\r\n");
        folder[length] = 0;
        hit = length > 0 && canonical(dirfd, path, resolved) && strncmp(resolved, folder, length) == 0
              && (resolved[length] == 0 || resolved[length] == '/');
    }
    errno = saved;
    return hit;
}

static int refused(void)
{
    errno = EROFS;
    return -1;
}

static int writes(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_APPEND | __O_TMPFILE));
}

static int takes_mode(int flags)
{
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE;
}

#define MODE_OF(flags, mode)                                                                                       \
    do {                                                                                                           \
        if (takes_mode(flags)) {                                                                                   \
            va_list args;                                                                                          \
            va_start(args, flags);                                                                                 \
            mode = va_arg(args, mode_t);                                                                           \
            va_end(args);                                                                                          \
        }                                                                                                          \
    } while (0)

int open(const char *path, int flags, ...)
{
    static int (*real)(const char *, int, ...);
    if (!real)
        real = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open");
    mode_t mode = 0;
    MODE_OF(flags, mode);
    return writes(flags) && on_readonly(AT_FDCWD, path) ? refused() : real(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    static int (*real)(const char *, int, ...);
    if (!real)
        real = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open64");
    mode_t mode = 0;
    MODE_OF(flags, mode);
    return writes(flags) && on_readonly(AT_FDCWD, path) ? refused() : real(path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    static int (*real)(int, const char *, int, ...);
    if (!real)
        real = (int (*)(int, const char *, int, ...))dlsym(RTLD_NEXT, "openat");
    mode_t mode = 0;
    MODE_OF(flags, mode);
    return writes(flags) && on_readonly(dirfd, path) ? refused() : real(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    static int (*real)(int, const char *, int, ...);
    if (!real)
        real = (int (*)(int, const char *, int, ...))dlsym(RTLD_NEXT, "openat64");
    mode_t mode = 0;
    MODE_OF(flags, mode);
    return writes(flags) && on_readonly(dirfd, path) ? refused() : real(dirfd, path, flags, mode);
}

int access(const char *path, int how)
{
    static int (*real)(const char *, int);
    if (!real)
        real = (int (*)(const char *, int))dlsym(RTLD_NEXT, "access");
    if ((how & W_OK) && on_readonly(AT_FDCWD, path) && real(path, F_OK) == 0)
        return refused();
    return real(path, how);
}

int faccessat(int dirfd, const char *path, int how, int flags)
{
    static int (*real)(int, const char *, int, int);
    if (!real)
        real = (int (*)(int, const char *, int, int))dlsym(RTLD_NEXT, "faccessat");
    if ((how & W_OK) && on_readonly(dirfd, path) && real(dirfd, path, F_OK, flags) == 0)
        return refused();
    return real(dirfd, path, how, flags);
}

int mkdir(const char *path, mode_t mode)
{
    static int (*real)(const char *, mode_t);
    if (!real)
        real = (int (*)(const char *, mode_t))dlsym(RTLD_NEXT, "mkdir");
    if (on_readonly(AT_FDCWD, path)) {
        struct stat info;
        if (lstat(path, &info) != 0)
            return refused();
        errno = EEXIST; /* the kernel tells of an existing entry first */
        return -1;
    }
    return real(path, mode);
}

int rename(const char *from, const char *to)
{
    static int (*real)(const char *, const char *);
    if (!real)
        real = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    return on_readonly(AT_FDCWD, from) || on_readonly(AT_FDCWD, to) ? refused() : real(from, to);
}

int linkat(int fromfd, const char *from, int tofd, const char *to, int flags)
{
    static int (*real)(int, const char *, int, const char *, int);
    if (!real)
        real = (int (*)(int, const char *, int, const char *, int))dlsym(RTLD_NEXT, "linkat");
    return on_readonly(tofd, to) ? refused() : real(fromfd, from, tofd, to, flags);
}

int unlink(const char *path)
{
    static int (*real)(const char *);
    if (!real)
        real = (int (*)(const char *))dlsym(RTLD_NEXT, "unlink");
    if (on_readonly(AT_FDCWD, path))
        return refused();
    hold_removal(path);
    return real(path);
}
