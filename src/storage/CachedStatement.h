#pragma once

#include "storage/Statement.h"

#include <QByteArray>

#include <atomic>
#include <mutex>

namespace dorvask {

class BaseProvider;

// A statement prepared once and used again for a look-up asked many times in a row (a statement
// import asks one per line): preparing the text costs far more than finding the row.
//
// Each use borrows the statement through a Use, which hands it over unbound and before its first
// row, and resets it when the use ends, so no read stays open between uses. One use at a time:
// a use that finds the statement borrowed (another thread, or the same one further up) gets a
// statement of its own for that call instead of waiting. A statement whose connection closed
// meanwhile (the profile was closed, repaired or restored) is prepared again on the next use.
//
// The owner must not outlive the provider's connection being stepped through it; the statement
// itself is finalized with its connection or with the owner, whichever comes first.
class CachedStatement
{
public:
    CachedStatement() = default;
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;

    class Use
    {
    public:
        Use(Use&& other) noexcept;
        Use& operator=(Use&&) = delete;
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        ~Use();

        // Empty when the statement could not be prepared.
        [[nodiscard]] Statement& statement() { return m_kept != nullptr ? *m_kept : m_own; }
        explicit operator bool() { return bool(statement()); }

    private:
        friend class CachedStatement;
        Use() = default;

        // The kept statement while this use holds its lock; null for a statement of its own.
        Statement* m_kept = nullptr;
        std::unique_lock<std::mutex> m_lock;
        Statement m_own;
    };

    // The statement of the text on the store's current connection, ready for binding. The text
    // kept is the one of the first use; a use with another text gets a statement of its own.
    [[nodiscard]] Use use(BaseProvider& store, const QByteArray& sql);

    // How many times the text was prepared, in all; for the tests and benchmarks.
    [[nodiscard]] int preparedCount() const;

private:
    std::mutex m_mutex;
    QByteArray m_sql;
    Statement m_statement;
    std::atomic<int> m_prepared{0};
};

} // namespace dorvask
