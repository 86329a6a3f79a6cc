#pragma once

#include "ui/export/QifOptionListViewController.h"

namespace dorvask {

// Chooses the account kind named in the header of a QIF export: cash (0), bank (1) or credit
// card (2).
class QifAccountTypeListViewController : public QifOptionListViewController
{
    Q_OBJECT

public:
    static constexpr int kAccountTypes = 3;

    explicit QifAccountTypeListViewController(int accountType, QWidget* parent = nullptr);
    ~QifAccountTypeListViewController() override;

    [[nodiscard]] int accountType() const;
    // The text of an account kind; a value outside the kinds is written as cash, so it reads as
    // cash.
    [[nodiscard]] static QString accountTypeText(int accountType);
};

} // namespace dorvask
