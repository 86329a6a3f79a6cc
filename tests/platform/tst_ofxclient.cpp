/*
 * Exercises OfxClient against an HTTPS server on the loopback address, covering sign-on, log
 * masking, redirects, timeouts, server errors and the order of exchanges. accountsInfo() blocks
 * its caller and refuses the main thread, so the tests call it on a worker while the main thread
 * runs the event loop that serves the answers. init() gives each test a new server and folder and
 * makes the client trust the test certificate; cleanup() resets the client's static settings. The
 * last case parses a statement file and needs no exchange.
 */
#include "foundation/Dispatch.h"
#include "platform/OfxClient.h"
#include "support/LocalOfxServer.h"
#include "support/LocalRateServer.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

using namespace dorvask;

namespace {

QString fixturePath(const char* name)
{
    // DORVASK_OFX_FIXTURES has to be a string literal, since it is joined with "/%1" at compile
    // time.
    return QStringLiteral(DORVASK_OFX_FIXTURES "/%1").arg(QLatin1String(name));
}

// Runs fn on a worker, as every bank request runs, and lets the main thread serve meanwhile.
bool offMain(const std::function<void()>& fn)
{
    // Shared with the worker, which may still set the flag after the wait has given up and this
    // function has returned.
    auto done = std::make_shared<std::atomic<bool>>(false);
    onBackground([fn, done] {
        // Runs before the flag is set, so whatever fn wrote can be read by the main thread once
        // offMain() returns true.
        fn();
        *done = true;
    });
    return QTest::qWaitFor([&] { return done->load(); }, 120'000);
}

} // namespace

Q_DECLARE_METATYPE(OfxClient::Form)
Q_DECLARE_METATYPE(OfxClient::Failure)

class OfxClientTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signOnTravelsAndTheLogIsMasked_data();
    void signOnTravelsAndTheLogIsMasked();
    void unsafeExchangesStop_data();
    void unsafeExchangesStop();
    void aSameHostRedirectIsFollowed();
    void aStalledServerTimesOut();
    void aServerStatusIsTheError();
    void theMainThreadIsRefused();
    void exchangesRunOneAfterTheOther();
    void aStatementReadsIntoRows();

private:
    // Builds the sign-on for the test server, so init() must have started it. The fid can be
    // varied to tell two banks apart in the logs.
    [[nodiscard]] OfxSignOn signOn(const QString& fid = QStringLiteral("1234")) const
    {
        return {fid,
                QStringLiteral("EXAMPLE"),
                m_server->address(),
                QStringLiteral("alice-user"),
                QStringLiteral("s3cret-pass"),
                QStringLiteral("QWIN"),
                QStringLiteral("2200")};
    }
    [[nodiscard]] QString logPath(const char* name) const
    {
        return m_folder->filePath(QLatin1String(name));
    }

    // Made once in initTestCase() and used by every test, whereas folder and server are replaced
    // for each.
    QTemporaryDir m_certificateFolder;
    QSslCertificate m_certificate;
    QSslKey m_key;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<test::LocalOfxServer> m_server;
};

void OfxClientTest::initTestCase()
{
    // Fills both output arguments; a certificate that is still null means that it could not be
    // made. A failure here keeps the other tests from running.
    test::makeLoopbackCertificate(m_certificateFolder, m_certificate, m_key);
    // The openssl tool comes with the project's packages; without it this test fails.
    QVERIFY2(!m_certificate.isNull(), "the openssl tool is missing");
}

void OfxClientTest::init()
{
    // A static setting, so it holds for each client a test creates, not for a single object.
    OfxClient::setTrustedCertificates({m_certificate});
    m_folder = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<test::LocalOfxServer>();
    QVERIFY(m_server->start(m_certificate, m_key));
    // Answers each request for which a test has queued nothing in replies.
    m_server->defaultReply = test::LocalOfxServer::fixture(fixturePath("accountinfo.sgml"));
    // An empty body would mean that the fixture was not read, and the tests would then fail for a
    // misleading reason.
    QVERIFY(!m_server->defaultReply.body.isEmpty());
}

void OfxClientTest::cleanup()
{
    m_server.reset();
    // Static like the certificates: without the reset, the 700 ms of the timeout test would apply
    // to the tests after it.
    OfxClient::setTransferTimeout(0);
    OfxClient::setTrustedCertificates({});
}

void OfxClientTest::signOnTravelsAndTheLogIsMasked_data()
{
    QTest::addColumn<OfxClient::Form>("form");
    QTest::newRow("SGML") << OfxClient::Form::Sgml;
    QTest::newRow("XML") << OfxClient::Form::Xml;
}

void OfxClientTest::signOnTravelsAndTheLogIsMasked()
{
    QFETCH(OfxClient::Form, form);
    OfxClient client;
    client.setForm(form);
    client.configure(QStringLiteral("OFXLog=%1").arg(logPath(".OfxLog.txt")));
    client.configure(QStringLiteral("OFXDateFormat=YYYYMMddHHmmss"));
    // configure() takes NAME=value with the OFX prefix, while setting() is asked for the name
    // without it.
    QCOMPARE(client.setting(QStringLiteral("DateFormat")), QStringLiteral("YYYYMMddHHmmss"));

    std::optional<QList<OfxAccountInfoEntry>> entries;
    QVERIFY(offMain(
        [&] { entries = client.accountsInfo(signOn(), QStringLiteral("20000101060000")); }));
    // An empty optional means failure, so this has to come before entries is dereferenced.
    QVERIFY2(entries, qPrintable(client.lastErrorText()));
    QCOMPARE(entries->size(), 4);
    QCOMPARE(entries->at(0).accountId, QStringLiteral("987654321"));

    QCOMPARE(m_server->requests.size(), 1);
    const test::LocalOfxServer::Request& request = m_server->requests.first();
    QVERIFY(request.requestLine.startsWith("POST /ofx "));
    QVERIFY(request.headers.toLower().contains("content-type: application/x-ofx"));
    // Closing tags are left out of these checks, because SGML may omit them while XML needs them;
    // the same text then fits both rows.
    QVERIFY(request.body.contains("<USERID>alice-user"));
    QVERIFY(request.body.contains("<USERPASS>s3cret-pass"));
    QVERIFY(request.body.contains("<FID>1234"));
    QVERIFY(request.body.contains("<ORG>EXAMPLE"));
    QVERIFY(request.body.contains("<DTACCTUP>"));
    QCOMPARE(request.body.startsWith("OFXHEADER:100"), form == OfxClient::Form::Sgml);
    QCOMPARE(request.body.startsWith("<?xml"), form == OfxClient::Form::Xml);
    // Masking is for the log file: the request text kept in memory still holds the real password.
    QVERIFY(client.requestText().contains(QStringLiteral("s3cret-pass")));

    const QByteArray log = test::readFile(logPath(".OfxLog.txt"));
    QVERIFY(log.contains("xxxxxxxx"));
    QVERIFY(!log.contains("alice-user"));
    QVERIFY(!log.contains("s3cret-pass"));
    // Just the sign-on secrets are masked. The bank's identifier and the server's answer stay
    // readable in the log.
    QVERIFY(log.contains("<FID>1234"));
    QVERIFY(log.contains("ACCTINFORS"));
}

void OfxClientTest::unsafeExchangesStop_data()
{
    QTest::addColumn<QString>("kind");
    // Counts what reached the server: 0 if the client stopped before sending, 1 if it sent the
    // first request and then declined the redirect.
    QTest::addColumn<int>("requestsReceived");
    QTest::addColumn<OfxClient::Failure>("failure");
    QTest::newRow("untrusted certificate") << "untrusted" << 0 << OfxClient::Failure::Network;
    QTest::newRow("password to http") << "http" << 0 << OfxClient::Failure::InsecureAddress;
    QTest::newRow("redirect to http") << "redirect http" << 1 << OfxClient::Failure::Network;
    QTest::newRow("redirect to another host")
        << "redirect host" << 1 << OfxClient::Failure::Network;
}

void OfxClientTest::unsafeExchangesStop()
{
    QFETCH(QString, kind);
    QFETCH(int, requestsReceived);
    QFETCH(OfxClient::Failure, failure);

    OfxSignOn bank = signOn();
    // Without trust in the test certificate the TLS handshake fails and no request gets through.
    // In the last branch localhost leads to the same port on the same machine, yet it counts as
    // another host because the name differs.
    if (kind == u"untrusted")
        OfxClient::setTrustedCertificates({});
    else if (kind == u"http")
        bank.fiUrl.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    else if (kind == u"redirect http")
        m_server->replies.append(test::LocalOfxServer::redirect(
            QStringLiteral("http://127.0.0.1:%1/ofx").arg(m_server->port())));
    else
        m_server->replies.append(test::LocalOfxServer::redirect(
            QStringLiteral("https://localhost:%1/ofx").arg(m_server->port())));

    OfxClient client;
    client.configure(QStringLiteral("OFXLog=%1").arg(logPath("log.txt")));
    std::optional<QList<OfxAccountInfoEntry>> entries;
    QVERIFY(offMain(
        [&] { entries = client.accountsInfo(bank, QStringLiteral("01/01/2000 06:00:00")); }));
    QVERIFY(!entries);
    // A plain http address is turned down under its own reason before anything is sent, whereas a
    // refused redirect is reported as a network failure.
    QCOMPARE(client.lastFailure(), failure);
    QVERIFY(!client.lastErrorText().isEmpty());
    // Whatever went out never carried the sign-on further than the first server.
    QCOMPARE(m_server->requests.size(), requestsReceived);
}

void OfxClientTest::aSameHostRedirectIsFollowed()
{
    // Keeps scheme, host and port and changes just the path, which is what makes this redirect
    // acceptable. The reply is used up by the first request, and the second gets the default one.
    m_server->replies.append(
        test::LocalOfxServer::redirect(m_server->address(QStringLiteral("/moved"))));
    OfxClient client;
    std::optional<QList<OfxAccountInfoEntry>> entries;
    QVERIFY(offMain(
        [&] { entries = client.accountsInfo(signOn(), QStringLiteral("01/01/2000 06:00:00")); }));
    QVERIFY2(entries, qPrintable(client.lastErrorText()));
    QCOMPARE(m_server->requests.size(), 2);
    QVERIFY(m_server->requests.at(1).requestLine.contains("/moved"));
}

void OfxClientTest::aStalledServerTimesOut()
{
    // Short enough to keep the test quick and far below the 120 seconds offMain() waits, so the
    // client's own timeout is what ends the call.
    OfxClient::setTransferTimeout(700);
    m_server->replies.append(test::LocalOfxServer::stalled());
    OfxClient client;
    std::optional<QList<OfxAccountInfoEntry>> entries;
    QVERIFY(offMain(
        [&] { entries = client.accountsInfo(signOn(), QStringLiteral("01/01/2000 06:00:00")); }));
    QVERIFY(!entries);
    QCOMPARE(client.lastFailure(), OfxClient::Failure::Timeout);
    QVERIFY(client.lastErrorText().contains(QStringLiteral("Timeout.")));
}

void OfxClientTest::aServerStatusIsTheError()
{
    m_server->defaultReply = test::LocalOfxServer::fixture(fixturePath("status15500.sgml"));
    OfxClient client;
    std::optional<QList<OfxAccountInfoEntry>> entries;
    QVERIFY(offMain(
        [&] { entries = client.accountsInfo(signOn(), QStringLiteral("01/01/2000 06:00:00")); }));
    QVERIFY(!entries);
    QCOMPARE(client.lastFailure(), OfxClient::Failure::Server);
    // The exchange itself succeeds here; the error comes from the status inside the answer. The
    // code is available as a number, and the server's wording is kept on its own in ServerMessage
    // as well as inside the full error text.
    QCOMPARE(client.lastErrorCode(), 15500);
    QCOMPARE(client.lastErrorText(),
             QStringLiteral("OFX server error (15500): Invalid user ID or password"));
    QCOMPARE(client.setting(QStringLiteral("ServerMessage")),
             QStringLiteral("Invalid user ID or password"));
    // The answer stays available after a failure.
    QVERIFY(client.answerText().contains(QStringLiteral("15500")));
}

void OfxClientTest::theMainThreadIsRefused()
{
    OfxClient client;
    // Called directly instead of through offMain(). The server needs this thread to answer, so a
    // blocking exchange from here could not finish; the client has to refuse before sending
    // anything.
    QVERIFY(!client.accountsInfo(signOn(), QStringLiteral("01/01/2000 06:00:00")));
    QCOMPARE(client.lastFailure(), OfxClient::Failure::Refused);
    QCOMPARE(m_server->requests.size(), 0);
}

void OfxClientTest::exchangesRunOneAfterTheOther()
{
    // Leaves the second exchange time to start while the first is still waiting, so that a missing
    // lock would show as two requests received in a row.
    m_server->defaultReply.delayMs = 300;
    OfxClient first;
    first.configure(QStringLiteral("OFXLog=%1").arg(logPath("first.txt")));
    OfxClient second;
    second.configure(QStringLiteral("OFXLog=%1").arg(logPath("second.txt")));

    auto done = std::make_shared<std::atomic<int>>(0);
    auto firstOk = std::make_shared<std::atomic<bool>>(false);
    auto secondOk = std::make_shared<std::atomic<bool>>(false);
    const OfxSignOn a = signOn(QStringLiteral("FIRSTBANK"));
    const OfxSignOn b = signOn(QStringLiteral("SECONDBANK"));
    // The clients are captured by reference, so the test must not leave this scope before both
    // workers are done. The flags and the counter are shared by value.
    onBackground([&first, a, done, firstOk] {
        *firstOk = first.accountsInfo(a, QStringLiteral("01/01/2000 06:00:00")).has_value();
        // Raised after the result is stored, so both results are valid once the count reaches 2.
        ++*done;
    });
    onBackground([&second, b, done, secondOk] {
        *secondOk = second.accountsInfo(b, QStringLiteral("01/01/2000 06:00:00")).has_value();
        ++*done;
    });
    QTRY_COMPARE_WITH_TIMEOUT(done->load(), 2, 120'000);
    QVERIFY(firstOk->load() && secondOk->load());

    // The events carry numbers and no bank names, so it does not matter which worker gets in
    // first.
    QCOMPARE(m_server->events,
             QStringList({QStringLiteral("received 1"), QStringLiteral("answered 1"),
                          QStringLiteral("received 2"), QStringLiteral("answered 2")}));
    const QByteArray firstLog = test::readFile(logPath("first.txt"));
    const QByteArray secondLog = test::readFile(logPath("second.txt"));
    // Each log belongs to one client: the other bank must not appear in it, and it holds exactly
    // one response.
    QVERIFY(firstLog.contains("FIRSTBANK") && !firstLog.contains("SECONDBANK"));
    QVERIFY(secondLog.contains("SECONDBANK") && !secondLog.contains("FIRSTBANK"));
    QCOMPARE(firstLog.count("OFX response"), 1);
    QCOMPARE(secondLog.count("OFX response"), 1);
}

void OfxClientTest::aStatementReadsIntoRows()
{
    OfxClient client;
    client.configure(QStringLiteral("OFXDateFormat=YYYYMMddHHmmss"));
    // Reading a file is allowed on the main thread, unlike accountsInfo().
    const std::optional<OfxStatement> statement =
        client.readStatementFile(OfxStatementKind::Bank, fixturePath("statement.sgml"));
    QVERIFY2(statement, qPrintable(client.lastErrorText()));
    QCOMPARE(statement->accountId, QStringLiteral("987654321"));
    QCOMPARE(statement->bankId, QStringLiteral("121000248"));
    QCOMPARE(statement->accountType, 1);
    QCOMPARE(statement->rows.size(), 3);
    // The client gives dates as local time, so the expected values are converted from UTC and hold
    // in whatever zone the test runs. In Berlin, 17:00 UTC on 30 November becomes 20261130180000.
    const auto local = [](const QDateTime& utc) {
        return utc.toLocalTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    };
    QCOMPARE(statement->endDate, local(QDateTime(QDate(2026, 11, 30), QTime(17, 0), Qt::UTC)));
    const OfxStatementRow& transfer = statement->rows.at(0);
    QCOMPARE(transfer.typeNumber, 9);
    // Amounts are text, not numbers. This one has a decimal comma and the balances below have a
    // point, so neither is converted to the other.
    QCOMPARE(transfer.amount, QStringLiteral("-25,00"));
    // The accented letters show that the file's character encoding is decoded properly.
    QCOMPARE(transfer.payeeName, QStringLiteral("Café Lumière"));
    QCOMPARE(transfer.fitId, QStringLiteral("F-1"));
    QCOMPARE(transfer.postedDate, local(QDateTime(QDate(2026, 11, 2), QTime(0, 0), Qt::UTC)));
    QVERIFY(transfer.rawAggregate.startsWith(QStringLiteral("<STMTTRN>")));
    QCOMPARE(statement->rows.at(1).checkNumber, QStringLiteral("1001"));
    QCOMPARE(statement->rows.at(1).typeNumber, 10);
    QCOMPARE(statement->rows.at(2).typeNumber, 19);
    QCOMPARE(statement->availableBalance, QStringLiteral("950.00"));
    QCOMPARE(statement->ledgerBalance, QStringLiteral("1000.00"));
}

QTEST_GUILESS_MAIN(OfxClientTest)
#include "tst_ofxclient.moc"
