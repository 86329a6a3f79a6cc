#pragma once

#include "ui/kit/UITextEditTableViewCell.h"

#include <memory>

namespace dorvask {

class NumberInputControll;
class UILabel;

// An amount row that shows its number but never lets it be typed: a tap on the row is the
// owner's cue to open the calculator keypad, which hands the result back with setValue(). The
// number is written as an amount without currency symbol by the row's own NumberInputControll
// (four places and negatives unless told otherwise); a row of two places holds its value
// rounded to cents the banking way.
//
// The inner text field is hidden unless textFieldEnabled; even then it never takes the
// keyboard, and its clear button only sets the value to 0.
class UIDigitsDisplayTableViewCell : public UITextEditTableViewCell
{
    Q_OBJECT

public:
    static constexpr int kFontSize = 15;
    // Room between the caption, the digits and the row's ends.
    static constexpr double kDigitsInset = 5;

    explicit UIDigitsDisplayTableViewCell(const QString& reuseIdentifier = {},
                                          QWidget* parent = nullptr);
    ~UIDigitsDisplayTableViewCell() override;

    [[nodiscard]] UILabel* digitsLabel() const;
    [[nodiscard]] NumberInputControll* inputControll() const;

    [[nodiscard]] double value() const;
    // With two places the value is rounded to cents first; the label (and an enabled field)
    // then show it.
    void setValue(double value);
    // The most fraction digits the row holds; an amount shows its usual cents and only the finer
    // digits it uses ("0.50" in a row of four).
    [[nodiscard]] int decimalPlaces() const;
    void setDecimalPlaces(int decimalPlaces);
    // A row whose number reads with a fixed count of fraction digits ("0.5000"), for rates and
    // other figures where the trailing zeros tell how exact the number is. Also makes that count
    // the row's decimalPlaces(), and a later setDecimalPlaces() changes both. -1, the default,
    // goes back to the amount form.
    [[nodiscard]] int shownDecimalPlaces() const;
    void setShownDecimalPlaces(int shownDecimalPlaces);
    [[nodiscard]] bool allowNegative() const;
    void setAllowNegative(bool allowNegative);

    // A row without a number yet (an amount still being computed) reads "-", and its clear
    // button changes nothing; the owner opens no keypad for it. The next setValue() ends the
    // state. value() keeps the last number the row held.
    [[nodiscard]] bool hasNoValue() const;
    void setNoValue(bool noValue);

    [[nodiscard]] bool textFieldEnabled() const;
    // Shows the inner field and lets it take clicks (never the keyboard), or hides it.
    void setTextFieldEnabled(bool enabled);

    // Always false: the digits keep the theme's dark brown, which is the pale look already.
    [[nodiscard]] bool paleText() const;
    void setPaleText(bool paleText);

    // The row never holds the keyboard, so there is nothing to give up.
    bool resignFirstResponder() override;

protected:
    void layoutSubviews() override;

    // With the keyboard on the row, a digit, the separator or a sign opens the keypad, which
    // takes the key as its first.
    void keyPressEvent(QKeyEvent* event) override;

    bool textFieldShouldReturn() override;
    bool textFieldShouldClear() override;

private:
    void showValue();
    [[nodiscard]] QString shownText() const;

    UILabel* m_digitsLabel = nullptr;
    bool m_textFieldEnabled = false;
    bool m_paleText = false;
    int m_shownDecimalPlaces = -1;
    bool m_noValue = false;
    std::unique_ptr<NumberInputControll> m_inputControll;
};

} // namespace dorvask
