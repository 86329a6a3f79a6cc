#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "foundation/UserDefaults.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "model/Transaction.h"
#include "schema/DatabaseProvider.h"
#include "schema/SystemInfo.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/LogicObject.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileDefaultsLogic.h"
#include "storage/ProfileListAccess.h"
#include "storage/ProfileRefreshLogic.h"
#include "storage/SettingsHandler.h"
#include "storage/SettingsKeys.h"

#include <array>
#include <memory>
#include <utility>

namespace dorvask {

namespace {

const QString kRefreshBankPresetsClassName = QStringLiteral("OfxBankInfo");
const QString kRefreshBankPresetsLogicName = QStringLiteral("OfxBankInfoLogic");
const QString kOfxFileClassName = QStringLiteral("OfxFile");
const QString kOfxFileLogicName = QStringLiteral("OfxFileLogic");

// The one-off repairs of stored data, one per stage; the migration runner starts every profile
// at the first.
constexpr qint32 kStageDaylightSavingRepair = 1;
constexpr qint32 kStageReconciliationRepair = 2;

qint32 repairStage(const DatabaseProvider& provider)
{
    const std::optional<SystemInfo> info = provider.systemInfoSnapshot();
    return info ? info->versionNumberNotRelativeiCloud() : 0;
}

// Called only after the stage's repair worked: a failed one stays due and runs again at the
// next refresh. Both repairs are safe to repeat.
void advanceRepairStage(DatabaseProvider& provider, qint32 from)
{
    const bool written = provider.changeSystemInfo([from](SystemInfo& info) {
        if (info.versionNumberNotRelativeiCloud() == from)
            info.setVersionNumberNotRelativeiCloud(from + 1);
    });
    if (!written)
        logMessage(QStringLiteral("Profile %1 stays at repair stage %2: the service row was not "
                                  "written")
                       .arg(provider.accountPrimaryKey())
                       .arg(from));
}

TransactionRefreshLogic* transactionLogic(DatabaseProvider& provider)
{
    return provider.logicFor<TransactionRefreshLogic, Transaction>();
}

// Once per program version; a version with no presets logic to ask, or whose merge failed,
// stays due.
void refreshBankPresets(DatabaseProvider& provider)
{
    const std::shared_ptr<SettingsHandler> settings = provider.settingsHandler();
    if (!settings)
        return;
    const QString bundle = DatabaseProvider::bundleVersion();
    const QString last = settings->lastUpdateBankInfoAppVersion();
    if (!last.isNull() && last == bundle)
        return;
    auto* presets = dynamic_cast<BankPresetsLogic*>(
        provider.getLogicForType(kRefreshBankPresetsClassName, kRefreshBankPresetsLogicName));
    if (presets == nullptr)
        return;
    if (!presets->updateDatabase()) {
        logMessage(QStringLiteral("The bank presets of profile %1 were not merged; they are "
                                  "merged again at the next refresh")
                       .arg(provider.accountPrimaryKey()));
        return;
    }
    settings->setLastUpdateBankInfoAppVersion(bundle);
}

void requestReminderReload(DatabaseProvider& provider)
{
    if (TransactionRefreshLogic* transactions = transactionLogic(provider))
        transactions->setNeedReloadNotification(true);
}

void repairDaylightSavingDuplicates(DatabaseProvider& provider)
{
    if (repairStage(provider) != kStageDaylightSavingRepair)
        return;
    TransactionRefreshLogic* transactions = transactionLogic(provider);
    if (transactions == nullptr)
        return;
    if (transactions->removeDuplicateTransactionSummerTime())
        advanceRepairStage(provider, kStageDaylightSavingRepair);
    else
        logMessage(QStringLiteral("The daylight-saving repair of profile %1 failed; it runs again "
                                  "at the next refresh")
                       .arg(provider.accountPrimaryKey()));
}

// Tests the stage anew, so a profile that just left the first stage does this one in the same
// refresh.
void switchOffUnusedReconciliation(DatabaseProvider& provider)
{
    if (repairStage(provider) != kStageReconciliationRepair)
        return;
    auto* accounts = provider.logicFor<BalanceRefreshLogic, Balance>();
    if (accounts == nullptr)
        return;
    if (accounts->offReconcilationForAllBalanceNotUseReconcilation())
        advanceRepairStage(provider, kStageReconciliationRepair);
    else
        logMessage(QStringLiteral("The reconciliation repair of profile %1 failed; it runs again "
                                  "at the next refresh")
                       .arg(provider.accountPrimaryKey()));
}

void registerAutomaticTransactions(DatabaseProvider& provider)
{
    if (TransactionRefreshLogic* transactions = transactionLogic(provider))
        transactions->registerAutomaticTransactions();
}

void recalculateOverdueTransactions(DatabaseProvider& provider)
{
    if (TransactionRefreshLogic* transactions = transactionLogic(provider))
        transactions->recalculateOverdueTransactionArray();
}

void sendUsageStatistics(DatabaseProvider& /*provider*/)
{
    ShellHooks::current()->sendAnalyticsStatisticsDataIfNeed();
}

void addUnknownCurrencies(DatabaseProvider& provider)
{
    if (auto* currencies = provider.logicFor<CurrencyRefreshLogic, Currency>())
        currencies->checkUnknownCurrency();
}

// The statement files belong to whichever profile is open by now, which need not be this one.
void firstScanOfStatementFiles(DatabaseProvider& /*provider*/)
{
    std::shared_ptr<BaseProvider> current = OpenProfile::dataProvider();
    if (!current)
        return;
    if (auto* files = dynamic_cast<OfxFilesRefreshLogic*>(
            current->getLogicForType(kOfxFileClassName, kOfxFileLogicName)))
        files->firstLoadOfOfxFiles();
    // Should this be the last reference, the provider hands its own end to the main thread. A
    // reference parked in the main thread's event queue instead would keep the profile open
    // after it was closed, and end it inside the application's teardown, which cannot take it.
}

using LoadingStep = void (*)(DatabaseProvider&);

constexpr std::array<LoadingStep, 9> kLoadingSteps = {
    refreshBankPresets,
    requestReminderReload,
    repairDaylightSavingDuplicates,
    switchOffUnusedReconciliation,
    registerAutomaticTransactions,
    recalculateOverdueTransactions,
    sendUsageStatistics,
    addUnknownCurrencies,
    firstScanOfStatementFiles,
};

// The first start decides the cloud offer off the main thread, since asking whether this
// machine has a cloud folder may touch the disk.
void offerCloudOnFirstRun()
{
    onBackground([] {
        if (CloudUserAccountSync::iCloudAvalible() &&
            !BaseSettingsHandler::useiCloudFromUserDefaults())
            onMain([] { ShellHooks::current()->showFirstRunAlert(); });
        BaseSettingsHandler::setCountOfAppLoads(1);
    });
}

void countDayOfUse()
{
    // A counter at 0 has not started; only the first run or a new version starts it.
    if (BaseSettingsHandler::countOfAppLoads() != 0)
        onBackground([] { BaseSettingsHandler::incCountOfAppLoads(); });
}

void releaseCurrencyDelegate(DatabaseProvider& provider)
{
    auto* currencies = provider.logicFor<CurrencyRefreshLogic, Currency>();
    if (currencies != nullptr && currencies->delegate() == &provider)
        currencies->setDelegate(nullptr);
}

} // namespace

void DatabaseProvider::updateDataAfterBackgroundOrStartApplication()
{
    // The cloud merge warns about records of a newer database version once per refresh.
    if (const std::shared_ptr<SettingsHandler> settings = settingsHandler())
        settings->setShowiCloudVersionWarning(false);

    const std::weak_ptr<DatabaseProvider> owner = weak_from_this();
    onMain([owner] {
        const std::shared_ptr<DatabaseProvider> self = owner.lock();
        if (!self)
            return;
        self->updateCurrency();
        self->showWhatsNewIfNeed();
        countDayOfUse();
    });
    // No strong reference is taken on the queue: the last one could then be let go there, and
    // a provider ends on the main thread. The destructor waits for this queue before it takes
    // anything apart, so while the owner is not gone the provider stays whole until the step
    // in hand is over; a provider released meanwhile stops before the next step.
    q_loadData().async([this, owner] {
        for (const LoadingStep step : kLoadingSteps) {
            if (owner.expired())
                return;
            step(*this);
        }
    });
    startiCloud();
}

void DatabaseProvider::updateCurrency()
{
    const bool automatic = UserDefaults::standard().boolForKey(settingskeys::kAutoUpdateCurrency);
    if (automatic != BaseSettingsHandler::autoUpdateCurrency())
        BaseSettingsHandler::setAutoUpdateCurrency(automatic);
    if (!automatic)
        return;
    auto* currencies = logicFor<CurrencyRefreshLogic, Currency>();
    // A delegate marks a download under way.
    if (currencies == nullptr || currencies->delegate() != nullptr)
        return;
    currencies->setDelegate(this);
    currencies->updateCurrencyRatesIfNeed();
}

void DatabaseProvider::showWhatsNewIfNeed()
{
    const QString bundle = bundleVersion();
    if (bundle.isEmpty()) {
        // Without a version every start would pass for the first one.
        logMessage(QStringLiteral("The program has no version; the what's-new page is skipped"));
        return;
    }
    const QString last = BaseSettingsHandler::lastWhatsNewAppVersion();
    if (last == bundle)
        return;
    BaseSettingsHandler::setLastWhatsNewAppVersion(bundle);
    if (last.isEmpty()) {
        offerCloudOnFirstRun();
        return;
    }
    ShellHooks::current()->showWhatsNewAlertIfNeed();
    BaseSettingsHandler::setCountOfAppLoads(1);
}

void DatabaseProvider::startiCloud()
{
    const std::shared_ptr<ProfileListAccess> profiles = OpenProfile::accountProvider();
    if (!profiles)
        return;
    if (CloudUserAccountSync* sync = profiles->syncAccountLogic())
        sync->startiCloudIfNeed();
}

void DatabaseProvider::currencyRatesUpdateDidDidFinish()
{
    releaseCurrencyDelegate(*this);
}

void DatabaseProvider::currencyRatesUpdateDidFailWithError(const QString& error)
{
    // The next refresh tries again.
    logMessage(QStringLiteral("The rate download of profile %1 failed: %2")
                   .arg(m_accountPrimaryKey, error));
    releaseCurrencyDelegate(*this);
}

} // namespace dorvask
