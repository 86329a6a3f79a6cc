/*
 * Checks a name or PIN, writes it to the profile in memory, and stores the profile through the
 * profile list's logic. The saving methods share one path: refuse bad input before anything
 * changes, take a Snapshot, set the new values, call store, and restore the snapshot when store
 * answers false. The list logic is either the one given at construction or looked up anew through
 * OpenProfile. The caller's profile object is changed in place, so others holding it see the new
 * values at once.
 */
#include "app/PINLogic.h"

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "storage/AccountDataProvider.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListAccess.h"

namespace dorvask {

namespace {

void refuse(const char* key)
{
    ShellHooks::current()->showErrorAlertWihMessage(Strings::text(key));
}

// What a save may change on the profile, so a store that fails can put it all back: the page
// that asked keeps showing the profile as it is stored, not as it could not be stored.
class Snapshot
{
public:
    explicit Snapshot(const UserAccount& account)
        : m_name(account.name())
        , m_digest(account.password())
        , m_enableResetPassword(account.enableResetPassword())
        , m_dateLastChangeAccount(account.dateLastChangeAccount())
    {}

    void restore(UserAccount& account) const
    {
        account.setName(m_name);
        // The saved value is a digest already, so it goes back through the digest setter;
        // setPassword is for the typed PIN.
        account.setPasswordDigest(m_digest);
        account.setEnableResetPassword(m_enableResetPassword);
        account.setDateLastChangeAccount(m_dateLastChangeAccount);
    }

private:
    QString m_name;
    QString m_digest;
    bool m_enableResetPassword;
    QDateTime m_dateLastChangeAccount;
};

} // namespace

PINLogic::PINLogic() = default;

PINLogic::PINLogic(UserAccountSyncLogic* logic)
    : m_logic(logic)
{}

UserAccountSyncLogic* PINLogic::logic() const
{
    if (m_logic != nullptr)
        return m_logic;
    // dynamic_cast of a null pointer gives null, so no provider, a provider of another type and a
    // logic of another type all end as null, which callers must test.
    auto* list = dynamic_cast<AccountDataProvider*>(OpenProfile::accountProvider().get());
    return list != nullptr ? dynamic_cast<UserAccountSyncLogic*>(list->accountLogic()) : nullptr;
}

bool PINLogic::checkName(const QString& name) const
{
    if (name.isEmpty()) {
        refuse("ErrorEmptyAccountNameMessage");
        return false;
    }
    return true;
}

bool PINLogic::saveName(const QString& name, const std::shared_ptr<UserAccount>& account) const
{
    if (!account) {
        logMessage(QStringLiteral("A profile name was saved without a profile"));
        return false;
    }
    return saveName(name, account->enableResetPassword(), account);
}

bool PINLogic::saveName(const QString& name, bool enableResetPassword,
                        const std::shared_ptr<UserAccount>& account) const
{
    if (!account) {
        logMessage(QStringLiteral("A profile name was saved without a profile"));
        return false;
    }
    if (name.isEmpty()) {
        // PINSettingsViewController calls this while its wait window is up, so the window is
        // closed before the refusal is shown.
        ShellHooks::current()->hideWaitWindow();
        refuse("ErrorEmptyAccountNameMessage");
        return false;
    }
    // Must be taken before the first setter, or the restore would bring back the new values.
    const Snapshot before(*account);
    account->setName(name);
    account->setEnableResetPassword(enableResetPassword);
    account->setDateLastChangeAccount(Clock::now());
    if (store(account, true))
        return true;
    before.restore(*account);
    return false;
}

bool PINLogic::checkPin(const QString& password, const QString& confirm, const QString& oldPassword,
                        const UserAccount& account) const
{
    // The two entries are compared first: with "1234" and "1243" the user hears of the mismatch,
    // and the old PIN is not looked at.
    if (password != confirm) {
        refuse("ErrorAccountPasswordConfirmationMessage");
        return false;
    }
    if (!account.accountPasswordEqual(oldPassword)) {
        refuse("ErrorLoginMessage");
        return false;
    }
    return true;
}

bool PINLogic::savePinWithPassword(const QString& password, const QString& confirm,
                                   const QString& oldPassword,
                                   const std::shared_ptr<UserAccount>& account) const
{
    if (!account) {
        logMessage(QStringLiteral("A PIN was saved without a profile"));
        return false;
    }
    if (!checkPin(password, confirm, oldPassword, *account))
        return false;
    const Snapshot before(*account);
    account->setPassword(password);
    account->setDateLastChangeAccount(Clock::now());
    // With false, a profile missing from the list counts as saved though nothing is written, so
    // the PIN and the time stay on it in memory.
    if (store(account, false))
        return true;
    before.restore(*account);
    return false;
}

bool PINLogic::savePinWithPassword(const QString& password, const QString& confirm,
                                   const QString& oldPassword, const QString& name,
                                   const std::shared_ptr<UserAccount>& account) const
{
    std::shared_ptr<UserAccount> target = account;
    if (!target) {
        UserAccountSyncLogic* profiles = logic();
        auto* list =
            profiles != nullptr ? dynamic_cast<ProfileListAccess*>(profiles->provider()) : nullptr;
        // The fallback takes the last profile of the list's provider and ends as null when there
        // is no list logic or the provider is of another type.
        target = list != nullptr ? list->lastAccount() : nullptr;
    }
    if (!target) {
        logMessage(QStringLiteral("A PIN was saved without a profile and no last profile"));
        return false;
    }
    if (name.isEmpty()) {
        refuse("ErrorEmptyAccountNameMessage");
        return false;
    }
    if (!checkPin(password, confirm, oldPassword, *target))
        return false;
    const Snapshot before(*target);
    target->setName(name);
    target->setPassword(password);
    target->setDateLastChangeAccount(Clock::now());
    if (store(target, true))
        return true;
    before.restore(*target);
    return false;
}

bool PINLogic::store(const std::shared_ptr<UserAccount>& account, bool addWhenNew) const
{
    UserAccountSyncLogic* profiles = logic();
    if (profiles == nullptr) {
        logMessage(QStringLiteral("A profile was saved while no profile list is open"));
        ShellHooks::current()->showErrorAlertWihMessage(Strings::text("ErrorWorkDatabaseMessage"));
        return false;
    }
    // Looked up by primary key, not by object, so another object with the key of a stored profile
    // leads to an edit rather than a second entry.
    if (profiles->accountExistsByPrimaryKey(account->primaryKey()))
        return profiles->editAccount(account, true);
    // A profile not stored yet only takes a PIN in memory; its page stores it with its name.
    return addWhenNew ? profiles->addAccount(account, true) : true;
}

} // namespace dorvask
