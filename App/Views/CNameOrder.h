#pragma once
// The order of names in the tree and the lists: without case, folding only
// the ASCII letters A to Z (as the archive's own comparisons do), then by
// UTF-16 code unit. Not the user's collation: the order must not change with
// the locale.

#include <QString>

class CNameOrder {
public:
    // Negative, 0 or positive.
    static int Compare(const QString& a, const QString& b);
};
