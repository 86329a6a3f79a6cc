#pragma once

#include "ui/kit/UIBaseModalTableViewCell.h"

#include <QColor>

#include <memory>

namespace dorvask {

class Currency;
class UIImageButton;
class UILabel;

// The modal twin of the currency list's row: the flag, the code with the name in brackets
// ("JPY (Yen)", "» EUR" for the default currency) and, while a profile with a default currency
// is open, what one unit is worth in it ("1 ¥ = 0.0067 €"). The name travels in the key text;
// nameLabel stays empty unless an owner fills it, and then takes the lower half of the row.
class CurrencyModalTableViewCell : public UIBaseModalTableViewCell
{
    Q_OBJECT

public:
    explicit CurrencyModalTableViewCell(const QString& reuseIdentifier = {},
                                        QWidget* parent = nullptr);
    ~CurrencyModalTableViewCell() override;

    [[nodiscard]] std::shared_ptr<Currency> currency() const;
    void setCurrency(std::shared_ptr<Currency> currency);

    [[nodiscard]] UIImageButton* imageButton() const;
    [[nodiscard]] UILabel* keyLabel() const;
    [[nodiscard]] UILabel* nameLabel() const;
    [[nodiscard]] UILabel* symbolLabel() const;

    [[nodiscard]] static QColor symbolColor();
    // "1 ¥ = 0.0064 $": one unit of the currency in units of the default one. Each symbol is
    // set apart from the line's direction, so a right-to-left symbol (the dirham's) does not
    // turn the whole line around.
    [[nodiscard]] static QString rateText(const QString& symbol, double unitValue,
                                          const QString& defaultSymbol);

    void setSelected(bool selected, bool animated = false) override;

protected:
    void layoutSubviews() override;

private:
    std::shared_ptr<Currency> m_currency;
    UIImageButton* m_imageButton = nullptr;
    UILabel* m_keyLabel = nullptr;
    UILabel* m_nameLabel = nullptr;
    UILabel* m_symbolLabel = nullptr;
};

} // namespace dorvask
