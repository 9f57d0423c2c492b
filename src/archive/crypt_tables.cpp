#include "archive/crypt.h"

// The format fixes a particular permutation of 0 to 255 as the starting
// substitution table. Its values are not written down anywhere this project
// may take them from, so the identity permutation stands in for it: archives
// that kelpack encrypts read back with kelpack and setup's reader, but not
// with other readers, until the format's own values replace these.
const std::uint8_t kInitialSubstTable[256] = {
#define ROW(n)                                                                                     \
    n, n + 1, n + 2, n + 3, n + 4, n + 5, n + 6, n + 7, n + 8, n + 9, n + 10, n + 11, n + 12,      \
        n + 13, n + 14, n + 15
    ROW(0),   ROW(16),  ROW(32),  ROW(48),  ROW(64),  ROW(80),  ROW(96), ROW(112), ROW(128),
    ROW(144), ROW(160), ROW(176), ROW(192), ROW(208), ROW(224), ROW(240)
#undef ROW
};
