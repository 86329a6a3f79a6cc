/*
 * Asks a bank for its list of accounts through OfxClient and turns the answer into OfxAccount
 * objects, or a failure into a BankError. The blocking call settles the demo bank and the wrong
 * thread first, then holds the client's exchange mutex while it configures the log, sends the
 * request and reads the result. The asynchronous call runs the same function on a worker and
 * carries both results back to the main thread.
 */
#include "logic/OfxAccountsInfo.h"

#include "foundation/Dispatch.h"
#include "foundation/OfxLogMasking.h"
#include "foundation/Strings.h"
#include "foundation/Version.h"
#include "platform/OfxClient.h"
#include "storage/BaseProvider.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QMutexLocker>
#include <QPointer>

namespace dorvask::ofxaccount {

namespace {

const QString kDomain = QStringLiteral("OFX_Account");
// 2000-01-01 06:00 UTC: early enough that the bank reports every account.
constexpr qint64 kLastUpdateSeconds = 946706400;

QString orEmpty(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("emptyOrNull") : value;
}

// Shows whether a credential was set at all; the fixed mask gives away neither its text nor its
// length.
QString masked(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("emptyOrNull")
                           : QString::fromLatin1(ofxlogmasking::kMask);
}

// Name and version fall back to the built-in constants separately, so an application that sets
// only one of them keeps it.
QString applicationNameAndVersion()
{
    QString name = QCoreApplication::applicationName();
    QString version = QCoreApplication::applicationVersion();
    if (name.isEmpty())
        name = QLatin1String(kApplicationName);
    if (version.isEmpty())
        version = QLatin1String(kApplicationVersion);
    return QStringLiteral("%1 %2").arg(name, version);
}

// Each value goes into its own piece of text before it is appended, so a "%1" inside a bank's name
// or error text is not replaced by a later value.
QString reportData(const OfxBankInfo& bankInfo, const QString& reason)
{
    QString report = QStringLiteral("Error in getAccountsInfo\n");
    report += QStringLiteral("Error: %1\n").arg(reason);
    report += QStringLiteral("\tinstitutionId: %1\n").arg(bankInfo.institutionId);
    report += QStringLiteral("\tbankName: %1\n").arg(orEmpty(bankInfo.bankName));
    report += QStringLiteral("\tfiId: %1\n").arg(orEmpty(bankInfo.fiId));
    report += QStringLiteral("\tfiOrganization: %1\n").arg(orEmpty(bankInfo.fiOrg));
    report += QStringLiteral("\tfiUrl: %1\n").arg(orEmpty(bankInfo.fiUrl));
    report += QStringLiteral("\tofxUser: %1\n").arg(masked(bankInfo.ofxUser));
    report += QStringLiteral("\tofxPassword: %1\n").arg(masked(bankInfo.ofxPassword));
    report += QStringLiteral("\tofxAppId: %1\n").arg(orEmpty(bankInfo.ofxAppId));
    report += QStringLiteral("\tofxAppVersion: %1\n").arg(orEmpty(bankInfo.ofxAppVersion));
    report += QStringLiteral("Version: %1\n").arg(applicationNameAndVersion());
    return report;
}

} // namespace

std::optional<QList<OfxAccount>> getAccountsInfo(const OfxBankInfo& bankInfo,
                                                 std::optional<BankError>& error)
{
    // Clears what an earlier call may have left, so a successful answer never comes with an old
    // error.
    error.reset();
    // Tested before the thread check, so the demo bank answers on the main thread too.
    if (bankInfo.isDemoBankInfo())
        return QList<OfxAccount>{OfxAccount::initBankingAccount(
            QStringLiteral("0016144-00"), 1, QStringLiteral("12"), QStringLiteral("CHECKING"))};
    if (isMainThread()) {
        error =
            BankError(kDomain, 0, QStringLiteral("A bank request must not run on the main thread"));
        return std::nullopt;
    }

    // The log is started afresh for this exchange only: no other may write it meanwhile.
    QMutexLocker exchangeLock(&OfxClient::exchangeMutex());
    // Declared after the lock and so destroyed before it is released: the client's whole life lies
    // inside the exchange.
    OfxClient client;
    const QString logPath = BaseProvider::getOfxLogFilePath(true);
    client.configure(QStringLiteral("OFXLog=%1").arg(logPath));
    client.configure(QStringLiteral("OFXDateFormat=YYYYMMddHHmmss"));
    // The request date follows the pattern the client reports. Qt writes the year with a small y
    // and would copy a capital Y as a plain letter, hence the replacement; MM and mm already mean
    // month and minute.
    QString pattern = client.setting(QStringLiteral("DateFormat"));
    pattern.replace(u'Y', u'y');
    // Local time in the C locale, whatever language the user has set. With yyyyMMddHHmmss, a
    // machine at UTC-5 sends 20000101010000.
    const QString lastUpdate = QLocale::c().toString(
        QDateTime::fromSecsSinceEpoch(kLastUpdateSeconds).toLocalTime(), pattern);

    // Filled by position, so the order here must match the fields of OfxSignOn.
    const OfxSignOn signOn{bankInfo.fiId,         bankInfo.fiOrg,       bankInfo.fiUrl,
                           bankInfo.ofxUser,      bankInfo.ofxPassword, bankInfo.ofxAppId,
                           bankInfo.ofxAppVersion};
    const std::optional<QList<OfxAccountInfoEntry>> entries =
        client.accountsInfo(signOn, lastUpdate);
    // Only a missing list is a failure; an empty one passes on and gives an empty result.
    if (!entries) {
        if (client.lastFailure() == OfxClient::Failure::InsecureAddress) {
            error = BankError(kDomain, 0, Strings::text("DirectConnectInsecureAddressMessage"));
            return std::nullopt;
        }
        const QString reason = client.lastErrorText();
        QVariantMap info;
        info.insert(QStringLiteral("reportData"), reportData(bankInfo, reason));
        info.insert(QStringLiteral("logPath"), logPath);
        error = BankError(kDomain, client.lastErrorCode(), reason, info);
        return std::nullopt;
    }
    QList<OfxAccount> accounts;
    accounts.reserve(entries->size());
    for (qsizetype i = 0; i < entries->size(); ++i) {
        OfxAccount account;
        account.initFromOfxAccountsInfo(*entries, i);
        accounts.append(account);
    }
    return accounts;
}

// The bank data is copied into the task, so the caller's object may go away at once. A null
// context counts as one that is gone: the request still runs, but answer is not called.
void getAccountsInfoAsync(const OfxBankInfo& bankInfo, QObject* context, AccountsInfoAnswer answer)
{
    QPointer<QObject> target(context);
    onBackground([bankInfo, target, answer = std::move(answer)] {
        std::optional<BankError> error;
        std::optional<QList<OfxAccount>> accounts = getAccountsInfo(bankInfo, error);
        // Whether the screen is still there is asked on the main thread, where it goes.
        onMain([target, answer, accounts = std::move(accounts), error = std::move(error)] {
            if (!target.isNull())
                answer(accounts, error);
        });
    });
}

} // namespace dorvask::ofxaccount
