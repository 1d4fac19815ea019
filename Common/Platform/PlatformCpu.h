#pragma once

#include <thread>

// What the processor offers beyond the baseline the program is built for,
// asked once. Code for wider instructions is compiled per function (a target
// attribute) and only called where this says yes.
class PlatformCpu {
public:
    static bool hasAvx2();
    // The processors this process may run on now (its affinity: a process
    // pinned to two cores gets 2 however many the machine has); at least 1.
    static unsigned usableCores();
    // The processor the calling thread runs on now, or -1 where that cannot
    // be told.
    static int current();
    // A pause inside a loop that watches memory another thread writes.
    static void relax();
    // Moves a thread just started off the processor the calling thread runs
    // on, where the process may use another; it may run anywhere after. A
    // system that keeps a process's threads on as few processors as it can
    // (some virtual machines do) starts a thread behind the one that started
    // it, and lets two threads that hand work to each other share one.
    static void moveApart(std::thread& thread);
};
