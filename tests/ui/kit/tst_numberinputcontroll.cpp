/*
 * Checks the text rules behind a number field without building a widget: which edits are accepted,
 * how text becomes a number, how a number is written, and how text is prepared for editing. Each
 * row builds a new control through makeControl(), which sets the process-wide locale first, and
 * puts a single case to it. Expected strings therefore hold for that row's locale alone, and
 * cleanup() returns to English after each row.
 */
#include "ui/kit/NumberInputControll.h"

#include <QLocale>
#include <QtTest>

#include <unicode/locid.h>

#include <memory>

using namespace dorvask;

namespace {

// The separators come from Qt and the formats from ICU; both follow the same locale here.
void useLocale(const QByteArray& name)
{
    QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name.constData()), status);
    // QVERIFY leaves by a plain return, so it needs a void function like this one. A failure is
    // recorded, but makeControl() still goes on to build its control.
    QVERIFY(U_SUCCESS(status));
}

// The locale is set before the control exists, so it cannot pick up the separators of the previous
// row. Negatives are off unless a test asks for them.
std::unique_ptr<NumberInputControll> makeControl(const QByteArray& locale, int places,
                                                 bool allowNegative = false)
{
    useLocale(locale);
    auto control = std::make_unique<NumberInputControll>();
    control->setDecimalPlaces(places);
    control->setAllowNegative(allowNegative);
    return control;
}

// Tests whose tables have no locale column use German, where the comma is the decimal separator
// and the dot groups thousands.
const QByteArray kGerman("de_DE");
const QByteArray kEnglish("en_US");

} // namespace

class TstNumberInputControll : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void keystrokesKeepTheFieldANumberOfItsForm_data();
    void keystrokesKeepTheFieldANumberOfItsForm();
    void wholeTextsAreCheckedLikeKeystrokes_data();
    void wholeTextsAreCheckedLikeKeystrokes();
    void typedTextReadsBackAsTheNumber_data();
    void typedTextReadsBackAsTheNumber();
    void valueIsShownWithTheFieldsPlaces_data();
    void valueIsShownWithTheFieldsPlaces();
    void textsArePreparedForEditing_data();
    void textsArePreparedForEditing();
};

// Runs after every row, even a failed one, so a German row cannot affect what follows.
void TstNumberInputControll::cleanup()
{
    useLocale(kEnglish);
}

// Each row is one edit: length characters of before, starting at location, give way to typed.
// "7,0" with location 3, length 0 and "5" asks about "7,05".
void TstNumberInputControll::keystrokesKeepTheFieldANumberOfItsForm_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<int>("places");
    QTest::addColumn<bool>("allowNegative");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("trailing separator") << kGerman << 2 << false << "7" << 1 << 0 << "," << true;
    QTest::newRow("two fraction digits") << kGerman << 2 << false << "7,0" << 3 << 0 << "5" << true;
    // The result would be "7,051", three digits where the field has two places.
    QTest::newRow("third fraction digit")
        << kGerman << 2 << false << "7,05" << 4 << 0 << "1" << false;
    QTest::newRow("foreign separator") << kGerman << 2 << false << "12" << 2 << 0 << "." << false;
    QTest::newRow("English separator") << kEnglish << 2 << false << "12" << 2 << 0 << "." << true;
    QTest::newRow("second separator") << kGerman << 2 << false << "1,2" << 3 << 0 << "," << false;
    // A separator needs a digit before it, so the same comma that is accepted after "7" is refused
    // in an empty field.
    QTest::newRow("separator first is no number")
        << kGerman << 2 << false << "" << 0 << 0 << "," << false;
    QTest::newRow("separator with no places")
        << kGerman << 0 << false << "" << 0 << 0 << "," << false;
    QTest::newRow("separator after digits with no places")
        << kGerman << 0 << false << "7" << 1 << 0 << "," << false;
    // The text is 14 characters long, so the 9 goes at its end and makes 999999999999,99, still
    // below the limit.
    QTest::newRow("largest amount")
        << kGerman << 2 << false << "999999999999,9" << 14 << 0 << "9" << true;
    // The added zero makes exactly 10^12, which is still accepted: the limit itself belongs to the
    // range.
    QTest::newRow("10^12 itself") << kGerman << 2 << false << "100000000000" << 12 << 0 << "0"
                                  << true;
    // 1000000000000,01 is one hundredth above the limit. The ",0" before it was still equal to
    // 10^12.
    QTest::newRow("beyond 10^12") << kGerman << 2 << false << "1000000000000,0" << 15 << 0 << "1"
                                  << false;
    // All four characters are replaced by nothing. An empty field has to be accepted, or the user
    // could not start over.
    QTest::newRow("deleting everything") << kGerman << 2 << false << "12,5" << 0 << 4 << "" << true;
    // A minus alone is no number yet, but refusing it would make it impossible to type one with a
    // sign.
    QTest::newRow("lone minus with negatives")
        << kGerman << 2 << true << "" << 0 << 0 << "-" << true;
    QTest::newRow("lone minus without") << kGerman << 2 << false << "" << 0 << 0 << "-" << false;
    // Without negatives the bare minus is refused, while a whole "-5" entered in one go is
    // accepted.
    QTest::newRow("pasted negative number without negatives")
        << kGerman << 2 << false << "" << 0 << 0 << "-5" << true;
    QTest::newRow("negative number with negatives")
        << kGerman << 2 << true << "-5" << 2 << 0 << ",2" << true;
    QTest::newRow("blank inside the number")
        << kGerman << 2 << false << "12" << 1 << 0 << " " << false;
    QTest::newRow("letter") << kGerman << 2 << false << "12" << 2 << 0 << "a" << false;
    // The dot groups thousands in German and appears in shown amounts, but it is not accepted as
    // input.
    QTest::newRow("grouping while typing")
        << kGerman << 2 << false << "1" << 1 << 0 << "." << false;
    // Location 3 lies beyond the two characters of "12". The edit is refused and not moved to the
    // end.
    QTest::newRow("range past the end") << kGerman << 2 << false << "12" << 3 << 0 << "1" << false;
}

void TstNumberInputControll::keystrokesKeepTheFieldANumberOfItsForm()
{
    QFETCH(QByteArray, locale);
    QFETCH(int, places);
    QFETCH(bool, allowNegative);
    QFETCH(QString, before);
    QFETCH(int, location);
    QFETCH(int, length);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    const auto control = makeControl(locale, places, allowNegative);
    // The control only judges the edit: the current text is handed in, so nothing has to be loaded
    // first.
    QCOMPARE(control->shouldChangeCharactersInRange(location, length, typed, before), accepted);
}

// No edit position here: the complete text is judged by the same limits on places, range and sign.
// Blanks around a number are accepted, though a blank inside one is refused as a keystroke.
void TstNumberInputControll::wholeTextsAreCheckedLikeKeystrokes_data()
{
    QTest::addColumn<int>("places");
    QTest::addColumn<bool>("allowNegative");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("grouped thousands") << 2 << false << "1.000" << false;
    QTest::newRow("largest amount") << 2 << false << "999999999999,99" << true;
    QTest::newRow("past 10^12") << 2 << false << "1000000000000,01" << false;
    QTest::newRow("separator alone with no places") << 0 << false << "," << false;
    QTest::newRow("empty") << 2 << false << "" << true;
    QTest::newRow("minus alone with negatives") << 2 << true << "-" << true;
    QTest::newRow("minus alone without") << 2 << false << "-" << false;
    QTest::newRow("blanks around the number") << 2 << false << " 12,5 " << true;
}

void TstNumberInputControll::wholeTextsAreCheckedLikeKeystrokes()
{
    QFETCH(int, places);
    QFETCH(bool, allowNegative);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    const auto control = makeControl(kGerman, places, allowNegative);
    QCOMPARE(control->checkString(text), accepted);
}

// Reading is more lenient than typing: brackets count as a minus, and grouping and currency
// symbols are skipped. Reading stops where the number ends, so "1.2.3" gives 1.2, and text without
// a number gives 0.
void TstNumberInputControll::typedTextReadsBackAsTheNumber_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("brackets are minus") << kGerman << "(3,75)" << -3.75;
    QTest::newRow("grouping dropped") << kGerman << "23.456.789,1" << 23456789.1;
    QTest::newRow("no number") << kGerman << "abc" << 0.0;
    QTest::newRow("shown amount with symbol")
        << kGerman << QStringLiteral("1.234,50\u00a0\u20ac") << 1234.5;
    QTest::newRow("minus") << kGerman << "-7" << -7.0;
    QTest::newRow("text after the number ignored") << kEnglish << "1.2.3" << 1.2;
    QTest::newRow("English accounting amount") << kEnglish << "(1,234.50)" << -1234.5;
    QTest::newRow("symbol in front") << kEnglish << "$12.5" << 12.5;
}

void TstNumberInputControll::typedTextReadsBackAsTheNumber()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, text);
    QFETCH(double, value);
    const auto control = makeControl(locale, 2);
    // Starts from a value no row expects, so the 0 for "abc" must come from the text and not from
    // a control that was never changed.
    control->setValue(99);
    control->setStringValue(text);
    QCOMPARE(control->value(), value);
}

// Each value has two texts. The shown one has grouping and all its places; the bare one drops
// grouping and trailing zeros, so 1234.5 gives "1.234,50" and "1234,5". Zero is bare as an empty
// text.
void TstNumberInputControll::valueIsShownWithTheFieldsPlaces_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<int>("places");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("bare");

    QTest::newRow("zero leaves the field to its placeholder") << kGerman << 2 << 0.0 << "0,00"
                                                              << "";
    QTest::newRow("German amount") << kGerman << 2 << 1234.5 << "1.234,50"
                                   << "1234,5";
    QTest::newRow("English amount") << kEnglish << 2 << -1234.5 << "-1,234.50"
                                    << "-1234.5";
    QTest::newRow("fourth place kept") << kGerman << 4 << 1.2345 << "1,2345"
                                       << "1,2345";
    QTest::newRow("fifth place rounded") << kGerman << 4 << 1.23456 << "1,2346"
                                         << "1,2346";
    // 1234.5 ten-thousandths go to the even 1234, and 1235.5 in the next row to the even 1236.
    // Neither value is exact in binary, so the tie is judged by the decimal digits.
    QTest::newRow("half to even, down") << kEnglish << 4 << 0.12345 << "0.1234"
                                        << "0.1234";
    QTest::newRow("half to even, up") << kEnglish << 4 << 0.12355 << "0.1236"
                                      << "0.1236";
    // 12.51 hundredths are past the middle and go to 13. Rounding to three places first would give
    // 0.125, a tie that then falls to 0.12.
    QTest::newRow("no double rounding") << kEnglish << 2 << 0.1251 << "0.13"
                                        << "0.13";
    // Rounding leaves zero, so the shown text has no minus and the bare text is empty, as for a
    // real zero.
    QTest::newRow("tiny negative is zero") << kEnglish << 2 << -0.001 << "0.00"
                                           << "";
    // With no places 1234.5 is a tie as well and goes to the even 1234.
    QTest::newRow("whole amounts") << kEnglish << 0 << 1234.5 << "1,234"
                                   << "1234";
}

void TstNumberInputControll::valueIsShownWithTheFieldsPlaces()
{
    QFETCH(QByteArray, locale);
    QFETCH(int, places);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QFETCH(QString, bare);
    const auto control = makeControl(locale, places);
    control->setValue(value);
    QCOMPARE(control->stringValue(), shown);
    QCOMPARE(control->stringValueWithOutCurrency(), bare);
}

// The first row has no previous text, and its formatted zero is emptied for typing. Otherwise
// sign, grouping and symbol go: "-1.234,00" with its symbol becomes "1234,", losing the zeros but
// keeping the separator, while ",50" stays whole.
void TstNumberInputControll::textsArePreparedForEditing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("prepared");

    QTest::newRow("first text loses the formatted zero") << "0,00"
                                                         << ""
                                                         << "";
    QTest::newRow("shown amount made bare") << QStringLiteral("-1.234,00 \u20ac") << "12"
                                            << "1234,";
    QTest::newRow("fraction kept") << "1.234,50"
                                   << "12"
                                   << "1234,50";
}

void TstNumberInputControll::textsArePreparedForEditing()
{
    QFETCH(QString, text);
    QFETCH(QString, previous);
    QFETCH(QString, prepared);
    const auto control = makeControl(kGerman, 2);
    QCOMPARE(control->prepareString(text, previous), prepared);
}

// No widgets are used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TstNumberInputControll)
#include "tst_numberinputcontroll.moc"
