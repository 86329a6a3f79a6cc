#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <mutex>

namespace dorvask {

enum class KeychainStatus
{
    Ok,       // done; for a read, the item was found
    NotFound, // no item under that service and account
    Failed,   // the keychain could not do it (locked, refused, unavailable)
};

struct KeychainResult
{
    KeychainStatus status = KeychainStatus::Failed;
    // Why it failed, for the diagnostic log. Never holds a secret.
    QString error;

    [[nodiscard]] bool ok() const { return status == KeychainStatus::Ok; }
};

struct KeychainReadResult : KeychainResult
{
    QString password; // meaningful only when ok()
    QString account;  // the account the item was found under
};

// The credential store behind KeychainItem: generic-password items found by
// service and account. Implementations must be safe to call from any thread.
class KeychainBackend
{
public:
    virtual ~KeychainBackend() = default;

    [[nodiscard]] virtual KeychainReadResult read(const QString& service,
                                                  const QString& account) = 0;
    // Adds the item or replaces its password.
    [[nodiscard]] virtual KeychainResult write(const QString& service, const QString& account,
                                               const QString& password) = 0;
    [[nodiscard]] virtual KeychainResult remove(const QString& service, const QString& account) = 0;
    // The first item stored under the service, whatever its account. Stores that
    // cannot list their items answer Failed.
    [[nodiscard]] virtual KeychainReadResult readFirst(const QString& service) = 0;
};

// Keeps items in memory for tests. It can be told to refuse every change, the way
// a locked keychain does.
class InMemoryKeychainBackend final : public KeychainBackend
{
public:
    [[nodiscard]] KeychainReadResult read(const QString& service, const QString& account) override;
    [[nodiscard]] KeychainResult write(const QString& service, const QString& account,
                                       const QString& password) override;
    [[nodiscard]] KeychainResult remove(const QString& service, const QString& account) override;
    [[nodiscard]] KeychainReadResult readFirst(const QString& service) override;

    void setRefusingChanges(bool refusing);
    [[nodiscard]] bool isRefusingChanges() const;
    // Writes and removes that reached the store, refused ones included.
    [[nodiscard]] int changeCount() const;
    [[nodiscard]] int itemCount() const;

private:
    struct Item
    {
        QString service;
        QString account;
        QString password;
    };

    mutable std::mutex m_mutex;
    QList<Item> m_items; // in the order they were added
    bool m_refusingChanges = false;
    int m_changeCount = 0;
};

// The desktop's secret store through QtKeychain. Calls block until the store
// answers; they run one at a time on one keychain thread shared by the process, so
// a caller on the main thread never re-enters its event loop while it waits.
class QtKeychainBackend final : public KeychainBackend
{
public:
    [[nodiscard]] KeychainReadResult read(const QString& service, const QString& account) override;
    [[nodiscard]] KeychainResult write(const QString& service, const QString& account,
                                       const QString& password) override;
    [[nodiscard]] KeychainResult remove(const QString& service, const QString& account) override;
    // The secret store cannot list items by service: always Failed.
    [[nodiscard]] KeychainReadResult readFirst(const QString& service) override;
};

} // namespace dorvask
