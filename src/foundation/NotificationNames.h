/*
 * Shared constants for notification names, so that the code that posts and the code that observes
 * use one spelling. NotificationCenter matches a registration by exact equality of the name,
 * letter case included, and a post whose name matches no registration ends without an error.
 */
#pragma once

#include <QLatin1String>

// The names the program's parts post and observe through NotificationCenter.
namespace dorvask::notifications {

inline constexpr QLatin1String kUpdateSettings("UpdateSettings");
// The mixed capitals in these strings count, since the comparison distinguishes case.
inline constexpr QLatin1String kChangeLanguage("changeLanguage");
inline constexpr QLatin1String kITunesUpdateDataNotification("iTunesUpdateDataNotification");
inline constexpr QLatin1String kTransactionsUpdate("TransactionsUpdate");
inline constexpr QLatin1String kDataUpdate("DataUpdate");
inline constexpr QLatin1String
    kTransactionViewModalControllerClose("TransactionViewModalControllerClose");
inline constexpr QLatin1String kNewFileUploaded("NewFileUploaded");
inline constexpr QLatin1String kHideBackupList("HideBackupList");
inline constexpr QLatin1String kPayeeTableViewCellTextChanged("PayeeTableViewCellTextChanged");
inline constexpr QLatin1String kPopupOfReviewDisappear("popupOfReviewDisappear");
inline constexpr QLatin1String kBudgetEditViewControllerClose("BudgetEditViewControllerClose");

} // namespace dorvask::notifications
