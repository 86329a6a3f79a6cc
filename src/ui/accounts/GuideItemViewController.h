#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QPointer>

#include <memory>

class QMenu;

namespace dorvask {

class BaseGuideObject;
class BaseLogic;
class ItemEditorExit;
class UIImageAndTextEditTableViewCell;
class UIThemeButton;

// The editor of one reference item (payee, class, transaction type): its icon and name in the
// first row, Save and Cancel in the bar, and for an item the user may delete a Delete or Restore
// button below the rows. A subclass adds its own rows as sections between the name and that
// button, and checks and applies what was typed before Save stores the item.
//
// A picked icon is set on the item at once, so Restore stores it too. Whenever the editor is
// left without a successful save (Cancel, popped by someone else, its popover closed) a stored
// item is read again from storage, since it is the one object every screen shares.
class GuideItemViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr double kNameRowHeight = 60;
    static constexpr double kFooterHeight = 57;
    // Choices of the delete sheet.
    static constexpr int kDeleteButtonIndex = 0;
    static constexpr int kCancelButtonIndex = 1;

    // Whether the user types the name and may delete the item, or the item is built in with a
    // fixed name and only its icon changes.
    enum class NameKind
    {
        Typed,
        Fixed,
    };

    ~GuideItemViewController() override;

    // Only a stored item with a typed name can be deleted or restored.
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

signals:
    // A new item was stored by Save; the editor is on its way out.
    void itemAdded(const QVariant& item);

public:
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
    // The delete sheet's answer: kDeleteButtonIndex deletes the item.
    void actionSheetClickedButtonAtIndex(int buttonIndex);
    // The icon gallery's answer; a subclass also takes the answers of the screens it opens.
    virtual void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                                const QVariant& item);

protected:
    static constexpr int kNameSection = 0;

    // item is the one edited, a fresh one when the caller handed none (isStored false).
    GuideItemViewController(std::shared_ptr<BaseGuideObject> item, bool isStored,
                            std::shared_ptr<BaseLogic> logic, NameKind nameKind,
                            const QString& cellName, QWidget* parent);

    [[nodiscard]] const std::shared_ptr<BaseGuideObject>& guideItem() const;
    // Whether the editor is done: saved, cancelled, deleted or restored.
    [[nodiscard]] bool isFinished() const;

    // The subclass's own sections, between the name and the footer.
    [[nodiscard]] virtual int detailSectionCount() const;
    // Makes the subclass's rows; called once while the view loads.
    virtual void loadDetailCells();
    // Shows the item in every row.
    virtual void fillCells();
    virtual void resignKeyboard();
    // Checks the rows and sets them on the item; false (after telling the user) keeps the item
    // and the editor as they are.
    [[nodiscard]] virtual bool applyInput();
    // Whether the name row takes the focus when the editor shows the next time.
    [[nodiscard]] virtual bool focusesNameOnShow(bool firstShow) const;

    void loadView() override;
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] bool isFooterSection(int section) const;
    [[nodiscard]] bool hasFooter() const;
    [[nodiscard]] QWidget* footerView();
    void showItemImage();

    std::shared_ptr<BaseGuideObject> m_item;
    std::shared_ptr<BaseLogic> m_logic;
    bool m_isStored;
    NameKind m_nameKind;
    QString m_cellName;
    bool m_firstShow = true;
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
