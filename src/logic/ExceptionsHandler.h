#pragma once

#include "model/BankError.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace dorvask {

// What a bank-connection error tells the user: the alert's text, whether the alert offers to
// mail an error report, and the analytics error event it is counted under (none when the name is
// empty).
struct BankErrorMessage
{
    enum class Alert
    {
        Plain,
        Report,
    };

    QString text;
    Alert alert = Alert::Plain;
    QString eventName;
    QString eventMessage;

    bool operator==(const BankErrorMessage&) const = default;
};

// The one place where errors of the bank connection become messages for the user: a statement
// download or an account-information request that failed, or the checks before one.
class ExceptionsHandler
{
public:
    ExceptionsHandler() = delete;

    // From any thread; the work is done on the main thread (at once when called there): the
    // wait window is taken down, then an error of the bank connection is handed to
    // handleOfxError() and any other error is shown with its description in a plain alert.
    static void handleError(const BankError& error);
    // Main thread: shows the message of messageForOfxError() (a plain alert, or the question
    // whether to mail an error report with the report data and the log attached) and counts its
    // analytics event. Always true.
    static bool handleOfxError(const BankError& error);

    // The error's domain names the bank connection ("ofx" in any case).
    [[nodiscard]] static bool isOfxError(const BankError& error);
    // The message of an error of the bank connection, with no widget involved. Rules in this
    // order: without report data the description plainly; a time-out or no description asks to
    // try again later; the server statuses 15500, 15501, 15502, 2015/2027, 2003 and 2000 get our
    // own texts (2000 only for the messages that mean the bank has not enabled this program,
    // else the unknown-error report); the access-code answer of one bank gets its instructions;
    // anything else offers the report with the description.
    [[nodiscard]] static BankErrorMessage messageForOfxError(const BankError& error);
    // The report data of the error, as the mail would carry it; none when it has none.
    [[nodiscard]] static std::optional<QByteArray> reportDataOf(const BankError& error);
};

} // namespace dorvask
