/*
 * Opens a real profile on a given cloud folder and offers the edits and read-outs that
 * synchronisation tests need. The constructor sets process-wide state (transport, user defaults,
 * the providers held by OpenProfile) before it opens the database, so two of these in one process
 * would overwrite each other's settings. Edits go through the logic objects of the open provider
 * and name their target by primary key, so a key from one installation can be looked up in
 * another. After edits, settle() moves the changes through the folder, and the sum and dump
 * read-outs give text that can be compared between installations.
 */
#pragma once

// One installation of the program with its profile open and cloud synchronisation ready: the
// tests build it in their own process, the helper process builds the second one the same way.

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/ShellHooks.h"
#include "foundation/UserDefaults.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/LogicRegistry.h"
#include "logic/PayeeLogic.h"
#include "logic/PlanItemLogic.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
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
        // Cloud traffic is directed to the caller's folder through the user defaults, which is why
        // this is set before the profile opens. Installations meet by being given the same folder.
        UserDefaults::standard().setObject(container, CloudContainer::folderKey());
        list = std::make_shared<AccountDataProvider>();
        OpenProfile::setAccountProvider(list);
        BaseSettingsHandler::setUseiCloud(true);
        // The state is put on the account before open() uses that account. With no last account
        // both this and the opening are skipped, and provider stays null.
        if (const auto account = list->lastAccount())
            account->setTypeDownloadDatabase(state);
        open();
    }
    // Only the profile is closed here; the account list stays registered with OpenProfile unless
    // closeAll() ran before. After closeAll() this second close() finds provider null and has
    // nothing to wait for.
    ~CloudInstallation() { close(); }
    // A copy would share the provider, and destroying either one would clear the global data
    // provider under the other.
    CloudInstallation(const CloudInstallation&) = delete;
    CloudInstallation& operator=(const CloudInstallation&) = delete;

    // Can follow close() to reopen the profile, since close() keeps the account list. It does not
    // follow closeAll(), which drops the list read here.
    void open()
    {
        if (const auto account = list->lastAccount())
            provider = DatabaseProvider::open(account->primaryKey());
        if (provider)
            OpenProfile::setDataProvider(provider);
    }
    void close()
    {
        // The wait has to come first: cloud() is reached through provider, and running cloud work
        // must end before the references to the database go. A null provider means already closed,
        // so calling close() again is harmless.
        if (provider)
            cloud().waitForIdle();
        OpenProfile::setDataProvider(nullptr);
        provider.reset();
        // Delivers what the finished work and the closing posted to the main thread, so that it
        // does not surface in a later step of the test.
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
    // Like the other accessors and edits, this dereferences provider unchecked, so the profile
    // must be open.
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
        // Null tells the caller that the save was refused; otherwise the returned object supplies
        // the key for later calls.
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
        // An unknown key and a payee with an empty name both give an empty string.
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
    bool renameAccount(const QString& key, const QString& name)
    {
        BaseLogic& accounts = *provider->logicFor<BalanceLogic, Balance>();
        const auto account = std::dynamic_pointer_cast<Balance>(accounts.getObject(key));
        if (!account)
            return false;
        account->setName(name);
        return accounts.editObject(account);
    }
    bool deleteAccount(const QString& key)
    {
        BaseLogic& accounts = *provider->logicFor<BalanceLogic, Balance>();
        const auto account = accounts.getObject(key);
        return account && accounts.deleteObject(account);
    }
    std::shared_ptr<Transaction> addExpense(const QString& accountKey, double sum)
    {
        auto* accounts = provider->logicFor<BalanceLogic, Balance>();
        auto* types = provider->logicFor<TransactionTypeLogic, TransactionType>();
        const auto account = std::dynamic_pointer_cast<Balance>(accounts->getObject(accountKey));
        // An expense needs an existing account; an unknown key ends the call before anything is
        // created.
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

    // Monthly plan lines, each on an expense category of its own, saved as the budget editor
    // saves them.
    QString addPlanLine(const QString& categoryName, double sum)
    {
        auto category = std::make_shared<Categories>();
        category->setName(categoryName);
        category->setFlowType(Categories::kExpense);
        // The category is saved before the line that refers to it. An empty key is returned if
        // either save fails, so after a failed second save the category already exists.
        if (!provider->logicFor<CategoryLogic, Categories>()->addObject(category))
            return {};
        auto line = std::make_shared<PlanItem>();
        auto rule = std::make_shared<Periodicity>();
        rule->setPeriodicityType(Periodicity::TypeMonthly);
        rule->setCount(1);
        // Forty days back always falls in an earlier calendar month, as no month exceeds 31 days:
        // 10 March of a common year gives 29 January. The other date is passed as a null
        // QDateTime.
        if (!provider->logicFor<PlanItemLogic, PlanItem>()->savePlanItem(
                line, category, sum, nullptr, nullptr, nullptr, Clock::now().addDays(-40),
                QDateTime(), rule))
            return {};
        return line->primaryKey();
    }
    bool setPlanSum(const QString& key, double sum)
    {
        BaseLogic& lines = *provider->logicFor<PlanItemLogic, PlanItem>();
        const auto line = std::dynamic_pointer_cast<PlanItem>(lines.getObject(key));
        if (!line)
            return false;
        line->setSum(sum);
        return lines.editObject(line);
    }
    bool deletePlanLine(const QString& key)
    {
        BaseLogic& lines = *provider->logicFor<PlanItemLogic, PlanItem>();
        const auto line = lines.getObject(key);
        return line && lines.deleteObject(line);
    }
    [[nodiscard]] double planSum(const QString& key) const
    {
        BaseLogic& lines = *provider->logicFor<PlanItemLogic, PlanItem>();
        const auto line = std::dynamic_pointer_cast<PlanItem>(lines.getObject(key));
        // The -1 marks a line that is not there, which keeps a deleted line apart from one whose
        // sum is 0. Tests should therefore not plan a sum of -1.
        return line ? line->sum() : -1;
    }
    // "key=sum" of every account, in key order, as the account list shows them.
    [[nodiscard]] QStringList accountSums() const
    {
        auto& accounts = *provider->logicFor<BalanceLogic, Balance>();
        QStringList sums;
        for (const auto& object : accounts.arrayObject()) {
            // Two fixed decimals keep tiny floating-point differences out of text comparisons:
            // 12.5 becomes "12.50", and 0.1 + 0.2 becomes "0.30".
            if (const auto account = std::dynamic_pointer_cast<Balance>(object))
                sums.append(account->primaryKey() + QLatin1Char('=') +
                            QString::number(accounts.getSumForObject(account, false), 'f', 2));
        }
        sums.sort();
        return sums;
    }

    // Sends what is staged and runs passes over the cloud folder until nothing moves.
    void settle()
    {
        // The number of rounds is fixed at two: the second sends what the first one's incoming
        // changes staged and reads the folder again.
        for (int round = 0; round < 2; ++round) {
            cloud().writeToiCloud();
            cloud().waitForIdle();
            QCoreApplication::processEvents();
            // Rescanning directly spares the test from waiting for a folder change to be noticed.
            // Either query may be absent, hence the checks.
            if (auto* query = cloud().newQuery())
                query->rescan();
            if (auto* query = cloud().oldQuery())
                query->rescan();
            // Events run before the wait so that work started by what the rescans posted is waited
            // for too, and once more afterwards for what that work posts back.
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
            // SQL parameters cannot stand for table names, so the name is put into the text,
            // quoted.
            const QByteArray sql = "SELECT * FROM `" + table.toUtf8() + "` ORDER BY 1";
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(provider->database(), sql.constData(), -1, &statement,
                                   nullptr) != SQLITE_OK) {
                // A table that cannot be read still leaves a row, so it does not pass for an empty
                // one.
                rows.append(table + QStringLiteral(": unreadable"));
                continue;
            }
            while (sqlite3_step(statement) == SQLITE_ROW) {
                QStringList columns{table};
                for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                    // SQLite returns a null pointer for an SQL NULL, written as "NULL" to differ
                    // from empty text: a row (K1, NULL, '') of table t becomes "t|K1|NULL|". The
                    // pointer lasts only until the next step, and fromUtf8 copies the text in
                    // time.
                    const auto* text =
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                    columns.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
                }
                rows.append(columns.join(QLatin1Char('|')));
            }
            // An unfinalized statement would keep the database connection from closing.
            sqlite3_finalize(statement);
        }
        return rows;
    }

    // Null after closeAll(); account() and open() must not be called from then on.
    std::shared_ptr<AccountDataProvider> list;
    // Shared with OpenProfile while the profile is open, and null after close().
    std::shared_ptr<DatabaseProvider> provider;
};

} // namespace dorvask::test
