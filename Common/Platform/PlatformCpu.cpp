#include "PlatformCpu.h"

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
