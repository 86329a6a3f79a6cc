/*
 * Turns a feedback request into a plain mail and hands it to the current mail composer. present
 * first asks the composer whether mail can be sent, then lets mailFor build the message, and turns
 * the outcome into an alert. mailFor shows nothing and sends nothing, so the message can be built
 * by itself.
 */
#include "app/MailFeedbackClient.h"

#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "platform/MailComposer.h"
#include "ui/kit/UICustomAlertView.h"

namespace dorvask {

// A request with Type "Idea", Text "Hello" and topic 7 gives the subject "Dorvask: Idea" and the
// body lines "Hello", an empty one, "Type: Idea" and "Topic: 7".
MailMessage MailFeedbackClient::mailFor(const FeedbackRequest& request)
{
    MailMessage message;
    const QString address =
        UserDefaults::standard()
            .stringForKey(QString::fromLatin1(UICustomAlertView::kSupportAddressKey))
            .trimmed();
    if (!address.isEmpty())
        message.recipients = {address};
    const QString type = request.customFields.value(QStringLiteral("Type"));
    message.subject =
        type.isEmpty() ? QStringLiteral("Dorvask") : QStringLiteral("Dorvask: ") + type;
    QStringList lines;
    const QString text = request.customFields.value(QStringLiteral("Text"));
    if (!text.isEmpty())
        lines << text << QString();
    // Only what the user may read: the site's key and secret stay out of the mail.
    for (auto it = request.customFields.cbegin(); it != request.customFields.cend(); ++it) {
        if (it.key() != QLatin1String("Text"))
            lines << QStringLiteral("%1: %2").arg(it.key(), it.value());
    }
    lines << QStringLiteral("Topic: %1").arg(request.topicId);
    message.body = lines.join(QLatin1Char('\n'));
    return message;
}

void MailFeedbackClient::present(const FeedbackRequest& request, QObject* parent)
{
    const std::shared_ptr<MailComposer> composer = MailComposer::current();
    if (!composer->canSendMail()) {
        ShellHooks::current()->showErrorAlertWihMessage(Strings::text("EmailNotConfiguredMessage"));
        return;
    }
    // The callback captures nothing, so it does not need this client to outlive the sending.
    // Statuses other than Saved and Failed end without an alert.
    composer->send(mailFor(request), parent, [](const MailResult& result) {
        if (result.status == MailResult::Status::Saved)
            ShellHooks::current()->showAlertWithMessage(
                Strings::text("MailSavedMessage").arg(result.savedFilePath));
        else if (result.status == MailResult::Status::Failed)
            ShellHooks::current()->showErrorAlertWihMessage(result.errorDescription);
    });
}

} // namespace dorvask
