#pragma once

#include <QByteArray>

#include <optional>

namespace dorvask::storeddate {

// Whole seconds since 1970 of a date as older profiles stored it: "yyyy-MM-dd HH:mm:ss ZZ"
// (25 characters), the 12-hour "yyyy-MM-dd hh:mm:ss a ZZ" (28, 12 AM being the first hour of
// the day), any other form the date reader knows, or seconds already written as digits. The text
// carries its own offset, so the answer does not depend on the device's zone. nullopt for an
// empty or unreadable text.
[[nodiscard]] std::optional<qint64> seconds(const QByteArray& text);

} // namespace dorvask::storeddate
