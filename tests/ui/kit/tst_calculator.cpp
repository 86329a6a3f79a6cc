/*
 * Types key scripts into a Calculator and checks the value, the leftover text, the display and the
 * rounded number that come out. Each test function reads rows from its data function, builds a
 * fresh Calculator and hands the row's script to press, which turns words into acceptKey, setValue
 * and selectValue calls. The number of places is set before typing, and two tests narrow it again
 * afterwards to separate what is held from what is shown. The default locale is shared by the
 * whole process: it is en_US from the start, and the display test must put it back after each row.
 */
#include "ui/kit/Calculator.h"

#include <QLocale>
#include <QtTest>

#include <unicode/locid.h>

using namespace dorvask;

namespace {

// Display texts come from Qt (separator) and ICU (number style); both must agree.
void useLocale(const char* name)
{
    QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    // ICU calls return at once if the status passed in already holds an error, so it has to start
    // as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
    // A failure here is recorded for the running test, but QVERIFY returns only from this helper,
    // so the caller goes on.
    QVERIFY(U_SUCCESS(status));
}

// Keys as a user types them, blank-separated: digits (several in one word are typed one by one),
// "." separator, "+", "-", "*", "/", "=", "neg" sign, "del" delete, "done", "set:12.5" loads a
// value, "sel" selects the loaded value. Returns what the last key reported.
Calculator::KeyResult press(Calculator& calculator, const QString& keys)
{
    // Only acceptKey updates this. A script that ends in "set:" or "sel" returns the report of the
    // key before it, or a default KeyResult if there was none.
    Calculator::KeyResult last;
    const QStringList words = keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        if (word.startsWith(QLatin1String("set:"))) {
            calculator.setValue(word.mid(4).toDouble());
            continue;
        }
        if (word == QLatin1String("sel")) {
            calculator.selectValue();
            continue;
        }
        static const QHash<QString, int> tags{
            {QStringLiteral("."), Calculator::KeySeparator},
            {QStringLiteral("done"), Calculator::KeyDone},
            {QStringLiteral("del"), Calculator::KeyDelete},
            {QStringLiteral("neg"), Calculator::KeyChangeSign},
            {QStringLiteral("+"), Calculator::KeyAdd},
            {QStringLiteral("-"), Calculator::KeySubtract},
            {QStringLiteral("*"), Calculator::KeyMultiply},
            {QStringLiteral("/"), Calculator::KeyDivide},
            {QStringLiteral("="), Calculator::KeyEqual},
        };
        // The whole word has to match, so "10" is not found here and falls through to be typed as
        // 1 and 0.
        if (tags.contains(word)) {
            last = calculator.acceptKey(tags.value(word));
            continue;
        }
        // "125" arrives as the keys 1, 2, 5. digitValue gives -1 for a character that is no digit,
        // so a misspelled word would reach acceptKey as -1.
        for (const QChar digit : word)
            last = calculator.acceptKey(digit.digitValue());
    }
    return last;
}

// One third at 38 significant digits; the zero before the point does not count as one.
const QString kThirtyEightThrees = QStringLiteral("0.") + QString(38, QLatin1Char('3'));

} // namespace

class TstCalculator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Qt Test pairs a slot with its table by the _data suffix, so the two must be renamed
    // together.
    void keySequencesGiveTheValue_data();
    void keySequencesGiveTheValue();
    void resultsOutsideTheRangeGiveWayToTheOperand_data();
    void resultsOutsideTheRangeGiveWayToTheOperand();
    void displayShowsTheFieldsPlacesAndWhatWasTyped_data();
    void displayShowsTheFieldsPlacesAndWhatWasTyped();
    void roundedValueComesStraightFromTheDecimal_data();
    void roundedValueComesStraightFromTheDecimal();
};

void TstCalculator::initTestCase()
{
    useLocale("en_US");
}

void TstCalculator::keySequencesGiveTheValue_data()
{
    // "places" is the limit set before typing, "plain" the text of currentStringValue with "." and
    // no grouping, and "rest" the typed tail that the number alone would not show.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("rest");

    // 2 + 3 gives 5, then 5 * 4 gives 20; with precedence it would be 14.
    QTest::newRow("left to right, no precedence") << "2 + 3 * 4 =" << 2 << "20"
                                                  << "";
    QTest::newRow("subtraction chain") << "10 - 4 - 3 =" << 2 << "3"
                                       << "";
    QTest::newRow("division") << "7 / 2 =" << 2 << "3.5"
                              << "";
    // "+" takes the place of the waiting "*", so this is 9 + 1. Had "*" run on the missing operand
    // first, the result would be 82.
    QTest::newRow("second operator replaces the first") << "9 * + 1 =" << 2 << "10"
                                                        << "";
    // With no second operand typed, 5 serves as both sides.
    QTest::newRow("equals after operator squares") << "5 * =" << 2 << "25"
                                                   << "";
    // Unlike the plain sum "1 + 2 = 7" below, where 7 is appended to the 3, a digit after this
    // kind of equals replaces the 25.
    QTest::newRow("then a digit starts afresh") << "5 * = 3" << 2 << "3"
                                                << "";
    // 2.5 squared is 6.25. The digits that follow must form 45 as whole digits, with nothing left
    // of the earlier decimal places.
    QTest::newRow("fraction of a squared result is not carried over")
        << "2 . 5 * = 4 5" << 2 << "45"
        << "";
    QTest::newRow("digit after equals appends to the result") << "1 + 2 = 7" << 2 << "37"
                                                              << "";
    // The failed division leaves 0 as the operand, and the next operation starts from it: 0 - 4 =
    // -4.
    QTest::newRow("division by zero keeps the zero divisor") << "6 / 0 = - 4 =" << 2 << "-4"
                                                             << "";
    // In binary doubles this sum would come out as 0.30000000000000004.
    QTest::newRow("sums are exact decimals") << "0 . 1 + 0 . 2 =" << 2 << "0.3"
                                             << "";
    QTest::newRow("separator first starts at zero") << ". 5" << 2 << "0.5"
                                                    << "";
    QTest::newRow("third fraction digit ignored at two places") << "1 . 2 3 4" << 2 << "1.23"
                                                                << "";
    QTest::newRow("four places take it") << "1 . 2 3 4" << 4 << "1.234"
                                         << "";
    QTest::newRow("second separator ignored") << "1 . 2 . 3" << 2 << "1.23"
                                              << "";
    // The final 0 adds nothing to the number 5.1, so it is reported as rest while still being part
    // of the plain text.
    QTest::newRow("typed trailing zero kept as rest") << "5 . 1 0" << 2 << "5.10"
                                                      << "0";
    QTest::newRow("typed zero fraction kept as rest") << "5 . 0 0" << 2 << "5.00"
                                                      << ".00";
    // "neg" has no effect on an operand not yet begun, so this is 5 + 3.
    QTest::newRow("sign before a digit is lost") << "5 + neg 3 =" << 2 << "8"
                                                 << "";
    QTest::newRow("sign negates the operand") << "7 neg 5" << 2 << "-75"
                                              << "";
    QTest::newRow("loaded value takes further digits") << "set:12.5 3" << 2 << "12.53"
                                                       << "";
    // Without "sel" the loaded value is extended, as in the row above; with it the first digit
    // replaces the value and the next ones append.
    QTest::newRow("selected value gives way to a digit") << "set:87.65 sel 125" << 2 << "125"
                                                         << "";
    QTest::newRow("selected value gives way to the separator") << "set:87.65 sel . 5" << 2 << "0.5"
                                                               << "";
    // Delete takes one digit off and not the whole selected value.
    QTest::newRow("selected value is deleted from") << "set:87.65 sel del" << 2 << "87.6"
                                                    << "";
    QTest::newRow("selected value is operated on") << "set:87.65 sel + 1 =" << 2 << "88.65"
                                                   << "";
    QTest::newRow("selected value is negated") << "set:87.65 sel neg" << 2 << "-87.65"
                                               << "";
    QTest::newRow("loaded value rounded half-even to the places") << "set:1.23456" << 4 << "1.2346"
                                                                  << "";
    // The places limit typing and loading, not results: at two places the quotient still holds all
    // 38 digits.
    QTest::newRow("quotient has 38 significant digits")
        << "1 / 3 =" << 2 << kThirtyEightThrees << "";
    // Four places would allow no more digits here, and the 38 are used up as well, so both sevens
    // are ignored.
    QTest::newRow("no digits after a 38-digit result")
        << "1 / 3 = 7 7" << 4 << kThirtyEightThrees << "";
    // The digits run on as 6, so the 38th is raised to 7 after 37 sixes. The next row expects the
    // same digits with a minus sign.
    QTest::newRow("quotient halves away from zero")
        << "2 / 3 =" << 2 << QStringLiteral("0.") + QString(37, QLatin1Char('6')) + u'7' << "";
    QTest::newRow("negative quotient away from zero too")
        << "2 neg / 3 =" << 2 << QStringLiteral("-0.") + QString(37, QLatin1Char('6')) + u'7' << "";
    // Deleting the 5 of 12.5 leaves the separator, which shows up only in the rest; a second
    // delete removes it.
    QTest::newRow("delete keeps the separator typed") << "1 2 . 5 del" << 2 << "12"
                                                      << ".";
    QTest::newRow("then drops it") << "1 2 . 5 del del" << 2 << "12"
                                   << "";
    // The sign goes with the last digit, so the text is "0" and not "-0".
    QTest::newRow("delete of the last digit gives zero") << "7 neg del" << 2 << "0"
                                                         << "";
    QTest::newRow("delete of a typed zero keeps the others") << "5 . 1 0 del" << 2 << "5.1"
                                                             << "";
    // Delete right after an operator touches neither the 4 nor the "+", so 4 + 2 is still worked
    // out.
    QTest::newRow("delete does nothing to a new operand") << "4 + del 2 =" << 2 << "6"
                                                          << "";
}

void TstCalculator::keySequencesGiveTheValue()
{
    QFETCH(QString, keys);
    QFETCH(int, places);
    QFETCH(QString, plain);
    QFETCH(QString, rest);
    Calculator calculator;
    // Must come before the keys, because the limit decides which digits are taken as they are
    // typed.
    calculator.setMaxDecimalLenght(places);
    press(calculator, keys);
    QCOMPARE(calculator.currentStringValue(), plain);
    // QCOMPARE lets doubles differ by a tiny relative amount, so the exact digits are proved by
    // the text comparison above.
    QCOMPARE(calculator.value(), plain.toDouble());
    QCOMPARE(calculator.restString(), rest);
}

void TstCalculator::resultsOutsideTheRangeGiveWayToTheOperand_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("finishForRead");
    QTest::addColumn<bool>("lastKept");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("display");

    // The limit is 1,000,000,000,000 and belongs to the range: exactly that sum is kept.
    QTest::newRow("the limit itself is kept")
        << "500000000000 + 500000000000 =" << false << true << 1e12 << "1,000,000,000,000";
    QTest::newRow("digit past the limit undone")
        << "1000000000000 1" << false << false << 1e12 << "1,000,000,000,000";
    // Only the digit is undone. The separator before it stays, hence the trailing point in the
    // display.
    QTest::newRow("fraction digit past the limit undone")
        << "1000000000000 . 1" << false << false << 1e12 << "1,000,000,000,000.";
    // The sum of 1.1e12 is refused and 500000000000 stays as an operand under edit. Delete then
    // gives 50000000000 and, as the last key, reports kept.
    QTest::newRow("equals undone, operation spent, operand still edited")
        << "600000000000 + 500000000000 = del" << false << true << 5e10 << "50,000,000,000";
    QTest::newRow("equals after an operator undone")
        << "999999999999 * =" << false << false << 999999999999.0 << "999,999,999,999";
    // 999999999999 * 9 is out of range, so "+" goes on from the operand 9: 9 + 1 = 10.
    QTest::newRow("operator takes the operand as its left side")
        << "999999999999 * 9 + 1 =" << false << true << 10.0 << "10";
    QTest::newRow("done hands back the operand")
        << "600000000000 + 500000000000 done" << false << false << 5e11 << "500,000,000,000";
    // Here finishOperation is checked in place of the last key's report, so the lastKept column is
    // not used.
    QTest::newRow("final read hands back the operand")
        << "600000000000 + 500000000000" << true << true << 5e11 << "500,000,000,000";
    // Loading is not held to the limit: 5e12 is taken as it is, and deleting one digit brings it
    // down to 5e11.
    QTest::newRow("loaded value outside can be edited back")
        << "set:5000000000000 del" << false << true << 5e11 << "500,000,000,000";
}

void TstCalculator::resultsOutsideTheRangeGiveWayToTheOperand()
{
    QFETCH(QString, keys);
    QFETCH(bool, finishForRead);
    QFETCH(bool, lastKept);
    QFETCH(double, value);
    QFETCH(QString, display);
    Calculator calculator;
    const Calculator::KeyResult last = press(calculator, keys);
    if (finishForRead)
        QCOMPARE(calculator.finishOperation(), value);
    else
        QCOMPARE(last.kept, lastKept);
    QCOMPARE(calculator.value(), value);
    // Whether the result was kept or refused, no operation may be left waiting, or a later equals
    // would apply it again.
    QCOMPARE(calculator.operation(), int(Calculator::OperationNone));
    QCOMPARE(calculator.displayString(), display);
}

void TstCalculator::displayShowsTheFieldsPlacesAndWhatWasTyped_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("places");
    QTest::addColumn<bool>("withGrouping");
    QTest::addColumn<QString>("display");

    QTest::newRow("loaded without grouping")
        << QByteArray("en_US") << "set:1234.5" << 4 << false << "1234.5";
    QTest::newRow("typing shows grouping")
        << QByteArray("en_US") << "set:1234.5 6" << 4 << true << "1,234.56";
    QTest::newRow("German grouping and separator")
        << QByteArray("de_DE") << "set:1234.5 6" << 4 << true << "1.234,56";
    QTest::newRow("German typed separator") << QByteArray("de_DE") << "5 ." << 4 << true << "5,";
    QTest::newRow("German typed zeros") << QByteArray("de_DE") << "5 . 1 0" << 4 << true << "5,10";
    QTest::newRow("four places kept on load")
        << QByteArray("en_US") << "set:1.2345" << 4 << false << "1.2345";
    // The full quotient is held, and only the display cuts it to four places.
    QTest::newRow("long quotient rounded to the places")
        << QByteArray("en_US") << "2 / 3 =" << 4 << true << "0.6667";
    // 0.375 lies halfway between 0.37 and 0.38, and the even last digit is 8. The next row, 0.365,
    // goes down to 0.36 by the same rule.
    QTest::newRow("half to even") << QByteArray("en_US") << "0 . 3 7 5 * 1 =" << 2 << true
                                  << "0.38";
    QTest::newRow("half to even, down")
        << QByteArray("en_US") << "0 . 3 6 5 * 1 =" << 2 << true << "0.36";
    // -0.001 rounds to zero at two places and has to show as "0", not "-0".
    QTest::newRow("negative rounding to zero shows no sign")
        << QByteArray("en_US") << "0 . 0 0 1 neg * 1 =" << 2 << true << "0";
}

void TstCalculator::displayShowsTheFieldsPlacesAndWhatWasTyped()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, keys);
    QFETCH(int, places);
    QFETCH(bool, withGrouping);
    QFETCH(QString, display);
    // Set before the Calculator is built and kept until the text is read, so that typing and
    // display use one locale.
    useLocale(locale.constData());
    Calculator calculator;
    // Typing beyond the display's places needs a wider calculator than the display.
    calculator.setMaxDecimalLenght(4);
    press(calculator, keys);
    calculator.setMaxDecimalLenght(places);
    const QString shown = calculator.displayString(withGrouping);
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the German locale to later rows.
    useLocale("en_US");
    QCOMPARE(shown, display);
}

void TstCalculator::roundedValueComesStraightFromTheDecimal_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("places");
    QTest::addColumn<double>("value");

    QTest::newRow("fourth place survives a load") << "set:1.2345" << 4 << 1.2345;
    QTest::newRow("loaded value rounded half-even") << "set:1.23456" << 4 << 1.2346;
    QTest::newRow("third of one") << "1 / 3 =" << 4 << 0.3333;
    // 0.0125 is an exact tie only as a decimal; the nearest double lies slightly above it and
    // would round to 0.013. The expected 0.012 shows that the rounding happens before the
    // conversion to double.
    QTest::newRow("exact half to even") << "0 . 0 1 2 5 * 1 =" << 3 << 0.012;
}

void TstCalculator::roundedValueComesStraightFromTheDecimal()
{
    QFETCH(QString, keys);
    QFETCH(int, places);
    QFETCH(double, value);
    Calculator calculator;
    calculator.setMaxDecimalLenght(4);
    press(calculator, keys);
    calculator.setMaxDecimalLenght(places);
    QCOMPARE(calculator.roundedValue(), value);
}

// No widget is created, so a core application without a display is enough. The moc output is
// included below because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TstCalculator)
#include "tst_calculator.moc"
