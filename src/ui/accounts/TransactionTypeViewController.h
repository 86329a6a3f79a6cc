#pragma once

#include "ui/accounts/GuideItemViewController.h"

#include <memory>

namespace dorvask {

class TransactionType;

// Shows one transaction type with its icon and name and lets the user pick another icon; the
// name is fixed and a type is never deleted. The picked icon waits on the type until Save.
class TransactionTypeViewController : public GuideItemViewController
{
    Q_OBJECT

public:
    static constexpr double kRowHeight = kNameRowHeight;

    explicit TransactionTypeViewController(std::shared_ptr<TransactionType> item,
                                           QWidget* parent = nullptr);
    ~TransactionTypeViewController() override;

    [[nodiscard]] std::shared_ptr<TransactionType> item() const;
};

} // namespace dorvask
