#pragma once

namespace dorvask {

// Marks, on this thread, that the transactions being filed into the transaction logic's lists
// were just built from their stored rows, not made or changed by a save. Such a row can pay no
// occurrence the lists still hold and no list holds its key (a listed object stays in the
// identity map, so the row would have been found there), so filing it needs none of the scans
// of the bill minder's lists that a saved change needs: a report of a hundred thousand rows
// would otherwise scan them once per row.
class StoredRowFiling
{
public:
    StoredRowFiling();
    ~StoredRowFiling();
    StoredRowFiling(const StoredRowFiling&) = delete;
    StoredRowFiling& operator=(const StoredRowFiling&) = delete;

    [[nodiscard]] static bool active();

private:
    bool m_previous;
};

} // namespace dorvask
