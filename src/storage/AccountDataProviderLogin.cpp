#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "model/TransactionType.h"
#include "model/UserAccount.h"
#include "platform/Analytics.h"
#include "storage/AccountDataProvider.h"
#include "storage/ProfileListLogic.h"
#include "storage/SqliteFunctions.h"

#include <QDate>

#include <sqlite3.h>

namespace dorvask {

namespace {

// Wrong entries in a row that still get the plain alert; later ones get the recovery offer.
constexpr int kPlainLoginErrors = 3;
constexpr int kRecoveryBusyTimeoutMs = 5000;

// The answer needs nothing of the provider, so an answer that comes after the provider is gone
// is still safe.
void answerForgotPasswordOffer(int tag, int buttonIndex)
{
    constexpr int kCancelButtonIndex = 0;
    if (tag != AccountDataProvider::kForgotPasswordOfferTag || buttonIndex == kCancelButtonIndex)
        return;
    Analytics::instance().logEvent(QStringLiteral("Forgot Password - Open View"));
    ShellHooks::current()->showForgotPassword();
}

// The typed name as a LIKE pattern that finds it anywhere, its own "%", "_" and "\" taken as
// plain characters.
QString containsPattern(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped.append(QLatin1Char('%'));
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    escaped.append(QLatin1Char('%'));
    return escaped;
}

// What the proof needs of a profile database, and nothing more:
//   transactions(sum, date, planPrimaryKey, transactionTypePrimaryKey, cashFlowPrimaryKey)
//   balance(primaryKey, name), searched in table order.
// Dates are stored as seconds since 1970. Deleted rows count like the others.
constexpr const char* kProofQuery =
    "SELECT count(*) FROM `transactions` WHERE `sum` = ? AND `date` >= ? AND `date` < ? "
    "AND `planPrimaryKey` = '' "
    "AND (`transactionTypePrimaryKey` = ? OR `transactionTypePrimaryKey` = ?) "
    "AND `cashFlowPrimaryKey` = (SELECT `primaryKey` FROM `balance` "
    "WHERE replace(`name`, ' ', '') LIKE ? ESCAPE '\\' ORDER BY rowid LIMIT 1)";

// Whether the profile database at path holds a transaction that proves the user knows it.
bool databaseHoldsProof(const QString& path, const QString& pattern, double sum, const QDate& day)
{
    // Read-only and never created: a profile without its database simply has no proof.
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        logMessage(QStringLiteral("Failed to open database with message '%1'.")
                       .arg(database != nullptr ? QString::fromUtf8(sqlite3_errmsg(database))
                                                : QStringLiteral("out of memory")));
        sqlite3_close(database);
        return false;
    }
    sqlite3_busy_timeout(database, kRecoveryBusyTimeoutMs);

    bool found = false;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, kProofQuery, -1, &statement, nullptr) == SQLITE_OK) {
        const double dayStart = double(day.startOfDay().toSecsSinceEpoch());
        const double nextDayStart = double(day.addDays(1).startOfDay().toSecsSinceEpoch());
        sqliteBindDouble(statement, 1, sum);
        sqliteBindDouble(statement, 2, dayStart);
        sqliteBindDouble(statement, 3, nextDayStart);
        sqliteBindString(statement, 4,
                         TransactionType::primaryKeyForIndentifier(TransactionType::Expense));
        sqliteBindString(statement, 5,
                         TransactionType::primaryKeyForIndentifier(TransactionType::Income));
        sqliteBindString(statement, 6, pattern);
        found = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) > 0;
    } else {
        logMessage(QStringLiteral("Error: failed to prepare the statement with message '%1'.")
                       .arg(QString::fromUtf8(sqlite3_errmsg(database))));
    }
    sqlite3_finalize(statement);
    if (sqlite3_close(database) != SQLITE_OK)
        sqlite3_close_v2(database);
    return found;
}

void showRecoveryOutcome(const char* key)
{
    ShellHooks::current()->showAlertWithMessage(Strings::text(key));
}

} // namespace

bool AccountDataProvider::checkPassword(const QString& typed,
                                        const std::shared_ptr<UserAccount>& account)
{
    if (!account) {
        logMessage(QStringLiteral("A PIN was checked without a profile"));
        return false;
    }
    if (account->accountPasswordEqual(typed)) {
        m_countInvalidPasswordEntry = 0;
        return true;
    }
    showLoginError(account);
    ++m_countInvalidPasswordEntry;
    return false;
}

void AccountDataProvider::showLoginError(const std::shared_ptr<UserAccount>& account)
{
    const QString title = Strings::text("ErrorLoginMessage");
    if (m_countInvalidPasswordEntry.load() < kPlainLoginErrors || !account->enableResetPassword()) {
        ShellHooks::current()->showErrorAlertWihMessage(title);
        return;
    }
    AlertOffer offer;
    offer.title = title;
    offer.cancelButtonTitle = Strings::text("CloseButtonTitle");
    offer.otherButtonTitles = QStringList{Strings::text("ForgotPassword")};
    offer.tag = kForgotPasswordOfferTag;
    offer.answer = answerForgotPasswordOffer;
    ShellHooks::current()->showAlertOffer(std::move(offer));
}

void AccountDataProvider::alertViewClickedButtonAtIndex(int tag, int buttonIndex)
{
    answerForgotPasswordOffer(tag, buttonIndex);
}

bool AccountDataProvider::resetLastAccountPassword(const QString& name, double sum,
                                                   const QDateTime& date)
{
    QString compactName = name;
    compactName.remove(QLatin1Char(' '));
    const std::shared_ptr<UserAccount> last = lastAccount();
    const QString folder = last ? last->accountPath() : QString();

    const bool found =
        !compactName.isEmpty() && date.isValid() && !folder.isEmpty() &&
        databaseHoldsProof(folder + QStringLiteral("/database.sql"), containsPattern(compactName),
                           sum, date.toLocalTime().date());
    if (!found) {
        showRecoveryOutcome("ForgotMessageTransactionNotFound");
        return false;
    }

    ProfileListLogic* logic = accountLogic();
    const QString previousDigest = last->password();
    last->setPasswordDigest(QString());
    if (logic == nullptr || !logic->editAccount(last, true)) {
        // The PIN stays what the keychain still holds.
        last->setPasswordDigest(previousDigest);
        logMessage(QStringLiteral("The recovered profile could not be stored"));
        showDatabaseErrorAlertOnce();
        return false;
    }
    showRecoveryOutcome("ForgotPasswordSuccessful");
    Analytics::instance().logEvent(QStringLiteral("Forgot Password - Successfully Reset Password"));
    return true;
}

} // namespace dorvask
