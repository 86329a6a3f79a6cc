#pragma once

#include "ui/accounts/GuideItemViewController.h"

#include <QPointer>

#include <memory>

namespace dorvask {

class Payee;
class PayeeLogic;
class UITextEditTableViewCell;

// Adds, changes, deletes or restores one payee: the class editor's name and icon, plus an e-mail
// and a description.
//
// The name and e-mail wait in their rows until Save; the description is set on the payee as
// soon as its editor hands it back, like the icon, so Restore stores it too.
//
// Save refuses an empty name ("ErrorEmptyGuideItem") and a name another payee already carries,
// compared exactly, hidden payees included ("ErrorRepeatGuideItem"); a refused save leaves the
// payee untouched and the editor open.
class PayeeViewController : public GuideItemViewController
{
    Q_OBJECT

public:
    static constexpr double kRowHeight = 45;

    // Null edits a new payee.
    explicit PayeeViewController(std::shared_ptr<Payee> item, QWidget* parent = nullptr);
    ~PayeeViewController() override;

    [[nodiscard]] std::shared_ptr<Payee> item() const;

    // Null until the view loads.
    [[nodiscard]] UITextEditTableViewCell* emailCell() const;
    [[nodiscard]] UITextEditTableViewCell* descriptionCell() const;

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

public slots:
    void descriptionClick();
    // Answers of the icon gallery and the description editor.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item) override;

protected:
    [[nodiscard]] int detailSectionCount() const override;
    void loadDetailCells() override;
    void fillCells() override;
    void resignKeyboard() override;
    [[nodiscard]] bool applyInput() override;
    [[nodiscard]] bool focusesNameOnShow(bool firstShow) const override;

private:
    std::shared_ptr<PayeeLogic> m_payees;
    QPointer<UITextEditTableViewCell> m_emailCell;
    QPointer<UITextEditTableViewCell> m_descriptionCell;
};

} // namespace dorvask
