#pragma once

#include "ui/kit/UIDigitsDisplayTableViewCell.h"

#include <QPointer>

namespace dorvask {

class UIThemeButton;

// The converter's rate row: the rate's digits with a refresh button (new rates from the rate
// service) and a calculate button (convert the input at this rate) at its right end.
class RateTableViewCell : public UIDigitsDisplayTableViewCell
{
    Q_OBJECT

public:
    static constexpr double kCalculateWidth = 120;
    static constexpr double kCalculateHeight = 37;
    static constexpr double kRefreshWidth = 46;
    static constexpr double kRefreshHeight = 29;
    static constexpr double kButtonGap = 10;

    explicit RateTableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    ~RateTableViewCell() override;

    [[nodiscard]] UIThemeButton* refreshButton() const;
    [[nodiscard]] UIThemeButton* calculateButton() const;

protected:
    void layoutSubviews() override;

private:
    QPointer<UIThemeButton> m_refreshButton;
    QPointer<UIThemeButton> m_calculateButton;
};

} // namespace dorvask
