#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

#include <QColor>

#include <memory>

namespace dorvask {

class Currency;
class UIImageButton;
class UILabel;

// A currency row: its flag, its code (marked "» " for the default currency), its name and
// the value of one unit in the default currency ("1 € = 1.0800 $"). With onlyKey it shows the
// code alone, as the currency editor's first row does.
class CurrencyTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    static constexpr int kImageWidth = 40;
    static constexpr int kImageHeight = 30;

    explicit CurrencyTableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    ~CurrencyTableViewCell() override;

    [[nodiscard]] std::shared_ptr<Currency> currency() const;
    // Fills the labels from the currency and the open profile's default currency.
    void setCurrency(std::shared_ptr<Currency> currency);
    [[nodiscard]] bool onlyKey() const;
    void setOnlyKey(bool onlyKey);

    [[nodiscard]] UIImageButton* imageButton() const;
    [[nodiscard]] UILabel* keyLabel() const;
    [[nodiscard]] UILabel* nameLabel() const;
    [[nodiscard]] UILabel* symbolLabel() const;

    void setSelected(bool selected, bool animated = false) override;

    // What one unit of the currency is worth in the default currency (Currency::unitValue()).
    [[nodiscard]] static double unitValue(const Currency& currency);
    // "1 ¥ = 0.0064 $": unitValue() in units of the default currency.
    [[nodiscard]] static QString rateText(const Currency& currency, const QString& defaultSymbol);
    [[nodiscard]] static QColor symbolColor();

protected:
    void layoutSubviews() override;

private:
    void fill();
    void applyColors();

    std::shared_ptr<Currency> m_currency;
    bool m_onlyKey = false;
    UIImageButton* m_imageButton = nullptr;
    UILabel* m_keyLabel = nullptr;
    UILabel* m_nameLabel = nullptr;
    UILabel* m_symbolLabel = nullptr;
};

} // namespace dorvask
