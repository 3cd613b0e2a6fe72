// ThreadSanitizer builds only (included by the shared test main): Qt's
// mutexes, read-write locks, wait conditions and semaphores lock inside the
// uninstrumented Qt library, so ThreadSanitizer would see no order between
// threads that take a QMutex and report every guarded access. These definitions interpose
// the exported Qt functions our code calls, forward to Qt's own and tell
// ThreadSanitizer about the acquire and release. Calls inside Qt itself are
// bound within the library and stay as they are.
#pragma once

#if defined(__SANITIZE_THREAD__)

#include <QDeadlineTimer>
#include <QMutex>
#include <QReadWriteLock>
#include <QSemaphore>
#include <QWaitCondition>

#include <dlfcn.h>

extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);

namespace ZvTsanQt {

template <typename F>
F real(const char *symbol)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

} // namespace ZvTsanQt

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static auto forward = ZvTsanQt::real<void (*)(QMutex *)>("_ZN6QMutex4lockEv");
    forward(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static auto forward = ZvTsanQt::real<bool (*)(QMutex *, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = forward(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static auto forward = ZvTsanQt::real<void (*)(QMutex *)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    forward(this);
}

void QBasicMutex::lockInternal() QT_MUTEX_LOCK_NOEXCEPT
{
    static auto forward = ZvTsanQt::real<void (*)(QBasicMutex *)>("_ZN11QBasicMutex12lockInternalEv");
    forward(this);
    __tsan_acquire(this);
}

void QBasicMutex::unlockInternal() noexcept
{
    static auto forward = ZvTsanQt::real<void (*)(QBasicMutex *)>("_ZN11QBasicMutex14unlockInternalEv");
    __tsan_release(this);
    forward(this);
}

// A read lock releases too: a writer after the readers sees what they did.
void QReadWriteLock::lockForRead()
{
    static auto forward = ZvTsanQt::real<void (*)(QReadWriteLock *)>("_ZN14QReadWriteLock11lockForReadEv");
    forward(this);
    __tsan_acquire(this);
}

void QReadWriteLock::lockForWrite()
{
    static auto forward = ZvTsanQt::real<void (*)(QReadWriteLock *)>("_ZN14QReadWriteLock12lockForWriteEv");
    forward(this);
    __tsan_acquire(this);
}

void QReadWriteLock::unlock()
{
    static auto forward = ZvTsanQt::real<void (*)(QReadWriteLock *)>("_ZN14QReadWriteLock6unlockEv");
    __tsan_release(this);
    forward(this);
}

bool QWaitCondition::wait(QMutex *lockedMutex, QDeadlineTimer deadline)
{
    static auto forward = ZvTsanQt::real<bool (*)(QWaitCondition *, QMutex *, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(lockedMutex);
    __tsan_release(this);
    const bool woken = forward(this, lockedMutex, deadline);
    __tsan_acquire(this);
    __tsan_acquire(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QMutex *lockedMutex, unsigned long time)
{
    static auto forward = ZvTsanQt::real<bool (*)(QWaitCondition *, QMutex *, unsigned long)>(
        "_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(lockedMutex);
    __tsan_release(this);
    const bool woken = forward(this, lockedMutex, time);
    __tsan_acquire(this);
    __tsan_acquire(lockedMutex);
    return woken;
}

void QWaitCondition::wakeOne()
{
    static auto forward = ZvTsanQt::real<void (*)(QWaitCondition *)>("_ZN14QWaitCondition7wakeOneEv");
    __tsan_release(this);
    forward(this);
}

void QWaitCondition::wakeAll()
{
    static auto forward = ZvTsanQt::real<void (*)(QWaitCondition *)>("_ZN14QWaitCondition7wakeAllEv");
    __tsan_release(this);
    forward(this);
}

void QSemaphore::acquire(int n)
{
    static auto forward = ZvTsanQt::real<void (*)(QSemaphore *, int)>("_ZN10QSemaphore7acquireEi");
    forward(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    static auto forward = ZvTsanQt::real<bool (*)(QSemaphore *, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool taken = forward(this, n);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    static auto forward = ZvTsanQt::real<bool (*)(QSemaphore *, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool taken = forward(this, n, timeout);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

void QSemaphore::release(int n)
{
    static auto forward = ZvTsanQt::real<void (*)(QSemaphore *, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    forward(this, n);
}

#endif
