/*
 * Checks how the account list is fetched from a bank over OFX, and how accounts, bank settings and
 * amounts are read from their raw fields. init starts a new loopback server with a canned reply
 * before a test runs, bank() points its settings at that server, and askOffMain sends the request
 * from a background thread because the blocking call is refused on the main one. The name, field
 * and amount tests call the model and parser functions directly. The certificate is made once in
 * initTestCase, and init makes the client trust it before starting the server.
 */
#include "foundation/Dispatch.h"
#include "foundation/OfxParser.h"
#include "foundation/Strings.h"
#include "logic/OfxAccountsInfo.h"
#include "model/Balance.h"
#include "platform/OfxClient.h"
#include "storage/BaseProvider.h"
#include "support/LocalOfxServer.h"
#include "support/LocalRateServer.h"
#include "support/TestDocuments.h"
#include "support/TestFiles.h"
#include "support/WaitForIdle.h"

#include <QCoreApplication>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <memory>

using namespace dorvask;

namespace {

// DORVASK_OFX_FIXTURES has to be a string literal supplied by the build, since it is joined to
// "/%1" at compile time.
QString fixturePath(const char* name)
{
    return QStringLiteral(DORVASK_OFX_FIXTURES "/%1").arg(QLatin1String(name));
}

// The outcome of one request as carried between threads. The tests expect accounts to be filled on
// success, and to be empty with error set on failure.
struct Answer
{
    std::optional<QList<OfxAccount>> accounts;
    std::optional<BankError> error;
};

} // namespace

class OfxAccountTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void accountsFromTheBanksAnswer();
    void theDemoBankNeedsNoNetwork();
    void aFailureCarriesItsReport();
    void aPasswordForHttpIsACheckError();
    void screensAskWithoutBlocking();
    void displayNames_data();
    void displayNames();
    void typeNames_data();
    void typeNames();
    void fromAnAccountsFields();
    void ofxAmounts_data();
    void ofxAmounts();

private:
    // Settings that lead to the loopback server. The address is taken from m_server, so this can
    // be called only once init has created it. The user and password are distinctive words, which
    // lets a test search the log for them.
    [[nodiscard]] OfxBankInfo bank() const
    {
        OfxBankInfo info = OfxBankInfo::make();
        info.bankName = QStringLiteral("Example Bank");
        info.fiId = QStringLiteral("1234");
        info.fiOrg = QStringLiteral("EXAMPLE");
        info.fiUrl = m_server->address();
        info.ofxUser = QStringLiteral("alice-user");
        info.ofxPassword = QStringLiteral("s3cret-pass");
        // Left empty so that the failure report has to print emptyOrNull for this field.
        info.ofxAppVersion.clear();
        return info;
    }
    // Runs the blocking request on a background thread and waits here for its outcome. The
    // settings are copied into the task, so it does not depend on the caller's object.
    [[nodiscard]] Answer askOffMain(const OfxBankInfo& info)
    {
        // Both sides share ownership of the result and the flag, so the task can still write to
        // them whatever the waiting side does.
        auto answer = std::make_shared<Answer>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The flag is set last. Once the main thread sees it as true, the answer is completely
        // written and can be read without a lock.
        onBackground([info, answer, done] {
            answer->accounts = ofxaccount::getAccountsInfo(info, answer->error);
            *done = true;
        });
        // qWaitFor keeps handling events of this thread while it waits, up to 120 seconds. A plain
        // blocking wait would stop everything that needs the main event loop.
        if (!QTest::qWaitFor([&] { return done->load(); }, 120'000))
            qFatal("the bank request did not end");
        return *answer;
    }

    QTemporaryDir m_certificateFolder;
    QSslCertificate m_certificate;
    QSslKey m_key;
    std::unique_ptr<test::TestDocuments> m_documents;
    std::unique_ptr<test::LocalOfxServer> m_server;
};

void OfxAccountTest::initTestCase()
{
    // Both values come back in the last line of the failure report, "Version: Dorvask 9.1", so
    // changing them here breaks that comparison.
    QCoreApplication::setApplicationName(QStringLiteral("Dorvask"));
    QCoreApplication::setApplicationVersion(QStringLiteral("9.1"));
    test::makeLoopbackCertificate(m_certificateFolder, m_certificate, m_key);
    // A null certificate would make every HTTPS test fail for an unclear reason. A failure in
    // initTestCase makes Qt Test skip the test functions instead.
    QVERIFY2(!m_certificate.isNull(), "the openssl tool is missing");
}

// Runs before each test function and again before each data row, so requests counted by one test
// do not carry over to the next.
void OfxAccountTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    OfxClient::setTrustedCertificates({m_certificate});
    m_server = std::make_unique<test::LocalOfxServer>();
    QVERIFY(m_server->start(m_certificate, m_key));
    // The successful four-account answer is the default. A test that wants another reply replaces
    // it before asking.
    m_server->defaultReply = test::LocalOfxServer::fixture(fixturePath("accountinfo.sgml"));
}

// Takes down in reverse what init built. Background work has to end first, because a request still
// running may use the server, the trusted certificate or the documents folder.
void OfxAccountTest::cleanup()
{
    QVERIFY(test::waitForBackgroundIdle());
    m_server.reset();
    OfxClient::setTrustedCertificates({});
    m_documents.reset();
}

void OfxAccountTest::accountsFromTheBanksAnswer()
{
    const Answer answer = askOffMain(bank());
    // On failure the bank's own description is printed, which tells more than a missing list
    // would.
    QVERIFY2(answer.accounts, qPrintable(answer.error ? answer.error->description : QString()));
    const QList<OfxAccount>& accounts = *answer.accounts;
    // Checked before the entries are indexed, since an index past the end of the list is not
    // allowed.
    QCOMPARE(accounts.size(), 4);

    QCOMPARE(accounts[0].serviceType, 1);
    QCOMPARE(accounts[0].bankId, QStringLiteral("121000248"));
    QCOMPARE(accounts[0].getAccountDisplayName(), QStringLiteral("Savings (XXXXX4321)"));
    QCOMPARE(accounts[0].getAccountTypeName(), QStringLiteral("Bank: Money Market"));

    QCOMPARE(accounts[1].serviceType, 2);
    QCOMPARE(accounts[1].name(), QStringLiteral("(5678)"));
    QCOMPARE(accounts[1].getAccountTypeName(), QStringLiteral("Credit Card"));

    // No bank id in an investment entry: the broker id comes from its own aggregate.
    QCOMPARE(accounts[2].serviceType, 3);
    QCOMPARE(accounts[2].brokerId, QStringLiteral("broker.example.com"));
    QCOMPARE(accounts[2].accountType, 8);
    QCOMPARE(accounts[2].getAccountTypeName(), QStringLiteral("Investment: Trust"));
    QCOMPARE(accounts[2].description, QStringLiteral("Stocks & Bonds"));

    // An entry without a known service is kept in the list with service type 0, and the empty
    // title stands in for its name.
    QCOMPARE(accounts[3].serviceType, 0);
    QCOMPARE(accounts[3].getAccountDisplayName(), Strings::text("EmptyTitle"));
    QCOMPARE(accounts[3].getAccountTypeName(), QStringLiteral("None"));

    // The request asked for every account since long ago, and the log keeps the sign-on
    // masked.
    QCOMPARE(m_server->requests.size(), 1);
    QVERIFY(m_server->requests.first().body.contains("<DTACCTUP>20000101060000.000[0:GMT]"));
    const QByteArray log = test::readFile(BaseProvider::getOfxLogFilePath(false));
    // Finding the mask proves that the sign-on was written to the log at all. Without this, an
    // empty log would also pass the next check.
    QVERIFY(log.contains("xxxxxxxx"));
    QVERIFY(!log.contains("alice-user") && !log.contains("s3cret-pass"));
}

// Calls the blocking function directly on the main thread, which is refused for a real bank. The
// demo bank is answered there with one fixed account, and the server sees no request.
void OfxAccountTest::theDemoBankNeedsNoNetwork()
{
    std::optional<BankError> error;
    const std::optional<QList<OfxAccount>> accounts =
        ofxaccount::getAccountsInfo(OfxBankInfo::demoBankInfo(), error);
    QVERIFY(accounts && !error);
    QCOMPARE(accounts->size(), 1);
    QCOMPARE(accounts->first().accountId, QStringLiteral("0016144-00"));
    QCOMPARE(accounts->first().accountType, 1);
    QCOMPARE(accounts->first().bankId, QStringLiteral("12"));
    QCOMPARE(accounts->first().serviceType, 1);
    QCOMPARE(m_server->requests.size(), 0);
}

// A status error inside the bank's answer has to come back as an error with its code, a readable
// description, and a report for the user to send.
void OfxAccountTest::aFailureCarriesItsReport()
{
    m_server->defaultReply = test::LocalOfxServer::fixture(fixturePath("status15500.sgml"));
    const Answer answer = askOffMain(bank());
    QVERIFY(!answer.accounts);
    QVERIFY(answer.error);
    const BankError& error = *answer.error;
    QCOMPARE(error.domain, QStringLiteral("OFX_Account"));
    QCOMPARE(error.code, 15500);
    QCOMPARE(error.description,
             QStringLiteral("OFX server error (15500): Invalid user ID or password"));
    // The user and password are masked and the empty version is spelled out. The -1 and QWIN were
    // not set by bank(), so they come from the defaults.
    const QString expected =
        QStringLiteral("Error in getAccountsInfo\n"
                       "Error: OFX server error (15500): Invalid user ID or password\n"
                       "\tinstitutionId: -1\n"
                       "\tbankName: Example Bank\n"
                       "\tfiId: 1234\n"
                       "\tfiOrganization: EXAMPLE\n"
                       "\tfiUrl: %1\n"
                       "\tofxUser: xxxxxxxx\n"
                       "\tofxPassword: xxxxxxxx\n"
                       "\tofxAppId: QWIN\n"
                       "\tofxAppVersion: emptyOrNull\n"
                       "Version: Dorvask 9.1\n")
            .arg(m_server->address());
    QCOMPARE(error.userInfo.value(QStringLiteral("reportData")).toString(), expected);
    QCOMPARE(error.userInfo.value(QStringLiteral("logPath")).toString(),
             BaseProvider::getOfxLogFilePath(false));
    QVERIFY(QFileInfo::exists(error.logPath()));
}

// Only the scheme of the address changes, and the password stays filled in. The refusal comes
// before anything is sent, hence code 0, no report data and no request at the server.
void OfxAccountTest::aPasswordForHttpIsACheckError()
{
    OfxBankInfo info = bank();
    info.fiUrl.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    const Answer answer = askOffMain(info);
    QVERIFY(!answer.accounts);
    QVERIFY(answer.error);
    QCOMPARE(answer.error->domain, QStringLiteral("OFX_Account"));
    QCOMPARE(answer.error->code, 0);
    QCOMPARE(answer.error->description, Strings::text("DirectConnectInsecureAddressMessage"));
    QVERIFY(answer.error->description.contains(QStringLiteral("https://")));
    QVERIFY(!answer.error->userInfo.contains(QStringLiteral("reportData")));
    QCOMPARE(m_server->requests.size(), 0);
}

void OfxAccountTest::screensAskWithoutBlocking()
{
    // The blocking call on the main thread must fail with an error at once, without reaching the
    // server.
    std::optional<BankError> refused;
    QVERIFY(!ofxaccount::getAccountsInfo(bank(), refused));
    QVERIFY(refused);
    QCOMPARE(m_server->requests.size(), 0);

    QObject screen;
    bool answered = false;
    bool onMainThread = false;
    // Starts at -1 so that a missing answer cannot be mistaken for an empty list, whose size is 0.
    qsizetype count = -1;
    ofxaccount::getAccountsInfoAsync(
        bank(), &screen,
        [&](const std::optional<QList<OfxAccount>>& accounts, const std::optional<BankError>&) {
            answered = true;
            onMainThread = isMainThread();
            count = accounts ? accounts->size() : -1;
        });
    // The callback arrives through the main event loop, which this macro keeps running. It also
    // keeps the locals captured by reference alive until the answer is in.
    QTRY_VERIFY_WITH_TIMEOUT(answered, 120'000);
    QVERIFY(onMainThread);
    QCOMPARE(count, 4);
}

void OfxAccountTest::displayNames_data()
{
    QTest::addColumn<QString>("accountId");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("shown");
    // Nine characters keep the last four, so 987654321 becomes five X and 4321.
    QTest::newRow("masked with description") << "987654321"
                                             << "Savings"
                                             << "Savings (XXXXX4321)";
    QTest::newRow("four characters stay") << "5678"
                                          << ""
                                          << "(5678)";
    // A description made of blanks counts as none: no spaces are left before the bracket.
    QTest::newRow("blank description") << "12345678"
                                       << "   "
                                       << "(XXXX5678)";
}

void OfxAccountTest::displayNames()
{
    QFETCH(QString, accountId);
    QFETCH(QString, description);
    QFETCH(QString, shown);
    QCOMPARE(OfxAccount::initCreditCardAccount(accountId, description).getAccountDisplayName(),
             shown);
}

// The kind has a meaning only within its service. 3 is Money Market for service 1, while 2 is
// unknown for service 3 and gives "Investment: None". A card ignores the kind, and an unknown
// service gives plain "None".
void OfxAccountTest::typeNames_data()
{
    QTest::addColumn<int>("service");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("money market") << 1 << 3 << "Bank: Money Market";
    QTest::newRow("bank, unknown kind") << 1 << 7 << "Bank: None";
    QTest::newRow("card") << 2 << 0 << "Credit Card";
    QTest::newRow("trust") << 3 << 8 << "Investment: Trust";
    QTest::newRow("investment, bank kind") << 3 << 2 << "Investment: None";
    QTest::newRow("other service") << 4 << 1 << "None";
}

void OfxAccountTest::typeNames()
{
    QFETCH(int, service);
    QFETCH(int, kind);
    QFETCH(QString, name);
    OfxAccount account;
    account.serviceType = service;
    account.accountType = kind;
    QCOMPARE(account.getAccountTypeName(), name);
}

void OfxAccountTest::fromAnAccountsFields()
{
    Balance balance;
    // 0 and 4 lie just outside the known services 1 to 3, and neither yields an account.
    for (const int service : {0, 4}) {
        balance.setOfxServiceType(service);
        QVERIFY(!OfxAccount::ofxAccountFromCashFlow(&balance));
    }
    balance.setOfxServiceType(1);
    balance.setOfxAccountId(QStringLiteral("42"));
    balance.setOfxAccountType(2);
    const std::optional<OfxAccount> account = OfxAccount::ofxAccountFromCashFlow(&balance);
    QVERIFY(account);
    QCOMPARE(account->accountType, 2);
    // The client's numbering differs from the stored one: a stored 2 becomes 1, and the unknown 7
    // becomes 0.
    QCOMPARE(account->clientBankAccountType(), 1);
    QCOMPARE(OfxAccount::initBankingAccount({}, 7, {}, {}).clientBankAccountType(), 0);
    QVERIFY(!OfxAccount::ofxAccountFromCashFlow(nullptr));
    // A closing tag at the start with no opening partner is dropped. Text that already begins with
    // an opening tag stays as it is.
    QCOMPARE(OfxAccount::normalizeXmlString(QStringLiteral("</X><A>1</A>")),
             QStringLiteral("<A>1</A>"));
    QCOMPARE(OfxAccount::normalizeXmlString(QStringLiteral("<A>1</A>")),
             QStringLiteral("<A>1</A>"));

    // No bank field has been set on the balance yet, so there are no settings to return.
    QVERIFY(!OfxBankInfo::ofxBankInfoFromCashFlow(&balance));
    balance.setOfxBankName(QStringLiteral("Example Bank"));
    balance.setOfxAppId(QStringLiteral(""));
    balance.setOfxAppVersion(QStringLiteral("1700"));
    const std::optional<OfxBankInfo> info = OfxBankInfo::ofxBankInfoFromCashFlow(&balance);
    QVERIFY(info);
    // An app id stored as empty stays empty and is not replaced by a default.
    QCOMPARE(info->ofxAppId, QString(""));
    QCOMPARE(info->ofxAppVersion, QStringLiteral("1700"));
    QCOMPARE(info->institutionId, -1);
}

void OfxAccountTest::ofxAmounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<double>("value");
    QTest::newRow("decimal comma") << "-7,25" << true << -7.25;
    QTest::newRow("point and blanks") << "  12.50 " << true << 12.5;
    QTest::newRow("plus sign") << "+3" << true << 3.0;
    QTest::newRow("zero") << "0.00" << true << 0.0;
    // With both a point and a comma present the text is refused. Taking either one as the decimal
    // sign could change the amount a thousandfold.
    QTest::newRow("grouped, comma decimals") << "1.234,56" << false << 0.0;
    QTest::newRow("grouped, point decimals") << "2,500.00" << false << 0.0;
    // General number parsers often accept this and the next three forms, but none of them is a
    // valid amount here.
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x1A" << false << 0.0;
    QTest::newRow("exponent") << "1e5" << false << 0.0;
    // 400 nines exceed the largest double, about 1.8e308, and must not turn into infinity.
    QTest::newRow("overflow") << QString(400, u'9') << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("trailing letters") << "12abc" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
}

// Both entry points have to agree, on refusals too. The value is compared only for readable rows,
// because an empty optional must not be dereferenced; the 0.0 in the other rows is a filler.
void OfxAccountTest::ofxAmounts()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(double, value);
    const std::optional<double> amount = ofxparser::doubleValueOfx(text);
    QCOMPARE(amount.has_value(), readable);
    QCOMPARE(OfxAccount::doubleValueOfx(text), amount);
    if (readable)
        QCOMPARE(*amount, value);
}

QTEST_GUILESS_MAIN(OfxAccountTest)
#include "tst_ofxaccount.moc"
