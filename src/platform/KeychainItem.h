#pragma once

#include "platform/KeychainBackend.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace dorvask {

// One generic-password item of the keychain, found by its identifier (the service)
// and an account: a profile's key for the profile's password, "<account>-<profile>"
// for a bank password. The item is read when it is made and holds its password in
// memory; a missing item reads as the empty text.
//
// Every failure reaches the caller: a refused write or removal leaves the held
// password as it was and answers false. Nothing is ever kept outside the keychain,
// and no password is ever logged.
class KeychainItem
{
public:
    // The identifier under which the program keeps every item.
    static QString defaultIdentifier();

    // An item under the default identifier.
    explicit KeychainItem(const QString& accountPrimaryKey);
    // Without an account, the item is the first one stored under the identifier,
    // whatever its account; such an item can be read but not written.
    KeychainItem(const QString& identifier, const std::optional<QString>& accountPrimaryKey);

    KeychainItem(const KeychainItem&) = delete;
    KeychainItem& operator=(const KeychainItem&) = delete;

    [[nodiscard]] QString identifier() const;
    [[nodiscard]] std::optional<QString> accountPrimaryKey() const;

    // The held password; empty when the keychain has no such item, or when it
    // could not be read (see loadStatus()).
    [[nodiscard]] QString password() const;
    // What the last read from the keychain found: Ok (the item), NotFound (no item,
    // i.e. no password) or Failed (the keychain did not answer; the item may exist).
    [[nodiscard]] KeychainStatus loadStatus() const;
    // Reads the item again; false when the keychain could not be read.
    [[nodiscard]] bool reload();

    // Stores the password in the keychain. A null text stores nothing; the held
    // password stores nothing either (the keychain is not written twice). False
    // when the keychain refused, the item has no account, or the account is empty.
    [[nodiscard]] bool setPassword(const QString& password);
    // Deletes the item from the keychain; a missing item is already done.
    [[nodiscard]] bool resetKeychainItem();

    // Why the last operation failed, for the diagnostic log; never a secret.
    [[nodiscard]] QString lastError() const;

    // The store behind every item of the process. The default is the desktop's
    // secret store; tests select an in-memory one. Null restores the default.
    static void setBackend(std::shared_ptr<KeychainBackend> backend);
    [[nodiscard]] static std::shared_ptr<KeychainBackend> backend();

private:
    void loadLocked(const std::shared_ptr<KeychainBackend>& store);

    mutable std::mutex m_mutex;
    const QString m_identifier;
    const std::optional<QString> m_accountPrimaryKey;
    QString m_password;
    KeychainStatus m_loadStatus = KeychainStatus::NotFound;
    QString m_lastError;
};

} // namespace dorvask
