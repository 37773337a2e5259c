#ifndef _GNU_SOURCE
 #define _GNU_SOURCE
#endif
#include "tests/support/RealtimeGuard.h"

// A sanitizer interposes the allocator and the pthread calls itself; two interposers of the same
// symbols fight, so in such a build the guard steps aside and checks nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define LUMENOOK_GUARD_STEPS_ASIDE 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define LUMENOOK_GUARD_STEPS_ASIDE 1
 #endif
#endif

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
    thread_local bool realtime = false;
    std::atomic<int> violations { 0 };
    std::atomic<const char*> firstViolation { nullptr };
}

#ifndef LUMENOOK_GUARD_STEPS_ASIDE
namespace
{

    void check (const char* call) noexcept
    {
        if (! realtime)
            return;
        const char* none = nullptr;
        firstViolation.compare_exchange_strong (none, call);
        ++violations;
    }

    void* allocate (size_t size, const char* call) noexcept
    {
        check (call);
        return __libc_malloc (size);
    }

    void* allocateAligned (size_t alignment, size_t size, const char* call) noexcept
    {
        check (call);
        return __libc_memalign (alignment, size);
    }

    void release (void* pointer, const char* call) noexcept
    {
        if (pointer != nullptr)
            check (call);
        __libc_free (pointer);
    }

    void* throwingAllocate (void* pointer)
    {
        if (pointer == nullptr)
            throw std::bad_alloc();
        return pointer;
    }

    // The real functions behind the interposed ones, found once at load time.
    template <typename Function>
    Function next (const char* name, const char* version = nullptr) noexcept
    {
        return reinterpret_cast<Function> (version != nullptr ? dlvsym (RTLD_NEXT, name, version)
                                                              : dlsym (RTLD_NEXT, name));
    }

    struct RealFunctions
    {
        decltype (&pthread_mutex_lock) mutexLock = next<decltype (&pthread_mutex_lock)> ("pthread_mutex_lock");
        decltype (&pthread_mutex_trylock) mutexTrylock = next<decltype (&pthread_mutex_trylock)> ("pthread_mutex_trylock");
        decltype (&pthread_cond_wait) condWait = next<decltype (&pthread_cond_wait)> ("pthread_cond_wait", "GLIBC_2.3.2");
        decltype (&pthread_cond_timedwait) condTimedwait = next<decltype (&pthread_cond_timedwait)> ("pthread_cond_timedwait", "GLIBC_2.3.2");
        decltype (&::nanosleep) nanoSleep = next<decltype (&::nanosleep)> ("nanosleep");
        decltype (&::usleep) microSleep = next<decltype (&::usleep)> ("usleep");
        decltype (&::sleep) secondSleep = next<decltype (&::sleep)> ("sleep");
    };

    const RealFunctions& real() noexcept
    {
        static const RealFunctions functions;
        return functions;
    }

    [[maybe_unused]] const RealFunctions& resolvedAtLoad = real();
}
#endif

namespace ln::test
{

#ifdef LUMENOOK_GUARD_STEPS_ASIDE
bool realtimeGuardActive() noexcept { return false; }
#else
bool realtimeGuardActive() noexcept { return true; }
#endif

RealtimeScope::RealtimeScope() noexcept { realtime = true; }
RealtimeScope::~RealtimeScope() { realtime = false; }

int realtimeViolations() noexcept { return violations; }

const char* firstRealtimeViolation() noexcept
{
    const auto* call = firstViolation.load();
    return call != nullptr ? call : "";
}

void forgetRealtimeViolations() noexcept
{
    violations = 0;
    firstViolation = nullptr;
}

} // namespace ln::test

#ifndef LUMENOOK_GUARD_STEPS_ASIDE
extern "C"
{
    void* malloc (size_t size) { return allocate (size, "malloc"); }
    void* calloc (size_t count, size_t size) { check ("calloc"); return __libc_calloc (count, size); }
    void* realloc (void* pointer, size_t size) { check ("realloc"); return __libc_realloc (pointer, size); }
    void free (void* pointer) { release (pointer, "free"); }
    void* aligned_alloc (size_t alignment, size_t size) { return allocateAligned (alignment, size, "aligned_alloc"); }
    void* memalign (size_t alignment, size_t size) { return allocateAligned (alignment, size, "memalign"); }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        *result = allocateAligned (alignment, size, "posix_memalign");
        return *result != nullptr || size == 0 ? 0 : ENOMEM;
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex) { check ("pthread_mutex_lock"); return real().mutexLock (mutex); }
    int pthread_mutex_trylock (pthread_mutex_t* mutex) { check ("pthread_mutex_trylock"); return real().mutexTrylock (mutex); }

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        check ("pthread_cond_wait");
        return real().condWait (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until)
    {
        check ("pthread_cond_timedwait");
        return real().condTimedwait (condition, mutex, until);
    }

    int nanosleep (const struct timespec* duration, struct timespec* remaining)
    {
        check ("nanosleep");
        return real().nanoSleep (duration, remaining);
    }

    int usleep (useconds_t microseconds) { check ("usleep"); return real().microSleep (microseconds); }
    unsigned int sleep (unsigned int seconds) { check ("sleep"); return real().secondSleep (seconds); }
}

void* operator new (std::size_t size) { return throwingAllocate (allocate (size, "operator new")); }
void* operator new[] (std::size_t size) { return throwingAllocate (allocate (size, "operator new[]")); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size, "operator new"); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size, "operator new[]"); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    return throwingAllocate (allocateAligned ((size_t) alignment, size, "operator new"));
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return throwingAllocate (allocateAligned ((size_t) alignment, size, "operator new[]"));
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned ((size_t) alignment, size, "operator new");
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned ((size_t) alignment, size, "operator new[]");
}

void operator delete (void* pointer) noexcept { release (pointer, "operator delete"); }
void operator delete[] (void* pointer) noexcept { release (pointer, "operator delete[]"); }
void operator delete (void* pointer, std::size_t) noexcept { release (pointer, "operator delete"); }
void operator delete[] (void* pointer, std::size_t) noexcept { release (pointer, "operator delete[]"); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { release (pointer, "operator delete"); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { release (pointer, "operator delete[]"); }
void operator delete (void* pointer, std::align_val_t) noexcept { release (pointer, "operator delete"); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { release (pointer, "operator delete[]"); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { release (pointer, "operator delete"); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { release (pointer, "operator delete[]"); }
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer, "operator delete"); }
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer, "operator delete[]"); }
#endif
