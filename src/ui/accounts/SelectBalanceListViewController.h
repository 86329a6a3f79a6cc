#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QList>

#include <memory>

namespace dorvask {

class Balance;

// The account picker: the open profile's accounts of one group, picked with a tap and handed to
// the opener through itemSelected (the Balance as keyedobject::toVariant, tag() unchanged). In
// edit mode it is a small account manager: add rows per kind, opening the account editor,
// delete and reorder.
//
// Groups: 0 cash accounts and credit cards, 1 other assets, 2 credit cards and other
// liabilities, 3 every account.
class SelectBalanceListViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    using BalancePtr = std::shared_ptr<Balance>;
    using BalanceList = QList<BalancePtr>;

    explicit SelectBalanceListViewController(qint32 balanceType, QWidget* parent = nullptr);
    ~SelectBalanceListViewController() override;

    [[nodiscard]] qint32 balanceType() const;
    // Pushed onto a navigation stack: shows a back button.
    [[nodiscard]] bool isModal() const;
    void setIsModal(bool isModal);

    // -- picker helper: public

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dorvask
