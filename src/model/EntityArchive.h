#pragma once

#include "foundation/Archivable.h"

namespace dorvask {

namespace entityarchive {

// Accounts and categories point at each other in loops (linked accounts, a parent and its
// subcategories, a category's default account), and archives that contain a loop do not read
// back. Their writers mark the object being written, and leave out a reference to an object
// already being written further up the same archive on this thread.
bool isBeingWritten(const Archivable* object);

class WritingScope
{
public:
    explicit WritingScope(const Archivable* object);
    ~WritingScope();
    WritingScope(const WritingScope&) = delete;
    WritingScope& operator=(const WritingScope&) = delete;

private:
    const Archivable* m_object;
};

} // namespace entityarchive

} // namespace dorvask
