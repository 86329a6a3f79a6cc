#pragma once

#include "platform/KeychainItem.h"

#include <QString>

namespace dorvask {

// The keychain item of one profile's PIN digest or of one bank password: a generic-password item
// under the program's identifier, whose account is the profile key (or the account's keychain key
// for a bank password). The item is read when it is made; a missing item reads as the empty text.
//
// There is deliberately no item without an account: such an item would match whichever item the
// keychain lists first, possibly another profile's or a bank's.
class KeychainItemWrapper
{
public:
    explicit KeychainItemWrapper(const QString& accountPrimaryKey);
    KeychainItemWrapper(const KeychainItemWrapper&) = delete;
    KeychainItemWrapper& operator=(const KeychainItemWrapper&) = delete;

    [[nodiscard]] QString identifier() const;
    [[nodiscard]] QString accountPrimaryKey() const;

    // The held value; empty when the keychain has no item or could not be read (loadStatus()).
    [[nodiscard]] QString password() const;
    // Stores the value. False when the keychain refused it; the held value is then unchanged.
    // The value already held is not written again and answers true; a null text stores nothing.
    [[nodiscard]] bool setPassword(const QString& password);

    // What the last read found: Ok (the item), NotFound (no item, so no password) or Failed (the
    // keychain did not answer; the item may exist, so the empty value must not be trusted).
    [[nodiscard]] KeychainStatus loadStatus() const;
    // Reads the item again; false when the keychain could not be read.
    [[nodiscard]] bool reload();

    // Why the last operation failed, for the diagnostic log; never a secret.
    [[nodiscard]] QString lastError() const;

private:
    KeychainItem m_item;
    const QString m_accountPrimaryKey;
};

} // namespace dorvask
