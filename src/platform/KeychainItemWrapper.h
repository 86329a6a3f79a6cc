#pragma once

#include "platform/KeychainItem.h"

#include <QString>

namespace dorvask {

// The keychain item of one profile's PIN digest or of one bank password: a generic-password item
// under the program's identifier. A bank password's account is the account's keychain key. A PIN's
// account is the profile key qualified by the documents folder it lives in (profilePinAccount()):
// the first profile has the same key in every documents folder, and one folder's PIN must never
// open another folder's profile. The item is read when it is made; a missing item reads as the
// empty text.
//
// There is deliberately no item without an account: such an item would match whichever item the
// keychain lists first, possibly another profile's or a bank's.
class KeychainItemWrapper
{
public:
    // Chooses the constructor of a profile's PIN item.
    struct ProfilePin
    {
        explicit ProfilePin() = default;
    };

    // The item whose account is exactly the text given (a bank password's keychain key).
    explicit KeychainItemWrapper(const QString& accountPrimaryKey);
    // The PIN item of the profile with that key in the current documents folder.
    KeychainItemWrapper(const QString& profileKey, ProfilePin);
    KeychainItemWrapper(const KeychainItemWrapper&) = delete;
    KeychainItemWrapper& operator=(const KeychainItemWrapper&) = delete;

    [[nodiscard]] QString identifier() const;
    // The key the item was made for: the profile key of a PIN item.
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

    // The keychain account of a profile's PIN in the current documents folder:
    // "<profile key>@<folder identifier>" once the profile list registered the folder's
    // identifier, the bare profile key before that (the name older versions used, which the
    // profile list moves once).
    [[nodiscard]] static QString profilePinAccount(const QString& profileKey);
    // Registers the identifier of a documents folder; the PIN items made while it is the
    // documents folder are named with it. An empty identifier removes the registration.
    static void setDocumentsFolderIdentifier(const QString& documentsPath,
                                             const QString& identifier);
    // Empty when none is registered for that folder.
    [[nodiscard]] static QString documentsFolderIdentifier(const QString& documentsPath);

private:
    KeychainItem m_item;
    const QString m_accountPrimaryKey;
};

} // namespace dorvask
