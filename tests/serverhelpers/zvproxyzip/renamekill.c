/* Preloaded into the package tool (and the room server) by the tests:
 * counts the renames and hard links that touch an update stage (a path with
 * "/zvupdate-"), with ZV_RENAME_MATCH only those whose target ends so,
 * notes each one in the file ZV_RENAME_LOG ("from<TAB>to" lines) and kills
 * the process with SIGKILL right after the ZV_RENAME_KILL-th of them (with
 * ZV_RENAME_STOP set, stops it with SIGSTOP instead). The removals of files
 * and folders inside a stage are counted apart, noted in ZV_REMOVE_LOG
 * (one path a line) and kill right after the ZV_REMOVE_KILL-th. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int counted;
static int removals;

static void removed(int rc, const char *path)
{
    if (rc != 0 || !path || !strstr(path, "/zvupdate-"))
        return;
    const char *log = getenv("ZV_REMOVE_LOG");
    if (log) {
        const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            dprintf(fd, "%s\n", path);
            close(fd);
        }
    }
    const char *at = getenv("ZV_REMOVE_KILL");
    if (at && ++removals == atoi(at))
        raise(SIGKILL);
}

static void renamed(int rc, const char *from, const char *to)
{
    if (rc != 0 || !from || !to || (!strstr(from, "/zvupdate-") && !strstr(to, "/zvupdate-")))
        return;
    const char *match = getenv("ZV_RENAME_MATCH");
    if (match && (strlen(to) < strlen(match) || strcmp(to + strlen(to) - strlen(match), match) != 0))
        return;
    const char *log = getenv("ZV_RENAME_LOG");
    if (log) {
        const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            dprintf(fd, "%s\t%s\n", from, to);
            close(fd);
        }
    }
    const char *at = getenv("ZV_RENAME_KILL");
    if (at && ++counted == atoi(at))
        raise(getenv("ZV_RENAME_STOP") ? SIGSTOP : SIGKILL);
}

int rename(const char *from, const char *to)
{
    static int (*real)(const char *, const char *);
    if (!real)
        real = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    const int rc = real(from, to);
    renamed(rc, from, to);
    return rc;
}

int renameat(int fromdir, const char *from, int todir, const char *to)
{
    static int (*real)(int, const char *, int, const char *);
    if (!real)
        real = (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
    const int rc = real(fromdir, from, todir, to);
    renamed(rc, from, to);
    return rc;
}

int renameat2(int fromdir, const char *from, int todir, const char *to, unsigned int flags)
{
    static int (*real)(int, const char *, int, const char *, unsigned int);
    if (!real)
        real = (int (*)(int, const char *, int, const char *, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    const int rc = real(fromdir, from, todir, to, flags);
    renamed(rc, from, to);
    return rc;
}

/* A link from /proc/self/fd/N (or an empty path) names a file just written
 * (Qt's temporary files): no file of the folder is kept by it. */
static void linked(int rc, const char *from, const char *to)
{
    if (from && from[0] && strncmp(from, "/proc/", 6) != 0)
        renamed(rc, from, to);
}

int link(const char *from, const char *to)
{
    static int (*real)(const char *, const char *);
    if (!real)
        real = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "link");
    const int rc = real(from, to);
    linked(rc, from, to);
    return rc;
}

int linkat(int fromdir, const char *from, int todir, const char *to, int flags)
{
    static int (*real)(int, const char *, int, const char *, int);
    if (!real)
        real = (int (*)(int, const char *, int, const char *, int))dlsym(RTLD_NEXT, "linkat");
    const int rc = real(fromdir, from, todir, to, flags);
    linked(rc, from, to);
    return rc;
}

int unlink(const char *path)
{
    static int (*real)(const char *);
    if (!real)
        real = (int (*)(const char *))dlsym(RTLD_NEXT, "unlink");
    const int rc = real(path);
    removed(rc, path);
    return rc;
}

int rmdir(const char *path)
{
    static int (*real)(const char *);
    if (!real)
        real = (int (*)(const char *))dlsym(RTLD_NEXT, "rmdir");
    const int rc = real(path);
    removed(rc, path);
    return rc;
}

int unlinkat(int dir, const char *path, int flags)
{
    static int (*real)(int, const char *, int);
    if (!real)
        real = (int (*)(int, const char *, int))dlsym(RTLD_NEXT, "unlinkat");
    const int rc = real(dir, path, flags);
    removed(rc, path);
    return rc;
}
