#include "ui/transactions/TransactionViewModalControllerPrivate.h"

namespace dorvask {

// -- pickers: bodies

// STUB written by the lead so the tree links; the pickers helper replaces it.
void TransactionViewModalController::accessoryButtonClick(QAbstractButton*) {}

// STUB written by the lead so the tree links; the pickers helper replaces it.
void TransactionViewModalController::numberInputViewControllerDoneItemClick(QWidget*) {}

} // namespace dorvask
