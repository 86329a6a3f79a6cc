#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

namespace dorvask {

class Transaction;
class UIBaseViewController;

// What a screen asks for when it opens the transaction editor.
struct TransactionEditorRequest
{
    std::shared_ptr<Transaction> item;
    // Editing a stored transaction, or entering the prepared new one.
    bool isEditing = false;
    // Whether the editor offers the registered / planned choice above its form.
    bool showClassTypeSegment = true;
    // The screen the editor is presented over; null for the shell's usual one.
    QPointer<QWidget> presenting;
    bool animated = true;
    // Told when the editor saved a new transaction, with its date; may be empty.
    std::function<void(UIBaseViewController* editor, const QVariant& item)> onItemSelected;
};

// The editor lives in a library that is built on top of the account screens, which must open
// it all the same: the program (and a test that needs the real editor) installs the opener
// once, and screens below it only go through openTransactionEditor(). Main thread only.
using TransactionEditorOpener =
    std::function<UIBaseViewController*(const TransactionEditorRequest& request)>;

// An empty opener takes the installed one away.
void setTransactionEditorOpener(TransactionEditorOpener opener);
[[nodiscard]] bool hasTransactionEditorOpener();
// The presented editor; null when no opener is installed, the request has no transaction or the
// opener refused it.
UIBaseViewController* openTransactionEditor(const TransactionEditorRequest& request);

} // namespace dorvask
