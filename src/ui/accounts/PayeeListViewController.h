#pragma once

#include "ui/accounts/ReferenceListViewController.h"

namespace dorvask {

// The payees of the open profile as a picker; a click with no one listening opens the payee's
// editor.
class PayeeListViewController : public ReferenceListViewController
{
    Q_OBJECT

public:
    explicit PayeeListViewController(QWidget* parent = nullptr);
    ~PayeeListViewController() override;

protected:
    [[nodiscard]] bool listsItem(const QVariant& item) const override;
    [[nodiscard]] UIBaseViewController* makeEditor(const QVariant& item) const override;
};

} // namespace dorvask
