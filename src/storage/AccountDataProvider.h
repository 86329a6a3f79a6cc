#pragma once

#include "storage/BaseProvider.h"
#include "storage/ProfileListAccess.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace dorvask {

class AccountSystemInfo;
class CloudUserAccountSync;
class ProfileListLogic;
class UserAccount;

// The profile list ".accounts.sql" of the documents folder: one row per profile and one service
// row with the file's version and two app-wide switches. The shell makes exactly one at launch
// and keeps it for the life of the process. Opening puts the file in place (from its older name
// or the built-in template), brings it up to the current version, loads the profiles through
// their logic and remembers the last used one.
//
// A list that fails the integrity test or holds no profile table (garbage, an empty file, a
// damaged header, a dropped table) is set aside as "<name>.damaged-<time>" and rebuilt before
// the open: every profile row it still gives up, and every hidden profile folder with a
// database that it no longer names, under "User <n>" where no name survived. A list that is
// missing while profile folders are there is rebuilt from them the same way. The user is told
// once. A list that cannot be checked just now (busy, out of reach) is left alone.
//
// The PINs are not in this file: each sits in the keychain item of its profile, as a digest,
// named with the profile key and the documents folder's identifier. The identifier is made at
// the first open and kept in the list (with a spare copy beside it); the profiles listed at that
// moment move their PIN items from the older name (the bare profile key) once. The provider also
// hosts the login check with its count of wrong entries and the recovery of a forgotten PIN by
// proof of a known transaction.
//
// Made and used on the main thread; lastAccount() and setLastAccount() may be called from any
// thread.
class AccountDataProvider : public BaseProvider, public ProfileListAccess
{
public:
    // The tag of the alert that offers PIN recovery after repeated wrong entries.
    static constexpr int kForgotPasswordOfferTag = 2453;
    // The version the upgrade chain brings the file to.
    static constexpr int kCurrentDatabaseVersion = 15;

    // Opens the file completely: in place, open, service row, upgrade, profiles, last profile,
    // cloud work.
    AccountDataProvider();
    // Stops the cloud work before anything is released.
    ~AccountDataProvider() override;
    AccountDataProvider(const AccountDataProvider&) = delete;
    AccountDataProvider& operator=(const AccountDataProvider&) = delete;

    static QString databaseFileName();
    QString databasePath() const override;

    // True when the template had to be copied (whether or not that worked); false when the file
    // was there already or was moved from its older name.
    [[nodiscard]] bool createEditableCopyOfDatabaseIfNeeded();
    // Opens the file. The integrity test runs before, at construction (see the class comment).
    [[nodiscard]] bool initializeDatabase() override;

    // Reads the service row into a new systemInfo(); without a row the new record's values
    // stand.
    void getSystemInfo();
    void updateSystemInfo() override;
    // Runs the upgrade steps the file still needs, each in a transaction with its new version,
    // stopping at the first that fails; then writes the service row.
    void updateDatabaseVersion();

    // Moves the visible folder of a profile to its hidden name, handing its statement files to
    // the documents folder first. Keys not of the profile-key form are refused.
    void hideAccountPKFolder(const QString& profileKey);
    void hideAccountFolder(const UserAccount& account);

    void reloadLastAccount() override;
    // The number of profile rows; 0 on any failure.
    [[nodiscard]] int getStatisticProfileCount();

    // The login check of a typed PIN against the profile. A wrong entry shows the login error,
    // from the fourth in a row on as an offer to recover the PIN when the profile allows it.
    [[nodiscard]] bool checkPassword(const QString& typed,
                                     const std::shared_ptr<UserAccount>& account);
    // The answer to the recovery offer: any button but cancel opens the recovery screen.
    void alertViewClickedButtonAtIndex(int tag, int buttonIndex);
    // Clears the last profile's PIN when its database holds an expense or income of exactly
    // that sum on that day in the first account whose name contains the typed name (blanks
    // ignored, letter case ignored). Shows the outcome itself.
    [[nodiscard]] bool resetLastAccountPassword(const QString& name, double sum,
                                                const QDateTime& date);

    [[nodiscard]] std::shared_ptr<UserAccount> lastAccount() const override;
    void setLastAccount(std::shared_ptr<UserAccount> account);
    std::shared_ptr<AccountSystemInfo> systemInfo() override;
    void clearLastAccount() override;

    // The logic of the profiles; null when none is registered.
    [[nodiscard]] ProfileListLogic* accountLogic();
    [[nodiscard]] CloudUserAccountSync* syncAccountLogic() override;
    // Wrong PIN entries in a row since the last correct one.
    [[nodiscard]] int countInvalidPasswordEntry() const;

    // Repairs this file after a statement met damage in it: close, rebuild, reopen, reload.
    void repearedDatabase() override;

    // Tests make the upgrade step of that number fail after its statements ran, as a failing
    // statement would; 0 lets every step run.
    static void setFailingUpgradeStepForTesting(int step);

private:
    enum class ListState
    {
        Sound,
        Damaged,
        Foreign,
        Unknown
    };
    [[nodiscard]] static ListState checkList(const QString& path);
    [[nodiscard]] QString rebuildStagingPath() const;
    // A rebuild cut short after the damaged list went aside is finished; any other leftover
    // staging file is removed.
    void finishInterruptedRebuild();
    // True when the list was damaged or foreign and has been rebuilt.
    [[nodiscard]] bool healDamagedList();
    [[nodiscard]] bool rebuildList();
    // True when the list was missing and has been rebuilt from the profile folders; false
    // without any profile folder, so that the template is copied.
    [[nodiscard]] bool rebuildMissingList();
    // After a repair: rows for the profile folders the repaired list no longer names.
    [[nodiscard]] bool addUnlistedProfileFolders();
    // Tells the user about a rebuild, once.
    void announceRebuiltList();

    // The documents folder's identifier and the names of the PIN items (AccountDataProviderPins).
    void keepPinsPerDocumentsFolder();
    // The identifier the list holds: empty when it has none yet, nullopt when it cannot be read.
    [[nodiscard]] std::optional<QString> storedFolderIdentifier();
    // Stores the identifier with the profiles whose PIN item still has the older name.
    [[nodiscard]] bool storeFolderIdentifier(const QString& identifier,
                                             const QStringList& pinsToMove);
    void moveOlderPinItems();

    [[nodiscard]] bool runUpgradeStep(int step);
    [[nodiscard]] bool upgradeStep(int step);
    [[nodiscard]] bool updateDatabaseFromVersion_1();
    [[nodiscard]] bool updateDatabaseFromVersion_2();
    [[nodiscard]] bool updateDatabaseFromVersion_3();
    [[nodiscard]] bool updateDatabaseFromVersion_5();
    [[nodiscard]] bool updateDatabaseFromVersion_6();
    [[nodiscard]] bool updateDatabaseFromVersion_7();
    [[nodiscard]] bool updateDatabaseFromVersion_8();
    [[nodiscard]] bool updateDatabaseFromVersion_9();
    [[nodiscard]] bool updateDatabaseFromVersion_10();
    [[nodiscard]] bool updateDatabaseFromVersion_11();
    [[nodiscard]] bool updateDatabaseFromVersion_12();
    [[nodiscard]] bool updateDatabaseFromVersion_13();
    [[nodiscard]] bool updateDatabaseFromVersion_14();

    // Statement helpers of the upgrade: each answers false on a real failure and logs it.
    [[nodiscard]] bool executeUpgrade(const char* sql);
    [[nodiscard]] bool addColumnIfMissing(const char* table, const char* column, const char* sql);
    [[nodiscard]] bool tableExists(const char* table);
    [[nodiscard]] bool columnExists(const char* table, const char* column);
    [[nodiscard]] bool storeDatabaseVersion(int version);
    // The profile keys of the table that may name folders; nullopt when they could not be read.
    [[nodiscard]] std::optional<QStringList> readProfileKeys();
    // Whether the file moves of the upgrade may run at all.
    [[nodiscard]] bool mayMoveFiles(const QStringList& keys) const;
    void moveProfileFilesIntoFolder(const QString& key, const QStringList& profileKeys);
    void moveAttachmentsOfProfile(const QString& key, const QStringList& profileKeys);
    void showLoginError(const std::shared_ptr<UserAccount>& account);
    [[nodiscard]] bool writeSystemInfo();

    mutable std::mutex m_stateMutex;
    std::shared_ptr<AccountSystemInfo> m_systemInfo;
    std::shared_ptr<UserAccount> m_lastAccount;
    // Where the list replaced by a rebuild is kept, until the user was told.
    QString m_listKeptAs;
    // How many profiles a list rebuilt in place of a missing one holds, until the user was told.
    int m_listRecreatedWith = 0;

    std::unique_ptr<CloudUserAccountSync> m_syncAccountLogic;
    std::atomic<int> m_countInvalidPasswordEntry{0};
    // Only a file that was there before this launch may have its folders moved by the upgrade.
    bool m_fileExistedBeforeLaunch = false;
};

} // namespace dorvask
