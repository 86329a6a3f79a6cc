/*
 * Keeps a per-thread stack of the objects being archived: a WritingScope adds its object and takes
 * it off on destruction, and isBeingWritten() compares addresses.
 */
#include "model/EntityArchive.h"

#include <algorithm>
#include <vector>

namespace dorvask {

namespace entityarchive {

namespace {

std::vector<const Archivable*>& objectsBeingWritten()
{
    thread_local std::vector<const Archivable*> objects;
    return objects;
}

} // namespace

bool isBeingWritten(const Archivable* object)
{
    const auto& objects = objectsBeingWritten();
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

WritingScope::WritingScope(const Archivable* object)
    : m_object(object)
{
    objectsBeingWritten().push_back(object);
}

WritingScope::~WritingScope()
{
    auto& objects = objectsBeingWritten();
    const auto it = std::find(objects.rbegin(), objects.rend(), m_object);
    // base() points one past the reverse iterator's element, hence the std::next(); the latest
    // entry goes and an outer scope's entry stays.
    if (it != objects.rend())
        objects.erase(std::next(it).base());
}

} // namespace entityarchive

} // namespace dorvask
