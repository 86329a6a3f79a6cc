#pragma once

namespace dorvask {

// What the open profile's provider asks of the change journal after it re-opened a database
// that was swapped under it: the changes parked while the profile was not in step with the
// cloud are merged into the new file and handed on for sending.
class FirstRunChanges
{
public:
    virtual ~FirstRunChanges() = default;
    virtual void writeToBaseFromFirstRun() = 0;

protected:
    FirstRunChanges() = default;
    FirstRunChanges(const FirstRunChanges&) = default;
    FirstRunChanges& operator=(const FirstRunChanges&) = default;
};

} // namespace dorvask
