#pragma once

#include <QMap>
#include <QString>

#include <memory>

class QObject;

namespace dorvask {

// The feedback service's account. The secret is handed to the client only: it is
// never logged, shown or put in an error text.
struct FeedbackConfiguration
{
    QString site; // host name
    QString consumerKey;
    QString consumerSecret;

    bool operator==(const FeedbackConfiguration&) const = default;
};

// One visit to the feedback service, as the program asks for it.
struct FeedbackRequest
{
    enum class Form
    {
        ContactForm,      // one message to the service's team
        SupportInterface, // the service's whole support window
    };

    FeedbackConfiguration configuration;
    QMap<QString, QString> customFields;
    int topicId = 0;
    Form form = Form::ContactForm;

    bool operator==(const FeedbackRequest&) const = default;
};

// Presents the feedback service's form over a parent window. The program holds one
// client; until one is set, requests go nowhere.
class FeedbackClient
{
public:
    virtual ~FeedbackClient() = default;
    virtual void present(const FeedbackRequest& request, QObject* parent) = 0;

    // The client requests go to; null when none is set. Any thread.
    static std::shared_ptr<FeedbackClient> current();
    static void setCurrent(std::shared_ptr<FeedbackClient> client);

    // Hands the request to the current client; with none, drops it and logs which
    // form was asked for.
    static void show(const FeedbackRequest& request, QObject* parent);

    // Site, key and secret as this build was configured with; empty when it was not.
    static FeedbackConfiguration buildConfiguration();
};

} // namespace dorvask
