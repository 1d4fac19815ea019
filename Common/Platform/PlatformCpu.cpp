#include "PlatformCpu.h"

#include <thread>

#if defined(__linux__)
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
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return static_cast<unsigned>(n);
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}
