#pragma once

#include "BenchProfile.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace dorvask {

class AccountDataProvider;
class CloudUserAccountSyncLogic;
class DatabaseProvider;
class UserAccount;

namespace bench {

// A working copy of the profile, opened as the program opens it with the cloud switched on into a
// temporary cloud folder beside it, and a scratch folder for the floor's plain copies. Going away
// it closes the profile and switches the cloud off again.
class CloudBenchProfile
{
public:
    explicit CloudBenchProfile(const QString& documents);
    ~CloudBenchProfile();
    CloudBenchProfile(const CloudBenchProfile&) = delete;
    CloudBenchProfile& operator=(const CloudBenchProfile&) = delete;

    // Null unless the folders were made and the profile opened with its cloud objects.
    [[nodiscard]] QString failure() const { return m_failure; }
    [[nodiscard]] std::shared_ptr<DatabaseProvider> provider() const { return m_provider; }
    [[nodiscard]] AccountDataProvider& list() const { return *m_list; }
    [[nodiscard]] CloudUserAccountSyncLogic* logic() const { return m_logic; }
    [[nodiscard]] std::shared_ptr<UserAccount> account() const { return m_account; }
    [[nodiscard]] QString containerPath() const { return m_container.path(); }

    // The files of a folder at any depth, hidden ones included.
    [[nodiscard]] static QStringList filesBelow(const QString& folder);
    // The floor: every one of `files` (below `local`) copied as it is into the scratch folder;
    // the seconds it took.
    [[nodiscard]] double copyAsTheyAre(const QStringList& files, const QString& local);

private:
    BenchProfile m_profile;
    QTemporaryDir m_container;
    QTemporaryDir m_scratch;
    QString m_failure;
    bool m_switchedOn = false;
    std::shared_ptr<AccountDataProvider> m_list;
    std::shared_ptr<DatabaseProvider> m_provider;
    CloudUserAccountSyncLogic* m_logic = nullptr;
    std::shared_ptr<UserAccount> m_account;
};

} // namespace bench
} // namespace dorvask
