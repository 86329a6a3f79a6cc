#pragma once

#include "ui/kit/TransactionEditorOpener.h"

namespace dorvask {

class TransactionViewModalController;

// Puts the transaction editor up the way every list opens it: in its own navigation stack,
// presented modally as a form sheet. Null when the request has no transaction.
TransactionViewModalController* presentTransactionEditor(const TransactionEditorRequest& request);

// Makes presentTransactionEditor() the opener the screens below this library use.
void installTransactionEditorOpener();

} // namespace dorvask
