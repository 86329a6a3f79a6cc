/*
 * Checks a table row where the user types a payee's name and the row completes it from the payees
 * of the open profile, showing the payee's icon and a clear button when one is found. The tests
 * fill a real profile first and then build the cell, which is given no profile and has to find the
 * open one itself. The profile is declared before the cell and so outlives it. Typing looks for a
 * name that begins with the text, while setting a name from code asks for the whole name; Return
 * accepts the completion and posts a notification.
 */
#include "../../logic/LogicTestProfile.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "logic/LogicRegistry.h"
#include "logic/PayeeLogic.h"
#include "model/Payee.h"
#include "ui/kit/PayeeTableViewCell.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UISearchTextField.h"
#include "ui/kit/UITextField.h"

#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

// A real profile holding the given payees; the first one named "Grid" gets a built-in icon.
std::unique_ptr<test::LogicTestProfile> profileWithPayees(const QStringList& names)
{
    // The callback registers the logic classes, which logicFor below needs in order to find the
    // payee logic.
    auto profile = std::make_unique<test::LogicTestProfile>([] { registerLogics(); });
    if (!profile->isValid())
        return nullptr;
    auto* payees = profile->provider().logicFor<PayeeLogic, Payee>();
    if (!payees)
        return nullptr;
    for (const QString& name : names) {
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        if (name == QStringLiteral("Grid"))
            payee->setImageName(QStringLiteral("101"));
        // One payee that cannot be stored gives up the whole profile, so a test does not go on
        // with part of its data. Callers check for null.
        if (!payees->addObject(payee))
            return nullptr;
    }
    return profile;
}

// "Grocer" comes before "Grid" here although it sorts after it, so completing "Gr" to "Grid" shows
// that the name order decides and not the order of adding.
const QStringList kShops{QStringLiteral("Bank"), QStringLiteral("Grocer"), QStringLiteral("Grid")};

// The row at its usual size, on screen.
void showRow(PayeeTableViewCell& cell)
{
    cell.resize(320, 44);
    cell.show();
}

} // namespace

class PayeeCellTest : public QObject
{
    Q_OBJECT

private slots:
    void typingCompletesTheFirstPayeeByNameAndDonePostsIt();
    void textMatchingNoPayeeHidesIconAndClearButton_data();
    void textMatchingNoPayeeHidesIconAndClearButton();
    void setPayeeNameKeepsOnlyAWholeNameMatch_data();
    void setPayeeNameKeepsOnlyAWholeNameMatch();
    void setPayeeShowsTheNameAndNoneEmptiesTheRow();
    void rowWithoutAnOpenProfileFindsNothing();
};

// Follows one entry from the first letters to Return: the completion is offered while typing, and
// the notification goes out when the entry is done.
void PayeeCellTest::typingCompletesTheFirstPayeeByNameAndDonePostsIt()
{
    const auto profile = profileWithPayees(kShops);
    QVERIFY(profile);
    PayeeTableViewCell cell;
    showRow(cell);
    QStringList posted;
    QObject receiver;
    (void)NotificationCenter::defaultCenter().addObserver(
        QString(notifications::kPayeeTableViewCellTextChanged), &receiver,
        [&](const Notification& note) {
            posted.append(note.userInfo.value(QString(PayeeTableViewCell::kNotificationObjectKey))
                              .toString());
        });

    QTest::keyClicks(cell.textField()->textField(), QStringLiteral("Gr"));

    QVERIFY(cell.payee());
    QCOMPARE(cell.payee()->name(), QStringLiteral("Grid"));
    // The completion is only the missing rest: "Gr" was typed, so "id" remains of "Grid".
    QCOMPARE(cell.textField()->completion(), QStringLiteral("id"));
    QVERIFY(!cell.imageButton()->image().isNull());
    // The three parts share the 320 width: the icon covers 10 to 50, the text 55 to 290, and the
    // clear button begins at 290 where the text ends.
    QCOMPARE(cell.imageButton()->frame(), QRectF(10, 2, 40, 40));
    QCOMPARE(cell.textField()->frame(), QRectF(55, 0, 235, 44));
    QVERIFY(cell.clearButton()->isVisible());
    QCOMPARE(cell.clearButton()->geometry(), QRect(290, 10, 20, 20));
    // The payee is already set at this point, yet observers must not hear of it before Return.
    QVERIFY(posted.isEmpty());

    QTest::keyClick(cell.textField()->textField(), Qt::Key_Return);
    // Return turns the completed name into the text itself, so nothing is left to complete.
    QCOMPARE(cell.payeeName(), QStringLiteral("Grid"));
    QCOMPARE(cell.textField()->completion(), QString());
    QCOMPARE(posted, QStringList{QStringLiteral("Grid")});
}

void PayeeCellTest::textMatchingNoPayeeHidesIconAndClearButton_data()
{
    QTest::addColumn<QStringList>("payees");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("backspaces");

    QTest::newRow("no name begins with it") << kShops << "Gx" << 0;
    // "G" alone finds a payee, so this row checks that removing it takes the icon and the clear
    // button away again.
    QTest::newRow("deleting the whole text") << kShops << "G" << 1;
    // As patterns, "5%" would match "500 Club" and "5_" would match "500 Club" too.
    QTest::newRow("percent is a character") << QStringList{"500 Club", "50% Off"} << "5%" << 0;
    QTest::newRow("underscore is a character") << QStringList{"500 Club"} << "5_" << 0;
    // An escape left as it is would turn the pattern's own "%" into a "%" to match.
    QTest::newRow("backslash is a character") << QStringList{"5%"} << "5\\" << 0;
}

void PayeeCellTest::textMatchingNoPayeeHidesIconAndClearButton()
{
    QFETCH(QStringList, payees);
    QFETCH(QString, typed);
    QFETCH(int, backspaces);

    const auto profile = profileWithPayees(payees);
    QVERIFY(profile);
    PayeeTableViewCell cell;
    showRow(cell);

    QTest::keyClicks(cell.textField()->textField(), typed);
    for (int i = 0; i < backspaces; ++i)
        QTest::keyClick(cell.textField()->textField(), Qt::Key_Backspace);

    QVERIFY(!cell.payee());
    QCOMPARE(cell.textField()->completion(), QString());
    QVERIFY(cell.imageButton()->image().isNull());
    // Without an icon the text moves from x 55 to x 10, into the place the icon had.
    QCOMPARE(cell.textField()->frame().x(), 10.0);
    QVERIFY(cell.clearButton()->isHidden());
}

// An empty "kept" means that no payee may be set.
void PayeeCellTest::setPayeeNameKeepsOnlyAWholeNameMatch_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kept");

    QTest::newRow("a beginning is not enough") << "Gr"
                                               << "";
    QTest::newRow("whole name") << "Grocer"
                                << "Grocer";
    QTest::newRow("whole name in other letter case") << "grid"
                                                     << "Grid";
}

void PayeeCellTest::setPayeeNameKeepsOnlyAWholeNameMatch()
{
    QFETCH(QString, name);
    QFETCH(QString, kept);

    const auto profile = profileWithPayees(kShops);
    QVERIFY(profile);
    PayeeTableViewCell cell;
    showRow(cell);

    cell.setPayeeName(name);
    // The text stays as it was given even when the payee is spelled differently: "grid" remains in
    // the row while the payee found is "Grid".
    QCOMPARE(cell.payeeName(), name);
    QCOMPARE(cell.payee() ? cell.payee()->name() : QString(), kept);
    QCOMPARE(cell.textField()->completion(), QString());
    QCOMPARE(cell.clearButton()->isHidden(), kept.isEmpty());
}

void PayeeCellTest::setPayeeShowsTheNameAndNoneEmptiesTheRow()
{
    const auto profile = profileWithPayees(kShops);
    QVERIFY(profile);
    const std::shared_ptr<Payee> grid =
        profile->provider().logicFor<PayeeLogic, Payee>()->searchPayee(QStringLiteral("Grid"),
                                                                       false);
    QVERIFY(grid);
    PayeeTableViewCell cell;
    showRow(cell);

    cell.setPayee(grid);
    // Compares shared pointers, so the row must hold the very object it was given and not an equal
    // copy.
    QCOMPARE(cell.payee(), grid);
    QCOMPARE(cell.payeeName(), QStringLiteral("Grid"));
    QVERIFY(!cell.imageButton()->image().isNull());
    QVERIFY(!cell.clearButton()->isHidden());

    // Null is a valid argument that empties the row: name, icon and clear button all go.
    cell.setPayee(nullptr);
    QVERIFY(!cell.payee());
    QCOMPARE(cell.payeeName(), QString());
    QVERIFY(cell.imageButton()->image().isNull());
    QVERIFY(cell.clearButton()->isHidden());
}

// No profile is created here. Typing and setting a name must both get through the lookup without
// one, and the text is kept although no payee is found.
void PayeeCellTest::rowWithoutAnOpenProfileFindsNothing()
{
    PayeeTableViewCell cell;
    showRow(cell);
    QTest::keyClicks(cell.textField()->textField(), QStringLiteral("Gr"));
    cell.setPayeeName(QStringLiteral("Grid"));
    QVERIFY(!cell.payee());
    QCOMPARE(cell.payeeName(), QStringLiteral("Grid"));
}

QTEST_MAIN(PayeeCellTest)
#include "tst_payeecell.moc"
