// Interposes the pthread entry points that take a lock or wait, so the
// allocation guard can count them on guarded threads. std::mutex,
// std::recursive_mutex, std::timed_mutex, std::shared_mutex,
// std::shared_timed_mutex and std::condition_variable all come down to these
// on glibc, both from inline library code compiled into the tests and from
// inside libstdc++ (condition_variable::wait): the executable's definitions
// come first in symbol lookup. Like the allocation hooks, this is an object
// file every test executable links directly.
//
// Each entry point forwards to the next definition in lookup order (glibc's,
// or the sanitizer runtime's interceptor, which forwards to glibc's in turn),
// found with dlsym(RTLD_NEXT) on first use. Locks glibc takes inside itself
// (the allocator's arenas, the dynamic loader's, a condition variable
// reacquiring its mutex on wake-up) never come through here, so a
// condition-variable wait is one wait, not a wait and a lock.
//
// Try-locks count as locks. A try-lock never waits, but the audio thread must
// not take one either: a failed attempt means audio work skipped or put off,
// and a successful one must be released, which makes a system call (a futex
// wake) whenever a control thread began waiting in the meantime; on a
// priority-inheriting mutex even the attempt enters the kernel. State shared
// with the audio thread travels through lock-free queues or published
// snapshots, never under a lock.
//
// Condition-variable signals and broadcasts are not hooked. Signalling a
// waiter without losing its wake-up means changing its condition under its
// mutex, which is counted; the render thread wakes workers through
// platform::WakeSignal, a futex of its own, instead.
#include "tests/support/AllocationGuardHooks.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <cstdio>
#include <cstdlib>

namespace {
using namespace fuzzmoor::test::hooks;

// The real entry point behind `name`, looked up once. A lookup may allocate,
// which must never be charged to the guarded thread that first needed it; it
// runs on whatever thread calls first, possibly before any static
// initialiser of this file has, so the pointer is a constant-initialised
// atomic rather than something set up at start-up.
template <typename Function>
class Next {
public:
    explicit constexpr Next(const char* name) noexcept : _name(name) {}

    Function get() noexcept {
        Function f = _function.load(std::memory_order_acquire);
        if (f) return f;
        Forwarding forwarding;
        f = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, _name));
        if (!f) {
            std::fprintf(stderr, "lock hooks: no next definition of %s\n", _name);
            std::abort();
        }
        _function.store(f, std::memory_order_release);
        return f;
    }

private:
    const char* _name;
    std::atomic<Function> _function{nullptr};
};

using Lock = int (*)(pthread_mutex_t*);
using TimedLock = int (*)(pthread_mutex_t*, const timespec*);
using ClockLock = int (*)(pthread_mutex_t*, clockid_t, const timespec*);
using RwLock = int (*)(pthread_rwlock_t*);
using TimedRwLock = int (*)(pthread_rwlock_t*, const timespec*);
using ClockRwLock = int (*)(pthread_rwlock_t*, clockid_t, const timespec*);
using Wait = int (*)(pthread_cond_t*, pthread_mutex_t*);
using TimedWait = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);
using ClockWait = int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*);
using SemWait = int (*)(sem_t*);
using SemTimedWait = int (*)(sem_t*, const timespec*);
using SemClockWait = int (*)(sem_t*, clockid_t, const timespec*);

constinit Next<Lock> nextMutexLock("pthread_mutex_lock");
constinit Next<Lock> nextMutexTrylock("pthread_mutex_trylock");
constinit Next<TimedLock> nextMutexTimedlock("pthread_mutex_timedlock");
constinit Next<ClockLock> nextMutexClocklock("pthread_mutex_clocklock");
constinit Next<RwLock> nextRdlock("pthread_rwlock_rdlock");
constinit Next<RwLock> nextWrlock("pthread_rwlock_wrlock");
constinit Next<RwLock> nextTryrdlock("pthread_rwlock_tryrdlock");
constinit Next<RwLock> nextTrywrlock("pthread_rwlock_trywrlock");
constinit Next<TimedRwLock> nextTimedrdlock("pthread_rwlock_timedrdlock");
constinit Next<TimedRwLock> nextTimedwrlock("pthread_rwlock_timedwrlock");
constinit Next<ClockRwLock> nextClockrdlock("pthread_rwlock_clockrdlock");
constinit Next<ClockRwLock> nextClockwrlock("pthread_rwlock_clockwrlock");
// Unversioned lookups give the newest version: the condition variables
// libstdc++ and every current program use, not the 2.2.5 compatibility ones.
constinit Next<Wait> nextCondWait("pthread_cond_wait");
constinit Next<TimedWait> nextCondTimedwait("pthread_cond_timedwait");
constinit Next<ClockWait> nextCondClockwait("pthread_cond_clockwait");
constinit Next<SemWait> nextSemWait("sem_wait");
constinit Next<SemTimedWait> nextSemTimedwait("sem_timedwait");
constinit Next<SemClockWait> nextSemClockwait("sem_clockwait");
}  // namespace

extern "C" {

int pthread_mutex_lock(pthread_mutex_t* m) noexcept {
    note(lockCall);
    return nextMutexLock.get()(m);
}

int pthread_mutex_trylock(pthread_mutex_t* m) noexcept {
    note(lockCall);
    return nextMutexTrylock.get()(m);
}

int pthread_mutex_timedlock(pthread_mutex_t* m, const timespec* at) noexcept {
    note(lockCall);
    return nextMutexTimedlock.get()(m, at);
}

int pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t clock, const timespec* at) noexcept {
    note(lockCall);
    return nextMutexClocklock.get()(m, clock, at);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* l) noexcept {
    note(lockCall);
    return nextRdlock.get()(l);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* l) noexcept {
    note(lockCall);
    return nextWrlock.get()(l);
}

int pthread_rwlock_tryrdlock(pthread_rwlock_t* l) noexcept {
    note(lockCall);
    return nextTryrdlock.get()(l);
}

int pthread_rwlock_trywrlock(pthread_rwlock_t* l) noexcept {
    note(lockCall);
    return nextTrywrlock.get()(l);
}

int pthread_rwlock_timedrdlock(pthread_rwlock_t* l, const timespec* at) noexcept {
    note(lockCall);
    return nextTimedrdlock.get()(l, at);
}

int pthread_rwlock_timedwrlock(pthread_rwlock_t* l, const timespec* at) noexcept {
    note(lockCall);
    return nextTimedwrlock.get()(l, at);
}

int pthread_rwlock_clockrdlock(pthread_rwlock_t* l, clockid_t clock, const timespec* at) noexcept {
    note(lockCall);
    return nextClockrdlock.get()(l, clock, at);
}

int pthread_rwlock_clockwrlock(pthread_rwlock_t* l, clockid_t clock, const timespec* at) noexcept {
    note(lockCall);
    return nextClockwrlock.get()(l, clock, at);
}

// The waits are cancellation points: no noexcept, so cancellation may unwind through.
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    note(waitCall);
    return nextCondWait.get()(c, m);
}

int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* at) {
    note(waitCall);
    return nextCondTimedwait.get()(c, m, at);
}

int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const timespec* at) {
    note(waitCall);
    return nextCondClockwait.get()(c, m, clock, at);
}

int sem_wait(sem_t* s) {
    note(waitCall);
    return nextSemWait.get()(s);
}

int sem_timedwait(sem_t* s, const timespec* at) {
    note(waitCall);
    return nextSemTimedwait.get()(s, at);
}

int sem_clockwait(sem_t* s, clockid_t clock, const timespec* at) {
    note(waitCall);
    return nextSemClockwait.get()(s, clock, at);
}

}  // extern "C"
