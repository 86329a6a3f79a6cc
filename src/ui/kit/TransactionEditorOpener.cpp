/*
 * Holds one replaceable callback through which screens open the transaction editor, and answers
 * null when there is nothing to open or nobody to open it.
 */
#include "ui/kit/TransactionEditorOpener.h"

#include "ui/kit/UIBaseViewController.h"

namespace dorvask {

namespace {

// Built on first use, so it is ready even for a caller running during static initialisation.
TransactionEditorOpener& installedOpener()
{
    static TransactionEditorOpener opener;
    return opener;
}

} // namespace

void setTransactionEditorOpener(TransactionEditorOpener opener)
{
    installedOpener() = std::move(opener);
}

bool hasTransactionEditorOpener()
{
    return static_cast<bool>(installedOpener());
}

UIBaseViewController* openTransactionEditor(const TransactionEditorRequest& request)
{
    if (!request.item || !installedOpener())
        return nullptr;
    return installedOpener()(request);
}

} // namespace dorvask
