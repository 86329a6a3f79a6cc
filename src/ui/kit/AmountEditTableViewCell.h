#pragma once

#include "ui/kit/UITextEditTableViewCell.h"

#include <memory>

namespace dorvask {

class NumberInputControll;

// What the two amount rows share: the value lives in a NumberInputControll, the field shows the
// bare number while it is edited and the formatted amount otherwise, and every keystroke is
// checked against the number format.
class AmountEditTableViewCell : public UITextEditTableViewCell
{
    Q_OBJECT

public:
    ~AmountEditTableViewCell() override;

    [[nodiscard]] NumberInputControll& inputControll() const;

    [[nodiscard]] int decimalPlaces() const;
    void setDecimalPlaces(int decimalPlaces);
    [[nodiscard]] bool allowNegative() const;
    void setAllowNegative(bool allowNegative);

    // While the field is edited, the number typed so far.
    [[nodiscard]] double value() const;
    // At two fraction digits the value is banking-rounded to cents first.
    void setValue(double value);

    [[nodiscard]] bool isKeyboardVisible() const;

protected:
    AmountEditTableViewCell(const QString& reuseIdentifier, int decimalPlaces, bool allowNegative,
                            QWidget* parent);

    bool textFieldShouldClear() override;
    void textFieldDidBeginEditing() override;
    void textFieldDidEndEditing() override;
    bool textFieldShouldChangeCharacters(int location, int length, const QString& replacement,
                                         const QString& currentText) override;
    // Turns a typed dot into the region's separator before the field checks it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<NumberInputControll> m_inputControll;
    bool m_isKeyboardVisible = false;
};

} // namespace dorvask
