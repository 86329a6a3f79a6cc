/*
 * Turns errors of the bank connection into alerts and analytics events. handleError() moves to the
 * main thread, takes the wait window down and splits by domain: an OFX error goes to
 * handleOfxError(), any other is shown as it is. messageForOfxError() only chooses the texts, by
 * searching the description for fixed phrases, and handleOfxError() shows the result and logs it.
 * The order of those searches decides which text wins when several phrases are present.
 */
#include "logic/ExceptionsHandler.h"

#include "foundation/Dispatch.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/BankErrorSettings.h"
#include "platform/Analytics.h"

#include <QStringList>

#include <array>
#include <utility>

namespace dorvask {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// The OFX client writes a server status into its error text in this form.
QString serverStatusText(int code)
{
    // The brackets and the colon keep a code from matching part of another: 2000 gives "OFX server
    // error (2000):", which is not found in "OFX server error (12000):".
    return QStringLiteral("OFX server error (%1):").arg(code);
}

// The answers of a status 2000 that mean the bank has not switched this program on for the user.
bool saysOfxIsNotEnabled(const QString& description)
{
    static const std::array<QString, 3> answers{
        QStringLiteral("The product which you are using is not enabled"),
        QStringLiteral("There has been an error with your session"),
        QStringLiteral("USER NOT AUTHORIZED TO ACCESS THE SYSTEM WITH THIS APPLICATION"),
    };
    // contains() minds case, so an answer must be spelled here as the bank sends it; text around
    // it does not matter.
    for (const QString& answer : answers) {
        if (description.contains(answer))
            return true;
    }
    return false;
}

QString accessCodeInstructions()
{
    // The bank's own steps, which it gives in English only.
    const QStringList lines{
        QStringLiteral("You need use an Access Code from ING DIRECT as your password."),
        QStringLiteral(" Here\u2019s how to create an Access Code:"),
        QStringLiteral("1. Sign in to %1 with your Customer Number/Saver ID and PIN.")
            .arg(QLatin1String(bankerrorbuild::kAccessCodeBankAddress)),
        QStringLiteral("2. Select the \u2018My Info\u2019 tab."),
        QStringLiteral("3. Go to 'Preferences' and choose the 'Access Code' section."),
        QStringLiteral("4. Click on the \u2018Create Access Code\u2019 button."),
    };
    return lines.join(kLineBreak);
}

// The header, then the text, each on its own line.
BankErrorMessage plainMessage(const QString& text, const char* eventKey = nullptr)
{
    BankErrorMessage message;
    message.text = Strings::text("ErrorDirectConnectHeader") + kLineBreak + text + kLineBreak;
    // Without a key the event name stays empty and handleOfxError() logs nothing. The key
    // DirectConnectSignonInvalidMessage gives the name ErrorDirectConnectSignonInvalidMessage,
    // with the key itself as the message.
    if (eventKey != nullptr) {
        message.eventName = QStringLiteral("Error") + QLatin1String(eventKey);
        message.eventMessage = QLatin1String(eventKey);
    }
    return message;
}

// The header, the text and the footer that asks to send the report.
BankErrorMessage reportMessage(const QString& text)
{
    BankErrorMessage message;
    message.text = Strings::text("ErrorDirectConnectHeader") + kLineBreak + text + kLineBreak +
                   Strings::text("ErrorDirectConnectFooter");
    // This value is what makes handleOfxError() offer the report instead of a plain alert.
    message.alert = BankErrorMessage::Alert::Report;
    message.eventName = QStringLiteral("ErrorDirectConnectFooter");
    message.eventMessage = QStringLiteral("ErrorDirectConnectFooter");
    return message;
}

void showBankError(const BankError& error)
{
    const std::shared_ptr<ShellHooks> shell = ShellHooks::current();
    // A download started from the account list runs behind the wait window; the alert must
    // not stay hidden behind it.
    shell->hideWaitWindow();
    if (ExceptionsHandler::isOfxError(error))
        ExceptionsHandler::handleOfxError(error);
    else
        shell->showAlertWithMessage(error.description);
}

} // namespace

void ExceptionsHandler::handleError(const BankError& error)
{
    if (isMainThread()) {
        showBankError(error);
        return;
    }
    // The error is copied into the task, since the caller's reference may be gone by the time the
    // main thread runs it.
    onMain([error] { showBankError(error); });
}

bool ExceptionsHandler::handleOfxError(const BankError& error)
{
    const BankErrorMessage message = messageForOfxError(error);
    const std::shared_ptr<ShellHooks> shell = ShellHooks::current();
    if (message.alert == BankErrorMessage::Alert::Report) {
        BugReportOffer report;
        // The user reads the chosen text while the report carries the untouched description, so a
        // general message loses no detail.
        report.message = message.text;
        report.reportMessage = error.description;
        report.reportData = reportDataOf(error);
        report.logFileName = error.logPath();
        shell->showBugReportAlertWithMessage(report);
    } else {
        shell->showAlertWithMessage(message.text);
    }
    // Plain alerts are counted too when their message names an event, and the raw description goes
    // along with it.
    if (!message.eventName.isEmpty())
        Analytics::instance().logError(message.eventName, message.eventMessage, error.description);
    return true;
}

bool ExceptionsHandler::isOfxError(const BankError& error)
{
    return error.domain.contains(QLatin1String("ofx"), Qt::CaseInsensitive);
}

std::optional<QByteArray> ExceptionsHandler::reportDataOf(const BankError& error)
{
    const QVariant data = error.userInfo.value(QStringLiteral("reportData"));
    QByteArray bytes;
    // Bytes are tested first because a QByteArray also converts to QString, and that way round
    // would alter bytes that are not valid UTF-8.
    if (data.typeId() == QMetaType::QByteArray)
        bytes = data.toByteArray();
    else if (data.canConvert<QString>())
        bytes = data.toString().toUtf8();
    // Missing, unconvertible and empty data all come out as none, which sends messageForOfxError()
    // to its plain description.
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

BankErrorMessage ExceptionsHandler::messageForOfxError(const BankError& error)
{
    const QString& description = error.description;
    // The checks before a request have nothing to report: their text says it all.
    if (!reportDataOf(error))
        return plainMessage(description);
    // Tested before the server statuses, so a description with both "Timeout." and a status asks
    // to try again later.
    if (description.isEmpty() || description.contains(QLatin1String("Timeout.")))
        return plainMessage(description + QStringLiteral(" Please try again later."));
    if (description.contains(serverStatusText(15500)))
        return plainMessage(Strings::text("DirectConnectSignonInvalidMessage"),
                            "DirectConnectSignonInvalidMessage");
    if (description.contains(serverStatusText(15501)))
        return plainMessage(Strings::text("DirectConnectAccountInUse"));
    if (description.contains(serverStatusText(15502)))
        return plainMessage(Strings::text("DirectConnectUserLockout"));
    if (description.contains(serverStatusText(2015)) ||
        description.contains(serverStatusText(2027)))
        return plainMessage(Strings::text("DirectConnectDateTooFarInFuture"),
                            "DirectConnectDateTooFarInFuture");
    if (description.contains(serverStatusText(2003)))
        return plainMessage(Strings::text("DirectConnectAccountNotFoundMessage"),
                            "DirectConnectAccountNotFoundMessage");
    if (description.contains(serverStatusText(2000))) {
        // A 2000 without one of the known answers offers the report with a general text in place
        // of the description.
        if (!saysOfxIsNotEnabled(description))
            return reportMessage(Strings::text("ErrorDirectConnectUnknown"));
        BankErrorMessage message = plainMessage(Strings::text("DirectConnectOfxDisabled"));
        // Set by hand because plainMessage() would build the name ErrorDirectConnectOfxDisabled
        // from the key.
        message.eventName = QStringLiteral("OfxDisabled");
        message.eventMessage = QStringLiteral("DirectConnectOfxDisabled");
        return message;
    }
    if (description.contains(QLatin1String("Customer needs an Access Code from ING DIRECT")))
        return plainMessage(accessCodeInstructions());
    return reportMessage(description);
}

} // namespace dorvask
