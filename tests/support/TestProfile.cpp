#include "support/TestProfile.h"

#include "foundation/Formatters.h"
#include "model/Currency.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "storage/SettingsKeys.h"
#include "support/WaitForIdle.h"

#include <QDir>

namespace dorvask::test {

TestProfile::TestProfile(const QString& folder)
    : m_folder(folder)
    , m_formatters(std::make_shared<Formatters>())
    , m_currency(std::make_shared<Currency>())
{
    // The folder is made before the settings store is constructed on a path inside it.
    QDir().mkpath(m_folder);
    m_settings = std::make_shared<SettingsHandler>(settingsPath());
    m_currency->setKey(QStringLiteral("USD"));
    m_currency->setName(QStringLiteral("US Dollar"));
    m_currency->setSymbol(QStringLiteral("$"));
    (void)m_currency->setRate(1.0);
    m_currency->setIsDefault(true);
}

TestProfile::~TestProfile() = default;

QString TestProfile::settingsPath() const
{
    return QDir(m_folder).filePath(settingskeys::kSettingsFileName);
}

std::shared_ptr<Currency> TestProfile::defaultCurrency()
{
    return m_currency;
}

std::shared_ptr<SettingsHandler> TestProfile::settingsHandler()
{
    return m_settings;
}

std::shared_ptr<Formatters> TestProfile::formatters()
{
    return m_formatters;
}

ScopedOpenProfile::ScopedOpenProfile(std::shared_ptr<BaseProvider> provider,
                                     std::shared_ptr<ProfileListAccess> profileList)
    : m_setProfileList(profileList != nullptr)
{
    OpenProfile::setDataProvider(std::move(provider));
    // Without a list the account slot is left alone here and in the destructor. The flag remembers
    // this because profileList is moved away.
    if (m_setProfileList)
        OpenProfile::setAccountProvider(std::move(profileList));
}

ScopedOpenProfile::~ScopedOpenProfile()
{
    // As for any closing profile: background work of closed screens ends while it is open.
    (void)waitForBackgroundIdle();
    OpenProfile::setDataProvider(nullptr);
    if (m_setProfileList)
        OpenProfile::setAccountProvider(nullptr);
}

void FakeProfileList::clearLastAccount()
{
    std::lock_guard lock(m_mutex);
    // Counted even when there was no account to drop.
    ++m_cleared;
    m_lastAccount.reset();
}

std::shared_ptr<UserAccount> FakeProfileList::lastAccount() const
{
    std::lock_guard lock(m_mutex);
    return m_lastAccount;
}

void FakeProfileList::reloadLastAccount()
{
    // Only counts the call; the account stays as setLastAccount() or clearLastAccount() left it.
    std::lock_guard lock(m_mutex);
    ++m_reloaded;
}

CloudUserAccountSync* FakeProfileList::syncAccountLogic()
{
    std::lock_guard lock(m_mutex);
    return m_sync;
}

void FakeProfileList::setLastAccount(std::shared_ptr<UserAccount> account)
{
    std::lock_guard lock(m_mutex);
    m_lastAccount = std::move(account);
}

void FakeProfileList::setSyncAccountLogic(CloudUserAccountSync* sync)
{
    std::lock_guard lock(m_mutex);
    m_sync = sync;
}

int FakeProfileList::reloadedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_reloaded;
}

std::shared_ptr<AccountSystemInfo> FakeProfileList::systemInfo()
{
    // Hands out the row itself, not a copy, so a caller edits it in place and then calls
    // updateSystemInfo().
    std::lock_guard lock(m_mutex);
    return m_info;
}

void FakeProfileList::updateSystemInfo()
{
    // Stores a copy of the row, so edit, update, edit, update leaves two entries, each as it stood
    // at its own update.
    std::lock_guard lock(m_mutex);
    m_written.append(*m_info);
}

QList<AccountSystemInfo> FakeProfileList::writtenRows() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

int FakeProfileList::clearedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_cleared;
}

} // namespace dorvask::test
