#include "ui/transactions/TransactionEditorPresenter.h"

#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/transactions/TransactionViewModalController.h"

namespace dorvask {

namespace {

// The form sheet the editor is shown in.
constexpr int kSheetWidth = 540;
constexpr int kSheetHeight = 620;

} // namespace

TransactionViewModalController* presentTransactionEditor(const TransactionEditorRequest& request)
{
    if (!request.item)
        return nullptr;
    auto* editor = new TransactionViewModalController(request.item, request.isEditing);
    editor->setShowClassTypeSegmentControll(request.showClassTypeSegment);
    if (request.onItemSelected) {
        QObject::connect(
            editor, &UIBaseViewController::itemSelected, editor,
            [callback = request.onItemSelected](UIBaseViewController* sender,
                                                const QVariant& item) { callback(sender, item); });
    }
    auto* stack = new NavigationController(editor);
    stack->resize(kSheetWidth, kSheetHeight);
    ModalPresenter::current()->presentModal(stack, request.presenting.data(), request.animated);
    return editor;
}

void installTransactionEditorOpener()
{
    setTransactionEditorOpener(
        [](const TransactionEditorRequest& request) -> UIBaseViewController* {
            return presentTransactionEditor(request);
        });
}

} // namespace dorvask
