/*
 * Checks how feedback requests travel from show() to the installed client. A recording client
 * shows that request and parent arrive unchanged; with no client, the request is dropped and one
 * log message names the form without giving away the account's keys. The current client is static,
 * so cleanup() clears it after each test.
 */
#include "foundation/Log.h"
#include "platform/FeedbackBuildSettings.h"
#include "platform/FeedbackClient.h"

#include <QTest>

using namespace dorvask;

namespace {

// The two lists grow together, so the same index in both belongs to the same call.
class RecordingFeedbackClient final : public FeedbackClient
{
public:
    void present(const FeedbackRequest& request, QObject* parent) override
    {
        requests.append(request);
        parents.append(parent);
    }
    QList<FeedbackRequest> requests;
    QList<QObject*> parents;
};

FeedbackRequest requestWithAccount(FeedbackRequest::Form form)
{
    FeedbackRequest request;
    // Key and secret are long and distinctive, so a search of the log can't hit them by chance.
    request.configuration = {"feedback.example.org", "K3yOfTwentyOneLetters",
                             "S3cretOfFortyTwoLettersAndDigits0123456789"};
    request.customFields = {{"Type", "Translation"}, {"App", "Dorvask"}};
    request.topicId = 11020;
    request.form = form;
    return request;
}

} // namespace

// Lets the enum travel through QVariant, which addColumn() and QFETCH rely on. It has to stand
// outside any namespace and ahead of its first use.
Q_DECLARE_METATYPE(FeedbackRequest::Form)

class FeedbackClientTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void configurationComesFromTheBuildSettings();
    void setClientReceivesTheRequestAndParent();
    void withoutAClientTheRequestIsDroppedWithoutTheSecret_data();
    void withoutAClientTheRequestIsDroppedWithoutTheSecret();
};

void FeedbackClientTest::cleanup()
{
    // A client left behind would receive the requests that the later test expects to be dropped.
    FeedbackClient::setCurrent(nullptr);
}

void FeedbackClientTest::configurationComesFromTheBuildSettings()
{
    const FeedbackConfiguration configuration = FeedbackClient::buildConfiguration();
    QCOMPARE(configuration.site, QString::fromUtf8(feedbackbuild::kSite));
    QCOMPARE(configuration.consumerKey, QString::fromUtf8(feedbackbuild::kConsumerKey));
    QCOMPARE(configuration.consumerSecret, QString::fromUtf8(feedbackbuild::kConsumerSecret));
}

void FeedbackClientTest::setClientReceivesTheRequestAndParent()
{
    auto client = std::make_shared<RecordingFeedbackClient>();
    FeedbackClient::setCurrent(client);
    QObject window;
    const FeedbackRequest request = requestWithAccount(FeedbackRequest::Form::SupportInterface);

    FeedbackClient::show(request, &window);

    QCOMPARE(client->requests, QList<FeedbackRequest>{request});
    QCOMPARE(client->parents, QList<QObject*>{&window});
}

void FeedbackClientTest::withoutAClientTheRequestIsDroppedWithoutTheSecret_data()
{
    QTest::addColumn<FeedbackRequest::Form>("form");
    QTest::addColumn<QString>("formName");
    QTest::newRow("contact form") << FeedbackRequest::Form::ContactForm << "contact form";
    QTest::newRow("support interface")
        << FeedbackRequest::Form::SupportInterface << "support interface";
}

void FeedbackClientTest::withoutAClientTheRequestIsDroppedWithoutTheSecret()
{
    QFETCH(FeedbackRequest::Form, form);
    QFETCH(QString, formName);
    // Guards the precondition: with a client installed, the log checks below would say nothing
    // about dropping.
    QVERIFY(!FeedbackClient::current());
    const FeedbackRequest request = requestWithAccount(form);

    // Capturing has to begin before show(), or the message would be missed.
    ScopedLogCapture log;
    QObject window;
    FeedbackClient::show(request, &window);

    QCOMPARE(log.messages().size(), 1);
    // The form's name must be there, so the message is useful even though the keys are held back.
    QVERIFY(log.contains(formName));
    QVERIFY(!log.contains(request.configuration.consumerSecret));
    QVERIFY(!log.contains(request.configuration.consumerKey));
}

QTEST_GUILESS_MAIN(FeedbackClientTest)
#include "tst_feedbackclient.moc"
