/*
 * Drives a TodayButtonView through clicks, setters and turns, then reads back its selection,
 * texts, picture names and button geometry. init() opens a fresh profile before each test function
 * and data row, because the panel's amounts are written with the profile's default currency. The
 * tests build their panels as locals, so a panel is gone before cleanup() drops the profile.
 * Income and expense figures are handed in first, then a kind is chosen by click or index, and the
 * title and detail texts are compared with text built from the same Strings and RoundingMethods
 * calls. The picture test uses the static name lookup alone and needs no panel.
 */
#include "../../logic/BudgetTestFixture.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/Currency.h"
#include "ui/kit/KitImages.h"
#include "ui/transactions/TodayButtonView.h"

#include <QAbstractButton>
#include <QtTest>

#include <memory>

using namespace dorvask;
using namespace dorvask::test;

namespace {

// The panel takes its orientation as a plain int. normalImage() asks for the landscape picture
// only on 3, so it would treat any other value as portrait.
constexpr int kPortrait = 1;
constexpr int kLandscape = 3;

// Drops separators, currency symbol and sign, so a comparison doesn't depend on the number format:
// "1,234,567.89" and "1 234 567,89" both give "123456789". A digit inside the currency symbol
// would stay in.
QString digitsOnly(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits.append(c);
    }
    return digits;
}

// A picture the program really draws, not the marked box that stands in for a missing or
// unreadable one.
bool isDrawnPicture(const QString& name)
{
    const QPixmap picture = KitImages::imageNamed(name);
    const QPixmap missing = KitImages::imageNamed(QStringLiteral("noSuchPanelPicture.png"));
    return KitImages::hasImage(name) && !picture.isNull() && picture.toImage() != missing.toImage();
}

// Turns a button's tag into the kind number that the name lookup takes: overdue 0, due soon 1, and
// whatever is left 2. So kPaid in landscape asks for kind 2, unselected, landscape.
QString normalImage(int tag, int orientation)
{
    const int kind = tag == TodayButtonView::kOverdue   ? 0
                     : tag == TodayButtonView::kDueSoon ? 1
                                                        : 2;
    return TodayButtonView::imageNameForButtonType(kind, false, orientation == kLandscape);
}

} // namespace

class TodayPanelTest : public QObject
{
    Q_OBJECT

private:
    // Amounts are written by the open profile's formatters, so the panel needs one.
    std::unique_ptr<BudgetFixture> f;

    // Asks for the currency on each call, so a symbol set in the middle of a test is seen by later
    // calls. Without a default currency it gives an empty string.
    [[nodiscard]] QString symbol() const
    {
        const auto currency = f->currencies->getDefaultCurrency();
        return currency ? currency->symbol() : QString();
    }

private slots:
    // Runs before each data row too, so a symbol changed by one row can't reach the next. If the
    // check fails, QtTest skips the test function for that row.
    void init()
    {
        f = std::make_unique<BudgetFixture>();
        QVERIFY(f->isValid());
    }
    void cleanup() { f.reset(); }

    void buttonsCarryTagsAndNames()
    {
        TodayButtonView panel(QRect(0, 0, 722, 280), kLandscape);
        // A new panel has no choice, which is written as -1.
        QCOMPARE(panel.selectedIndex(), -1);
        QCOMPARE(panel.overdueButton()->property("tag").toInt(), TodayButtonView::kOverdue);
        QCOMPARE(panel.paidButton()->property("tag").toInt(), TodayButtonView::kPaid);
        QCOMPARE(panel.duesoonButton()->property("tag").toInt(), TodayButtonView::kDueSoon);
        QCOMPARE(panel.overdueButton()->accessibleName(), QStringLiteral("TodayButtonViewOverdue"));
        QCOMPARE(panel.duesoonButton()->accessibleName(), QStringLiteral("TodayButtonViewDuesoon"));
        QCOMPARE(panel.paidButton()->accessibleName(), QStringLiteral("TodayButtonViewPaid"));
        QVERIFY(panel.todayButton() != nullptr);
    }

    // The count is what the owner handed over; the detail line with income and expense shows
    // only for the chosen kind in landscape.
    void figuresShowPerOrientation_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("details");
        QTest::addColumn<QString>("currencySymbol"); // empty: the profile's own
        QTest::newRow("portrait") << kPortrait << false << QString();
        QTest::newRow("landscape") << kLandscape << true << QString();
        // The symbol is the user's text and is shown as written.
        QTest::newRow("landscape, symbol like a marker")
            << kLandscape << true << QStringLiteral("%5");
    }
    void figuresShowPerOrientation()
    {
        QFETCH(int, orientation);
        QFETCH(bool, details);
        QFETCH(QString, currencySymbol);
        // The symbol is set before the panel exists and before symbol() is read, so the shown and
        // the expected amounts both carry it. An empty column leaves the profile's symbol alone.
        if (!currencySymbol.isEmpty())
            f->currencies->getDefaultCurrency()->setSymbol(currencySymbol);
        TodayButtonView panel(QRect(0, 0, 722, 280), orientation);
        // Two incomes totalling 10 and one expense totalling 5. The title counts both together, 2
        // + 1 = 3, while the detail text keeps them apart.
        panel.setDueSoonIncomeCount(2, 10.0, 1, 5.0);
        const QString title = Strings::text("DuesoonTitle");
        QCOMPARE(panel.titleText(TodayButtonView::kDueSoon), title + QStringLiteral(": 3"));
        // Nothing is chosen yet, so the detail stays empty in landscape as well.
        QVERIFY(panel.detailText(TodayButtonView::kDueSoon).isEmpty());

        // click() emits its signal before it returns, so the new selection can be read at once.
        panel.duesoonButton()->click();
        QCOMPARE(panel.selectedIndex(), int(TodayButtonView::kDueSoon));
        const QString detail = panel.detailText(TodayButtonView::kDueSoon);
        if (!details) {
            QCOMPARE(panel.titleText(TodayButtonView::kDueSoon), title + QStringLiteral(": 3"));
            QVERIFY(detail.isEmpty());
            return;
        }
        // In landscape the chosen kind's title gives up its number and keeps only the colon and
        // three spaces; the counts move into the detail text.
        QCOMPARE(panel.titleText(TodayButtonView::kDueSoon), title + QStringLiteral(":   "));
        // All four values go in through one arg() call, which fills the markers in a single pass.
        // Chained calls would scan text already inserted, where a symbol such as "%5" looks like
        // another marker. The space before the line break belongs to the expected text.
        const QString expected = QStringLiteral("%1 (2): %2 \n%3 (1): %4")
                                     .arg(Strings::text("IncomeTitle"),
                                          RoundingMethods::bankingRoundingString(10.0, symbol()),
                                          Strings::text("ReportItemOutcome"),
                                          RoundingMethods::bankingRoundingString(5.0, symbol()));
        QCOMPARE(detail, expected);
        // Guards the comparison above: if the formatter returned nothing, both sides would lack
        // the amount and still match.
        QVERIFY(!RoundingMethods::bankingRoundingString(10.0, symbol()).isEmpty());
        // The other kinds keep their plain count line.
        QVERIFY(panel.detailText(TodayButtonView::kPaid).isEmpty());
    }

    // Large sums keep every cent.
    void largeSumsShowExactly_data()
    {
        QTest::addColumn<double>("sum");
        QTest::addColumn<QString>("digits");
        // Nine and ten significant digits are more than a float holds or a default number
        // conversion prints; six digits would turn 1234567.89 into 1.23457e+06.
        QTest::newRow("millions") << 1234567.89 << QStringLiteral("123456789");
        QTest::newRow("ten millions") << 12345678.91 << QStringLiteral("1234567891");
    }
    void largeSumsShowExactly()
    {
        QFETCH(double, sum);
        QFETCH(QString, digits);
        TodayButtonView panel(QRect(0, 0, 722, 280), kLandscape);
        panel.setPaidIncomeCount(1, sum, 0, 0);
        panel.setSelectedIndex(TodayButtonView::kPaid);
        const QString incomeLine = panel.detailText(TodayButtonView::kPaid).section(u'\n', 0, 0);
        // Cuts away the label and the count, so that the 1 in "(1): " isn't taken for a digit of
        // the amount. Trimming removes the space that stands before the line break.
        const QString amount = incomeLine.section(QStringLiteral("): "), 1).trimmed();
        QCOMPARE(digitsOnly(amount), digits);
    }

    void secondTapClearsTheChoice()
    {
        TodayButtonView panel(QRect(0, 0, 722, 280), kLandscape);
        // Starts at a value that is neither a tag checked here nor -1, so a handler that never ran
        // can't pass for a cleared choice.
        int seenByOwner = -2;
        // The owner connects after creation and must already see the new choice.
        connect(panel.overdueButton(), &QAbstractButton::clicked, &panel,
                [&] { seenByOwner = panel.selectedIndex(); });
        panel.overdueButton()->click();
        // Slots run in the order they were connected, so whatever the panel connected while it was
        // built has run before this lambda.
        QCOMPARE(seenByOwner, int(TodayButtonView::kOverdue));
        QCOMPARE(panel.buttonImageName(TodayButtonView::kOverdue),
                 QStringLiteral("Minder_overdue_open.png"));
        panel.overdueButton()->click();
        QCOMPARE(seenByOwner, -1);
        QCOMPARE(panel.selectedIndex(), -1);
        // All three buttons are checked, as clearing has to leave none of them with its open
        // picture.
        for (int tag :
             {TodayButtonView::kOverdue, TodayButtonView::kPaid, TodayButtonView::kDueSoon})
            QCOMPARE(panel.buttonImageName(tag), normalImage(tag, kLandscape));
    }

    void choiceMovesAndBadValuesClear()
    {
        TodayButtonView panel(QRect(0, 0, 768, 110), kPortrait);
        panel.overdueButton()->click();
        panel.paidButton()->click();
        QCOMPARE(panel.selectedIndex(), int(TodayButtonView::kPaid));
        // Only one kind can be chosen: picking Paid also gives Overdue its unselected picture
        // back.
        QCOMPARE(panel.buttonImageName(TodayButtonView::kOverdue),
                 QStringLiteral("Minder_portret_overdue.png"));
        QCOMPARE(panel.buttonImageName(TodayButtonView::kPaid),
                 QStringLiteral("Minder_portret_fact_selected.png"));
        // An index that stands for no button clears the choice and does not leave Paid selected,
        // and the picture follows.
        panel.setSelectedIndex(5);
        QCOMPARE(panel.selectedIndex(), -1);
        QCOMPARE(panel.buttonImageName(TodayButtonView::kPaid),
                 QStringLiteral("Minder_portret_fact.png"));
    }

    void rotationKeepsTheChoiceAndMovesTheButtons()
    {
        // The screen gives the panel its new size, then tells it of the turn.
        TodayButtonView panel(QRect(0, 0, 744, 110), kPortrait);
        panel.setDueSoonIncomeCount(1, 4.0, 0, 0);
        // The middle button is centred in the portrait width: (744 - 218) / 2 = 263.
        QCOMPARE(panel.duesoonButton()->geometry(), QRect(263, 32, 218, 68));
        panel.duesoonButton()->click();
        QVERIFY(panel.detailText(TodayButtonView::kDueSoon).isEmpty());

        panel.setGeometry(0, 0, 688, 301);
        // The argument is the orientation now in force, despite the "From" in the name; the next
        // line reads the same value back.
        panel.didRotateFromInterfaceOrientation(kLandscape);
        QCOMPARE(panel.interfaceOrientation(), kLandscape);
        QCOMPARE(panel.selectedIndex(), int(TodayButtonView::kDueSoon));
        QCOMPARE(panel.buttonImageName(TodayButtonView::kDueSoon),
                 QStringLiteral("Minder_planned_open.png"));
        QCOMPARE(panel.buttonImageName(TodayButtonView::kOverdue),
                 QStringLiteral("Minder_overdue_close.png"));
        // In landscape the button reaches the panel's right edge: 34 + 654 = 688.
        QCOMPARE(panel.duesoonButton()->geometry(), QRect(34, 121, 654, 72));
        QCOMPARE(panel.todayButton()->geometry(), QRect(253, 1, 175, 25));
        // The figures set before the turn are still there, so the detail appears without a new
        // choice or new counts.
        QVERIFY(!panel.detailText(TodayButtonView::kDueSoon).isEmpty());

        // Turning back has to restore the portrait layout and pictures, so nothing from the
        // landscape state may stick.
        panel.setGeometry(0, 0, 744, 110);
        panel.didRotateFromInterfaceOrientation(kPortrait);
        QCOMPARE(panel.selectedIndex(), int(TodayButtonView::kDueSoon));
        QCOMPARE(panel.buttonImageName(TodayButtonView::kDueSoon),
                 QStringLiteral("Minder_portret_plan_selected.png"));
        QCOMPARE(panel.todayButton()->geometry(), QRect(302, 0, 119, 26));
    }

    void everyPanelPictureIsDrawn()
    {
        // Three kinds, selected or not, in two orientations make twelve names, and a failure
        // prints the name concerned.
        for (int kind = 0; kind < 3; ++kind) {
            for (bool selected : {false, true}) {
                for (bool landscape : {false, true}) {
                    const QString name =
                        TodayButtonView::imageNameForButtonType(kind, selected, landscape);
                    QVERIFY2(isDrawnPicture(name), qPrintable(name));
                }
            }
        }
        // Kinds run from 0 to 2; the first number past them gives an empty name.
        QVERIFY(TodayButtonView::imageNameForButtonType(3, false, true).isEmpty());
        // These backgrounds and labels don't come from the name lookup, so they are listed by
        // hand.
        for (const char* name :
             {"MinderTodayButtonViewBackground.jpeg", "IPad_Vuze-Dado-portret_polosa.jpeg",
              "MinderTodayLabel.png", "IPad_Vuze-Dado-portret_today.png"})
            QVERIFY2(isDrawnPicture(QString::fromLatin1(name)), name);
    }
};

// The class with Q_OBJECT stands in a .cpp file, so moc's output has to be included after the
// class is complete; without it the test wouldn't link.
QTEST_MAIN(TodayPanelTest)
#include "tst_todaypanel.moc"
