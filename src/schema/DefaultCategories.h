#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace dorvask {

// One category of the default tree as the upgrade needs it: the fixed key, the name in the
// interface language and the name its parent carries in the list ('' for a top-level one and
// for every entry whose parent the list names only by key).
struct DefaultCategory
{
    QString primaryKey;
    QString name;
    QString parentName;
};

// The default tree belongs to the category logic, which sits above the schema; the logics fill
// this source when they are registered, before any profile opens.
namespace defaultcategories {

using Source = std::function<std::vector<DefaultCategory>()>;

// An empty source takes the list away again.
void setSource(Source source);
// Empty while nobody has set one.
[[nodiscard]] Source source();

} // namespace defaultcategories
} // namespace dorvask
