#pragma once

#include <QLatin1String>
#include <QString>

// Every key the settings live under. The texts are what earlier versions wrote, so they never
// change: a renamed key would lose every user's choice.
namespace dorvask::settingskeys {

// The profile's own file, "SettingsData.plist" in its folder.
inline constexpr QLatin1String kSettingsFileName("SettingsData.plist");

// Last choices of the transaction editor.
inline constexpr QLatin1String kOutcomeCategoryPrimaryKey("OutcomeCategoryPrimaryKey");
inline constexpr QLatin1String kIncomeCategoryPrimaryKey("IncomeCategoryPrimaryKey");
inline constexpr QLatin1String kPaidAssetsCategoryPrimaryKey("PaidAssetsCategoryPrimaryKey");
inline constexpr QLatin1String kSaleAssetsCategoryPrimaryKey("SaleAssetsCategoryPrimaryKey");
inline constexpr QLatin1String
    kPaidLiabilitiesCategoryPrimaryKey("PaidLiabilitiesCategoryPrimaryKey");
inline constexpr QLatin1String
    kSaleLiabilitiesCategoryPrimaryKey("SaleLiabilitiesCategoryPrimaryKey");
inline constexpr QLatin1String kCashFlowPrimaryKey("CashFlowPrimaryKey");
inline constexpr QLatin1String kTransactionType("TransactionType");
inline constexpr QLatin1String kOpenMoreSectionInTransaction("OpenMoreSectionInTransaction");

// The repetition rule of a new budget plan: a dictionary of the three keys below, or the older
// lone "PeriodicityType" at the top level. Only read; nothing writes either any more.
inline constexpr QLatin1String kPeriodicity("Periodicity");
inline constexpr QLatin1String kPeriodicityType("PeriodicityType");
inline constexpr QLatin1String kPeriodicityCustom("PeriodicityCustom");
inline constexpr QLatin1String kPeriodicityCount("PeriodicityCount");

// The account register.
inline constexpr QLatin1String kTransactionPeriodBeginDate("TransactionPeriodBeginDate");
inline constexpr QLatin1String kTransactionPeriodEndDate("TransactionPeriodEndDate");
inline constexpr QLatin1String kBalancePeriodType("BalancePeriodType");
inline constexpr QLatin1String kShowDeletedRecords("ShowDeletedRecords");

// Budget.
inline constexpr QLatin1String kShowNotPlanBudget("ShowNotPlanBudget");
inline constexpr QLatin1String kBudgetFiltrPeriod("BudgetFiltrPeriod");
inline constexpr QLatin1String kBudgetPeriodBeginDate("BudgetPeriodBeginDate");
inline constexpr QLatin1String kBudgetPeriodEndDate("BudgetPeriodEndDate");

inline constexpr QLatin1String kShowCategoryListHint("ShowCategoryListHint");

// QIF export.
inline constexpr QLatin1String kQIFDateFormatType("QIFDateFormatType");
inline constexpr QLatin1String kQifAccountType("QifAccountType");

// Report filter.
inline constexpr QLatin1String kReportsCashFlow("ReportsCashFlow");
inline constexpr QLatin1String kReportsTransactionType("ReportsTransactionType");
inline constexpr QLatin1String kReportsCategory("ReportsCategory");
inline constexpr QLatin1String kReportsClassType("ReportsClassType");
inline constexpr QLatin1String kReportsPayee("ReportsPayee");
inline constexpr QLatin1String kReportsGroup("ReportsGroup");
inline constexpr QLatin1String kReportsClearedType("ReportsClearedType");
inline constexpr QLatin1String kReportsBeginDate("ReportsBeginDate");
inline constexpr QLatin1String kReportsEndDate("ReportsEndDate");

// Future-balance chart.
inline constexpr QLatin1String kFutureBalanceArray("FutureBalanceArray");
inline constexpr QLatin1String kFutureBalanceShowMergedData("FutureBalanceShowMergedData");

// Export filter.
inline constexpr QLatin1String kExportCashFlow("ExportCashFlow");
inline constexpr QLatin1String kExportTransactionType("ExportTransactionType");
inline constexpr QLatin1String kExportCategory("ExportCategory");
inline constexpr QLatin1String kExportClassType("ExportClassType");
inline constexpr QLatin1String kExportPayee("ExportPayee");
inline constexpr QLatin1String kExportClearedType("ExportClearedType");
inline constexpr QLatin1String kExportBeginDate("ExportBeginDate");
inline constexpr QLatin1String kExportEndDate("ExportEndDate");

// Bookkeeping.
inline constexpr QLatin1String kCountDirectConnectButtonTap("CountDirectConnectButtonTap");
// One key per account: this prefix followed by the account's whole primary key.
inline constexpr QLatin1String kLastDirectConnectDatePrefix("lastDirectConnectDateForCashFlowPK");
inline constexpr QLatin1String kDateSendAnalyticsStatistics("DateSendAnalyticsStatistics");
inline constexpr QLatin1String kLastUpdateBankInfoAppVersion("LastUpdateBankInfoAppVersion");
inline constexpr QLatin1String kLastVersionNumber("LastVersionNumber");

// Review prompt, per profile.
inline constexpr QLatin1String kDateOfFirstAskForReview("dateOfFirstAskForReview");
inline constexpr QLatin1String kNeedReviewAppear("needReviewAppear");

// App-wide values in the user defaults. The shell registers the first four at start-up.
inline constexpr QLatin1String kAutoUpdateCurrency("autoUpdateCurrency");
inline constexpr QLatin1String kUseiCloud("useiCloud");
inline constexpr QLatin1String kShowLocalNotifications("showLocalNotifications");
inline constexpr QLatin1String kNotifiedSettings("notifiedSettings");
inline constexpr QLatin1String kLocalizedBundle("localizedBundle");
inline constexpr QLatin1String kLastWhatsNewAppVersion("lastWhatsNewAppVersion");
inline constexpr QLatin1String kCountOfAppLoads("countOfAppLoads");
inline constexpr QLatin1String kDateOfLastAppLoads("dateOfLastAppLoads");
inline constexpr QLatin1String kUniqueIdentifierKey("uniqueIdentifierKey");

// The review entry of each device in the shared cloud key-value store, keyed by the device
// identifier.
inline constexpr QLatin1String kCanReview("canReview");
inline constexpr QLatin1String kDateOfLastReviewFailure("dateOfLastReviewFailure");

} // namespace dorvask::settingskeys
