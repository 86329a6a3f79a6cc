/*
 * Keeps one process-wide callback behind a mutex; source() hands out a copy, so a caller runs the
 * callback after the lock is released.
 */
#include "schema/DefaultCategories.h"

#include <mutex>
#include <utility>

namespace dorvask::defaultcategories {

namespace {

std::mutex& sourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

Source& currentSource()
{
    static Source source;
    return source;
}

} // namespace

void setSource(Source source)
{
    std::lock_guard lock(sourceMutex());
    currentSource() = std::move(source);
}

Source source()
{
    std::lock_guard lock(sourceMutex());
    return currentSource();
}

} // namespace dorvask::defaultcategories
