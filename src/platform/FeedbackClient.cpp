/*
 * Keeps the process-wide feedback client in one mutex-guarded slot and passes requests on to it.
 * show() takes its own shared pointer through current() and presents after the lock is released,
 * so present() may itself replace the client.
 */
#include "platform/FeedbackClient.h"

#include "foundation/Log.h"
#include "platform/FeedbackBuildSettings.h"

#include <mutex>

namespace dorvask {

namespace {

struct CurrentClient
{
    std::mutex mutex;
    std::shared_ptr<FeedbackClient> client;
};

CurrentClient& currentClient()
{
    // Built on first use, which C++ makes thread-safe, so it does not depend on the order in which
    // statics of other files start.
    static CurrentClient current;
    return current;
}

QString formName(FeedbackRequest::Form form)
{
    switch (form) {
    case FeedbackRequest::Form::ContactForm:
        return QStringLiteral("contact form");
    case FeedbackRequest::Form::SupportInterface:
        return QStringLiteral("support interface");
    }
    return QStringLiteral("unknown form");
}

} // namespace

std::shared_ptr<FeedbackClient> FeedbackClient::current()
{
    CurrentClient& current = currentClient();
    std::lock_guard lock(current.mutex);
    return current.client;
}

void FeedbackClient::setCurrent(std::shared_ptr<FeedbackClient> client)
{
    CurrentClient& current = currentClient();
    std::lock_guard lock(current.mutex);
    // The old client may be destroyed right here with the lock held, so a client's destructor must
    // not call current() or setCurrent().
    current.client = std::move(client);
}

void FeedbackClient::show(const FeedbackRequest& request, QObject* parent)
{
    // Held for the call, so a client replaced meanwhile still finishes its work.
    const std::shared_ptr<FeedbackClient> client = current();
    if (!client) {
        // Only the form: the request carries the account's secret.
        logMessage(QStringLiteral("Feedback %1 not shown: no feedback client")
                       .arg(formName(request.form)));
        return;
    }
    client->present(request, parent);
}

FeedbackConfiguration FeedbackClient::buildConfiguration()
{
    return FeedbackConfiguration{QString::fromUtf8(feedbackbuild::kSite),
                                 QString::fromUtf8(feedbackbuild::kConsumerKey),
                                 QString::fromUtf8(feedbackbuild::kConsumerSecret)};
}

} // namespace dorvask
