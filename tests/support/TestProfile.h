#pragma once

#include "storage/AccountSystemInfo.h"
#include "storage/BaseProvider.h"
#include "storage/ProfileListAccess.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>

namespace dorvask {
class CloudUserAccountSync;
class Currency;
class UserAccount;
class Formatters;
class SettingsHandler;
} // namespace dorvask

namespace dorvask::test {

// An open profile without a database, for tests of what reaches the profile through the
// provider: a settings store on "<folder>/SettingsData.plist" (read when the profile is made),
// the profile's formatters and a default currency, US dollars at rate 1.
class TestProfile : public BaseProvider
{
public:
    explicit TestProfile(const QString& folder);
    ~TestProfile() override;

    std::shared_ptr<Currency> defaultCurrency() override;
    std::shared_ptr<SettingsHandler> settingsHandler() override;
    std::shared_ptr<Formatters> formatters() override;

    [[nodiscard]] QString folder() const { return m_folder; }
    [[nodiscard]] QString settingsPath() const;

private:
    QString m_folder;
    std::shared_ptr<SettingsHandler> m_settings;
    std::shared_ptr<Formatters> m_formatters;
    std::shared_ptr<Currency> m_currency;
};

// Makes the provider the open profile (and the list, when given, the profile list) for its
// lifetime, and empties both slots afterwards.
class ScopedOpenProfile
{
public:
    explicit ScopedOpenProfile(std::shared_ptr<BaseProvider> provider,
                               std::shared_ptr<ProfileListAccess> profileList = nullptr);
    ~ScopedOpenProfile();
    ScopedOpenProfile(const ScopedOpenProfile&) = delete;
    ScopedOpenProfile& operator=(const ScopedOpenProfile&) = delete;

private:
    bool m_setProfileList;
};

// A profile list without a database that records every write of its service row.
class FakeProfileList : public ProfileListAccess
{
public:
    void clearLastAccount() override;
    std::shared_ptr<UserAccount> lastAccount() const override;
    void reloadLastAccount() override;
    CloudUserAccountSync* syncAccountLogic() override;
    std::shared_ptr<AccountSystemInfo> systemInfo() override;
    void updateSystemInfo() override;

    // Cleared by clearLastAccount().
    void setLastAccount(std::shared_ptr<UserAccount> account);
    // Not owned; null (the default) answers no cloud work.
    void setSyncAccountLogic(CloudUserAccountSync* sync);
    [[nodiscard]] int reloadedCount() const;

    // The row as each write found it, in order.
    [[nodiscard]] QList<AccountSystemInfo> writtenRows() const;
    [[nodiscard]] int clearedCount() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<AccountSystemInfo> m_info = std::make_shared<AccountSystemInfo>();
    QList<AccountSystemInfo> m_written;
    int m_cleared = 0;
    int m_reloaded = 0;
    std::shared_ptr<UserAccount> m_lastAccount;
    CloudUserAccountSync* m_sync = nullptr;
};

} // namespace dorvask::test
