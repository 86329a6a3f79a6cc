#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QPointer>

#include <memory>

class QMenu;

namespace dorvask {

class ItemEditorExit;
class ClassType;
class ClassTypeLogic;
class UIImageAndTextEditTableViewCell;
class UIThemeButton;

// Adds, renames, deletes or restores one transaction class: its name and icon.
//
// The name waits in its row until Save; a picked icon is set on the class at once, so Restore
// stores it too. Whenever the editor is left without a successful save (Cancel, popped by
// someone else, its popover closed) the class is read again from storage, since it is the one
// object every screen shares. Save refuses only an empty name ("ErrorEmptyGuideItem"): two
// classes may well carry the same name.
class ClassTypeViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr double kNameRowHeight = 60;
    static constexpr double kFooterHeight = 57;
    // Choices of the delete sheet.
    static constexpr int kDeleteButtonIndex = 0;
    static constexpr int kCancelButtonIndex = 1;

    // Null edits a new class.
    explicit ClassTypeViewController(std::shared_ptr<ClassType> item, QWidget* parent = nullptr);
    ~ClassTypeViewController() override;

    [[nodiscard]] std::shared_ptr<ClassType> item() const;
    // Only a stored class can be deleted.
    [[nodiscard]] bool canDelete() const;

    // Rows and buttons; null until the view loads, the footer buttons only when they apply.
    [[nodiscard]] UIImageAndTextEditTableViewCell* itemCell() const;
    [[nodiscard]] UIThemeButton* saveButton() const;
    [[nodiscard]] UIThemeButton* cancelButton() const;
    [[nodiscard]] UIThemeButton* deleteButton() const;
    [[nodiscard]] UIThemeButton* restoreButton() const;
    // The open delete question; null when none is open.
    [[nodiscard]] QMenu* deleteSheet() const;

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;

public slots:
    void saveButtonClick();
    void cancelButtonClick();
    void deleteButtonClick();
    void restoreButtonClick();
    void imageButtonClick();
    // The delete sheet's answer: kDeleteButtonIndex deletes the class.
    void actionSheetClickedButtonAtIndex(int buttonIndex);
    // The icon gallery's answer.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] bool hasFooter() const;
    [[nodiscard]] QWidget* footerView();
    void fillCells();
    void showItemImage();

    std::shared_ptr<ClassType> m_item;
    std::shared_ptr<ClassTypeLogic> m_logic;
    bool m_canDelete;
    QPointer<UIImageAndTextEditTableViewCell> m_itemCell;
    QPointer<UIThemeButton> m_saveButton;
    QPointer<UIThemeButton> m_cancelButton;
    QPointer<QWidget> m_footerView;
    QPointer<UIThemeButton> m_deleteButton;
    QPointer<UIThemeButton> m_restoreButton;
    QPointer<QMenu> m_deleteSheet;
    ItemEditorExit* m_exit = nullptr;
};

} // namespace dorvask
