/*
 * Pins how amounts are rounded to cents and how they become text. Rounding is checked by value and
 * by sign, with non-finite input passed through. The text functions depend on shared state, the
 * formatters of the open profile, so that test walks through the slot being unset, set and expired
 * in this order.
 */
#include "foundation/Formatters.h"
#include "foundation/RoundingMethods.h"
#include "support/ScopedTimeZone.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace dorvask;

class RoundingMethodsTest : public QObject
{
    Q_OBJECT

private slots:
    void bankingRoundingLooksAtTheThirdDigitOnly_data();
    void bankingRoundingLooksAtTheThirdDigitOnly();
    void valuesThatCannotBeRoundedComeBackUnchanged();
    void amountTextsComeFromTheOpenProfile();
};

void RoundingMethodsTest::bankingRoundingLooksAtTheThirdDigitOnly_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    // A third digit of 5 lifts an odd cent and leaves an even one: 2.355 has 235 cents and becomes
    // 2.36, while 2.345 has 234 and stays.
    QTest::newRow("5 after an odd cent goes up") << 2.355 << 2.36;
    QTest::newRow("5 after an even cent stays") << 2.345 << 2.34;
    // 21.0451 lies above the half, yet only its third digit 5 counts, and 2104 cents are even, so
    // it stays at 21.04.
    QTest::newRow("digits after the 5 are ignored") << 21.0451 << 21.04;
    QTest::newRow("5 then more after an odd cent") << 21.0351 << 21.04;
    QTest::newRow("halves by parity, even") << 0.125 << 0.12;
    QTest::newRow("halves by parity, odd") << 0.375 << 0.38;
    QTest::newRow("below the third digit, even") << 12.3456 << 12.34;
    QTest::newRow("6 goes up") << 12.3466 << 12.35;
    QTest::newRow("the double lies just below the half") << 1.005 << 1.00;
    QTest::newRow("0.565 sits below the half as a double") << 0.565 << 0.56;
    // The parity rule works on the magnitude: 247 cents are odd, so -2.475 moves away from zero to
    // -2.48.
    QTest::newRow("negative, odd cent") << -2.475 << -2.48;
    QTest::newRow("negative half") << -0.375 << -0.38;
    QTest::newRow("tiny negative becomes plus zero") << -0.0051 << 0.0;
    QTest::newRow("negative below a cent becomes plus zero") << -0.004 << 0.0;
    QTest::newRow("negative zero becomes plus zero") << -0.0 << 0.0;
    QTest::newRow("carries into the next unit") << 19.995 << 20.00;
    QTest::newRow("carries into the hundreds") << 99.995 << 100.00;
    // 3999 cents are odd, as 1999 and 9999 are in the two rows above, yet here no carry is
    // expected.
    QTest::newRow("the double lies below the half, no carry") << 39.995 << 39.99;
    QTest::newRow("whole amount") << 10.0 << 10.0;
    // 1e17 is 1e19 cents, beyond the signed 64-bit maximum of about 9.22e18, so the amount must
    // come back as it is.
    QTest::newRow("more cents than a 64-bit count holds") << 1e17 << 1e17;
}

void RoundingMethodsTest::bankingRoundingLooksAtTheThirdDigitOnly()
{
    QFETCH(double, value);
    QFETCH(double, expected);

    const double rounded = RoundingMethods::bankingRounding(value);
    QCOMPARE(rounded, expected);
    // Minus zero compares equal to plus zero, so only the sign bit shows whether the zero rows
    // hold.
    QCOMPARE(std::signbit(rounded), std::signbit(expected));
}

void RoundingMethodsTest::valuesThatCannotBeRoundedComeBackUnchanged()
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    QCOMPARE(RoundingMethods::bankingRounding(infinity), infinity);
    QCOMPARE(RoundingMethods::bankingRounding(-infinity), -infinity);
    QVERIFY(std::isnan(RoundingMethods::bankingRounding(std::nan(""))));
}

void RoundingMethodsTest::amountTextsComeFromTheOpenProfile()
{
    // The expected texts need the US decimal point, so the locale is set before the formatters are
    // created.
    test::ScopedTimeZone zone("Europe/Berlin", QLocale(QLocale::English, QLocale::UnitedStates));
    const QString dollar = QStringLiteral("$");
    // With no formatters in the slot, both functions answer an empty text.
    QVERIFY(RoundingMethods::bankingRoundingString(12.5, dollar).isEmpty());
    QVERIFY(RoundingMethods::bankingRoundingShortString(12.5, dollar).isEmpty());

    auto formatters = std::make_shared<Formatters>();
    Formatters::setOpenProfileFormatters(formatters);
    QCOMPARE(RoundingMethods::bankingRoundingString(12.5, dollar), QStringLiteral("$12.50"));
    QCOMPARE(RoundingMethods::bankingRoundingShortString(12.5, dollar), QStringLiteral("$12.5"));

    // The slot does not keep a closed profile's formatters alive.
    formatters.reset();
    // The test held the only lasting shared_ptr, so after the reset the slot reads as empty and
    // texts are empty again.
    QVERIFY(!Formatters::openProfileFormatters());
    QVERIFY(RoundingMethods::bankingRoundingString(12.5, dollar).isEmpty());
}

QTEST_GUILESS_MAIN(RoundingMethodsTest)
#include "tst_roundingmethods.moc"
