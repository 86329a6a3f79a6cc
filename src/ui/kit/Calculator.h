#pragma once

#include <QString>

#include <memory>

namespace dorvask {

// The four-function engine behind the amount keypad. It works on decimal numbers of 38
// significant digits (sums, differences and products of typed amounts are exact, a quotient is
// rounded to 38 digits, halves away from zero) and edits the operand digit by digit. Chains run
// strictly left to right. It knows nothing of widgets; the owner turns each key into one call,
// most simply through acceptKey(), which also keeps every value inside ±kLargestAmount.
class Calculator
{
public:
    // The keypad's tags.
    enum Key : int
    {
        KeyZero = 0, // 0-9 are the digits
        KeyNine = 9,
        KeySeparator = 10,
        KeyDone = 11,
        KeyDelete = 12,
        KeyChangeSign = 13,
        KeyAdd = 14,
        KeySubtract = 15,
        KeyMultiply = 16,
        KeyDivide = 17,
        KeyEqual = 18,
    };

    enum Operation : int
    {
        OperationNone = 0,
        OperationAdd = 1,
        OperationSubtract = 2,
        OperationMultiply = 3,
        OperationDivide = 4,
    };

    // Amounts entered on the keypad stay within [-kLargestAmount, kLargestAmount].
    static constexpr double kLargestAmount = 1e12;
    // The most fraction digits typing may be allowed to add.
    static constexpr int kMostDecimalLenght = 10;

    // What acceptKey() did with a key.
    struct KeyResult
    {
        // false when the key's result left the range (or was no number) and was undone.
        bool kept = true;
        // The key was Done: the owner closes the input and hands the value on.
        bool done = false;
    };

    Calculator();
    ~Calculator();
    Calculator(const Calculator&) = delete;
    Calculator& operator=(const Calculator&) = delete;

    // Fresh state: value 0, nothing pending, the next key starts a new operand.
    void clear();

    // The single keys. They do not check the range; acceptKey() does.
    // A digit 0-9; anything else is ignored.
    void acceptDigit(int digit);
    void addSeparator();
    void invert();
    // An operation 1-4 (Operation); anything else is ignored.
    void acceptOperation(int operation);
    // Equals. A division by zero leaves the zero divisor as the result.
    void doOperation();
    void removeDigit();

    // One keypad key by its tag, with the range guard: a key whose value leaves the range is
    // undone. An operation that such a key completed stays spent and its result is replaced by
    // the operand that was current before the key. Done finishes a pending operation the same
    // guarded way (finishOperation()). Unknown tags change nothing.
    KeyResult acceptKey(int tag);

    // Finishes a pending operation for a final read (Done, closing the input): an out-of-range
    // result is replaced by the operand that was current before. Returns value().
    double finishOperation();

    // The current value (operand being typed or last result) as a double; NaN only for a
    // result too large for the decimal type, which acceptKey() never keeps.
    [[nodiscard]] double value() const;
    // value() rounded half-even to maxDecimalLenght() fraction digits, straight from the
    // decimal: what an input of that many places hands back.
    [[nodiscard]] double roundedValue() const;
    // Loads a value to be edited: rounded half-even to maxDecimalLenght() fraction digits, and
    // a digit typed next is appended to it. A value that is not finite loads as 0.
    void setValue(double value);
    // The loaded value stands selected, as a field's text does when the user tabs into it: the
    // next digit or separator starts a new operand in its place, while delete, the sign and the
    // operations still work on it. Any key ends the selection.
    void selectValue();
    [[nodiscard]] bool isValueSelected() const;

    [[nodiscard]] static bool isInRange(double value);

    // The most fraction digits typing may add (0 to kMostDecimalLenght); 2 after construction.
    [[nodiscard]] int maxDecimalLenght() const;
    void setMaxDecimalLenght(int maxDecimalLenght);

    // Fraction digits + 1 of the current value as written plainly; 0 for a whole number.
    [[nodiscard]] int getDecimalPlaces() const;
    // Takes the typed-fraction state from the current value.
    void checkForDecimalPlaces();

    // The current value as plain text: "-", digits, "." and fraction digits, no grouping, no
    // exponent, with typed trailing zeros kept ("5.10" after typing 5 . 1 0).
    [[nodiscard]] QString currentStringValue() const;
    // What a formatted display must append to show what was typed: the default locale's
    // separator when only the separator was typed, and typed trailing zeros.
    [[nodiscard]] QString restString() const;
    // The display text: the value rounded half-even to maxDecimalLenght() fraction digits in
    // the default locale's decimal style (with or without grouping), followed by restString().
    [[nodiscard]] QString displayString(bool withGrouping = true) const;

    // The state, for owners that show it and for checks.
    [[nodiscard]] int operation() const;
    [[nodiscard]] bool isNewValue() const;
    // 0 = no separator typed; n >= 1 = separator typed, followed by n - 1 fraction digits.
    [[nodiscard]] int decimalLenght() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dorvask
