#pragma once

// One installation of the program with its profile open and cloud synchronisation ready: the
// tests build it in their own process, the helper process builds the second one the same way.

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/ShellHooks.h"
#include "foundation/UserDefaults.h"
#include "logic/BalanceLogic.h"
#include "logic/LogicRegistry.h"
#include "logic/PayeeLogic.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "model/UserAccount.h"
#include "platform/CloudContainer.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/OpenProfile.h"
#include "storage/SqliteFunctions.h"
#include "sync/CloudSyncLogic.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

#include <sqlite3.h>

#include <memory>

namespace dorvask::test {

class CloudInstallation
{
public:
    // The documents folder, user defaults and keychain must already be this installation's.
    explicit CloudInstallation(const QString& container, int state = 2)
    {
        registerLogics();
        CloudSyncLogic::registerTransport();
        UserDefaults::standard().setObject(container, CloudContainer::folderKey());
        list = std::make_shared<AccountDataProvider>();
        OpenProfile::setAccountProvider(list);
        BaseSettingsHandler::setUseiCloud(true);
        if (const auto account = list->lastAccount())
            account->setTypeDownloadDatabase(state);
        open();
    }
    ~CloudInstallation() { close(); }
    CloudInstallation(const CloudInstallation&) = delete;
    CloudInstallation& operator=(const CloudInstallation&) = delete;

    void open()
    {
        if (const auto account = list->lastAccount())
            provider = DatabaseProvider::open(account->primaryKey());
        if (provider)
            OpenProfile::setDataProvider(provider);
    }
    void close()
    {
        if (provider)
            cloud().waitForIdle();
        OpenProfile::setDataProvider(nullptr);
        provider.reset();
        QCoreApplication::processEvents();
    }
    // Closes everything, as the program does at its end.
    void closeAll()
    {
        close();
        OpenProfile::setAccountProvider(nullptr);
        list.reset();
    }

    [[nodiscard]] std::shared_ptr<UserAccount> account() const { return list->lastAccount(); }
    [[nodiscard]] SyncLogic& journal() const { return *provider->logicFor<SyncLogic, Sync>(); }
    [[nodiscard]] CloudSyncLogic& cloud() const
    {
        return *dynamic_cast<CloudSyncLogic*>(journal().cloudLogic());
    }
    [[nodiscard]] PayeeLogic& payees() const { return *provider->logicFor<PayeeLogic, Payee>(); }

    std::shared_ptr<Payee> addPayee(const QString& name)
    {
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        return payees().addObject(payee) ? payee : nullptr;
    }
    bool renamePayee(const QString& key, const QString& name)
    {
        const auto payee = std::dynamic_pointer_cast<Payee>(payees().getObject(key));
        if (!payee)
            return false;
        payee->setName(name);
        return payees().editObject(payee);
    }
    [[nodiscard]] QString payeeName(const QString& key) const
    {
        const auto payee = std::dynamic_pointer_cast<Payee>(payees().getObject(key));
        return payee ? payee->name() : QString();
    }

    // Accounts and their expenses, saved as the editors save them.
    std::shared_ptr<Balance> addAccount(const QString& name)
    {
        auto account = std::make_shared<Balance>();
        account->setName(name);
        account->setCurrency(provider->defaultCurrency());
        BaseLogic& accounts = *provider->logicFor<BalanceLogic, Balance>();
        return accounts.addObject(account) ? account : nullptr;
    }
    std::shared_ptr<Transaction> addExpense(const QString& accountKey, double sum)
    {
        auto* accounts = provider->logicFor<BalanceLogic, Balance>();
        auto* types = provider->logicFor<TransactionTypeLogic, TransactionType>();
        const auto account = std::dynamic_pointer_cast<Balance>(accounts->getObject(accountKey));
        if (!account)
            return nullptr;
        auto transaction = std::make_shared<Transaction>();
        transaction->setTransactionType(
            types->getTransactionTypeByIdentifier(TransactionType::Expense));
        transaction->setClassType(provider->defaultClassType());
        transaction->setCashFlow(account);
        transaction->setSum(sum);
        transaction->setDate(Clock::now());
        BaseLogic& transactions = *provider->logicFor<TransactionLogic, Transaction>();
        return transactions.addObject(transaction) ? transaction : nullptr;
    }
    bool setExpenseSum(const QString& key, double sum)
    {
        BaseLogic& transactions = *provider->logicFor<TransactionLogic, Transaction>();
        const auto transaction =
            std::dynamic_pointer_cast<Transaction>(transactions.getObject(key));
        if (!transaction)
            return false;
        transaction->setSum(sum);
        return transactions.editObject(transaction);
    }
    bool deleteTransaction(const QString& key)
    {
        BaseLogic& transactions = *provider->logicFor<TransactionLogic, Transaction>();
        const auto transaction = transactions.getObject(key);
        return transaction && transactions.deleteObject(transaction);
    }

    // Sends what is staged and runs passes over the cloud folder until nothing moves.
    void settle()
    {
        for (int round = 0; round < 2; ++round) {
            cloud().writeToiCloud();
            cloud().waitForIdle();
            QCoreApplication::processEvents();
            if (auto* query = cloud().newQuery())
                query->rescan();
            if (auto* query = cloud().oldQuery())
                query->rescan();
            QCoreApplication::processEvents();
            cloud().waitForIdle();
            QCoreApplication::processEvents();
        }
    }

    // Every row of the nine journaled tables, as text, in key order.
    [[nodiscard]] QStringList dump() const
    {
        QStringList rows;
        for (const QString& table : SyncLogic::syncTableNameArray()) {
            const QByteArray sql = "SELECT * FROM `" + table.toUtf8() + "` ORDER BY 1";
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(provider->database(), sql.constData(), -1, &statement,
                                   nullptr) != SQLITE_OK) {
                rows.append(table + QStringLiteral(": unreadable"));
                continue;
            }
            while (sqlite3_step(statement) == SQLITE_ROW) {
                QStringList columns{table};
                for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                    const auto* text =
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                    columns.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
                }
                rows.append(columns.join(QLatin1Char('|')));
            }
            sqlite3_finalize(statement);
        }
        return rows;
    }

    std::shared_ptr<AccountDataProvider> list;
    std::shared_ptr<DatabaseProvider> provider;
};

} // namespace dorvask::test
