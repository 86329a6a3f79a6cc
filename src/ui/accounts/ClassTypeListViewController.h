#pragma once

#include "ui/accounts/ReferenceListViewController.h"

namespace dorvask {

// The transaction classes of the open profile as a picker; a click with no one listening does
// nothing.
class ClassTypeListViewController : public ReferenceListViewController
{
    Q_OBJECT

public:
    explicit ClassTypeListViewController(QWidget* parent = nullptr);
    ~ClassTypeListViewController() override;

protected:
    [[nodiscard]] bool listsItem(const QVariant& item) const override;
    [[nodiscard]] UIBaseViewController* makeEditor(const QVariant& item) const override;
};

} // namespace dorvask
