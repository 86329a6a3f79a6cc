#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QPointer>

#include <memory>

namespace dorvask {

class ItemEditorExit;
class TransactionType;
class TransactionTypeLogic;
class UIImageAndTextEditTableViewCell;
class UIThemeButton;

// Shows one transaction type with its icon and name and lets the user pick another icon; the
// name is fixed. The picked icon is set on the type at once and stored by Save. Whenever the
// editor is left without a successful save (Cancel, popped by someone else, its popover
// closed) the type is read again from storage, since it is the one object every screen shares.
class TransactionTypeViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr double kRowHeight = 60;

    explicit TransactionTypeViewController(std::shared_ptr<TransactionType> item,
                                           QWidget* parent = nullptr);
    ~TransactionTypeViewController() override;

    [[nodiscard]] std::shared_ptr<TransactionType> item() const;

    // Null until the view loads.
    [[nodiscard]] UIImageAndTextEditTableViewCell* itemCell() const;
    [[nodiscard]] UIThemeButton* saveButton() const;
    [[nodiscard]] UIThemeButton* cancelButton() const;

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

public slots:
    void saveButtonClick();
    void cancelButtonClick();
    void imageButtonClick();
    // The icon gallery's answer.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;

private:
    void showItem();

    std::shared_ptr<TransactionType> m_item;
    std::shared_ptr<TransactionTypeLogic> m_logic;
    QPointer<UIImageAndTextEditTableViewCell> m_itemCell;
    QPointer<UIThemeButton> m_saveButton;
    QPointer<UIThemeButton> m_cancelButton;
    ItemEditorExit* m_exit = nullptr;
};

} // namespace dorvask
