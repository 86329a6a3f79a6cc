/*
 * Owns a prepared statement together with a share of its connection's state, and touches the
 * statement only while that connection is open. Finalizing, resetting and asking for liveness take
 * the connection's lock in shared mode, so a close, which takes it exclusively, cannot slip in
 * between the check and the call.
 */
#include "storage/Statement.h"

#include "storage/SqliteFunctions.h"

#include <sqlite3.h>

#include <mutex>
#include <utility>

namespace dorvask {

Statement::Statement(sqlite3_stmt* statement, std::shared_ptr<ConnectionState> connection)
    : m_statement(statement)
    , m_connection(std::move(connection))
{}

Statement::~Statement()
{
    finalize();
}

Statement::Statement(Statement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
    , m_connection(std::move(other.m_connection))
{}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        // The statement held so far is finalized before it is overwritten, or it would leak.
        finalize();
        m_statement = std::exchange(other.m_statement, nullptr);
        m_connection = std::move(other.m_connection);
    }
    return *this;
}

void Statement::finalize()
{
    // Both members are emptied first, so a second call or the destructor finds nothing left to
    // finalize.
    sqlite3_stmt* statement = std::exchange(m_statement, nullptr);
    std::shared_ptr<ConnectionState> connection = std::move(m_connection);
    if (statement == nullptr || !connection)
        return;
    std::shared_lock lock(connection->mutex);
    if (connection->open)
        finalizeStatementSafely(statement);
}

bool Statement::isLive() const
{
    if (m_statement == nullptr || !m_connection)
        return false;
    std::shared_lock lock(m_connection->mutex);
    return m_connection->open;
}

void Statement::reset()
{
    if (m_statement == nullptr || !m_connection)
        return;
    std::shared_lock lock(m_connection->mutex);
    if (!m_connection->open)
        return;
    sqlite3_reset(m_statement);
    // A reset alone leaves the old values bound, and the next use could run with them.
    sqlite3_clear_bindings(m_statement);
}

void Statement::forget()
{
    m_statement = nullptr;
    m_connection.reset();
}

} // namespace dorvask
