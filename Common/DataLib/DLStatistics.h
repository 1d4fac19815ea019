#pragma once
#include <cstdint>

// Counters that the statistics of categories, items, forms and fields fill;
// -1 marks a counter that does not apply to the record asked.
struct DLStatistics {
    int64_t totalSize = -1; // a subtree of pictures may pass 2 GB
    int items = -1;
    int subcategories = -1;
    int uses = -1;
    int lockedUses = -1;
};
