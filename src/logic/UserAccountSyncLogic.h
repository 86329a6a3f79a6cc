#pragma once

#include "logic/BaseLogic.h"
#include "storage/ProfileListLogic.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace dorvask {

class AccountDataProvider;
struct BackupError;
class UserAccount;

// The profiles of the profile list: loaded once and cached, one marked as the last used, the
// default one made on the first launch, every add, edit and delete written to table `account`
// with the PIN digest in the profile's keychain item, and each change handed to the cloud
// profile transport. It also keeps the profiles found only in the cloud, so the profile screens
// can list both.
//
// Every write is all or nothing: the row is written in a transaction that commits only once the
// keychain item took the PIN digest. A write that fails answers false, shows the database error
// once and leaves the lists, the identity map, the folders and the cloud untouched. A failed
// edit also reads the profile back from its row and item, so memory keeps showing what is
// stored rather than what could not be stored.
//
// Only profile keys (8-4-4-4-12 UUIDs) are read, added or deleted, because the key names the
// profile's folder.
//
// A profile whose keychain item cannot be read is not loaded at all: reading it as "no PIN"
// would open a protected profile without asking.
//
// Adds, edits and deletes may come from any thread. Each tells the observers on the main thread
// and waits until they have been told, so it must not be called from a worker that the main
// thread is waiting for. Each write is its own transaction: called inside a caller's open
// transaction, the PIN item would be written before the row is really committed.
class UserAccountSyncLogic : public BaseLogic, public ProfileListLogic
{
public:
    // Made by the profile-list provider's registry; other providers get no profile logic.
    explicit UserAccountSyncLogic(BaseProvider& provider);
    ~UserAccountSyncLogic() override;

    // Registers the maker under the name the profile entity names as its logic.
    static void registerLogic();

    static QString defaultAccountPrimaryKey();

    void setProvider(BaseProvider* provider) override;
    void removeAllTarget() override;
    void clearArrays() override;

    // The local profiles, in name order as loaded and then in the order added.
    QList<std::shared_ptr<UserAccount>> arrayObject() override;

    // The profile with that key: the identity map's, else read from its row. Null for a key
    // that is not a profile key, without a row, or whose PIN item cannot be read.
    KeyedObjectPtr getObject(const QString& key) override;
    std::shared_ptr<UserAccount> getAccount(const QString& key) override;
    // Sets every stored field of the profile from its row and its keychain item. Null (and the
    // profile as it was) when there is no row or the item cannot be read.
    std::shared_ptr<UserAccount> reloadFromDataBase(const std::shared_ptr<UserAccount>& account);
    [[nodiscard]] bool reloadObject(const std::shared_ptr<UserAccount>& account);
    // The same for callers that hold the profile as an entity; a failure is only logged.
    void reloadObject(const KeyedObjectPtr& object) override;
    // Enters the profile into the lists; any other object with its key leaves them.
    void checkContainsObject(const KeyedObjectPtr& object) override;
    // False also when the table cannot be read.
    [[nodiscard]] bool accountExistsByPrimaryKey(const QString& key);

    // Adds the default profile, with sending, when the table holds no profile at all. A table
    // that cannot be counted is taken to hold some.
    void checkForAccount() override;
    std::shared_ptr<UserAccount> getLastAccount() override;
    // Marks the provider's last profile, or none, as the last used one: rows first, then the
    // loaded profiles.
    [[nodiscard]] bool saveLastAccount() override;

    // A profile without a last-change date gets now. With sending, the profile's folder is
    // made and the profile goes to the cloud transport when the cloud is available and on.
    [[nodiscard]] bool addAccount(const std::shared_ptr<UserAccount>& account,
                                  bool sendToiCloud) override;
    // Sending, or a missing last-change date, stamps now. A profile without a row fails.
    [[nodiscard]] bool editAccount(const std::shared_ptr<UserAccount>& account,
                                   bool sendToiCloud) override;
    // Removes the row and the profile's whole folder; a folder that does not resolve inside the
    // documents folder fails the delete before anything is removed. With sending and the
    // cloud switched on, the cloud transport is told, and stops when this was the last profile.
    [[nodiscard]] bool deleteAccount(const std::shared_ptr<UserAccount>& account,
                                     bool sendToiCloud);

    // Changes that came from the cloud, or that only record cloud bookkeeping: never sent back.
    // A profile added or edited this way leaves the cloud-only list once it is stored.
    [[nodiscard]] bool addAccountFromiCloud(const std::shared_ptr<UserAccount>& account);
    [[nodiscard]] bool editAccountFromiCloud(const std::shared_ptr<UserAccount>& account);
    [[nodiscard]] bool deleteAccountFromiCloud(const std::shared_ptr<UserAccount>& account);

    // The profiles only in the cloud, without those that have become local.
    QList<std::shared_ptr<UserAccount>> arrayOnlyCloudAccount();
    void setArrayOnlyCloudAccount(const QList<std::shared_ptr<UserAccount>>& accounts);
    // Takes the profile out of the local list (not out of the table).
    void removeAccountFromAccountArray(const std::shared_ptr<UserAccount>& account);
    // The local profiles by name, then the cloud-only ones by name; names compare by code
    // point, so "Zed" comes before "alpha".
    QList<std::shared_ptr<UserAccount>> allAccountForList();

    // Deletes every local profile without sending, then empties every list; false when some
    // profile could not be deleted (it stays stored and is listed again on the next read).
    [[nodiscard]] bool deleteAllAccount();
    // Backs up every local profile and then marks all of them as not in the cloud. A failed
    // backup stops the switch before anything is marked, and its error goes to `failure`.
    [[nodiscard]] bool setiCloudOn(std::optional<BackupError>* failure = nullptr);
    // Gives every local profile without a send date the date of now, so the changes made while
    // the cloud is off are sent from there when it comes back.
    [[nodiscard]] bool saveDateiCloudOff();

protected:
    void fillArrayFromDatabase() override;

private:
    struct Guard;

    [[nodiscard]] AccountDataProvider* accountProvider() const;
    [[nodiscard]] bool writeAdd(UserAccount& account);
    [[nodiscard]] bool writeEdit(UserAccount& account);
    [[nodiscard]] bool writeDelete(const QString& key);
    void sendToCloudLater(const std::shared_ptr<UserAccount>& account, int action);
    void removeFromCloudList(const QString& key);
    // Drops the local profiles from the cloud-only list. Hold m_cloudMutex.
    void dropLocalFromCloudListLocked();

    // Shared with the cloud hand-over queued on the background pool, which must find out
    // whether the provider is still there.
    std::shared_ptr<Guard> m_guard;

    QMutex m_cloudMutex;
    QList<std::shared_ptr<UserAccount>> m_arrayOnlyCloudAccount;
};

} // namespace dorvask
