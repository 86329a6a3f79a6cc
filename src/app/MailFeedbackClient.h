#pragma once

#include "platform/FeedbackClient.h"

namespace dorvask {

// The feedback service reached by mail: a support request or an offer of help with a
// translation becomes a mail to the support address (user default "bugReportAddress") that
// carries the request's fields and topic. The service's key and secret never go into it.
class MailFeedbackClient : public FeedbackClient
{
public:
    void present(const FeedbackRequest& request, QObject* parent) override;

    // The mail the request becomes.
    [[nodiscard]] static struct MailMessage mailFor(const FeedbackRequest& request);
};

} // namespace dorvask
