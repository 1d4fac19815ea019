/*
 * Answers processor questions for the program: whether AVX2 is there (asked once), how many cores
 * the process may use, which one the caller is on, a pause hint for spin loops, and moving a new
 * thread off the caller's core. Where the system or architecture lacks a means, each returns a
 * fixed answer.
 */
#include "PlatformCpu.h"

#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

bool PlatformCpu::hasAvx2() {
#if defined(__x86_64__)
    // The library also checks that the system saves the wide registers.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

unsigned PlatformCpu::usableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask is counted first; hardware_concurrency can return 0, which becomes 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return static_cast<unsigned>(n);
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

int PlatformCpu::current() {
#if defined(__linux__)
    return sched_getcpu();
#else
    return -1;
#endif
}

void PlatformCpu::relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

void PlatformCpu::moveApart(std::thread& thread) {
#if defined(__linux__)
    const pthread_t handle = thread.native_handle();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // At least two allowed processors are needed, so that there is somewhere else to go.
    if (pthread_getaffinity_np(handle, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2)
        return;
    const int here = sched_getcpu();
    if (here < 0 || here >= CPU_SETSIZE || !CPU_ISSET(here, &allowed))
        return;
    // Allowed everywhere but here, which moves it; then everywhere again,
    // which leaves it where it is.
    cpu_set_t elsewhere = allowed;
    CPU_CLR(here, &elsewhere);
    // The full mask is restored only if narrowing it succeeded.
    if (pthread_setaffinity_np(handle, sizeof elsewhere, &elsewhere) == 0)
        pthread_setaffinity_np(handle, sizeof allowed, &allowed);
#else
    (void)thread;
#endif
}
