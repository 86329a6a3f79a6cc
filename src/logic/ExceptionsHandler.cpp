#include "logic/ExceptionsHandler.h"

#include "foundation/Dispatch.h"
#include "foundation/ShellHooks.h"

namespace dorvask {

namespace {

void showError(const QString& description)
{
    const std::shared_ptr<ShellHooks> shell = ShellHooks::current();
    // A download started from the account list runs behind the wait window; the alert must
    // not stay hidden behind it.
    shell->hideWaitWindow();
    shell->showAlertWithMessage(description);
}

} // namespace

void ExceptionsHandler::handleError(const BankError& error)
{
    if (isMainThread()) {
        showError(error.description);
        return;
    }
    onMain([description = error.description] { showError(description); });
}

} // namespace dorvask
