/*
 * Checks the path from an OFX statement to imported transactions. A statement given in memory,
 * read from a file or served by a local TLS bank becomes lines in OfxTransactionLoader; the
 * account-level tests go on to the stored rows and the bank balance record. DownloadFixture
 * supplies two accounts with one imported transaction each, and the free helpers build statement
 * rows and look up lines. Downloads run on a worker while the main thread keeps its event loop
 * turning, because the local servers answer from there. SQL triggers report the thread of each
 * balance write into a mutex-guarded global list, which has to be cleared before each use.
 */
#include "StatementTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/Strings.h"
#include "logic/OfxTransactionLoader.h"
#include "logic/PayeeLogic.h"
#include "model/OfxFile.h"
#include "model/Payee.h"
#include "platform/OfxClient.h"
#include "support/FakeNetworkReachability.h"
#include "support/LocalOfxServer.h"
#include "support/LocalRateServer.h"
#include "support/LocalWebServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTimeZone>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <memory>

using namespace dorvask;
using test::day;

namespace {

// The failure tests search whole reports and logs for these values, so they must be strings that
// would not turn up there by chance.
const QString kUser = QStringLiteral("alice-user");
const QString kPassword = QStringLiteral("s3cret-pass");

// The thread of every write into table `ofxBalance`, as a trigger reports it.
QMutex g_recordWritesMutex;
// True stands for a write on the main thread, false for one on a worker. Guarded by the mutex
// above, since SQLite may call back on either.
QList<bool> g_recordWritesOnMain;

// SQLite runs a user function on the thread that executes the statement, so asking for the current
// thread here tells where the triggering write was made.
void noteBalanceRecordWrite(sqlite3_context* context, int, sqlite3_value**)
{
    QMutexLocker lock(&g_recordWritesMutex);
    g_recordWritesOnMain.append(isMainThread());
    // The trigger's SELECT throws the value away, so NULL will do.
    sqlite3_result_null(context);
}

// Hands out a copy taken under the lock, so a test can inspect it without holding the mutex.
QList<bool> balanceRecordWrites()
{
    QMutexLocker lock(&g_recordWritesMutex);
    return g_recordWritesOnMain;
}

// Runs work on a worker, as the account logic's download queue does, and waits for it while the
// main thread goes on serving the local bank and what the work posts.
void runOffMain(const std::function<void()>& work)
{
    // The flag is owned by both this frame and the worker's closure, so it stays valid whichever
    // of them ends last.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The closure copies the function object, but what that object captured by reference still
    // lives in the caller's frame. It stays valid because this function does not return before the
    // work is done.
    onBackground([work, done] {
        work();
        done->store(true);
    });
    // qWaitFor keeps processing events; a plain blocking wait would leave the local server unable
    // to answer. A timeout ends the process instead of returning, because the worker could still
    // be using the caller's locals.
    if (!QTest::qWaitFor([&] { return done->load(); }, 120'000))
        qFatal("the download did not end");
}

// Builds one transaction element in OFX's SGML form, where a value ends at the line break and has
// no closing tag. The extra text goes in unchanged before the end tag, so it must bring its own
// tags and line breaks.
QByteArray bankRow(const QByteArray& type, const QByteArray& fitid, const QByteArray& amount,
                   const QByteArray& posted = "20240305120000", const QByteArray& extra = {})
{
    QByteArray row = "<STMTTRN>\n<TRNTYPE>" + type + "\n";
    // An empty date leaves the tag out altogether instead of sending it without a value.
    if (!posted.isEmpty())
        row += "<DTPOSTED>" + posted + "\n";
    return row + "<TRNAMT>" + amount + "\n<FITID>" + fitid + "\n" + extra + "</STMTTRN>\n";
}

// The parsed counterpart of bankRow(), for tests that skip the reader. Amount and dates stay text,
// because turning them into numbers and times is part of what the loader is tested for.
OfxStatementRow statementRow(qint32 type, const QString& fitid, const QString& amount,
                             const QString& posted = QStringLiteral("20240305120000"),
                             const QString& user = QString())
{
    OfxStatementRow row;
    row.typeNumber = type;
    row.fitId = fitid;
    row.amount = amount;
    row.postedDate = posted;
    row.userDate = user;
    row.payeeName = QStringLiteral("Line ") + fitid;
    return row;
}

// Lines without OFX data are passed over, and the first match wins. Null means that the loader
// made no line for this id.
std::shared_ptr<OfxTransaction> lineWithFitid(const OfxTransactionLoader& loader,
                                              const QString& fitid)
{
    for (const auto& line : loader.transactions()) {
        if (line->ofx() && line->ofx()->FITID() == fitid)
            return line;
    }
    return nullptr;
}

// Gives -1 for a missing transaction as well as for a missing type, so a comparison fails with a
// readable value instead of a crash.
qint32 typeOf(const std::shared_ptr<Transaction>& t)
{
    return t && t->transactionType() ? t->transactionType()->identifier() : -1;
}

// A profile whose checking account downloads from the local bank, with a second account and a
// stored imported transaction on each.
struct DownloadFixture : test::StatementFixture
{
    // With an invalid base fixture the members stay null, and isValid() then reports it; a test
    // must check that before it touches them.
    DownloadFixture()
    {
        if (!StatementFixture::isValid())
            return;
        savings = addAccount(0, QStringLiteral("Savings"));
        // The key joins bank account, statement id and the owning account's key. The same
        // statement id on two accounts therefore gives two different keys.
        stored = addImported(checking, QStringLiteral("77#STORED#") + checking->primaryKey(), 10,
                             day(2024, 3, 1));
        elsewhere = addImported(savings, QStringLiteral("77#OTHER#") + savings->primaryKey(), 5,
                                day(2024, 3, 1));
    }

    [[nodiscard]] bool isValid() const
    {
        return StatementFixture::isValid() && savings && stored && elsewhere;
    }

    // The account's bank fields for a bank account "77" at the address.
    bool connect(const std::shared_ptr<Balance>& account, const QString& url,
                 const QString& password = kPassword, qint32 serviceType = 1)
    {
        account->setUseDirectConnect(true);
        account->setOfxBankName(QStringLiteral("Example Bank"));
        account->setOfxFIId(QStringLiteral("1234"));
        account->setOfxFIOrganization(QStringLiteral("EXAMPLE"));
        account->setOfxFIUrl(url);
        account->setOfxUser(kUser);
        account->setOfxAppId(QStringLiteral("QWIN"));
        account->setOfxAppVersion(QStringLiteral("2200"));
        // 1 is a bank account and 2 a card account; the demo test passes 2.
        account->setOfxServiceType(serviceType);
        account->setOfxAccountId(QStringLiteral("77"));
        account->setOfxAccountType(1);
        account->setOfxBankId(QStringLiteral("121000248"));
        // An empty password is not stored at all and counts as success, which lets a test connect
        // an account that has none.
        return password.isEmpty() || account->setOfxPassword(password);
    }

    [[nodiscard]] int rows(const QString& sql) const { return profile->firstText(sql).toInt(); }
    // Counts over all accounts, so the fixture's own two transactions are included: it gives 2
    // before anything is downloaded.
    [[nodiscard]] int importedCount() const
    {
        return rows(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE `ofxId` <> ''"));
    }
    // Must follow the loader's key format: id "A" gives "77#A#" and then the checking account's
    // key. The two-argument arg() fills both places in one pass, so a percent sign in the id does
    // no harm.
    [[nodiscard]] QString rowKey(const QString& fitid) const
    {
        return QStringLiteral("77#%1#%2").arg(fitid, checking->primaryKey());
    }
    // The key of the transaction stored under the statement key.
    [[nodiscard]] QString keyOfRow(const QString& rowKey) const
    {
        // The key goes into the SQL text as it is, so it must not contain a single quote.
        return profile->firstText(
            QStringLiteral("SELECT `primaryKey` FROM `transactions` WHERE `ofxId` = '%1'")
                .arg(rowKey));
    }

    // Every write into `ofxBalance` from now on notes its thread.
    bool noteBalanceRecordWrites() const
    {
        {
            // The list is global and outlives a single test, so entries of an earlier test would
            // otherwise be counted in this one.
            QMutexLocker lock(&g_recordWritesMutex);
            g_recordWritesOnMain.clear();
        }
        // SQLite functions and TEMP triggers belong to one connection and vanish with it, leaving
        // the stored schema alone. Writes through another connection would go unnoticed. The
        // function is registered first because the triggers call it when they fire, and inserts
        // and updates need a trigger each.
        sqlite3* database = profile->provider().database();
        return sqlite3_create_function_v2(database, "noteBalanceRecordWrite", 0, SQLITE_UTF8,
                                          nullptr, noteBalanceRecordWrite, nullptr, nullptr,
                                          nullptr) == SQLITE_OK &&
               profile->exec(
                   QStringLiteral("CREATE TEMP TRIGGER noteInsert AFTER INSERT ON `ofxBalance` "
                                  "BEGIN SELECT noteBalanceRecordWrite(); END;")) &&
               profile->exec(
                   QStringLiteral("CREATE TEMP TRIGGER noteUpdate AFTER UPDATE ON `ofxBalance` "
                                  "BEGIN SELECT noteBalanceRecordWrite(); END;"));
    }

    // Waits until the account logic's downloads ended and what they posted ran.
    bool waitForDownloads()
    {
        if (!QTest::qWaitFor(
                [this] { return balances->directConnectQueue().operationCount() == 0; }, 120'000))
            return false;
        // An empty queue is not enough: a finished download may have left steps for the main
        // thread, and the tests look at the results of those steps.
        return test::waitForIdle(balances->directConnectQueue());
    }

    std::shared_ptr<Balance> savings;
    // Sum 10 on checking under statement id STORED. Tests compare against this very object to see
    // that the loader reuses the register's transaction.
    TransactionPtr stored;
    // Sum 5 on savings under statement id OTHER, so that id is known on one account and new on the
    // other.
    TransactionPtr elsewhere;
};

} // namespace

// QtTest finds the tests as private slots. A slot ending in _data fills the table for the test of
// the same name, which then runs once per row, with init() and cleanup() around each run.
class OfxTransactionLoaderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statementBecomesImportLines();
    void balanceFallsBack_data();
    void balanceFallsBack();
    void startDateIsSentOnlyWhenPast_data();
    void startDateIsSentOnlyWhenPast();
    void checksBeforeARequest_data();
    void checksBeforeARequest();
    void failedRequestReportsWithCredentialsMasked_data();
    void failedRequestReportsWithCredentialsMasked();
    void demoGivesBankLinesAndKeepsNoCopy_data();
    void demoGivesBankLinesAndKeepsNoCopy();
    void downloadImportsNewLinesAndSettlesTheBankBalanceOnMain();
    void failedImportWritesNoBankBalance();
    void accountsDownloadedTogetherKeepTheirOwnExchange();
    void payeeOfALine_data();
    void payeeOfALine();
    void importedLineKeepsItsPayee();
    void statementFileIsReadAgain();

private:
    // The folder and its contents are deleted when the test object goes away. The certificate and
    // key made there serve every test's server.
    QTemporaryDir m_certificateFolder;
    QSslCertificate m_certificate;
    QSslKey m_key;
    // Made anew for each run, so the list of received requests starts empty and tests can compare
    // its exact size.
    std::unique_ptr<test::LocalOfxServer> m_server;
};

void OfxTransactionLoaderTest::initTestCase()
{
    test::makeLoopbackCertificate(m_certificateFolder, m_certificate, m_key);
    // A null certificate is the sign that it could not be made. A failure in initTestCase() keeps
    // QtTest from running the tests, which could not reach the bank over TLS without it.
    QVERIFY2(!m_certificate.isNull(), "the openssl tool is missing");
}

void OfxTransactionLoaderTest::init()
{
    // The loopback certificate is not issued by a known authority, so the client has to be told to
    // accept it before the first request. The setting is static, which is why cleanup() takes it
    // back.
    OfxClient::setTrustedCertificates({m_certificate});
    m_server = std::make_unique<test::LocalOfxServer>();
    QVERIFY(m_server->start(m_certificate, m_key));
}

void OfxTransactionLoaderTest::cleanup()
{
    // Background work may still be talking to the server, so it has to end before the server is
    // destroyed.
    QVERIFY(test::waitForBackgroundIdle());
    m_server.reset();
    OfxClient::setTrustedCertificates({});
}

// Feeds one row per case through the bank loader with no network involved, then checks each
// resulting line by its statement id.
void OfxTransactionLoaderTest::statementBecomesImportLines()
{
    DownloadFixture f;
    QVERIFY(f.isValid());
    OfxStatement statement;
    statement.accountId = QStringLiteral("77");
    statement.bankId = QStringLiteral("121000248");
    statement.accountType = 0;
    statement.endDate = QStringLiteral("20240315000000");
    // The cases in order: a decimal comma, a zero amount, a transfer in each direction, an id
    // stored on this account, an id stored on another account, a row with only a user date, and a
    // row with no date.
    statement.rows = {
        statementRow(1, QStringLiteral("A"), QStringLiteral("-42,10")),
        statementRow(0, QStringLiteral("B"), QStringLiteral("0.00")),
        statementRow(9, QStringLiteral("IN"), QStringLiteral("75.00")),
        statementRow(9, QStringLiteral("OUT"), QStringLiteral("-75.00")),
        statementRow(1, QStringLiteral("STORED"), QStringLiteral("-10.00")),
        statementRow(1, QStringLiteral("OTHER"), QStringLiteral("-5.00")),
        statementRow(1, QStringLiteral("USER"), QStringLiteral("-1.00"), QString(),
                     QStringLiteral("20240307090000")),
        statementRow(1, QStringLiteral("NODATE"), QStringLiteral("-2.00"), QString()),
    };
    OfxTransactionLoader loader(f.profile->provider());
    loader.loadBankingTransactionsFromStatement(statement, f.checking);

    QVERIFY(loader.loaded());
    QCOMPARE(loader.transactions().size(), 8);
    QVERIFY(loader.ofxAccount());
    QCOMPARE(loader.ofxAccount()->serviceType, 1);
    QCOMPARE(loader.ofxAccount()->accountId, QStringLiteral("77"));
    // Type 0 in the statement comes out as type 1 in the loader's account.
    QCOMPARE(loader.ofxAccount()->accountType, 1);

    const auto expense = lineWithFitid(loader, QStringLiteral("A"));
    QVERIFY(expense);
    QCOMPARE(typeOf(expense->transaction()), qint32(TransactionType::Expense));
    // The comma is read as a decimal point, and the minus sign goes into the type: "-42,10"
    // becomes an expense of 42.10. Sums are kept without a sign.
    QCOMPARE(expense->transaction()->sum(), 42.10);
    QVERIFY(!expense->income());
    QVERIFY(expense->selected());
    QCOMPARE(expense->transaction()->cashFlow(), f.checking);
    QCOMPARE(expense->transaction()->transactionClassType(), qint32(Transaction::Imported));
    QVERIFY(expense->transaction()->isCleared());
    QCOMPARE(expense->transaction()->date(), day(2024, 3, 5, 12));
    // The line and its transaction must carry the same key, because the stored ofxId is what marks
    // the row as known in a later download.
    const QString expenseKey = QStringLiteral("77#A#") + f.checking->primaryKey();
    QCOMPARE(expense->ofx()->primaryKey(), expenseKey);
    QCOMPARE(expense->transaction()->ofxId(), expenseKey);
    QCOMPARE(expense->ofx()->trnType(), 1);

    const auto zero = lineWithFitid(loader, QStringLiteral("B"));
    // Zero counts as income; an ordinary row has to be below zero to become an expense.
    QCOMPARE(typeOf(zero->transaction()), qint32(TransactionType::Income));
    QCOMPARE(zero->transaction()->sum(), 0.0);
    QVERIFY(zero->income());

    const auto in = lineWithFitid(loader, QStringLiteral("IN"));
    QCOMPARE(typeOf(in->transaction()), qint32(TransactionType::Transfer));
    // For a transfer the sign picks the side. Money coming in puts this account second, money
    // going out puts it first, and the other side stays empty at this stage.
    QCOMPARE(in->transaction()->secondCashFlow(), f.checking);
    QVERIFY(!in->transaction()->cashFlow());
    QCOMPARE(in->ofx()->trnType(), 9);
    const auto out = lineWithFitid(loader, QStringLiteral("OUT"));
    QCOMPARE(typeOf(out->transaction()), qint32(TransactionType::Transfer));
    QCOMPARE(out->transaction()->cashFlow(), f.checking);
    QVERIFY(!out->transaction()->secondCashFlow());
    QCOMPARE(out->transaction()->sum(), 75.0);

    // Stored on this account: the register's own transaction, untouched and not new.
    const auto known = lineWithFitid(loader, QStringLiteral("STORED"));
    QVERIFY(known->imported());
    QVERIFY(!known->selected());
    // Compares pointers, so an equal copy would fail. The sum shows that the stored transaction
    // was not overwritten.
    QCOMPARE(known->transaction(), f.stored);
    QCOMPARE(f.stored->sum(), 10.0);
    // The same id stored on another account is a new line here.
    const auto other = lineWithFitid(loader, QStringLiteral("OTHER"));
    // The key contains the account, so OTHER on savings does not match OTHER on checking.
    QVERIFY(!other->imported());
    QVERIFY(other->selected());
    QVERIFY(other->transaction() != f.elsewhere);

    // The date falls back in steps: the posted date, then the user date (7 March, 9:00), then the
    // statement's end date (15 March, 0:00).
    QCOMPARE(lineWithFitid(loader, QStringLiteral("USER"))->transaction()->date(),
             day(2024, 3, 7, 9));
    QCOMPARE(lineWithFitid(loader, QStringLiteral("NODATE"))->transaction()->date(),
             day(2024, 3, 15, 0));
    // Eight lines less STORED, the one already in the register, makes seven.
    QCOMPARE(loader.countImportedTransaction(), 7);
}

void OfxTransactionLoaderTest::balanceFallsBack_data()
{
    QTest::addColumn<bool>("investment");
    QTest::addColumn<QString>("available");
    QTest::addColumn<QString>("availableDate");
    QTest::addColumn<QString>("ledger");
    QTest::addColumn<QString>("ledgerDate");
    QTest::addColumn<double>("balance");
    QTest::addColumn<QDateTime>("date");

    // Must equal the time that the test function pins, or the rows expecting "now" fail.
    const QDateTime now = day(2024, 3, 20, 8);
    QTest::newRow("available when dated") << false << "100.50"
                                          << "20240314120000"
                                          << "90.00"
                                          << "20240313000000" << 100.5 << day(2024, 3, 14, 12);
    // An amount without a date is passed over: 100.50 is ignored in favour of the dated 90.00.
    QTest::newRow("ledger when the available balance has no date")
        << false << "100.50"
        << ""
        << "90.00"
        << "20240313000000" << 90.0 << day(2024, 3, 13, 0);
    QTest::newRow("zero dated now without either") << false << ""
                                                   << ""
                                                   << ""
                                                   << "" << 0.0 << now;
    // An investment statement offers its cash without a date of its own, so the current time
    // stands in.
    QTest::newRow("investment: the cash, dated now") << true << "250.00"
                                                     << ""
                                                     << ""
                                                     << "" << 250.0 << now;
}

void OfxTransactionLoaderTest::balanceFallsBack()
{
    QFETCH(bool, investment);
    QFETCH(QString, available);
    QFETCH(QString, availableDate);
    QFETCH(QString, ledger);
    QFETCH(QString, ledgerDate);
    QFETCH(double, balance);
    QFETCH(QDateTime, date);

    DownloadFixture f;
    QVERIFY(f.isValid());
    // Pins the time, so the fallback to "now" can be compared exactly.
    const ScopedFixedClock clock(day(2024, 3, 20, 8));
    OfxStatement statement;
    statement.accountId = QStringLiteral("77");
    if (investment) {
        statement.kind = OfxStatementKind::Investment;
        statement.availableCash = available;
    } else {
        statement.availableBalance = available;
        statement.availableBalanceDate = availableDate;
        statement.ledgerBalance = ledger;
        statement.ledgerBalanceDate = ledgerDate;
    }
    OfxTransactionLoader loader(f.profile->provider());
    if (investment)
        loader.loadInvestmentTransactionsFromStatement(statement, f.checking);
    else
        loader.loadBankingTransactionsFromStatement(statement, f.checking);
    QCOMPARE(loader.balance(), balance);
    QCOMPARE(loader.balanceDate(), date);
    // Without rows there are no lines, yet the balance is still set: it does not depend on
    // transactions.
    QVERIFY(loader.transactions().isEmpty());
}

void OfxTransactionLoaderTest::startDateIsSentOnlyWhenPast_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<bool>("sent");
    QTest::newRow("none") << QDateTime() << false;
    QTest::newRow("in the future") << day(2024, 3, 21) << false;
    // The boundary case: a start equal to the present moment is not past, so it is left out like a
    // future one.
    QTest::newRow("now") << day(2024, 3, 20, 8) << false;
    QTest::newRow("in the past") << day(2024, 3, 1) << true;
}

void OfxTransactionLoaderTest::startDateIsSentOnlyWhenPast()
{
    QFETCH(QDateTime, start);
    QFETCH(bool, sent);
    DownloadFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.connect(f.checking, m_server->address()));
    // Makes "now" 20 March 8:00, the moment around which the data rows are laid out.
    const ScopedFixedClock clock(day(2024, 3, 20, 8));
    m_server->defaultReply.body = test::sgmlStatement(bankRow("DEBIT", "A", "-1.00"));

    OfxTransactionLoader loader(f.profile->provider());
    std::optional<BankError> error;
    runOffMain([&] {
        (void)loader.loadBankingTransactionsFromBank(
            OfxBankInfo::ofxBankInfoFromCashFlow(f.checking.get()),
            OfxAccount::ofxAccountFromCashFlow(f.checking.get()), start, QDateTime(), error);
    });
    QVERIFY2(!error, qPrintable(error ? error->description : QString()));
    // Also guards the next step, since first() must not be called on an empty list.
    QCOMPARE(m_server->requests.size(), 1);
    const QByteArray body = m_server->requests.first().body;
    // The start tag depends on the row, while the end tag is expected in each of them, although no
    // end date is passed in.
    QCOMPARE(body.contains("<DTSTART>"), sent);
    QVERIFY(body.contains("<DTEND>"));
}

void OfxTransactionLoaderTest::checksBeforeARequest_data()
{
    QTest::addColumn<QString>("fiOrg");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("text");
    // An organisation of only blanks and line breaks counts as empty, so a plain isEmpty() test
    // would not catch it.
    QTest::newRow("empty organisation")
        << " \n"
        << kPassword << Strings::text("ErrorEmptyItem").arg(Strings::text("FIOrgCellTitle"));
    QTest::newRow("empty password")
        << "EXAMPLE" << QString() << Strings::text("DirectConnectEmptyPasswordMessage");
}

void OfxTransactionLoaderTest::checksBeforeARequest()
{
    QFETCH(QString, fiOrg);
    QFETCH(QString, password);
    QFETCH(QString, text);
    DownloadFixture f;
    QVERIFY(f.isValid());
    // Connects without a password; the row's password is put straight into the bank info below,
    // past the account's own storage.
    QVERIFY(f.connect(f.checking, m_server->address(), QString()));
    std::optional<OfxBankInfo> bank = OfxBankInfo::ofxBankInfoFromCashFlow(f.checking.get());
    QVERIFY(bank);
    bank->fiOrg = fiOrg;
    bank->ofxPassword = password;

    OfxTransactionLoader loader(f.profile->provider());
    std::optional<BankError> error;
    // Runs on the main thread without a wait, which works because the checks refuse before any
    // request is sent.
    QVERIFY(!loader.loadBankingTransactionsFromBank(
        bank, OfxAccount::ofxAccountFromCashFlow(f.checking.get()), {}, {}, error));
    QVERIFY(error);
    QCOMPARE(error->domain, QStringLiteral("OFX_From_Server"));
    QCOMPARE(error->code, 0);
    QCOMPARE(error->description, text);
    // Report data belongs to requests that went wrong. A missing entry gives code 0 and a message
    // but no report, which tells the two kinds of error apart.
    QVERIFY(!error->userInfo.contains(QStringLiteral("reportData")));
    QVERIFY(m_server->requests.isEmpty());
}

void OfxTransactionLoaderTest::failedRequestReportsWithCredentialsMasked_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("code");
    QTest::newRow("a server status") << false << 15500;
    // No server answered, so there is no status to pass on and the code stays 0.
    QTest::newRow("a refused connection") << true << 0;
}

void OfxTransactionLoaderTest::failedRequestReportsWithCredentialsMasked()
{
    QFETCH(bool, refused);
    QFETCH(int, code);
    DownloadFixture f;
    QVERIFY(f.isValid());
    QString url = m_server->address();
    if (refused) {
        // The helper gives a plain http address; the scheme is changed so that the attempt is made
        // over https, like a real bank's.
        url = test::LocalWebServer::refusedAddress();
        url.replace(QStringLiteral("http://"), QStringLiteral("https://"));
    }
    QVERIFY(f.connect(f.checking, url));
    // The macro expands to a string literal for the fixtures folder, which the compiler joins with
    // the file name that follows.
    QFile status(QStringLiteral(DORVASK_OFX_FIXTURES "/status15500.sgml"));
    QVERIFY(status.open(QIODevice::ReadOnly));
    m_server->defaultReply.body = status.readAll();

    OfxTransactionLoader loader(f.profile->provider());
    std::optional<BankError> error;
    // Starts as true, so the false expected below has to come from the loader.
    bool loaded = true;
    runOffMain([&] { loaded = loader.loadTransactionsFromBankForCashFlow(f.checking, error); });
    QVERIFY(!loaded);
    QVERIFY(error);
    QCOMPARE(error->domain, QStringLiteral("OFX_From_Server"));
    QCOMPARE(error->code, code);
    const QString report = error->userInfo.value(QStringLiteral("reportData")).toString();
    QVERIFY(report.startsWith(QStringLiteral("Error in loadBankingTransactionsFromBank\nError: ")));
    QVERIFY(report.contains(QStringLiteral("ofxUser: xxxxxxxx\n")));
    QVERIFY(report.contains(QStringLiteral("ofxPassword: xxxxxxxx\n")));
    // Fields without a value are spelled out in the report; connect() sets no broker id.
    QVERIFY(report.contains(QStringLiteral("brokerId: emptyOrNil\n")));
    QVERIFY(report.contains(QStringLiteral("bankStatement\n")));
    // Searches the whole report, which covers the listed fields as well as any copied part of the
    // exchange.
    QVERIFY(!report.contains(kUser));
    QVERIFY(!report.contains(kPassword));
    if (!refused) {
        QVERIFY(error->description.startsWith(QStringLiteral("OFX server error (15500):")));
        QVERIFY(report.contains(QStringLiteral("<USERID>xxxxxxxx")));
        QVERIFY(report.contains(QStringLiteral("<USERPASS>xxxxxxxx")));
    }
    // Nothing came in: the account and the bank balance stay as they were.
    QVERIFY(loader.transactions().isEmpty());
    QVERIFY(!f.checking->ofxLastUpdateDate().isValid());
    QCOMPARE(f.rows(QStringLiteral("SELECT COUNT(*) FROM `ofxBalance`")), 0);
    // The two that the fixture stored itself.
    QCOMPARE(f.importedCount(), 2);
}

void OfxTransactionLoaderTest::demoGivesBankLinesAndKeepsNoCopy_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("lines");
    QTest::newRow("a statement") << test::sgmlStatement(bankRow("DEBIT", "D1", "-3.00") +
                                                        bankRow("CREDIT", "D2", "4.00"))
                                 << 200 << 2;
    // A line count of -1 marks a row that must end in an error; 0 would mean a readable statement
    // without lines.
    QTest::newRow("a statement that cannot be read") << QByteArray("<OFX><broken") << 200 << -1;
    QTest::newRow("no statement at the address") << QByteArray("gone") << 404 << -1;
}

void OfxTransactionLoaderTest::demoGivesBankLinesAndKeepsNoCopy()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, lines);
    DownloadFixture f;
    QVERIFY(f.isValid());
    test::LocalWebServer web;
    QVERIFY(web.start());
    const QString path = QStringLiteral("/scripts/dorvask/demo.ofx");
    web.setPage(path, body, status, "application/x-ofx");
    // The demo address is static, so it is redirected to the local web server before
    // demoBankInfo() is asked for the fields used below.
    OfxBankInfo::setDemoBankUrl(web.address(path));
    const OfxBankInfo demo = OfxBankInfo::demoBankInfo();

    // A card account at the demo bank still gets the demo's bank statement.
    QVERIFY(f.connect(f.checking, demo.fiUrl, QStringLiteral("any"), 2));
    // connect() filled in the example bank, so these fields are replaced to make the account agree
    // with the demo bank's info.
    f.checking->setOfxBankName(demo.bankName);
    f.checking->setOfxFIId(demo.fiId);
    f.checking->setOfxFIOrganization(demo.fiOrg);

    OfxTransactionLoader loader(f.profile->provider());
    std::optional<BankError> error;
    runOffMain([&] {
        loader.loadTransactionsFromBank(OfxBankInfo::ofxBankInfoFromCashFlow(f.checking.get()),
                                        OfxAccount::ofxAccountFromCashFlow(f.checking.get()), {},
                                        {}, f.checking, error);
    });
    // Exactly one fetch of the demo page, in the failing cases too: there is no second try.
    QCOMPARE(web.requests, QStringList{path});
    if (lines < 0) {
        QVERIFY(error);
        QVERIFY(error->userInfo.value(QStringLiteral("reportData"))
                    .toString()
                    .startsWith(QStringLiteral("Error in loadBankingTransactionsFromBank\n")));
        QVERIFY(loader.transactions().isEmpty());
    } else {
        QVERIFY2(!error, qPrintable(error ? error->description : QString()));
        QCOMPARE(loader.transactions().size(), lines);
        // The account was connected as type 2, yet the result is described as type 1, a bank
        // statement.
        QCOMPARE(loader.ofxAccount()->serviceType, 1);
    }
    QVERIFY(!QFile::exists(
        QDir(f.profile->provider().accountPath()).filePath(QStringLiteral("demo.ofx"))));
}

void OfxTransactionLoaderTest::downloadImportsNewLinesAndSettlesTheBankBalanceOnMain()
{
    DownloadFixture f;
    QVERIFY(f.isValid());
    test::FakeNetworkReachability network;
    QVERIFY(f.connect(f.checking, m_server->address()));
    QVERIFY(f.noteBalanceRecordWrites());
    // After the import the account holds -10 - 42.10 + 100 - 20, the bank's balance: the
    // stored line is not replaced by the statement's 11.
    m_server->defaultReply.body = test::sgmlStatement(
        bankRow("DEBIT", "A", "-42.10") + bankRow("CREDIT", "B", "100.00") +
            bankRow("XFER", "X", "-20.00") + bankRow("DEBIT", "STORED", "-11.00"),
        test::ledgerBalance("27.90"));

    f.balances->downloadOfxTransactionsForItem(f.checking);
    QVERIFY(f.waitForDownloads());

    // The fixture's two plus A, B and X; STORED matched an existing row and added none.
    QCOMPARE(f.importedCount(), 5);
    QCOMPARE(f.stored->sum(), 10.0);
    QCOMPARE(f.keyOfRow(f.rowKey(QStringLiteral("STORED"))), f.stored->primaryKey());
    // A downloaded transfer is stored with an account on its other side.
    const QString transfer = f.keyOfRow(f.rowKey(QStringLiteral("X")));
    QVERIFY(!transfer.isEmpty());
    // While loading, a transfer's other side is still empty, so the account found here was filled
    // in during the import.
    const QString counter = f.profile->firstText(
        QStringLiteral("SELECT `secondCashFlowPrimaryKey` FROM `transactions` WHERE "
                       "`primaryKey` = '%1'")
            .arg(transfer));
    QVERIFY(!counter.isEmpty());
    QVERIFY(counter != f.checking->primaryKey());

    // The bank's balance was recorded, and found met, on the main thread only.
    QCOMPARE(f.profile
                 ->firstText(QStringLiteral("SELECT `ofxBalance` FROM `ofxBalance` WHERE "
                                            "`balancePrimaryKey` = '%1'")
                                 .arg(f.checking->primaryKey()))
                 .toDouble(),
             27.9);
    // A record that has been met carries date 0. The sum works out to -10 - 42.10 + 100 - 20 =
    // 27.90, equal to the bank's figure, so the single record is settled.
    QCOMPARE(f.rows(QStringLiteral("SELECT COUNT(*) FROM `ofxBalance` WHERE `ofxBalanceDate` = 0")),
             1);
    const QList<bool> writes = balanceRecordWrites();
    // Two writes are expected: one that records the bank's balance and one that marks it as met. A
    // false in the list would be a write from a worker.
    QCOMPARE(writes.size(), 2);
    QVERIFY(!writes.contains(false));
    QVERIFY(f.checking->ofxLastUpdateDate().isValid());
    QVERIFY(!f.checking->updateError());
}

void OfxTransactionLoaderTest::failedImportWritesNoBankBalance()
{
    DownloadFixture f;
    QVERIFY(f.isValid());
    test::FakeNetworkReachability network;
    QVERIFY(f.connect(f.checking, m_server->address()));
    QVERIFY(f.noteBalanceRecordWrites());
    const int before = f.importedCount();
    // RAISE(ABORT) makes each insert into this table fail, while `ofxBalance` stays writable. A
    // balance written in spite of the failed import would therefore succeed and be noticed.
    QVERIFY(f.profile->exec(
        QStringLiteral("CREATE TEMP TRIGGER refuseRows BEFORE INSERT ON `transactions` "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;")));
    // -52.10 is what the account would hold had the import worked: -10 - 42.10.
    m_server->defaultReply.body =
        test::sgmlStatement(bankRow("DEBIT", "A", "-42.10"), test::ledgerBalance("-52.10"));

    f.balances->downloadOfxTransactionsForItem(f.checking);
    QVERIFY(f.waitForDownloads());

    QCOMPARE(f.importedCount(), before);
    QCOMPARE(f.rows(QStringLiteral("SELECT COUNT(*) FROM `ofxBalance`")), 0);
    // Stricter than the row count: the trigger would also have noted a write that was undone
    // afterwards.
    QVERIFY(balanceRecordWrites().isEmpty());
    QVERIFY(!f.checking->ofxLastUpdateDate().isValid());
}

void OfxTransactionLoaderTest::accountsDownloadedTogetherKeepTheirOwnExchange()
{
    DownloadFixture f;
    QVERIFY(f.isValid());
    test::FakeNetworkReachability network;
    QFile status(QStringLiteral(DORVASK_OFX_FIXTURES "/status15500.sgml"));
    QVERIFY(status.open(QIODevice::ReadOnly));
    // Every request gets the same failing answer, so each account ends up with an error that
    // points to its own log.
    m_server->defaultReply.body = status.readAll();

    QList<std::shared_ptr<Balance>> accounts;
    for (const QString& id : {QStringLiteral("111111"), QStringLiteral("222222")}) {
        auto account = std::make_shared<Balance>();
        account->setName(id);
        QVERIFY(f.connect(account, m_server->address()));
        // Replaces the "77" from connect(), since the account id is what tells the two logs apart.
        account->setOfxAccountId(id);
        QVERIFY(f.balances->addObject(account, true, SyncPtr(), false, false));
        accounts.append(account);
    }
    // Null stands for all connected accounts. Only the two made here were connected, which gives
    // the two requests counted below.
    f.balances->downloadOfxTransactionsForItem(nullptr);
    QVERIFY(f.waitForDownloads());
    QCOMPARE(m_server->requests.size(), 2);

    for (int i = 0; i < 2; ++i) {
        const std::optional<BankError> error = accounts[i]->updateError();
        QVERIFY(error);
        QFile copy(error->logPath());
        QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(error->logPath()));
        const QByteArray log = copy.readAll();
        QVERIFY(log.contains("<ACCTID>" + accounts[i]->ofxAccountId().toLatin1()));
        // With two accounts, 1 - i is the other one. Finding its id here would mean that downloads
        // in the same queue shared a log.
        QVERIFY(!log.contains("<ACCTID>" + accounts[1 - i]->ofxAccountId().toLatin1()));
        QVERIFY(!log.contains(kPassword.toLatin1()));
    }
}

void OfxTransactionLoaderTest::payeeOfALine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("storedPayee");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<QString>("payee");
    // True when the payee is newly made for the line and not yet in the database.
    QTest::addColumn<bool>("made");

    // The digits, the plus signs and the trailing 12.99 are the padding. The amount is dropped
    // only when it equals the line's own, as it does in the two rows that use this text.
    const QString padded = QStringLiteral("BOOKSTORE 20240517 987654++++++3210 12.99");
    // A text stripped of padding is only looked up: with no stored match the line gets no payee,
    // and none is made.
    QTest::newRow("padding dropped, no such payee")
        << padded << 12.99 << QString() << "BOOKSTORE" << QString() << false;
    QTest::newRow("padding dropped, the stored payee") << padded << 12.99 << "Bookstore"
                                                       << "BOOKSTORE"
                                                       << "Bookstore" << false;
    // The line is for 13.50, so 12.99 is not its amount. The text stays whole and becomes a new
    // payee.
    QTest::newRow("another amount is kept")
        << "BOOKSTORE 12.99" << 13.50 << QString() << "BOOKSTORE 12.99"
        << "BOOKSTORE 12.99" << true;
    QTest::newRow("double blank: a new payee of the cleaned text")
        << "CITY  GARAGE" << 20.0 << QString() << "CITY GARAGE"
        << "CITY GARAGE" << true;
    // The lookup ignores case. The line's text keeps its own letters, while the payee found keeps
    // the stored spelling.
    QTest::newRow("the stored payee in other letters") << "city garage" << 20.0 << "City Garage"
                                                       << "city garage"
                                                       << "City Garage" << false;
    // The placeholder is filled in by the test, because no account exists yet when the rows are
    // made. A text of only the currency sign is cleaned to nothing and gives no payee.
    QTest::newRow("only the account's currency sign")
        << "%symbol%" << 20.0 << QString() << "" << QString() << false;
}

void OfxTransactionLoaderTest::payeeOfALine()
{
    QFETCH(QString, text);
    QFETCH(double, amount);
    QFETCH(QString, storedPayee);
    QFETCH(QString, cleaned);
    QFETCH(QString, payee);
    QFETCH(bool, made);
    test::StatementFixture f;
    QVERIFY(f.isValid());
    auto* payees = f.profile->provider().logicFor<PayeeLogic, Payee>();
    QVERIFY(payees);
    if (!storedPayee.isEmpty()) {
        auto stored = std::make_shared<Payee>();
        stored->setName(storedPayee);
        QVERIFY(payees->addObject(stored, true, SyncPtr(), false, false));
    }
    if (!f.checking->currency())
        f.checking->setCurrency(f.currencies->getCurrency(QStringLiteral("USD")));
    // With an empty symbol the placeholder would turn into an empty text, and the currency row
    // would pass without testing anything.
    QVERIFY(!f.checking->currencySymbol().isEmpty());
    text.replace(QStringLiteral("%symbol%"), f.checking->currencySymbol());

    OfxTransaction line;
    line.setOfx(std::make_shared<Ofx>());
    line.ofx()->setPAYEE(text);
    auto t = std::make_shared<Transaction>();
    t->setSum(amount);
    // The currency test looks at the account on the line's other side.
    t->setSecondCashFlow(f.checking);
    line.setTransaction(t);
    // Works on the line in place: it rewrites the OFX payee text and sets the payee on the
    // transaction.
    OfxTransactionLoader::fillPayee(line);

    QCOMPARE(line.ofx()->PAYEE(), cleaned);
    QCOMPARE(t->payee() ? t->payee()->name() : QString(), payee);
    if (t->payee()) {
        // Looks the payee's key up in the database. A payee made by fillPayee() exists only in
        // memory at this point, so it must not be found there.
        const bool stored =
            !f.profile
                 ->firstText(QStringLiteral("SELECT `primaryKey` FROM `payee` WHERE "
                                            "`primaryKey` = '%1'")
                                 .arg(t->payee()->primaryKey()))
                 .isEmpty();
        QCOMPARE(stored, !made);
    }
}

void OfxTransactionLoaderTest::importedLineKeepsItsPayee()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    OfxTransaction line;
    line.setOfx(std::make_shared<Ofx>());
    line.ofx()->setPAYEE(QStringLiteral("CITY  GARAGE"));
    auto t = std::make_shared<Transaction>();
    auto own = std::make_shared<Payee>();
    own->setName(QStringLiteral("Mine"));
    t->setPayee(own);
    line.setTransaction(t);
    // This flag is what protects the line. Without it the same text is cleaned to "CITY GARAGE"
    // and given a payee of that name, as in the table of payeeOfALine().
    line.setImported(true);
    OfxTransactionLoader::fillPayee(line);
    QCOMPARE(t->payee(), own);
    QCOMPARE(line.ofx()->PAYEE(), QStringLiteral("CITY  GARAGE"));
}

void OfxTransactionLoaderTest::statementFileIsReadAgain()
{
    DownloadFixture f;
    QVERIFY(f.isValid());
    // A card statement: its marker picks the card reader.
    QByteArray card = test::sgmlStatement(bankRow("DEBIT", "OTHER", "-5.00"));
    // Opening and closing marker are replaced separately because each pattern starts at its angle
    // bracket. The patterns below start at the name and catch both forms, and none of them matches
    // text that an earlier one produced.
    card.replace("<BANKMSGSRSV1>", "<CREDITCARDMSGSRSV1>");
    card.replace("</BANKMSGSRSV1>", "</CREDITCARDMSGSRSV1>");
    card.replace("STMTTRNRS>", "CCSTMTTRNRS>");
    card.replace("STMTRS>", "CCSTMTRS>");
    card.replace("BANKACCTFROM>", "CCACCTFROM>");
    f.writeFile(QStringLiteral("card.ofx"), card);

    OfxFile file;
    file.setFileName(QStringLiteral("card.ofx"));
    // The result is false although the file's own flag is set to true below, so the one cannot be
    // used in place of the other.
    QVERIFY(!OfxTransactionLoader::isImportedTransactionsInFile(file, {f.checking, f.savings}));
    QCOMPARE(file.accountId(), QStringLiteral("77"));
    // Dates without a zone are the bank's GMT.
    QCOMPARE(file.dateStart(), QDateTime(QDate(2024, 3, 1), QTime(0, 0), QTimeZone::utc()));
    QCOMPARE(file.dateEnd(), QDateTime(QDate(2024, 3, 15), QTime(0, 0), QTimeZone::utc()));
    // Line OTHER of account 77 is stored on savings, the second candidate.
    QVERIFY(file.imported());
    // The file is tied to the account whose stored key matches the line, not to the first
    // candidate in the list.
    QCOMPARE(file.balance(), f.savings);

    OfxFile shortInfo;
    shortInfo.setFileName(QStringLiteral("card.ofx"));
    // Reads the account id from the file but compares nothing with the register, so the flag and
    // the account stay unset.
    OfxTransactionLoader::getShortDopInfoAboutOFXFile(shortInfo);
    QCOMPARE(shortInfo.accountId(), QStringLiteral("77"));
    QVERIFY(!shortInfo.imported());
    QVERIFY(!shortInfo.balance());

    // A name that leaves the documents folder is not read.
    OfxFile outside;
    outside.setFileName(QStringLiteral("../card.ofx"));
    QVERIFY(!OfxTransactionLoader::isImportedTransactionsInFile(outside, {f.checking}));
    // The empty account id shows that nothing was read into the object.
    QVERIFY(outside.accountId().isEmpty());
}

// Runs with a QCoreApplication, which gives the event loop that the local servers need without a
// display. The moc include follows because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(OfxTransactionLoaderTest)
#include "tst_ofxtransactionloader.moc"
