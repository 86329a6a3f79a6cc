#pragma once

#include "ui/kit/BaseListTableViewController.h"

#include <memory>

namespace dorvask {

class PayeeLogic;
class UIThemeButton;

// The payees of the open profile as a picker: a click on a payee hands it to whoever listens
// to itemSelected (and goes back when the list was pushed); with no one listening the click
// opens the payee's editor. The detail button always opens the editor, the plus button the
// editor of a new payee. The rows follow the payee logic by themselves.
class PayeeListViewController : public BaseListTableViewController
{
    Q_OBJECT

public:
    explicit PayeeListViewController(QWidget* parent = nullptr);
    ~PayeeListViewController() override;

    // Null until the view loads.
    [[nodiscard]] UIThemeButton* addButton() const;

    void selectItem(const QVariant& item) override;
    void accessoryItem(const QVariant& item) override;

public slots:
    void addButtonClick();

protected:
    void loadView() override;

private:
    void pushEditor(const QVariant& item);

    std::shared_ptr<PayeeLogic> m_logic;
    QPointer<UIThemeButton> m_addButton;
};

} // namespace dorvask
