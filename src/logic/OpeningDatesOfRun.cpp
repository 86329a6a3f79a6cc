/*
 * Links the runs of a thread into a chain from the innermost outwards, with the newest at its
 * head. The constructor puts a run at the head and the destructor restores the one before, so runs
 * must end in the reverse order of their start, as stack objects do.
 */
#include "logic/OpeningDatesOfRun.h"

namespace dorvask {

namespace {

thread_local OpeningDatesOfRun* t_innermostOpeningRun = nullptr;

} // namespace

OpeningDatesOfRun::OpeningDatesOfRun(const TransactionLogic& logic)
    : m_logic(&logic)
    , m_outer(t_innermostOpeningRun)
{
    t_innermostOpeningRun = this;
}

OpeningDatesOfRun::~OpeningDatesOfRun()
{
    t_innermostOpeningRun = m_outer;
}

OpeningDatesOfRun* OpeningDatesOfRun::current(const TransactionLogic& logic)
{
    for (OpeningDatesOfRun* run = t_innermostOpeningRun; run != nullptr; run = run->m_outer) {
        if (run->m_logic == &logic)
            return run;
    }
    return nullptr;
}

std::optional<QDateTime> OpeningDatesOfRun::known(const QString& accountKey) const
{
    const auto found = m_dates.constFind(accountKey);
    if (found == m_dates.cend())
        return std::nullopt;
    return *found;
}

void OpeningDatesOfRun::remember(const QString& accountKey, const QDateTime& date)
{
    m_dates.insert(accountKey, date);
}

void OpeningDatesOfRun::forgetAll()
{
    // Runs further out on this thread knew the same file.
    for (OpeningDatesOfRun* run = this; run != nullptr; run = run->m_outer) {
        // Runs of other logics may stand between these in the chain and keep their dates.
        if (run->m_logic == m_logic)
            run->m_dates.clear();
    }
}

} // namespace dorvask
