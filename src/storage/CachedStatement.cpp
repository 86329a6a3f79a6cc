#include "storage/CachedStatement.h"

#include "storage/BaseProvider.h"

#include <utility>

namespace dorvask {

CachedStatement::Use::Use(Use&& other) noexcept
    : m_kept(std::exchange(other.m_kept, nullptr))
    , m_lock(std::move(other.m_lock))
    , m_own(std::move(other.m_own))
{}

CachedStatement::Use::~Use()
{
    // The next use starts unbound and before the first row; the read this one held ends here.
    if (m_kept != nullptr)
        m_kept->reset();
}

CachedStatement::Use CachedStatement::use(BaseProvider& store, const QByteArray& sql)
{
    Use use;
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || (!m_sql.isEmpty() && m_sql != sql)) {
        ++m_prepared;
        use.m_own = store.prepareStatement(sql);
        return use;
    }
    // A statement of a connection that closed was finalized with it: only forgotten here.
    if (!m_statement.isLive()) {
        ++m_prepared;
        m_sql = sql;
        m_statement = store.prepareStatement(sql);
    }
    use.m_kept = &m_statement;
    use.m_lock = std::move(lock);
    return use;
}

int CachedStatement::preparedCount() const
{
    return m_prepared.load();
}

} // namespace dorvask
