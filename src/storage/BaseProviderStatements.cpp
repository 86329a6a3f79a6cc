#include "foundation/Log.h"
#include "storage/BaseProvider.h"
#include "storage/SqliteFunctions.h"

#include <sqlite3.h>

#include <shared_mutex>
#include <utility>

namespace dorvask {

namespace {

// The codes that mean another connection or a damaged file stood in the way: never "done".
bool isDatabaseTrouble(int code)
{
    return code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_CORRUPT;
}

QString connectionMessage(sqlite3* handle)
{
    return QString::fromUtf8(sqlite3_errmsg(handle));
}

} // namespace

void BaseProvider::noteFailure(sqlite3* handle)
{
    m_lastFailureCode = sqlite3_extended_errcode(handle);
    m_lastFailureErrno = sqlite3_system_errno(handle);
}

Statement BaseProvider::prepareStatement(const QByteArray& sql)
{
    return prepareStatement(sql.constData());
}

Statement BaseProvider::prepareStatement(const char* sql)
{
    int rc = SQLITE_OK;
    Statement statement = tryPrepareStatement(sql, rc);
    if ((rc & 0xff) == SQLITE_CORRUPT)
        metCorruption();
    else if (isDatabaseTrouble(rc & 0xff))
        showDatabaseErrorAlertOnce();
    return statement;
}

Statement BaseProvider::tryPrepareStatement(const char* sql, int& resultCode)
{
    resultCode = SQLITE_ERROR;
    std::shared_ptr<ConnectionState> state = connection();
    if (!state || sql == nullptr)
        return {};

    sqlite3_stmt* statement = nullptr;
    int rc = SQLITE_OK;
    QString message;
    {
        std::shared_lock lock(state->mutex);
        if (!state->open)
            return {};
        sqlite3_mutex* dbMutex = sqlite3_db_mutex(state->handle);
        // Held so that the message read below is this call's, not another thread's.
        sqlite3_mutex_enter(dbMutex);
        rc = sqlite3_prepare_v2(state->handle, sql, -1, &statement, nullptr);
        if (rc != SQLITE_OK) {
            message = connectionMessage(state->handle);
            noteFailure(state->handle);
            finalizeStatementSafely(std::exchange(statement, nullptr));
        }
        sqlite3_mutex_leave(dbMutex);
    }
    resultCode = rc;
    if (rc == SQLITE_OK)
        return Statement(statement, std::move(state));

    logMessage(
        QStringLiteral("Error: failed to prepare the statement with message '%1'.").arg(message));
    return {};
}

int BaseProvider::sqlite3_step(Statement& statement)
{
    return step(statement, nullptr);
}

int BaseProvider::step(Statement& statement, QString* failureMessage)
{
    std::shared_ptr<ConnectionState> state = connection();
    if (!state)
        return SQLITE_ERROR;
    if (!statement)
        return SQLITE_MISUSE;
    // A statement of an earlier connection was finalized when that connection closed.
    if (statement.connection() != state)
        return SQLITE_ERROR;

    bool writes = false;
    {
        // A close on another thread may finalize the statement at any moment outside the lock.
        std::shared_lock lock(state->mutex);
        if (!state->open)
            return SQLITE_ERROR;
        writes = !sqlite3_stmt_readonly(statement.get());
    }
    // Taken before the connection's lock, never after it, so that a transaction's owner
    // stepping under the write lock cannot meet a thread holding them the other way round.
    std::unique_lock<std::recursive_mutex> writeLock(m_writeMutex, std::defer_lock);
    if (writes)
        writeLock.lock();

    int rc = SQLITE_OK;
    QString message;
    {
        std::shared_lock lock(state->mutex);
        if (!state->open)
            return SQLITE_ERROR;
        sqlite3_mutex* dbMutex = sqlite3_db_mutex(state->handle);
        sqlite3_mutex_enter(dbMutex);
        rc = ::sqlite3_step(statement.get()) & 0xff;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            message = connectionMessage(state->handle);
            noteFailure(state->handle);
        }
        if (rc == SQLITE_CORRUPT) {
            finalizeStatementSafely(statement.get());
            statement.forget();
        }
        sqlite3_mutex_leave(dbMutex);
    }
    if (writeLock.owns_lock())
        writeLock.unlock();

    if (failureMessage != nullptr)
        *failureMessage = message;
    if (isDatabaseTrouble(rc)) {
        logMessage(
            QStringLiteral("Error: failed to step the statement with message '%1'.").arg(message));
        if (rc == SQLITE_CORRUPT)
            metCorruption();
        else
            showDatabaseErrorAlertOnce();
    }
    return rc;
}

void BaseProvider::sqlite_finalize(Statement& statement)
{
    statement.finalize();
}

bool BaseProvider::stepDone(Statement& statement, WriteKind kind)
{
    QString message;
    const int rc = step(statement, &message);
    if (rc == SQLITE_DONE)
        return true;
    if (message.isEmpty())
        message = QString::fromUtf8(sqlite3_errstr(rc));
    switch (kind) {
    case WriteKind::Update:
        sqlUpdateFailed(message);
        break;
    case WriteKind::Insert:
        sqlInsertFailed(message);
        break;
    case WriteKind::Delete:
        sqlDeleteFailed(message);
        break;
    }
    showDatabaseErrorAlertOnce();
    return false;
}

bool BaseProvider::execute(const char* sql)
{
    Statement statement = prepareStatement(sql);
    return statement && stepDone(statement);
}

bool BaseProvider::ownsTransaction() const
{
    return m_transactionOwner.load() == std::this_thread::get_id();
}

bool BaseProvider::beginTransaction()
{
    m_writeMutex.lock();
    // Only the owner can hold the lock while a transaction is open, so this is a nested begin.
    if (m_transactionDepth > 0) {
        ++m_transactionDepth;
        return true;
    }
    // What goes wrong from here on words the alert, not a failure met before.
    m_lastFailureCode = SQLITE_OK;
    m_lastFailureErrno = 0;
    if (!execute("BEGIN IMMEDIATE")) {
        m_writeMutex.unlock();
        return false;
    }
    m_transactionDepth = 1;
    m_transactionRollbackOnly = false;
    m_transactionOwner = std::this_thread::get_id();
    return true;
}

bool BaseProvider::commitTransaction()
{
    if (!ownsTransaction()) {
        logMessage(QStringLiteral("Error: commit without a transaction of this thread."));
        return false;
    }
    if (m_transactionDepth > 1) {
        --m_transactionDepth;
        m_writeMutex.unlock();
        return true;
    }
    bool committed = !m_transactionRollbackOnly && execute("COMMIT");
    if (!committed) {
        sqlite3* handle = database();
        // A failed COMMIT may already have ended the transaction itself.
        if (handle != nullptr && sqlite3_get_autocommit(handle) == 0 && !execute("ROLLBACK"))
            logMessage(QStringLiteral("Error: the transaction could not be rolled back."));
    }
    QList<std::function<void()>> followUps;
    followUps.swap(m_afterCommit);
    QList<std::function<void()>> undos;
    undos.swap(m_onRollback);
    if (!committed) {
        endTransactionPuttingBack(undos);
        return false;
    }
    endTransaction();
    // Outside the write lock: a follow-up may start writes of its own.
    for (const std::function<void()>& fn : std::as_const(followUps))
        fn();
    return true;
}

void BaseProvider::afterCommit(std::function<void()> fn)
{
    if (!fn)
        return;
    if (!ownsTransaction()) {
        fn();
        return;
    }
    m_afterCommit.append(std::move(fn));
}

void BaseProvider::onRollback(std::function<void()> fn)
{
    if (fn && ownsTransaction())
        m_onRollback.append(std::move(fn));
}

bool BaseProvider::inTransaction() const
{
    return ownsTransaction();
}

void BaseProvider::readBetweenWrites(const std::function<void()>& read)
{
    if (!read)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_writeMutex);
    read();
}

void BaseProvider::runUndos(const QList<std::function<void()>>& undos)
{
    for (auto it = undos.crbegin(); it != undos.crend(); ++it)
        guardedCall("onRollback", *it);
}

void BaseProvider::rollbackTransaction()
{
    if (!ownsTransaction()) {
        logMessage(QStringLiteral("Error: rollback without a transaction of this thread."));
        return;
    }
    if (m_transactionDepth > 1) {
        m_transactionRollbackOnly = true;
        --m_transactionDepth;
        m_writeMutex.unlock();
        return;
    }
    sqlite3* handle = database();
    if (handle != nullptr && sqlite3_get_autocommit(handle) == 0 && !execute("ROLLBACK"))
        logMessage(QStringLiteral("Error: the transaction could not be rolled back."));
    m_afterCommit.clear();
    QList<std::function<void()>> undos;
    undos.swap(m_onRollback);
    endTransactionPuttingBack(undos);
}

void BaseProvider::endTransactionPuttingBack(const QList<std::function<void()>>& undos)
{
    // The memory goes back before other threads may read or write again: a read between writes
    // would otherwise see the rows without the change while the memory still holds it. Held
    // once more, so the lock outlasts the transaction; an undo that writes begins a new one.
    m_writeMutex.lock();
    endTransaction();
    runUndos(undos);
    m_writeMutex.unlock();
}

void BaseProvider::endTransaction()
{
    m_transactionDepth = 0;
    m_transactionRollbackOnly = false;
    m_transactionOwner = std::thread::id();
    m_writeMutex.unlock();
}

} // namespace dorvask
