#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

#include <memory>

namespace dorvask {

class UIActivityIndicatorView;
class UILabel;
class UserAccount;

// A row of the profile list: the profile's name, bold for the chosen one. A profile that is
// still coming from the cloud shows a spinner instead of its detail button, since there is
// nothing to open yet.
class AccountTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    AccountTableViewCell(CellStyle style, const QString& reuseIdentifier,
                         QWidget* parent = nullptr);
    ~AccountTableViewCell() override;

    [[nodiscard]] UILabel* nameLabel() const;
    [[nodiscard]] UIActivityIndicatorView* activityView() const;
    // The shown profile; null for an item that is not one.
    [[nodiscard]] std::shared_ptr<UserAccount> account() const;

    // Takes a profile as keyedobject::toVariant(profile).
    void setItem(const QVariant& item) override;

protected:
    void layoutSubviews() override;

private:
    UILabel* m_nameLabel = nullptr;
    UIActivityIndicatorView* m_activityView = nullptr;
};

} // namespace dorvask
