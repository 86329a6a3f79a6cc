#pragma once

#include <QtGlobal>

namespace dorvask {

// How often the sum of any account changed its value in this process. A reader that finds the
// same count before and after it read sums read none of them half-way through a change.
[[nodiscard]] quint64 balanceSumChanges();

} // namespace dorvask
