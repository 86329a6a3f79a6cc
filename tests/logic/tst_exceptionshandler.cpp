/*
 * Checks how ExceptionsHandler::handleError turns a BankError into the text a user sees and the
 * event that analytics receives. A test builds its error with bankError(), hands it to the handler
 * and then reads what two recorders caught: a ThreadNotingHooks installed as the current
 * ShellHooks, and a RecordingAnalyticsSink. Both are registered globally, so init() installs fresh
 * ones and cleanup() takes them out again. The table-driven test covers the choice of message, and
 * the remaining tests cover the contents of a report offer, a text chosen by the bank's wording, a
 * foreign domain and calls made from a worker thread.
 */
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/ExceptionsHandler.h"
#include "model/BankError.h"
#include "platform/Analytics.h"
#include "support/TestDocuments.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

QString text(const char* key)
{
    return Strings::text(key);
}

// Fetched through Strings instead of being spelled out, so the expectations use the string table's
// wording.
QString header()
{
    return text("ErrorDirectConnectHeader");
}

// "header\r\n<line>\r\n", as a plain message reads.
QString plain(const QString& line)
{
    return header() + "\r\n" + line + "\r\n";
}

// "header\r\n<line>\r\n<footer>", as a report offer reads.
QString report(const QString& line)
{
    return header() + "\r\n" + line + "\r\n" + text("ErrorDirectConnectFooter");
}

// What the checks before a request say about an empty password.
const QString kEmptyPassword = QStringLiteral("Please enter the password of your bank account.");

// Put under "reportData" in the error's info; a report offer has to hand back exactly this text as
// UTF-8 bytes.
const QString kReportData = QStringLiteral(
    "Error in loadBankingTransactionsFromBank\nError: refused\n\tofxUser: xxxxxxxx\n");

// The code is 0 for each error built here, so the handler can tell errors apart only by domain,
// description and info. A missing value leaves its key out of the map altogether instead of
// storing an empty one, because the presence of report data changes the message: "OFX server error
// (15500): ..." is translated with it and shown unchanged without it.
BankError bankError(const QString& domain, const QString& description, bool withReportData,
                    const QString& logPath = QString())
{
    QVariantMap info;
    if (withReportData)
        info.insert(QStringLiteral("reportData"), kReportData);
    if (!logPath.isEmpty())
        info.insert(QStringLiteral("logPath"), logPath);
    return BankError(domain, 0, description, info);
}

// Notes on which thread the wait window was taken down and each alert was shown.
class ThreadNotingHooks final : public RecordingShellHooks
{
public:
    void hideWaitWindow() override
    {
        // The call must still reach the base class, because the tests read calls(), alerts() and
        // bugReports() from its recordings.
        note();
        RecordingShellHooks::hideWaitWindow();
    }
    void showAlertWithMessage(const QString& message) override
    {
        note();
        RecordingShellHooks::showAlertWithMessage(message);
    }
    void showBugReportAlertWithMessage(const BugReportOffer& offer) override
    {
        note();
        RecordingShellHooks::showBugReportAlertWithMessage(offer);
    }

    // Returns a copy taken under the lock, so the caller can examine it while hooks go on
    // appending. There is one entry per hook call, in call order and with repeats kept: an error
    // that hides the wait window and shows an alert leaves two entries.
    [[nodiscard]] QList<QThread*> threads() const
    {
        QMutexLocker lock(&m_threadsMutex);
        return m_threads;
    }

private:
    // Records the thread that runs the hook, which need not be the one that called handleError.
    void note()
    {
        QMutexLocker lock(&m_threadsMutex);
        m_threads.append(QThread::currentThread());
    }

    // Mutable so that the const threads() can lock it. The lock is needed because a hook called
    // straight from a worker would append while the test thread reads.
    mutable QMutex m_threadsMutex;
    QList<QThread*> m_threads;
};

} // namespace

// QtTest runs init() and cleanup() around each test function and around each row of a _data
// function, so no recording carries over from one row to the next.
class ExceptionsHandlerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bankErrorsBecomeMessages_data();
    void bankErrorsBecomeMessages();
    void reportOfferCarriesReportDataAndLog_data();
    void reportOfferCarriesReportDataAndLog();
    void accessCodeAnswerGivesTheBanksSteps();
    void otherDomainsShowTheirDescriptionAlone();
    void workerThreadCallAlertsOnTheMainThread();

private:
    std::unique_ptr<test::TestDocuments> m_documents;
    // The hooks and the sink are shared with the global registrations; the test keeps its own
    // references to read what they recorded.
    std::shared_ptr<ThreadNotingHooks> m_shell;
    std::shared_ptr<RecordingAnalyticsSink> m_analytics;
};

// Starting with empty recorders matters, since the tests compare whole lists and would fail on an
// alert or event left by an earlier row.
void ExceptionsHandlerTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    m_shell = std::make_shared<ThreadNotingHooks>();
    ShellHooks::setCurrent(m_shell);
    m_analytics = std::make_shared<RecordingAnalyticsSink>();
    Analytics::instance().setSink(m_analytics);
}

// Unregisters the sink and the hooks before the documents go. The two recorder objects themselves
// live on in their members until the next init() replaces them.
void ExceptionsHandlerTest::cleanup()
{
    Analytics::instance().setSink(nullptr);
    ShellHooks::setCurrent(nullptr);
    m_documents.reset();
}

// `expected` is the complete text, header included, and `offersReport` tells whether it must
// arrive as a report offer or as a plain alert.
void ExceptionsHandlerTest::bankErrorsBecomeMessages_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("withReportData");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("offersReport");
    // Empty: no analytics event.
    QTest::addColumn<QString>("eventName");
    QTest::addColumn<QString>("eventMessage");

    const QString server = QStringLiteral("OFX_From_Server");
    QTest::newRow("check before a request, no report data")
        << server << kEmptyPassword << false << plain(kEmptyPassword) << false << ""
        << "";
    // Same code as the sign-on rows below, but without report data it is neither translated nor
    // reported to analytics.
    QTest::newRow("a status without report data is shown as it is")
        << server << "OFX server error (15500): Invalid sign-on" << false
        << plain("OFX server error (15500): Invalid sign-on") << false << ""
        << "";
    // The advice to try again is appended directly to the description, with its own leading space
    // as the separator.
    QTest::newRow("time-out") << server << "Timeout. No answer in 60 s" << true
                              << plain("Timeout. No answer in 60 s Please try again later.")
                              << false << ""
                              << "";
    // With nothing before the advice, its leading space stays, and the line reads " Please try
    // again later."
    QTest::newRow("no description at all")
        << server << "" << true << plain(" Please try again later.") << false << ""
        << "";
    QTest::newRow("15500 in the server's own words")
        << server << "OFX server error (15500): Your sign on is bad" << true
        << plain(text("DirectConnectSignonInvalidMessage")) << false
        << "ErrorDirectConnectSignonInvalidMessage"
        << "DirectConnectSignonInvalidMessage";
    // 2000 comes first in the text, yet 15500 decides: the codes have a rank, and their position
    // does not count.
    QTest::newRow("15500 and 2000 together take the sign-on text")
        << server << "OFX server error (2000): General. OFX server error (15500): Sign-on" << true
        << plain(text("DirectConnectSignonInvalidMessage")) << false
        << "ErrorDirectConnectSignonInvalidMessage"
        << "DirectConnectSignonInvalidMessage";
    QTest::newRow("15501") << server << "OFX server error (15501): In use" << true
                           << plain(text("DirectConnectAccountInUse")) << false << ""
                           << "";
    QTest::newRow("15502, no event") << server << "OFX server error (15502): Locked" << true
                                     << plain(text("DirectConnectUserLockout")) << false << ""
                                     << "";
    // 2015 and 2027 lead to the same text and the same event.
    QTest::newRow("2015") << server << "OFX server error (2015): Bad date" << true
                          << plain(text("DirectConnectDateTooFarInFuture")) << false
                          << "ErrorDirectConnectDateTooFarInFuture"
                          << "DirectConnectDateTooFarInFuture";
    QTest::newRow("2027 with its event")
        << server << "OFX server error (2027): Date too far in future" << true
        << plain(text("DirectConnectDateTooFarInFuture")) << false
        << "ErrorDirectConnectDateTooFarInFuture"
        << "DirectConnectDateTooFarInFuture";
    // The specific code again wins over the general 2000 that precedes it.
    QTest::newRow("2003 and 2000 together take the account text")
        << server << "OFX server error (2000): x; OFX server error (2003): Not found" << true
        << plain(text("DirectConnectAccountNotFoundMessage")) << false
        << "ErrorDirectConnectAccountNotFoundMessage"
        << "DirectConnectAccountNotFoundMessage";
    // For 2000 alone the wording decides. Here the event name, "OfxDisabled", is not the message
    // key with "Error" in front, as it is for the sign-on, date and account rows.
    QTest::newRow("2000, session error means not enabled")
        << server << "OFX server error (2000): There has been an error with your session" << true
        << plain(text("DirectConnectOfxDisabled")) << false << "OfxDisabled"
        << "DirectConnectOfxDisabled";
    QTest::newRow("2000, product not enabled")
        << server
        << "OFX server error (2000): The product which you are using is not enabled for you" << true
        << plain(text("DirectConnectOfxDisabled")) << false << "OfxDisabled"
        << "DirectConnectOfxDisabled";
    // The user sees the unknown-error text instead of the bank's words; those still reach
    // analytics as the event's description.
    QTest::newRow("2000, other answer offers the unknown-error report")
        << server << "OFX server error (2000): General error" << true
        << report(text("ErrorDirectConnectUnknown")) << true << "ErrorDirectConnectFooter"
        << "ErrorDirectConnectFooter";
    // A lower-case "there" is enough to miss the session text, so the row falls through to the
    // unknown error.
    QTest::newRow("the texts are tested with their case")
        << server << "OFX server error (2000): there has been an error with your session" << true
        << report(text("ErrorDirectConnectUnknown")) << true << "ErrorDirectConnectFooter"
        << "ErrorDirectConnectFooter";
    // No code to translate, so the description itself stands between header and footer.
    QTest::newRow("refused connection offers the report with the description")
        << server << "Connection refused" << true << report("Connection refused") << true
        << "ErrorDirectConnectFooter"
        << "ErrorDirectConnectFooter";
    QTest::newRow("account-information errors alike")
        << "OFX_Account"
        << "OFX server error (15502): Locked" << true << plain(text("DirectConnectUserLockout"))
        << false << ""
        << "";
}

// Each row must produce exactly one alert or exactly one report offer, and nothing in the other
// list. The checks follow the call without turning the event loop, so on the main thread the
// handler has to show its message before it returns.
void ExceptionsHandlerTest::bankErrorsBecomeMessages()
{
    QFETCH(QString, domain);
    QFETCH(QString, description);
    QFETCH(bool, withReportData);
    QFETCH(QString, expected);
    QFETCH(bool, offersReport);
    QFETCH(QString, eventName);
    QFETCH(QString, eventMessage);

    ExceptionsHandler::handleError(bankError(domain, description, withReportData));

    if (offersReport) {
        QVERIFY(m_shell->alerts().isEmpty());
        QCOMPARE(m_shell->bugReports().size(), 1);
        QCOMPARE(m_shell->bugReports().constFirst().message, expected);
    } else {
        QVERIFY(m_shell->bugReports().isEmpty());
        QCOMPARE(m_shell->alerts(), QStringList{expected});
    }
    // The wait window goes first, or it would cover the alert.
    QCOMPARE(m_shell->calls().value(0), QStringLiteral("hide"));

    // At most one event is expected, carrying the raw description and not the translated text. For
    // rows without an event name the list stays empty, which asserts that nothing was sent.
    QList<AnalyticsEvent> expectedEvents;
    if (!eventName.isEmpty()) {
        AnalyticsEvent event;
        event.kind = AnalyticsEvent::Kind::Error;
        event.name = eventName;
        event.message = eventMessage;
        event.description = description;
        expectedEvents.append(event);
    }
    QCOMPARE(m_analytics->events(), expectedEvents);
}

// An empty path makes bankError() leave out "logPath", and the offer's file name must then be
// empty too. The path is only compared as text; no such file is created.
void ExceptionsHandlerTest::reportOfferCarriesReportDataAndLog_data()
{
    QTest::addColumn<QString>("logPath");
    QTest::newRow("with the account's log copy") << "/documents/.OfxLogABC-1.txt";
    QTest::newRow("without a log") << "";
}

void ExceptionsHandlerTest::reportOfferCarriesReportDataAndLog()
{
    QFETCH(QString, logPath);

    ExceptionsHandler::handleError(bankError(QStringLiteral("OFX_From_Server"),
                                             QStringLiteral("Connection refused"), true, logPath));

    QCOMPARE(m_shell->bugReports().size(), 1);
    // The offer holds two texts: `message` is what the user reads, with header and footer, while
    // `reportMessage` is the bare description.
    const BugReportOffer offer = m_shell->bugReports().constFirst();
    QCOMPARE(offer.message, report("Connection refused"));
    QCOMPARE(offer.reportMessage, QStringLiteral("Connection refused"));
    // Comparing with a filled optional checks both that the data is present and that its bytes are
    // right.
    QCOMPARE(offer.reportData, std::optional<QByteArray>(kReportData.toUtf8()));
    QCOMPARE(offer.logFileName, logPath);
}

void ExceptionsHandlerTest::accessCodeAnswerGivesTheBanksSteps()
{
    // The description has no status code, so this answer can only be recognized by its wording.
    ExceptionsHandler::handleError(bankError(
        QStringLiteral("OFX_From_Server"),
        QStringLiteral("Sign-on failed: Customer needs an Access Code from ING DIRECT"), true));

    QCOMPARE(m_shell->alerts().size(), 1);
    const QString shown = m_shell->alerts().constFirst();
    // Only the start and the end are compared, leaving out the sign-in address between them.
    QVERIFY(shown.startsWith(header() + "\r\nYou need use an Access Code from ING DIRECT as your "
                                        "password.\r\n Here\u2019s how to create an Access "
                                        "Code:\r\n1. Sign in to "));
    QVERIFY(shown.endsWith(" with your Customer Number/Saver ID and PIN.\r\n2. Select the "
                           "\u2018My Info\u2019 tab.\r\n3. Go to 'Preferences' and choose the "
                           "'Access Code' section.\r\n4. Click on the \u2018Create Access "
                           "Code\u2019 button.\r\n"));
    // If that address were empty, both checks above would still pass, and "to " and " with" would
    // meet with two spaces. This line catches that.
    QVERIFY(!shown.contains("1. Sign in to  with"));
    QVERIFY(m_shell->bugReports().isEmpty());
    QVERIFY(m_analytics->events().isEmpty());
}

void ExceptionsHandlerTest::otherDomainsShowTheirDescriptionAlone()
{
    // The description and report data would bring a report offer under "OFX_From_Server". Under
    // this domain the text appears without header or footer, and neither an offer nor an event
    // follows, even though a log path is given.
    ExceptionsHandler::handleError(bankError(QStringLiteral("NSURLErrorDomain"),
                                             QStringLiteral("Connection refused"), true,
                                             QStringLiteral("/documents/.OfxLog.txt")));

    QCOMPARE(m_shell->alerts(), QStringList{QStringLiteral("Connection refused")});
    QVERIFY(m_shell->bugReports().isEmpty());
    QVERIFY(m_analytics->events().isEmpty());
}

void ExceptionsHandlerTest::workerThreadCallAlertsOnTheMainThread()
{
    // One error leads to a report offer and the other to a plain alert, so both ways of showing a
    // message are tried from the worker.
    std::unique_ptr<QThread> worker(QThread::create([] {
        ExceptionsHandler::handleError(bankError(QStringLiteral("OFX_From_Server"),
                                                 QStringLiteral("Connection refused"), true));
        ExceptionsHandler::handleError(
            bankError(QStringLiteral("OFX_From_Server"), kEmptyPassword, false));
    }));
    worker->start();
    // The main thread is blocked here and runs no events. A handler that waited for the main
    // thread to show its alert would therefore hang until the time-out; it has to queue the work
    // and return.
    QVERIFY(worker->wait(60000));

    // Turns the event loop so that the queued calls can run. Two errors, each hiding the wait
    // window and showing one message, make 2 x 2 = 4 notes.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->threads().size(), 4, 60000);
    QCOMPARE(m_shell->threads(), QList<QThread*>(4, QThread::currentThread()));
    QCOMPARE(m_shell->bugReports().size(), 1);
    QCOMPARE(m_shell->alerts(), QStringList{plain(kEmptyPassword)});
}

// No GUI is needed, but the application object this creates is, because the worker test depends on
// its event loop.
QTEST_GUILESS_MAIN(ExceptionsHandlerTest)
#include "tst_exceptionshandler.moc"
