// The bank download: the checks before a request, the statement requests of the three kinds,
// the demonstration bank's statement, the report that goes with a failure, and the hand-over
// of the lines to the statement import.

#include "logic/OfxTransactionLoader.h"

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/OfxLogMasking.h"
#include "foundation/Strings.h"
#include "logic/OfxStatementImport.h"
#include "model/Balance.h"
#include "model/OfxFile.h"
#include "model/OfxTransaction.h"
#include "platform/OfxClient.h"
#include "platform/OfxReader.h"
#include "schema/DatabaseProvider.h"
#include "storage/BaseProvider.h"
#include "storage/LogicObject.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <mutex>
#include <utility>

namespace dorvask {

namespace {

// All errors made in this file carry this domain, whether they come from a check, the client or
// the demonstration fetch.
const QString kLoaderErrorDomain = QStringLiteral("OFX_From_Server");
// The pattern the loader asks the client to write and read dates in.
const QString kLoaderClientDateFormat = QStringLiteral("YYYYMMddHHmmss");

// Guards the maker returned by installedLoaderMaker. As a static inside a function it is built on
// first use, so it is ready even for a caller that runs during static initialisation.
std::mutex& loaderMakerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the one shared maker, so hold loaderMakerMutex for as long as the
// reference is used. Until setMaker stores something it is empty, and make builds the plain
// loader.
OfxTransactionLoader::Maker& installedLoaderMaker()
{
    static OfxTransactionLoader::Maker maker;
    return maker;
}

// Writes a visible marker for a null or empty value, so that a blank field in the report cannot be
// taken for a lost one.
QString loaderTextOrEmpty(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("emptyOrNil") : value;
}

// An empty value is still reported as empty, which tells whether a user id or password was there
// at all. Any other value becomes the same fixed mask, so not even its length shows.
QString loaderMaskedText(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("emptyOrNil")
                           : QString::fromLatin1(ofxlogmasking::kMask);
}

// The client's pattern as a date formatter's: "Y" stands for the year there.
QString loaderDatePattern(const OfxClient& client)
{
    // Qt reads only the small "y" as the year and would copy a capital one into the text as a
    // letter. A setting of "YYYYMMddHHmmss" becomes "yyyyMMddHHmmss", which writes 5 March 2024,
    // 14:07:09 as 20240305140709.
    QString pattern = client.setting(QStringLiteral("DateFormat"));
    pattern.replace(u'Y', u'y');
    return pattern;
}

// The checks before any request: a bank, its three sign-on fields and a password. The errors
// are finished texts for the user; they carry nothing to report.
bool checkLoaderBankInfo(const std::optional<OfxBankInfo>& bankInfo,
                         std::optional<BankError>& error, const char* methodName)
{
    // Logs the text, stores it as the error and returns false, so that each check below can end
    // with a single return.
    const auto refuse = [&](const QString& text) {
        logMessage(QStringLiteral("%1: %2").arg(QLatin1String(methodName), text));
        error = BankError(kLoaderErrorDomain, 0, text);
        return false;
    };
    if (!bankInfo)
        return refuse(QStringLiteral("Incorrect bank information."));
    // Pairs each field with the key of its title, so the message can name the field as the user
    // sees it. The first empty one in this order is the one reported.
    const std::pair<const QString*, const char*> fields[] = {
        {&bankInfo->fiId, "FIIDCellTitle"},
        {&bankInfo->fiOrg, "FIOrgCellTitle"},
        {&bankInfo->fiUrl, "FIUrlCellTitle"},
    };
    for (const auto& [value, title] : fields) {
        // A field of blanks counts as empty. The password below is tested as it stands, since
        // blanks may belong to it.
        if (value->trimmed().isEmpty())
            return refuse(Strings::text("ErrorEmptyItem").arg(Strings::text(title)));
    }
    if (bankInfo->ofxPassword.isEmpty())
        return refuse(Strings::text("DirectConnectEmptyPasswordMessage"));
    return true;
}

// The report that goes with a failed request: the bank, the account and the exchange, with the
// user id and the password masked wherever they would stand.
QString loaderReportText(const std::optional<OfxBankInfo>& bankInfo,
                         const std::optional<OfxAccount>& account,
                         const OfxStatementRequest* request, const OfxClient* client)
{
    QString text;
    if (bankInfo) {
        text += QStringLiteral("institutionId: %1\n").arg(bankInfo->institutionId);
        text += QStringLiteral("bankName: %1\n").arg(loaderTextOrEmpty(bankInfo->bankName));
        text += QStringLiteral("fiId: %1\n").arg(loaderTextOrEmpty(bankInfo->fiId));
        text += QStringLiteral("fiOrganization: %1\n").arg(loaderTextOrEmpty(bankInfo->fiOrg));
        text += QStringLiteral("fiUrl: %1\n").arg(loaderTextOrEmpty(bankInfo->fiUrl));
        text += QStringLiteral("ofxUser: %1\n").arg(loaderMaskedText(bankInfo->ofxUser));
        text += QStringLiteral("ofxPassword: %1\n").arg(loaderMaskedText(bankInfo->ofxPassword));
        text += QStringLiteral("ofxAppId: %1\n").arg(loaderTextOrEmpty(bankInfo->ofxAppId));
        text +=
            QStringLiteral("ofxAppVersion: %1\n").arg(loaderTextOrEmpty(bankInfo->ofxAppVersion));
    } else {
        text += QStringLiteral("OfxBankInfo is nil\n");
    }
    if (account) {
        text += QStringLiteral("serviceType: %1\n").arg(account->serviceType);
        text += QStringLiteral("accountId: %1\n").arg(loaderTextOrEmpty(account->accountId));
        text += QStringLiteral("accountType: %1\n").arg(account->accountType);
        text += QStringLiteral("bankId: %1\n").arg(loaderTextOrEmpty(account->bankId));
        text += QStringLiteral("brokerId: %1\n").arg(loaderTextOrEmpty(account->brokerId));
        text += QStringLiteral("description: %1\n").arg(loaderTextOrEmpty(account->description));
    } else {
        text += QStringLiteral("ofxAccount is nil\n");
    }
    // With no request or client the report ends after the bank and the account.
    if (request == nullptr || client == nullptr)
        return text + QStringLiteral("statment is nil");

    switch (request->kind) {
    case OfxStatementKind::Bank:
        text += QStringLiteral("bankStatement\n");
        break;
    case OfxStatementKind::CreditCard:
        text += QStringLiteral("ccStatement\n");
        break;
    case OfxStatementKind::Investment:
        text += QStringLiteral("invStatement\n");
        break;
    }
    text += QStringLiteral("FIId: %1\n").arg(loaderTextOrEmpty(request->signOn.fiId));
    text += QStringLiteral("FIOrganization: %1\n").arg(loaderTextOrEmpty(request->signOn.fiOrg));
    text += QStringLiteral("FIUrl: %1\n").arg(loaderTextOrEmpty(request->signOn.fiUrl));
    text += QStringLiteral("startDate: %1\n").arg(loaderTextOrEmpty(request->startDate));
    text += QStringLiteral("endDate: %1\n").arg(loaderTextOrEmpty(request->endDate));
    text += QStringLiteral("accountId: %1\n").arg(loaderTextOrEmpty(request->accountId));
    // Only the fields that requestStatement fills for the kind are listed: a credit card statement
    // has neither a bank nor a broker id.
    if (request->kind == OfxStatementKind::Bank) {
        text += QStringLiteral("accountType: %1\n").arg(request->accountType);
        text += QStringLiteral("bankId: %1\n").arg(loaderTextOrEmpty(request->bankId));
    } else if (request->kind == OfxStatementKind::Investment) {
        text += QStringLiteral("brokerId: %1\n").arg(loaderTextOrEmpty(request->brokerId));
    }
    // The raw exchange can hold the sign-on inside its text, where masking single fields does not
    // reach, so both directions go through maskCredentials. An exchange that never took place
    // leaves out its heading.
    if (const QString sent = client->requestText(); !sent.isEmpty())
        text += QStringLiteral("OFXRequest:\n%1\n").arg(ofxlogmasking::maskCredentials(sent));
    if (const QString answer = client->answerText(); !answer.isEmpty())
        text += QStringLiteral("OFXResponse:\n%1\n").arg(ofxlogmasking::maskCredentials(answer));
    text += QStringLiteral("DateFormat: %1\n").arg(client->setting(QStringLiteral("DateFormat")));
    text +=
        QStringLiteral("ServerMessage: %1\n").arg(client->setting(QStringLiteral("ServerMessage")));
    text += QStringLiteral("OFXLog: %1\n").arg(client->setting(QStringLiteral("OFXLog")));
    return text;
}

// Builds the error for a request that got past the first checks. The reason stands alone as the
// user's text and again inside the report, which travels under "reportData" in the error's info.
// The code is the client's, or 0 where the fault was found in this file. The client must still be
// the one that made the request, since its texts and settings are read here.
BankError loaderFailure(const char* methodName, const QString& reason, qint32 code,
                        const std::optional<OfxBankInfo>& bankInfo,
                        const std::optional<OfxAccount>& account,
                        const OfxStatementRequest& request, const OfxClient& client)
{
    QString report = QStringLiteral("Error in %1\n").arg(QLatin1String(methodName));
    report += QStringLiteral("Error: %1\n").arg(reason);
    report += loaderReportText(bankInfo, account, &request, &client);
    QVariantMap info;
    info.insert(QStringLiteral("reportData"), report);
    return BankError(kLoaderErrorDomain, code, reason, info);
}

// A statement whose amounts cannot all be read is a damaged one: booking a guess would store a
// wrong payment. The reason, or nothing for a sound statement.
std::optional<QString> unreadableStatementAmount(const OfxStatement& statement)
{
    // doubleValueOfx answers with an empty optional for a text it cannot turn into a number, which
    // keeps a bad amount apart from a true zero.
    const auto unreadable = [](const QString& text) {
        return !OfxAccount::doubleValueOfx(text).has_value();
    };
    // Stops at the first bad row and names its fitId, so the line can be found in the bank's
    // answer.
    for (const OfxStatementRow& row : statement.rows) {
        if (unreadable(row.amount))
            return QStringLiteral("The bank's statement holds an amount that cannot be read: "
                                  "\"%1\" (line %2)")
                .arg(row.amount, row.fitId);
    }
    // Unlike a row's amount, a balance may be missing: an empty text is passed over, and only one
    // that is present but unreadable condemns the statement.
    for (const QString* balance :
         {&statement.availableBalance, &statement.ledgerBalance, &statement.availableCash}) {
        if (!balance->isEmpty() && unreadable(*balance))
            return QStringLiteral("The bank's statement holds a balance that cannot be read: "
                                  "\"%1\"")
                .arg(*balance);
    }
    return std::nullopt;
}

// The demonstration statement: a plain GET (it carries no sign-on), bounded in time and size
// like every bank answer. The content, or the reason it could not be fetched.
struct DemoFetch
{
    // Filled only when the fetch succeeded. It may then still be empty, which means that the
    // server answered with nothing.
    QByteArray content;
    // Empty on success; callers test this and not the content to learn whether the fetch failed.
    QString failure;
};

DemoFetch fetchDemoStatement(const QString& address)
{
    DemoFetch fetched;
    // The fetch blocks its caller in a local event loop until the transfer ends. On the main
    // thread that loop would also handle the window's events in the middle of this call.
    if (isMainThread()) {
        fetched.failure = QStringLiteral("A bank request must not run on the main thread");
        return fetched;
    }
    // Strict mode makes a malformed address invalid where Qt would otherwise repair it. Blanks
    // around the address are cut first, so they alone do not cause a refusal.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http")) {
        fetched.failure =
            QStringLiteral("The bank's address \"%1\" is not a web address").arg(address);
        return fetched;
    }
    QNetworkRequest request(url);
    // Redirects are followed as long as they do not step down from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    const int timeout = OfxClient::transferTimeout();
    QNetworkAccessManager network;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    bool tooLong = false;
    QNetworkReply* reply = network.get(request);
    // The loop is the context object of these connections. It is destroyed before the network
    // manager, so no handler can run on the locals once the function is being left.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // Each arrival starts the wait anew, so the limit is on silence and not on the whole
        // transfer. With a timeout of 30 seconds, pieces that come 20 seconds apart are still
        // accepted.
        timer.start(timeout);
        if (tooLong)
            return;
        // Reads up to one byte more than allowed, to tell a full answer from one that is too long.
        // With a limit of 1000 and 990 bytes held, at most 11 are read: 1000 in all pass, 1001 set
        // tooLong and abort the transfer.
        fetched.content += reply->read(ofxlimits::kMaximumAnswerSize + 1 - fetched.content.size());
        if (fetched.content.size() > ofxlimits::kMaximumAnswerSize) {
            tooLong = true;
            reply->abort();
        }
    });
    // The abort makes the reply finish, which ends the loop; the flag keeps the reason, because
    // the reply itself then reports only a cancelled operation.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeout);
    // A reply that is already finished sends no further signal to end the loop, so the loop is
    // entered only while the transfer is open.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();
    // Takes what is still buffered after the last readyRead, under the same limit plus one byte.
    // An aborted or failed reply is not read further.
    if (!tooLong && reply->error() == QNetworkReply::NoError)
        fetched.content += reply->read(ofxlimits::kMaximumAnswerSize + 1 - fetched.content.size());
    // Without an HTTP answer the attribute is missing and this is 0, so the message below falls
    // back to the network error's own text.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The flags are tested before the reply's error, since both kinds of abort also leave an error
    // there and would otherwise be reported as a mere cancellation. A timeout of 5000 milliseconds
    // is shown as 5 seconds.
    if (timedOut) {
        fetched.failure = QStringLiteral("Timeout. The bank did not answer within %1 seconds.")
                              .arg(timeout / 1000.0);
    } else if (tooLong || fetched.content.size() > ofxlimits::kMaximumAnswerSize) {
        fetched.failure = QStringLiteral("The bank's answer is longer than %1 bytes")
                              .arg(ofxlimits::kMaximumAnswerSize);
    } else if (reply->error() != QNetworkReply::NoError) {
        fetched.failure =
            status >= 400 ? QStringLiteral("The bank's server answered HTTP status %1").arg(status)
                          : reply->errorString();
    }
    reply->deleteLater();
    // A failed fetch hands out no partial content, so a cut-off statement cannot be read as a
    // whole one.
    if (!fetched.failure.isEmpty())
        fetched.content.clear();
    return fetched;
}

// Where the demonstration statement is kept while it is read: the open profile's folder.
QString demoStatementPath(BaseProvider* provider)
{
    // Takes the profile's own folder from a DatabaseProvider, or else the folder that holds the
    // database file. A database at /data/home/base.db gives /data/home/demo.ofx. With neither the
    // path is empty, and downloadDemo reports an error.
    QString folder;
    if (auto* profile = dynamic_cast<DatabaseProvider*>(provider))
        folder = profile->accountPath();
    else if (provider != nullptr && !provider->databasePath().isEmpty())
        folder = QFileInfo(provider->databasePath()).absolutePath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("demo.ofx"));
}

} // namespace

OfxTransactionLoader::OfxTransactionLoader() = default;

OfxTransactionLoader::OfxTransactionLoader(BaseProvider& provider)
    : m_provider(&provider)
{}

OfxTransactionLoader::~OfxTransactionLoader() = default;

// Builds a loader through the installed maker, or a plain one on this provider when there is no
// maker or it returns null. The maker is not handed the provider.
std::unique_ptr<OfxTransactionLoader> OfxTransactionLoader::make(BaseProvider& provider)
{
    // A copy is taken under the lock, so a setMaker on another thread cannot replace the function
    // while it runs.
    Maker maker;
    {
        std::lock_guard lock(loaderMakerMutex());
        maker = installedLoaderMaker();
    }
    // The maker runs outside the lock: it may build a whole import pipeline.
    if (maker) {
        if (std::unique_ptr<OfxTransactionLoader> loader = maker())
            return loader;
    }
    return std::make_unique<OfxTransactionLoader>(provider);
}

// Replaces the maker for later calls of make; loaders already built are not touched. An empty
// maker brings the plain loader back.
void OfxTransactionLoader::setMaker(Maker maker)
{
    std::lock_guard lock(loaderMakerMutex());
    installedLoaderMaker() = std::move(maker);
}

// Null without a provider, or when the logic registered there does not implement the interface.
// The caller borrows the pointer and must not delete it.
OfxStatementImport* OfxTransactionLoader::statementImport() const
{
    if (m_provider == nullptr)
        return nullptr;
    // The statement import registers under the statement files' logic.
    return dynamic_cast<OfxStatementImport*>(
        m_provider->getLogicForType(OfxFile::staticClassName(), OfxFile::staticGetClassLogic()));
}

// ---- Download -----------------------------------------------------------------------------

bool OfxTransactionLoader::loadTransactionsFromBankForCashFlow(const BalancePtr& balance,
                                                               std::optional<BankError>& error)
{
    // False without an error means that there was nothing to work on; the reason for a failed
    // download stands in the error.
    if (!balance || m_provider == nullptr)
        return false;
    const std::optional<OfxBankInfo> bankInfo = OfxBankInfo::ofxBankInfoFromCashFlow(balance.get());
    const std::optional<OfxAccount> account = OfxAccount::ofxAccountFromCashFlow(balance.get());
    // The invalid end date makes requestStatement ask up to the present moment.
    loadTransactionsFromBank(bankInfo, account, balance->ofxUpdateFromDate(), QDateTime(), balance,
                             error);
    // Nothing here clears the error beforehand, so it must come in empty: a value left from an
    // earlier call would stop the import even after a good download.
    if (error)
        return false;
    return importTransactionIntoCashFlow(balance);
}

// Counts the lines that are still ticked. importTransactionIntoCashFlow clears the ticks when the
// import stores nothing, so the count is then 0.
qint32 OfxTransactionLoader::countImportedTransaction() const
{
    return static_cast<qint32>(std::count_if(m_transactions.cbegin(), m_transactions.cend(),
                                             [](const LinePtr& line) { return line->selected(); }));
}

void OfxTransactionLoader::loadTransactionsFromBank(const std::optional<OfxBankInfo>& bankInfo,
                                                    const std::optional<OfxAccount>& account,
                                                    const QDateTime& startDate,
                                                    const QDateTime& endDate,
                                                    const BalancePtr& forCashFlow,
                                                    std::optional<BankError>& error)
{
    // Reset before either path, so that the mark of an earlier download does not outlast the start
    // of this one.
    m_loaded = false;
    // The demonstration bank is tested before the service type, so its statement is handled as a
    // banking one whatever kind the account has.
    if (bankInfo && bankInfo->isDemoBankInfo()) {
        const std::optional<OfxStatement> statement = downloadDemo(bankInfo, account, error);
        loadBankingTransactionsFromStatement(statement, forCashFlow);
        return;
    }
    // A missing account counts as type 0 and falls to the default, where no request is made. Types
    // 1, 2 and 3 choose the bank, credit card and investment requests.
    switch (account ? account->serviceType : 0) {
    case 1:
        loadBankingTransactionsFromStatement(
            loadBankingTransactionsFromBank(bankInfo, account, startDate, endDate, error),
            forCashFlow);
        break;
    case 2:
        loadCreditCardTransactionsFromStatement(
            loadCreditCardTransactionsFromBank(bankInfo, account, startDate, endDate, error),
            forCashFlow);
        break;
    case 3:
        loadInvestmentTransactionsFromStatement(
            loadInvestmentTransactionsFromBank(bankInfo, account, startDate, endDate, error),
            forCashFlow);
        break;
    default:
        break;
    }
}

// This and the next two methods differ only in the kind they pass to requestStatement, where the
// checks, the request and the error handling are shared.
std::optional<OfxStatement> OfxTransactionLoader::loadBankingTransactionsFromBank(
    const std::optional<OfxBankInfo>& bankInfo, const std::optional<OfxAccount>& account,
    const QDateTime& startDate, const QDateTime& endDate, std::optional<BankError>& error)
{
    return requestStatement(StatementKind::Bank, bankInfo, account, startDate, endDate, error);
}

std::optional<OfxStatement> OfxTransactionLoader::loadCreditCardTransactionsFromBank(
    const std::optional<OfxBankInfo>& bankInfo, const std::optional<OfxAccount>& account,
    const QDateTime& startDate, const QDateTime& endDate, std::optional<BankError>& error)
{
    return requestStatement(StatementKind::CreditCard, bankInfo, account, startDate, endDate,
                            error);
}

std::optional<OfxStatement> OfxTransactionLoader::loadInvestmentTransactionsFromBank(
    const std::optional<OfxBankInfo>& bankInfo, const std::optional<OfxAccount>& account,
    const QDateTime& startDate, const QDateTime& endDate, std::optional<BankError>& error)
{
    return requestStatement(StatementKind::Investment, bankInfo, account, startDate, endDate,
                            error);
}

// Returns a statement only if it arrived and all its amounts can be read. An empty result comes
// with an error, except when the bank information or the account is missing.
std::optional<OfxStatement> OfxTransactionLoader::requestStatement(
    StatementKind kind, const std::optional<OfxBankInfo>& bankInfo,
    const std::optional<OfxAccount>& account, const QDateTime& startDate, const QDateTime& endDate,
    std::optional<BankError>& error)
{
    if (!bankInfo || !account)
        return std::nullopt;
    // Used for the log and the failure report only, so that they name the public method that was
    // called.
    const char* methodName = kind == StatementKind::Bank ? "loadBankingTransactionsFromBank"
                             : kind == StatementKind::CreditCard
                                 ? "loadCreditCardTransactionsFromBank"
                                 : "loadInvestmentTransactionsFromBank";
    if (!checkLoaderBankInfo(bankInfo, error, methodName))
        return std::nullopt;

    // The client lives as long as this call, because after a failure its last error, its settings
    // and the exchange are read for the report.
    OfxClient client;
    client.configure(QStringLiteral("OFXDateFormat=") + kLoaderClientDateFormat);
    OfxStatementRequest request;
    // The values go to the members of OfxSignOn by position. All are texts, so two swapped entries
    // would still compile; keep the order equal to the struct's.
    request.signOn = OfxSignOn{bankInfo->fiId,         bankInfo->fiOrg,       bankInfo->fiUrl,
                               bankInfo->ofxUser,      bankInfo->ofxPassword, bankInfo->ofxAppId,
                               bankInfo->ofxAppVersion};
    // Fills only what the kind needs; loaderReportText lists the same fields, so a change here
    // belongs there as well.
    switch (kind) {
    case StatementKind::Bank:
        request.kind = OfxStatementKind::Bank;
        request.accountId = account->accountId;
        request.accountType = account->clientBankAccountType();
        request.bankId = account->bankId;
        request.includeCheckImages = false;
        break;
    case StatementKind::CreditCard:
        request.kind = OfxStatementKind::CreditCard;
        request.accountId = account->accountId;
        break;
    case StatementKind::Investment:
        request.kind = OfxStatementKind::Investment;
        request.accountId = account->accountId;
        request.brokerId = account->brokerId;
        request.includeTransactions = true;
        request.includeBalances = true;
        break;
    }
    const QString pattern = loaderDatePattern(client);
    // Read once, so that the test of the start and the default end use the same moment. If it is
    // 10 June, a start of 1 June is sent, while one of 11 June leaves startDate empty.
    const QDateTime now = Clock::now();
    // A start that is not in the past asks for nothing the bank has; its own period applies.
    if (startDate.isValid() && startDate < now)
        request.startDate = QLocale::c().toString(startDate.toLocalTime(), pattern);
    // Both dates are written in local time. The C locale keeps the digits plain whatever language
    // the user has set.
    request.endDate =
        QLocale::c().toString((endDate.isValid() ? endDate : now).toLocalTime(), pattern);
    // Has to be set before the request is sent, or the exchange would not go to this log.
    client.configure(QStringLiteral("OFXLog=") + BaseProvider::getOfxLogFilePath(true));

    std::optional<OfxStatement> statement = client.statement(request);
    if (!statement) {
        // This refusal gets a finished text for the user and no report, unlike the other failures
        // of the client.
        if (client.lastFailure() == OfxClient::Failure::InsecureAddress) {
            error = BankError(kLoaderErrorDomain, 0,
                              Strings::text("DirectConnectInsecureAddressMessage"));
            return std::nullopt;
        }
        error = loaderFailure(methodName, client.lastErrorText(), client.lastErrorCode(), bankInfo,
                              account, request, client);
        return std::nullopt;
    }
    // One unreadable amount rejects the whole statement, so the import does not see part of it.
    if (const std::optional<QString> damage = unreadableStatementAmount(*statement)) {
        error = loaderFailure(methodName, *damage, 0, bankInfo, account, request, client);
        return std::nullopt;
    }
    return statement;
}

// Fetches the demonstration statement itself, keeps it in a file for a moment and has the client
// read that file. The results follow requestStatement: a statement, or nothing with the reason in
// the error.
std::optional<OfxStatement>
OfxTransactionLoader::downloadDemo(const std::optional<OfxBankInfo>& bankInfo,
                                   const std::optional<OfxAccount>& account,
                                   std::optional<BankError>& error)
{
    constexpr const char* methodName = "loadBankingTransactionsFromBank";
    if (!bankInfo || !account)
        return std::nullopt;
    if (!checkLoaderBankInfo(bankInfo, error, methodName))
        return std::nullopt;

    // The demo exchanges nothing worth a log; an earlier request's must not pass for its own.
    (void)BaseProvider::getOfxLogFilePath(true);
    // The client sends no request here; it reads the file and supplies the settings and error
    // texts for the report.
    OfxClient client;
    client.configure(QStringLiteral("OFXDateFormat=") + kLoaderClientDateFormat);
    client.configure(QStringLiteral("CodePage=4"));
    // The report describes a bank statement that was never asked for.
    OfxStatementRequest reader;
    reader.signOn.fiId = bankInfo->fiId;
    reader.signOn.fiOrg = bankInfo->fiOrg;
    reader.signOn.fiUrl = bankInfo->fiUrl;

    const DemoFetch fetched = fetchDemoStatement(bankInfo->fiUrl);
    if (!fetched.failure.isEmpty()) {
        error = loaderFailure(methodName, fetched.failure, 0, bankInfo, account, reader, client);
        return std::nullopt;
    }
    // An empty answer is a statement without lines and not a failure. It returns before a file is
    // made.
    if (fetched.content.isEmpty())
        return OfxStatement();

    const QString path = demoStatementPath(m_provider);
    if (path.isEmpty()) {
        error =
            loaderFailure(methodName, QStringLiteral("No profile folder to read the statement in"),
                          0, bankInfo, account, reader, client);
        return std::nullopt;
    }
    // Whatever happens while it is read, the copy does not stay.
    const auto removeCopy = qScopeGuard([&path] { QFile::remove(path); });
    // QSaveFile writes to a temporary file and puts it under the final name only at commit, so a
    // failed write leaves no half statement there. The commit must come before the client opens
    // the path.
    QSaveFile copy(path);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(fetched.content) != fetched.content.size() ||
        !copy.commit()) {
        error = loaderFailure(
            methodName,
            QStringLiteral("The statement could not be kept: %1").arg(copy.errorString()), 0,
            bankInfo, account, reader, client);
        return std::nullopt;
    }
    std::optional<OfxStatement> statement = client.readStatementFile(OfxStatementKind::Bank, path);
    if (!statement) {
        error = loaderFailure(methodName, client.lastErrorText(), client.lastErrorCode(), bankInfo,
                              account, reader, client);
        return std::nullopt;
    }
    // The demonstration statement is held to the same test as a real one, since its lines go into
    // the account in the same way.
    if (const std::optional<QString> damage = unreadableStatementAmount(*statement)) {
        error = loaderFailure(methodName, *damage, 0, bankInfo, account, reader, client);
        return std::nullopt;
    }
    return statement;
}

bool OfxTransactionLoader::importTransactionIntoCashFlow(const BalancePtr& forCashFlow)
{
    // The order below matters: transfers must get their counter-accounts before importArray, which
    // could not store them otherwise.
    OfxStatementImport* import = statementImport();
    if (import == nullptr || !forCashFlow) {
        logMessage(QStringLiteral("No statement import to take the downloaded lines"));
        return false;
    }
    import->fillCashForDownloadedTransfers(m_transactions, forCashFlow);
    // The lines are added without replacing, dated now, together with the balance and its date
    // from the download. Without a known bank account the account id is passed as an empty text.
    const bool stored = import->importArray(m_transactions, false, Clock::now(), forCashFlow,
                                            m_ofxAccount ? m_ofxAccount->accountId : QString(),
                                            m_balanceDate, m_balance);
    // Nothing came in after all: the account keeps what it had and nothing counts as new.
    if (!stored) {
        for (const LinePtr& line : std::as_const(m_transactions))
            line->setSelected(false);
    }
    return stored;
}

} // namespace dorvask
