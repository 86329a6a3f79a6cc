#pragma once

#include "ui/kit/UIModalTextEditTableViewCell.h"

#include <memory>

namespace dorvask {

class NumberInputControll;
class UILabel;

// The modal twin of the digits row: shows its number but never lets it be typed; a tap on the
// row is the owner's cue to open the keypad, which hands the result back with setValue(). Four
// places and negatives unless told otherwise; a row of two places holds its value rounded to
// cents the banking way. The inner field is hidden unless textFieldEnabled, and never takes the
// keyboard.
class UIModalDigitsDisplayTableViewCell : public UIModalTextEditTableViewCell
{
    Q_OBJECT

public:
    static constexpr int kCaptionFontSize = 16;
    static constexpr double kDigitsInset = 5;

    explicit UIModalDigitsDisplayTableViewCell(const QString& reuseIdentifier = {},
                                               QWidget* parent = nullptr);
    ~UIModalDigitsDisplayTableViewCell() override;

    [[nodiscard]] UILabel* digitsLabel() const;
    [[nodiscard]] NumberInputControll* inputControll() const;

    [[nodiscard]] double value() const;
    void setValue(double value);
    [[nodiscard]] int decimalPlaces() const;
    void setDecimalPlaces(int decimalPlaces);
    [[nodiscard]] bool allowNegative() const;
    void setAllowNegative(bool allowNegative);

    [[nodiscard]] bool textFieldEnabled() const;
    void setTextFieldEnabled(bool enabled);

    // The row never holds the keyboard, so there is nothing to give up.
    bool resignFirstResponder() override;

protected:
    void layoutSubviews() override;
    bool textFieldShouldReturn() override;
    bool textFieldShouldClear() override;

private:
    void showValue();

    UILabel* m_digitsLabel = nullptr;
    bool m_textFieldEnabled = false;
    std::unique_ptr<NumberInputControll> m_inputControll;
};

} // namespace dorvask
