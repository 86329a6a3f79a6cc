#pragma once

#include "model/BankError.h"
#include "model/OfxAccount.h"
#include "model/OfxBankInfo.h"

#include <QList>

#include <functional>
#include <optional>

class QObject;

// The accounts a bank keeps for the user, asked of the bank itself.
namespace dorvask::ofxaccount {

// The bank's accounts in the order it lists them; none with error set when the request
// failed: domain "OFX_Account", the client's last code, the text for the user and, unless the
// request was refused before it was sent, "reportData" (user and password masked) and
// "logPath". The demo bank answers its one checking account without a request. Blocks until
// the bank answers, so it refuses to run on the main thread (nothing is sent).
[[nodiscard]] std::optional<QList<OfxAccount>> getAccountsInfo(const OfxBankInfo& bankInfo,
                                                               std::optional<BankError>& error);

using AccountsInfoAnswer = std::function<void(const std::optional<QList<OfxAccount>>& accounts,
                                              const std::optional<BankError>& error)>;

// The same on a worker thread; answer runs on the main thread, and not at all when context
// is gone by then.
void getAccountsInfoAsync(const OfxBankInfo& bankInfo, QObject* context, AccountsInfoAnswer answer);

} // namespace dorvask::ofxaccount
