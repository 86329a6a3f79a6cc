#pragma once

#include <QString>

#include <memory>

namespace dorvask {

class UserAccount;
class UserAccountSyncLogic;

// The rules a profile's name and PIN must meet, and storing a profile that meets them. A refusal
// is told to the user as an alert; a failed store has already been told by the profile logic.
// Every operation answers false in both cases, and a profile that could not be stored keeps in
// memory exactly what it held before, so the screen that asked can stay with what was typed.
//
// Typed PINs are handed straight to the profile, which keeps only their digest; nothing here
// holds one. No widgets: the alerts go through the shell's hooks. Main thread only.
class PINLogic
{
public:
    // Works on the logic of the profile list the shell has open, looked up at each call, so a
    // list opened later is found as well.
    PINLogic();
    // Works on that logic; not owned, it must outlive this object.
    explicit PINLogic(UserAccountSyncLogic* logic);

    // Only the empty name is refused; blanks are a name.
    [[nodiscard]] bool checkName(const QString& name) const;
    // Sets the name and the time of the change, then stores the profile: edited when the list
    // has it, added otherwise.
    [[nodiscard]] bool saveName(const QString& name,
                                const std::shared_ptr<UserAccount>& account) const;
    [[nodiscard]] bool saveName(const QString& name, bool enableResetPassword,
                                const std::shared_ptr<UserAccount>& account) const;
    // A new PIN, given twice, against the old one ("" for a profile without PIN). The profile is
    // edited when the list has it; one not stored yet only takes the PIN in memory.
    [[nodiscard]] bool savePinWithPassword(const QString& password, const QString& confirm,
                                           const QString& oldPassword,
                                           const std::shared_ptr<UserAccount>& account) const;
    // Name and PIN together; a null profile means the list's last profile. Stored as saveName.
    [[nodiscard]] bool savePinWithPassword(const QString& password, const QString& confirm,
                                           const QString& oldPassword, const QString& name,
                                           const std::shared_ptr<UserAccount>& account) const;

private:
    [[nodiscard]] UserAccountSyncLogic* logic() const;
    [[nodiscard]] bool checkPin(const QString& password, const QString& confirm,
                                const QString& oldPassword, const UserAccount& account) const;
    // Edits the stored profile, or adds it when `addWhenNew`; false leaves it unstored.
    [[nodiscard]] bool store(const std::shared_ptr<UserAccount>& account, bool addWhenNew) const;

    UserAccountSyncLogic* m_logic = nullptr;
};

} // namespace dorvask
