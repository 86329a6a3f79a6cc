// The status bits beside each account, the downloads of direct-connect accounts, and the
// category a user gives one transaction of the last statement import passed on to its
// look-alikes.

#include "foundation/DateWithString.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/OfxLogMasking.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/ExceptionsHandler.h"
#include "logic/OfxTransactionLoader.h"
#include "logic/RequesPasswordBalance.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/OfxBalance.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "platform/NetworkReachability.h"
#include "platform/OfxClient.h"
#include "storage/BaseProvider.h"
#include "storage/ImportTransactionLogLookup.h"
#include "storage/LogicFactory.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace dorvask {

namespace {

// The account's fields the status bits depend on, read on the thread that writes them.
struct StatusSnapshot
{
    QString key;
    qint32 smallStatus = 0;
    bool useDirectConnect = false;
    bool hasLastUpdate = false;
    bool calculateSum = false;
    double sum = 0;
};

StatusSnapshot snapshotOf(const Balance& balance)
{
    StatusSnapshot snapshot;
    snapshot.key = balance.primaryKey();
    snapshot.smallStatus = balance.smallStatus();
    snapshot.useDirectConnect = balance.useDirectConnect();
    snapshot.hasLastUpdate = balance.ofxLastUpdateDate().isValid();
    snapshot.calculateSum = balance.calculateSum();
    snapshot.sum = balance.sum();
    return snapshot;
}

// The bank-reported balance of the account; null while no statement import is installed.
std::shared_ptr<OfxBalance> reportedBalance(BaseProvider& store, const QString& key)
{
    // Asking for a logic nobody registered only logs its absence, on every status.
    if (!LogicFactory::isRegistered(OfxBalance::staticGetClassLogic()))
        return nullptr;
    OfxBalanceLookup* lookup = store.ofxBalanceLookup();
    return lookup != nullptr ? lookup->getObjectByBalancePrimaryKey(key) : nullptr;
}

bool lastImportHasDuplicates(BaseProvider& store, const QString& key)
{
    const QString logicName = QStringLiteral("ImportTransactionLogLogic");
    if (!LogicFactory::isRegistered(logicName))
        return false;
    auto* lookup = dynamic_cast<ImportTransactionLogLookup*>(
        store.getLogicForType(QStringLiteral("ImportTransactionLog"), logicName));
    return lookup != nullptr && lookup->hasLastImportedTransactionsDuplicatesForCashFlow(key);
}

qint32 computeStatus(BaseProvider& store, const StatusSnapshot& account)
{
    qint32 status = account.smallStatus;
    const std::shared_ptr<OfxBalance> reported = reportedBalance(store, account.key);
    // A sum still being computed says nothing about the bank's figure.
    if (reported && reported->ofxBalanceDate().isValid() && account.calculateSum &&
        std::fabs(account.sum - reported->ofxBalance()) >= Balance::kSumTolerance) {
        status |= Balance::kStatusSumDiffersFromBank;
        // Possible duplicates only matter as the likely reason for the difference.
        if ((account.useDirectConnect || account.hasLastUpdate) && !reported->ignoreDuplicate() &&
            lastImportHasDuplicates(store, account.key))
            status |= Balance::kStatusSumDiffersFromBank | Balance::kStatusPossibleDuplicates;
    }
    if (account.hasLastUpdate && !account.useDirectConnect)
        status |= Balance::kStatusStatementsTaken;
    return status;
}

// Keys in the form the program makes; nothing else names a file.
bool isAccountKey(const QString& key)
{
    static const QRegularExpression form(QStringLiteral("\\A[A-Za-z0-9-]{1,64}\\z"));
    return form.match(key).hasMatch();
}

// The download log is ours and one exchange long; anything larger is not worth a report.
constexpr qint64 kMaxLogBytes = 16 * 1024 * 1024;

// Keeps the general download log as the account's own, with the sign-on values masked, since
// that copy travels in error reports. The error then names it; without a copy it stays as it is.
BankError withAccountLog(const BankError& error, const QString& key)
{
    const QString generalPath = BaseProvider::getOfxLogFilePath(false);
    if (!QFileInfo::exists(generalPath))
        return error;
    if (!isAccountKey(key)) {
        logMessage(QStringLiteral("No download log kept for an account key of a foreign form"));
        return error;
    }
    QFile general(generalPath);
    if (!general.open(QIODevice::ReadOnly))
        return error;
    if (general.size() > kMaxLogBytes) {
        logMessage(QStringLiteral("The download log of %1 bytes was not kept").arg(general.size()));
        return error;
    }
    const QByteArray masked = ofxlogmasking::maskCredentials(general.readAll());
    general.close();

    const QString ownPath = BaseProvider::getOfxLogFilePathForCashFlowPrimaryKey(key);
    if (ownPath.isEmpty())
        return error;
    QSaveFile own(ownPath);
    if (!own.open(QIODevice::WriteOnly) || own.write(masked) != masked.size() || !own.commit()) {
        logMessage(QStringLiteral("The download log could not be kept: %1").arg(own.errorString()));
        return error;
    }
    QVariantMap info = error.userInfo;
    info.insert(QStringLiteral("logPath"), ownPath);
    return BankError(error.domain, error.code, error.description, info);
}

// Two transactions of one import that the user would file under one category.
bool looksAlike(const Transaction& picked, const Transaction& other)
{
    const std::shared_ptr<Payee> payee = picked.payee();
    const std::shared_ptr<Payee> otherPayee = other.payee();
    if (payee && otherPayee && payee->name() == otherPayee->name())
        return true;
    if (!payee && !otherPayee && !picked.description().isEmpty() &&
        picked.description() == other.description())
        return true;
    return !picked.ofxPAYEEID().isEmpty() && picked.ofxPAYEEID() == other.ofxPAYEEID();
}

} // namespace

// ---- Status ------------------------------------------------------------------------------

void BalanceLogic::calcStatus(const std::shared_ptr<Balance>& balance, qint32 oldStatus,
                              std::function<void(qint32)> complition)
{
    if (!balance || provider() == nullptr)
        return;
    const StatusSnapshot snapshot = snapshotOf(*balance);
    m_statusQueue->async([this, snapshot, oldStatus, complition = std::move(complition)] {
        BaseProvider* store = provider();
        if (store == nullptr)
            return;
        const qint32 status = guarded("calcStatus:oldStatus:complition:", oldStatus,
                                      [&] { return computeStatus(*store, snapshot); });
        if (status == oldStatus)
            return;
        onMain(m_mainContext.get(), [this, status, complition] {
            if (complition)
                complition(status);
            sendDelegate();
        });
    });
}

// ---- Downloads ---------------------------------------------------------------------------

qint32 BalanceLogic::downloadOfxTransactionsForCashFlow(const BalancePtr& balance)
{
    BaseProvider* store = provider();
    if (!balance || store == nullptr)
        return 0;
    return guarded("downloadOfxTransactionsForCashFlow:", 0, [&] {
        const std::unique_ptr<OfxTransactionLoader> loader = OfxTransactionLoader::make(*store);
        std::optional<BankError> error;
        {
            // The general log holds one exchange: this account's, up to its own copy, so no other
            // request (another account's, a settings screen's) may start it afresh meanwhile.
            QMutexLocker exchangeLock(&OfxClient::exchangeMutex());
            if (!loader->loadTransactionsFromBankForCashFlow(balance, error) && !error)
                logMessage(QStringLiteral("A statement download failed without saying why"));
            if (error)
                error = withAccountLog(*error, balance->primaryKey());
        }
        if (error)
            ExceptionsHandler::handleError(*error);
        const qint32 count = std::max<qint32>(0, loader->countImportedTransaction());
        // Both sums are taken here; whether the account shows the cleared one is read on the
        // main thread, where its settings are written.
        const double sum = getSumForObject(balance, false);
        const double clearedSum = getSumForObject(balance, true);
        publishDownloadResult(balance, error, sum, clearedSum);
        return count;
    });
}

void BalanceLogic::publishDownloadResult(const BalancePtr& balance,
                                         const std::optional<BankError>& error, double sum,
                                         double clearedSum)
{
    auto apply = [this, balance, error, sum, clearedSum] {
        balance->setUpdateError(error);
        {
            const std::lock_guard lock(balance->sumMutex());
            balance->setSum(sum);
            balance->setClearedSum(balance->useReconcile() ? clearedSum : sum);
        }
        balance->refreshStatus();
        sendDelegate();
        if (TransactionLogic* transactions = transactionLogic())
            transactions->perform();
    };
    if (isMainThread())
        apply();
    else
        onMain(m_mainContext.get(), std::move(apply));
}

void BalanceLogic::tellDownloadEnded(const BalancePtr& account, const char* textKey, qint64 ticket)
{
    // Downloads queued one after the other end one after the other: the screen shows only the
    // outcome of the last, which the ones before would otherwise cover up or follow.
    const bool last =
        ticket > 0 ? ticket == m_lastDownloadTicket : m_directConnectQueue->operationCount() == 0;
    BalanceLogicDelegate* target = delegate();
    if (!last || target == nullptr)
        return;
    if (account)
        target->directConnectSyncCompleteAndShowItem(account);
    else
        target->directConnectSyncCompleteAndShowText(Strings::text(textKey));
}

void BalanceLogic::downloadOfxTransactionsForItem(const BalancePtr& balance)
{
    if (provider() == nullptr)
        return;
    guardedCall("downloadOfxTransactionsForItem:", [&] {
        if (!NetworkReachability::current().isInternetReachable()) {
            ShellHooks::current()->showAlertWithMessage(Strings::text("NoInternetConnection"));
            tellDownloadEnded(nullptr, "DirectConnectNoUpdateDataMessage", 0);
            return;
        }

        if (balance) {
            const qint64 ticket = ++m_lastDownloadTicket;
            m_directConnectQueue->async([this, balance, ticket] {
                if (provider() == nullptr)
                    return;
                const qint32 count = downloadOfxTransactionsForCashFlow(balance);
                onMain(m_mainContext.get(), [this, balance, count, ticket] {
                    tellDownloadEnded(count > 0 ? balance : nullptr,
                                      "DirectConnectNoUpdateDataMessage", ticket);
                });
            });
            return;
        }

        BalanceList withPassword;
        BalanceList withoutPassword;
        for (const BalancePtr& account : getArrayDirectConnect())
            (account->ofxPassword().isEmpty() ? withoutPassword : withPassword).append(account);

        // One password queue at a time: while one asks (its alert may be open), a new round only
        // downloads the accounts that have a password, and the queue goes on as it was.
        if (!withoutPassword.isEmpty() && !m_passwordRequest)
            startPasswordRequest(withoutPassword);
        if (withPassword.isEmpty()) {
            tellDownloadEnded(nullptr, "DirectConnectNoUpdateDataMessage", 0);
            return;
        }
        const qint64 ticket = ++m_lastDownloadTicket;
        m_directConnectQueue->async([this, withPassword, ticket] {
            qint32 total = 0;
            BalanceList updated;
            for (const BalancePtr& account : withPassword) {
                // A closed profile stops the round; a failed account does not.
                if (provider() == nullptr)
                    return;
                const qint32 count = downloadOfxTransactionsForCashFlow(account);
                total += count;
                if (count > 0)
                    updated.append(account);
            }
            onMain(m_mainContext.get(), [this, total, updated, ticket] {
                if (total == 0) {
                    tellDownloadEnded(nullptr, "DirectConnectNoUpdateDataMessage", ticket);
                    return;
                }
                perform();
                tellDownloadEnded(updated.size() == 1 ? updated.first() : nullptr,
                                  "DirectConnectUpdateDataMessage", ticket);
            });
        });
    });
}

void BalanceLogic::startPasswordRequest(const BalanceList& accounts)
{
    const std::shared_ptr<RequesPasswordBalance> queue = RequesPasswordBalance::make(*this);
    m_passwordRequest = queue;
    queue->setDoneHandler([this, held = queue.get()] {
        // A finished queue lets go of itself only.
        if (m_passwordRequest.get() == held)
            m_passwordRequest.reset();
    });
    queue->setItemArray(accounts);
    // Held here as well: the queue may finish, and be let go, inside its own request().
    queue->request();
}

void BalanceLogic::dropPasswordRequest()
{
    if (const std::shared_ptr<RequesPasswordBalance> queue = std::move(m_passwordRequest))
        queue->setDoneHandler(nullptr);
}

BalanceLogic::BalanceList BalanceLogic::getArrayDirectConnect()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return {};
    return guarded("getArrayDirectConnect", BalanceList(), [&] {
        BalanceList accounts;
        Statement statement = store->prepareStatement(
            "SELECT * FROM `balance` WHERE `useDirectConnect` = 1 AND `isDeleted` = 0 "
            "ORDER BY rowid");
        while (statement && store->sqlite3_step(statement) == SQLITE_ROW) {
            if (auto account =
                    std::dynamic_pointer_cast<Balance>(getObjectWithStatement(statement)))
                accounts.append(account);
        }
        return accounts;
    });
}

bool BalanceLogic::existUseDirectConnect()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    return guarded("existUseDirectConnect", false, [&] {
        Statement statement = store->prepareStatement(
            "SELECT 1 FROM `balance` WHERE `useDirectConnect` = 1 AND `isDeleted` = 0 LIMIT 1");
        return statement && store->sqlite3_step(statement) == SQLITE_ROW;
    });
}

bool BalanceLogic::isDirectConnectSupported()
{
    if (isDirectConnectSupportedCountry())
        return true;
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    // Once an account used it, even one deleted since, the settings stay reachable.
    return guarded("isDirectConnectSupported", false, [&] {
        Statement statement =
            store->prepareStatement("SELECT 1 FROM `balance` WHERE `useDirectConnect` = 1 LIMIT 1");
        return statement && store->sqlite3_step(statement) == SQLITE_ROW;
    });
}

bool BalanceLogic::isDirectConnectSupportedCountry()
{
    static const QList<QLocale::Territory> territories{QLocale::UnitedStates, QLocale::Canada};
    return territories.contains(QLocale::system().territory());
}

QDateTime BalanceLogic::getDateLastTransactions(const BalancePtr& balance)
{
    BaseProvider* store = provider();
    if (store == nullptr || !balance || balance->primaryKey().isEmpty())
        return {};
    return guarded("getDateLastTransactions:", QDateTime(), [&] {
        // Opening balances and adjustments are the program's, not the bank's: a download
        // proposes to start after the account's last real movement.
        Statement statement = store->prepareStatement(
            "SELECT MAX(t.`date`) FROM `transactions` AS t JOIN `transactionType` AS tt ON "
            "tt.`primaryKey` = t.`transactionTypePrimaryKey` WHERE t.`isDeleted` = 0 AND "
            "tt.`identifier` < ? AND (t.`cashFlowPrimaryKey` = ? OR "
            "t.`secondCashFlowPrimaryKey` = ?)");
        if (!statement)
            return QDateTime();
        sqliteBindInt(statement.get(), 1, TransactionType::OpeningBalance);
        sqliteBindString(statement.get(), 2, balance->primaryKey());
        sqliteBindString(statement.get(), 3, balance->primaryKey());
        if (store->sqlite3_step(statement) != SQLITE_ROW ||
            sqlite3_column_type(statement.get(), 0) == SQLITE_NULL)
            return QDateTime();
        return datewithstring::dateWithTimeInterval(
            sqliteColumnDouble(statement.get(), 0, store->database()));
    });
}

// ---- Category propagation within the last import -----------------------------------------

bool BalanceLogic::checkTransactionIfContainsLastImported(const TransactionPtr& t)
{
    // The mode covers one pick only, whatever comes of it.
    const bool mode = m_showLastImportedMode.exchange(false);
    const TransactionList imported = lastImportedArray();
    TransactionLogic* transactions = transactionLogic();
    BaseProvider* store = provider();
    if (!t || !mode || transactions == nullptr || store == nullptr)
        return false;
    const qint32 classType = t->transactionClassType();
    const std::shared_ptr<Categories> category = t->category();
    const std::shared_ptr<TransactionType> type = t->transactionType();
    if ((classType != Transaction::Imported && classType != Transaction::Registered) || !category ||
        !type || imported.isEmpty())
        return false;
    const QString key = t->primaryKey();
    const auto sameKey = [&key](const TransactionPtr& other) {
        return other && other->primaryKey() == key;
    };
    if (std::none_of(imported.cbegin(), imported.cend(), sameKey))
        return false;

    return guarded("checkTransactionIfContainsLastImported:", false, [&] {
        // Every look-alike gets the category or none does.
        if (!beginTransaction())
            return false;
        int changed = 0;
        for (const TransactionPtr& other : imported) {
            if (!other || other->category() || sameKey(other))
                continue;
            const std::shared_ptr<TransactionType> otherType = other->transactionType();
            if (!otherType || otherType->identifier() == TransactionType::Transfer ||
                otherType->isSystemTransactionType() || otherType->isIncome() != type->isIncome())
                continue;
            if (!looksAlike(*t, *other))
                continue;
            other->setCategory(category);
            // The pick is saved from a register's loading queue; the screens read `other` on
            // the main thread, so the rollback puts it back there.
            store->onRollback(
                [this, other] { restoreOnMain([other] { other->setCategory(nullptr); }); });
            if (!transactions->editObject(other, true, SyncPtr(), false, true)) {
                rollbackTransaction();
                return false;
            }
            ++changed;
        }
        if (!commitTransaction() || changed == 0)
            return false;
        transactions->litePerform();
        return true;
    });
}

BalanceLogic::TransactionList BalanceLogic::lastImportedArray() const
{
    QMutexLocker lock(&m_lastImportedMutex);
    return m_lastImportedArray.value_or(TransactionList());
}

void BalanceLogic::setLastImportedArray(const std::optional<TransactionList>& transactions)
{
    QMutexLocker lock(&m_lastImportedMutex);
    m_lastImportedArray = transactions;
}

bool BalanceLogic::showLastImportedMode() const
{
    return m_showLastImportedMode.load();
}

void BalanceLogic::setShowLastImportedMode(bool mode)
{
    m_showLastImportedMode.store(mode);
}

SerialQueue& BalanceLogic::statusQueue()
{
    return *m_statusQueue;
}

SerialQueue& BalanceLogic::directConnectQueue()
{
    return *m_directConnectQueue;
}

} // namespace dorvask
