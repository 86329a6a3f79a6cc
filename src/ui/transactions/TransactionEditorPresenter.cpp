#include "ui/transactions/TransactionEditorPresenter.h"

#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/transactions/TransactionViewModalController.h"

#include <QApplication>

#include <algorithm>

namespace dorvask {

namespace {

// The form sheet the editor is shown in; in a tall window it grows, up to the height at which
// the whole form with its "more" rows opened shows without scrolling.
constexpr int kSheetWidth = 540;
constexpr int kSheetHeight = 620;
constexpr int kTallestSheetHeight = 880;
// What the sheet leaves free of the window above and below it.
constexpr int kSheetMargin = 50;

int sheetHeightIn(const QWidget* window)
{
    if (window == nullptr)
        return kSheetHeight;
    return std::clamp(window->height() - 2 * kSheetMargin, kSheetHeight, kTallestSheetHeight);
}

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
    const QWidget* window =
        request.presenting ? request.presenting->window() : QApplication::activeWindow();
    stack->resize(kSheetWidth, sheetHeightIn(window));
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
