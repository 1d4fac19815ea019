#pragma once

// What the processor offers beyond the baseline the program is built for,
// asked once. Code for wider instructions is compiled per function (a target
// attribute) and only called where this says yes.
class PlatformCpu {
public:
    static bool hasAvx2();
    // The processors this process may run on now (its affinity: a process
    // pinned to two cores gets 2 however many the machine has); at least 1.
    static unsigned usableCores();
};
