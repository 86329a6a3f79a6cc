#pragma once

#include "ui/kit/UIBaseTableViewController.h"
#include "ui/kit/UINumberInputViewControllerDelegate.h"

#include <QPointer>

#include <memory>

namespace dorvask {

class Formatters;
class PopoverController;
class UIDigitsDisplayTableViewCell;
class UILabel;
class UITextEditTableViewCell;
class UIThemeButton;

// The sheet on which a user who forgot the PIN of the last profile proves to know that profile:
// part of an account's name, the amount and the day of one of its incomes or expenses. The
// profile list checks the proof and, when it holds, clears the PIN and tells the user either way.
//
// A proof that held reports itemSelected(this, the profile whose PIN is now empty) and closes
// the sheet at once; Close reports itemSelected(this, QVariant()) and closes it animated. A
// proof that did not hold leaves everything as typed. The amount comes from the calculator
// keypad and the day from the date editor, each in a popover that exists only while it is open;
// no day after today can be chosen.
class ForgotPasswordViewController : public UIBaseTableViewController,
                                     public UINumberInputViewControllerDelegate
{
    Q_OBJECT

public:
    static constexpr int kAccountRow = 0;
    static constexpr int kSumRow = 1;
    static constexpr int kDateRow = 2;
    static constexpr int kSumDecimalPlaces = 2;

    explicit ForgotPasswordViewController(QWidget* parent = nullptr);
    ~ForgotPasswordViewController() override;

    // Made when the view loads; null before.
    [[nodiscard]] UILabel* textLabel() const;
    [[nodiscard]] UIThemeButton* closeButton() const;
    [[nodiscard]] UIThemeButton* resetButton() const;
    [[nodiscard]] UITextEditTableViewCell* accountCell() const;
    [[nodiscard]] UIDigitsDisplayTableViewCell* sumCell() const;
    [[nodiscard]] UITextEditTableViewCell* dateCell() const;
    // Null unless that popover is open.
    [[nodiscard]] PopoverController* amountPopover() const;
    [[nodiscard]] PopoverController* datePopover() const;

    void refreshGui() override;

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

    void numberInputViewControllerDoneItemClick(QWidget* sender) override;
    void numberInputViewControllerItemClick(UINumberInputViewController* sender) override;

public slots:
    void resetButtonTap();
    void closeButtonTap();
    // A date picked in the date editor; reports of other screens are ignored.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);

protected:
    void loadView() override;

private:
    void buildCells();
    void showAmountInput();
    void showDateEditor();
    void deselectRows();
    [[nodiscard]] QRect rowRect(int row) const;

    QPointer<UILabel> m_textLabel;
    QPointer<UIDigitsDisplayTableViewCell> m_sumCell;
    QPointer<PopoverController> m_amountPopover;
    QPointer<PopoverController> m_datePopover;
    QPointer<UITextEditTableViewCell> m_dateCell;
    QPointer<UITextEditTableViewCell> m_accountCell;
    QPointer<UIThemeButton> m_closeButton;
    QPointer<UIThemeButton> m_resetButton;
    // The login screen has no open profile whose formatters could show the day.
    std::unique_ptr<Formatters> m_formatters;
};

} // namespace dorvask
