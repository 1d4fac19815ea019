#pragma once
// Counters that the statistics of categories, items, forms and fields fill;
// -1 marks a counter that does not apply to the record asked.
struct DLStatistics {
    int totalSize = -1;
    int items = -1;
    int subcategories = -1;
    int uses = -1;
    int lockedUses = -1;
};
