#pragma once

#include <memory>
#include <shared_mutex>

struct sqlite3;
struct sqlite3_stmt;

namespace dorvask {

// One open SQLite connection as its provider and its statements share it. Closing the
// connection finalizes every statement it still has; a statement finalized that way must not
// be finalized again, so each statement checks `open` under the lock first.
struct ConnectionState
{
    // Shared by steps and finalizes, exclusive for the close.
    std::shared_mutex mutex;
    sqlite3* handle = nullptr;
    bool open = false;
};

// A prepared statement that finalizes itself. Move-only; empty when preparing failed.
class Statement
{
public:
    Statement() = default;
    Statement(sqlite3_stmt* statement, std::shared_ptr<ConnectionState> connection);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    [[nodiscard]] sqlite3_stmt* get() const { return m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }

    // Finalizes now, while the connection is still open, and leaves the statement empty.
    void finalize();
    // Whether the statement can still be stepped: its connection has not closed since it was
    // prepared (a close finalizes every statement of the connection).
    [[nodiscard]] bool isLive() const;
    // Makes a statement kept for the next use ready again: back before its first row, which ends
    // the read it held open, and with its values unbound. Nothing while its connection is closed.
    void reset();

private:
    friend class BaseProvider;

    // Forgets the statement without finalizing it, for when the provider already did.
    void forget();
    [[nodiscard]] const std::shared_ptr<ConnectionState>& connection() const
    {
        return m_connection;
    }

    sqlite3_stmt* m_statement = nullptr;
    std::shared_ptr<ConnectionState> m_connection;
};

} // namespace dorvask
