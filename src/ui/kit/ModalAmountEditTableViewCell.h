#pragma once

#include "ui/kit/UIModalTextEditTableViewCell.h"

#include <memory>

namespace dorvask {

class NumberInputControll;

// What the two modal amount rows share, as their twins share it: the value lives in a
// NumberInputControll, the field shows the bare number while it is edited and the formatted
// amount otherwise, and every keystroke is checked against the number format.
class ModalAmountEditTableViewCell : public UIModalTextEditTableViewCell
{
    Q_OBJECT

public:
    ~ModalAmountEditTableViewCell() override;

    [[nodiscard]] NumberInputControll& inputControll() const;

    [[nodiscard]] int decimalPlaces() const;
    virtual void setDecimalPlaces(int decimalPlaces);
    [[nodiscard]] bool allowNegative() const;
    void setAllowNegative(bool allowNegative);

    // While the field is edited, the number typed so far.
    [[nodiscard]] double value() const;
    // At two fraction digits the value is banking-rounded to cents first.
    void setValue(double value);

    [[nodiscard]] bool isKeyboardVisible() const;

protected:
    ModalAmountEditTableViewCell(const QString& reuseIdentifier, int decimalPlaces,
                                 bool allowNegative, QWidget* parent);

    // Shows the value's display string in the field.
    void showValue();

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
