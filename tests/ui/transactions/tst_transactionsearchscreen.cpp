/*
 * Stores transactions, types into the search screen and checks the rows, the not-found picture,
 * the suspended input and the editors that follow. Each test builds its own SearchFixture, so none
 * relies on data left by another. Answers to a search arrive later, so the tests wait for them, or
 * hold the search queue to look at the screen while a search is under way. Changes reported by the
 * logic make the screen search again, which is why many checks first let pending work settle.
 */
#include "SearchFixture.h"
#include "foundation/Strings.h"
#include "platform/Analytics.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/transactions/TransactionViewModalController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace dorvask;
using test::day;

namespace {

// Collects analytics events for as long as it lives and removes its sink at the end, so one test's
// events cannot end up in another's list. Copying is ruled out because the end of a copy would
// remove the sink while the first scope still needs it.
struct AnalyticsScope
{
    // The sink is declared further down but exists already: default member initialisers run before
    // the constructor's body.
    AnalyticsScope() { Analytics::instance().setSink(sink); }
    ~AnalyticsScope() { Analytics::instance().setSink(nullptr); }
    AnalyticsScope(const AnalyticsScope&) = delete;
    AnalyticsScope& operator=(const AnalyticsScope&) = delete;

    // Keeps the order in which the sink lists the events, so a caller can check their sequence as
    // well as their number.
    [[nodiscard]] QStringList names() const
    {
        QStringList found;
        for (const AnalyticsEvent& event : sink->events())
            found.append(event.name);
        return found;
    }

    std::shared_ptr<RecordingAnalyticsSink> sink = std::make_shared<RecordingAnalyticsSink>();
};

// The fixture's monthly "Rent" series with its March occurrence paid: the registered
// occurrence is what a search for "Rent" finds.
test::SearchFixture::TransactionPtr paidRent(test::SearchFixture& f)
{
    f.plan->setDescription(QStringLiteral("Rent"));
    // A failed step returns null, which the caller's QVERIFY turns into a failed test. The renamed
    // plan is stored before an occurrence is made from it.
    if (!f.logic->editObject(f.plan, true, SyncPtr(), false, false))
        return nullptr;
    // The date picks one occurrence out of the series. Tests later look the payment up by the
    // plan's key and this same day.
    auto occurrence = TransactionLogic::childTransaction(f.plan, day(2024, 3, 15));
    if (!occurrence || !f.logic->conductTransaction(occurrence))
        return nullptr;
    f.settle();
    return occurrence;
}

} // namespace

class TransactionSearchScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void searchFindsAmountsMemosAndCategoryFamilies_data();
    void searchFindsAmountsMemosAndCategoryFamilies();
    void notFoundPictureShowsUntilASearchMatches();
    void everyEndOfASearchLiftsTheInputSuspension_data();
    void everyEndOfASearchLiftsTheInputSuspension();
    void runningSearchKeepsClicksOffTheResults();
    void checkTakesBackAndPaysAgainInPlace();
    void importedResultsHaveNoCheck();
    void failedTakeBackKeepsThePaidRow();
    void openingAResult_data();
    void openingAResult();
    void savingAFoundTransactionSearchesAgain();
    void fieldTakesFocusBackUnlessTheUserMovedIt_data();
    void fieldTakesFocusBackUnlessTheUserMovedIt();
};

void TransactionSearchScreenTest::searchFindsAmountsMemosAndCategoryFamilies_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // Newest first; a sum of 12.55 and "Groceries" never match.
    QTest::newRow("a number finds the five amounts and memos holding it")
        << QStringLiteral("12.5")
        << QStringList{QStringLiteral("memo with 12.5 in it"),
                       QStringLiteral("extra"),
                       QStringLiteral("principal"),
                       QStringLiteral("interest"),
                       QStringLiteral("second sum"),
                       QStringLiteral("sum")};
    // Neither memo contains the typed word. "hedge" is filed under Garden and "seedlings" under
    // its child Seeds, so both are found through the category alone, whatever the case of the
    // letters.
    QTest::newRow("a category name finds its subcategories' rows")
        << QStringLiteral("garden")
        << QStringList{QStringLiteral("seedlings"), QStringLiteral("hedge")};
}

void TransactionSearchScreenTest::searchFindsAmountsMemosAndCategoryFamilies()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    test::SearchFixture f;
    QVERIFY(f.isValid());
    // Stores an expense of 1, lets set change it and stores it again, so the 12.5 sits in just the
    // field under test. A QVERIFY in here leaves the lambda and not the test: the failure is
    // recorded while the test body goes on.
    const auto add = [&](const QString& memo, int dayOfMonth, const auto& set,
                         const std::shared_ptr<Categories>& category = nullptr) {
        auto t = f.addExpense(memo, 1, day(2024, 3, dayOfMonth), category);
        QVERIFY(t);
        set(*t);
        QVERIFY(f.logic->editObject(t, true, SyncPtr(), false, false));
    };
    const auto none = [](Transaction&) {};
    // The days rise in the order of adding, so newest-first results must come out in reverse: the
    // memo of day 6 first, this sum of day 1 last.
    add(QStringLiteral("sum"), 1, [](Transaction& t) { t.setSum(12.5); });
    add(QStringLiteral("second sum"), 2, [](Transaction& t) { t.setSecondSum(12.5); });
    add(QStringLiteral("interest"), 3, [](Transaction& t) { t.setInterest(12.5); });
    add(QStringLiteral("principal"), 4, [](Transaction& t) { t.setPrincipal(12.5); });
    add(QStringLiteral("extra"), 5, [](Transaction& t) { t.setExtraPayment(12.5); });
    add(QStringLiteral("memo with 12.5 in it"), 6, none);
    // The digits 12.55 begin with the typed 12.5, so this row tells a match on the amount from a
    // match on its text.
    add(QStringLiteral("sum near it"), 7, [](Transaction& t) { t.setSum(12.55); });
    const auto garden = f.addCategory(QStringLiteral("Garden"), 2);
    QVERIFY(garden);
    const auto seeds = f.addCategory(QStringLiteral("Seeds"), 2, garden);
    QVERIFY(seeds);
    add(QStringLiteral("hedge"), 8, none, garden);
    add(QStringLiteral("seedlings"), 9, none, seeds);
    add(QStringLiteral("Groceries"), 10, none, f.food);
    f.settle();

    QVERIFY(f.openScreen());
    QVERIFY(f.search(text));

    QCOMPARE(f.resultMemos(), expected);
    // The result array, the table's row count and the first cell must agree, since the screen
    // could hold the right results and still draw old ones.
    QCOMPARE(f.screen->searchResultsTableView()->numberOfRowsInSection(0), expected.size());
    BillTableViewCell* first = f.row(0);
    QVERIFY(first);
    QCOMPARE(first->transaction(), f.screen->searchResultArray().constFirst());
    QCOMPARE(first->height(), int(BillTableViewCell::kRowHeight));
    QVERIFY(!f.screen->isNotFoundShown());
}

void TransactionSearchScreenTest::notFoundPictureShowsUntilASearchMatches()
{
    test::SearchFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addExpense(QStringLiteral("Dentist"), 80, day(2024, 3, 3)));
    QVERIFY(f.openScreen());
    // No search has run yet, and an empty list alone must not be taken for a search without a
    // match.
    QVERIFY(!f.screen->isNotFoundShown());

    QVERIFY(f.search(QStringLiteral("zzz")));
    QVERIFY(f.screen->searchResultArray().isEmpty());
    QVERIFY(f.screen->isNotFoundShown());
    QCOMPARE(f.screen->notFoundLabel()->text(), Strings::text("NotFoundMessage"));
    QCOMPARE(f.screen->notFoundView()->imageName(),
             QString(SearchTransactionViewController::kBackgroundImageName));
    // It covers the list under the search bar.
    QCOMPARE(f.screen->notFoundView()->frame().top(),
             SearchTransactionViewController::kSearchBarHeight);
    // The top edge alone would not show that the picture reaches over the list, so the centre of
    // the list is tested as well.
    QVERIFY(f.screen->notFoundView()->geometry().contains(
        f.screen->searchResultsTableView()->geometry().center()));

    // Part of the word in lower case is enough to find "Dentist", and the match has to take the
    // picture away again.
    QVERIFY(f.search(QStringLiteral("dent")));
    QCOMPARE(f.resultMemos(), QStringList{QStringLiteral("Dentist")});
    QVERIFY(!f.screen->isNotFoundShown());
}

void TransactionSearchScreenTest::everyEndOfASearchLiftsTheInputSuspension_data()
{
    QTest::addColumn<QString>("end");
    // Marks the ends that dismiss the screen. The results column is what the list must hold
    // afterwards if the screen is still alive.
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QStringList>("results");

    const QStringList dentist{QStringLiteral("Dentist")};
    QTest::newRow("answered") << QStringLiteral("answered") << false << dentist;
    QTest::newRow("cancel button") << QStringLiteral("cancel") << true << QStringList();
    QTest::newRow("close button") << QStringLiteral("close") << true << QStringList();
    QTest::newRow("a new search over it")
        << QStringLiteral("superseded") << false << QStringList{QStringLiteral("Plumber")};
    QTest::newRow("a change report over it") << QStringLiteral("change report") << false << dentist;
    // The answer is lost, so the list stays empty, but input must come back all the same.
    QTest::newRow("answer went to no one")
        << QStringLiteral("no delegate") << false << QStringList();
    QTest::newRow("field emptied") << QStringLiteral("emptied") << false << QStringList();
    QTest::newRow("screen destroyed") << QStringLiteral("destroyed") << false << QStringList();
}

void TransactionSearchScreenTest::everyEndOfASearchLiftsTheInputSuspension()
{
    QFETCH(QString, end);
    QFETCH(bool, closes);
    QFETCH(QStringList, results);
    test::SearchFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addExpense(QStringLiteral("Dentist"), 80, day(2024, 3, 3)));
    QVERIFY(f.addExpense(QStringLiteral("Plumber"), 90, day(2024, 3, 4)));
    QVERIFY(f.openScreen());
    // Turns null when the screen is destroyed. The checks below use that to tell a screen that is
    // gone from one that still suspends input.
    QPointer<SearchTransactionViewController> screen = f.screen;
    // A plain pointer that is valid only while the screen lives, so after the queue is released it
    // is used only once screen has been tested.
    UIBaseTableView* table = f.screen->searchResultsTableView();

    // While the queue is held the search cannot finish, so the suspended state can be checked
    // without racing the answer.
    f.holdSearchQueue();
    if (end == QLatin1String("no delegate"))
        f.logic->setDelegate(nullptr);
    f.typeAndSearch(QStringLiteral("Dentist"));
    QVERIFY(f.screen->isInputSuspended());
    QCOMPARE(table->cursor().shape(), Qt::WaitCursor);

    if (end == QLatin1String("cancel")) {
        f.screen->searchCancelButton()->click();
    } else if (end == QLatin1String("close")) {
        emit f.screen->closeButton()->clicked();
    } else if (end == QLatin1String("superseded")) {
        // The second search needs the suspension as much as the first, so there must be no gap
        // between them. The rows at the end have to be those of the later text.
        f.typeAndSearch(QStringLiteral("Plumber"));
        QVERIFY(f.screen->isInputSuspended());
        QCOMPARE(table->cursor().shape(), Qt::WaitCursor);
    } else if (end == QLatin1String("change report")) {
        // The report must not lift the suspension early, and the rows for the text typed before it
        // must still arrive.
        f.logic->perform();
        QVERIFY(f.screen->isInputSuspended());
        QCOMPARE(table->cursor().shape(), Qt::WaitCursor);
    } else if (end == QLatin1String("emptied")) {
        f.screen->searchBar()->clear();
    } else if (end == QLatin1String("destroyed")) {
        // Its answer and the note that the search is over come later: neither may reach it.
        f.closeScreen();
        QVERIFY(!screen);
        QVERIFY(f.logic->delegate() == nullptr);
    }
    // Checked while the queue is still held: a closing screen has to let input go at once, without
    // the answer. The screen may be deleted by then, hence the test of the pointer first.
    if (closes) {
        QVERIFY(f.dismissed());
        QVERIFY(f.logic->delegate() == nullptr);
        QVERIFY(!screen || !screen->isInputSuspended());
    }
    f.releaseSearchQueue();

    // Holds at once for a screen that was closed or destroyed. The other cases may need the
    // released search to finish; the minute is an upper limit, not a fixed wait.
    QTRY_VERIFY_WITH_TIMEOUT(!screen || !screen->isInputSuspended(), 60000);
    if (screen) {
        QCOMPARE(f.resultMemos(), results);
        QVERIFY(table->cursor().shape() != Qt::WaitCursor);
    }
    // Whatever came later, nothing suspends input again on its own.
    QTest::qWait(50);
    QVERIFY(!screen || !screen->isInputSuspended());
}

void TransactionSearchScreenTest::runningSearchKeepsClicksOffTheResults()
{
    test::SearchFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addExpense(QStringLiteral("Dentist"), 80, day(2024, 3, 3)));
    QVERIFY(f.openScreen());
    QVERIFY(f.search(QStringLiteral("Dentist")));
    BillTableViewCell* cell = f.row(0);
    QVERIFY(cell);
    // A click on a row that is not visible would prove nothing about the suspension.
    QVERIFY(cell->isVisible());

    // The queue is held before the text is searched again, so the click below lands while that
    // search is still open.
    f.holdSearchQueue();
    f.typeAndSearch(QStringLiteral("Dentist"));
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(40, 30));
    QCoreApplication::processEvents();
    QVERIFY(f.presented<TransactionViewModalController>().isEmpty());

    f.releaseSearchQueue();
    QVERIFY(f.waitForSearch());
    // Fetched again because the finished search may have replaced the cell.
    cell = f.row(0);
    QVERIFY(cell);
    // The same point now opens an editor, which shows that the earlier click failed because of the
    // suspension and not because of where it landed.
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(40, 30));
    QTRY_COMPARE_WITH_TIMEOUT(f.presented<TransactionViewModalController>().size(), 1, 60000);
}

void TransactionSearchScreenTest::checkTakesBackAndPaysAgainInPlace()
{
    test::SearchFixture f;
    QVERIFY(f.isValid());
    AnalyticsScope analytics;
    // Dated 1 February, it sorts below the rent of 15 March. With two rows the test can see that
    // the changed one keeps its place.
    QVERIFY(f.addExpense(QStringLiteral("Rent deposit"), 500, day(2024, 2, 1)));
    const auto paid = paidRent(f);
    QVERIFY(paid);
    QVERIFY(f.openScreen());
    QVERIFY(f.search(QStringLiteral("Rent")));
    QCOMPARE(f.resultMemos(),
             (QStringList{QStringLiteral("Rent"), QStringLiteral("Rent deposit")}));
    QCOMPARE(f.screen->searchResultArray().constFirst()->transactionClassType(),
             qint32(Transaction::Registered));

    // Taking the payment back keeps the row, now the planned occurrence, also once every
    // report of the change is through.
    f.row(0)->registerCheckButton()->click();
    // The change is reported after the click and may start another search. The extra 50 ms lets
    // late reports arrive before the list is read, since one of them could still drop the row.
    f.settle();
    QTest::qWait(50);
    QVERIFY(f.waitForSearch());
    QCOMPARE(f.resultMemos(),
             (QStringList{QStringLiteral("Rent"), QStringLiteral("Rent deposit")}));
    const auto planned = f.screen->searchResultArray().constFirst();
    QCOMPARE(planned->transactionClassType(), qint32(Transaction::Planned));
    QCOMPARE(planned->date(), day(2024, 3, 15));
    // The row alone is not enough: the payment itself must be gone as well, or the bill would look
    // unpaid while still being registered as paid.
    QVERIFY(!f.logic->getRegisteredPlanObject(f.plan->primaryKey(), day(2024, 3, 15)));
    QCOMPARE(f.row(0)->transaction(), planned);
    // Its date has passed: the row shows an overdue bill that can be paid again.
    QCOMPARE(f.row(0)->fillImageName(), QStringLiteral("cellFillOverdue.png"));
    QVERIFY(!f.row(0)->registerCheckButton()->isHidden());

    // A second tap pays it again.
    f.row(0)->registerCheckButton()->click();
    f.settle();
    QVERIFY(f.waitForSearch());
    // Still two rows: paying again turns the planned row back into a payment and adds none beside
    // it.
    QCOMPARE(f.screen->searchResultArray().size(), 2);
    QCOMPARE(f.screen->searchResultArray().constFirst()->transactionClassType(),
             qint32(Transaction::Registered));
    QVERIFY(f.logic->getRegisteredPlanObject(f.plan->primaryKey(), day(2024, 3, 15)));

    // These are all the events since the scope began, one for each tap. The payment made by
    // paidRent also fell within the scope but left none, so the events come from the screen's
    // check and not from the logic.
    QCOMPARE(analytics.names(),
             (QStringList{QString(SearchTransactionViewController::kRollbackEvent),
                          QString(SearchTransactionViewController::kConductEvent)}));
}

void TransactionSearchScreenTest::importedResultsHaveNoCheck()
{
    test::SearchFixture f;
    QVERIFY(f.isValid());
    const auto imported = f.addExpense(QStringLiteral("Rent bank fee"), 3, day(2024, 3, 20));
    QVERIFY(imported);
    // Stored first as an ordinary expense, then changed and stored again, so the search meets it
    // as an imported one.
    imported->setTransactionClassType(Transaction::Imported);
    imported->setOfxId(QStringLiteral("FIT-20240320-1"));
    QVERIFY(f.logic->editObject(imported, true, SyncPtr(), false, false));
    QVERIFY(paidRent(f));
    QVERIFY(f.openScreen());
    QVERIFY(f.search(QStringLiteral("Rent")));
    QCOMPARE(f.resultMemos(),
             (QStringList{QStringLiteral("Rent bank fee"), QStringLiteral("Rent")}));

    // Hidden or without size both count as no check, since neither can be clicked. The paid row
    // below must be shown and have a size, which rules out that checks are simply missing from all
    // rows.
    BillMainderCheckButton* importedCheck = f.row(0)->registerCheckButton();
    QVERIFY(importedCheck->isHidden() || importedCheck->size().isEmpty());
    BillMainderCheckButton* paidCheck = f.row(1)->registerCheckButton();
    QVERIFY(!paidCheck->isHidden());
    QVERIFY(!paidCheck->size().isEmpty());
}

void TransactionSearchScreenTest::failedTakeBackKeepsThePaidRow()
{
    test::SearchFixture f;
    QVERIFY(f.isValid());
    AnalyticsScope analytics;
    const auto paid = paidRent(f);
    QVERIFY(paid);
    QVERIFY(f.openScreen());
    QVERIFY(f.search(QStringLiteral("Rent")));
    // This is the object the screen itself holds, so the date removed from it below is missing
    // when the check is clicked.
    const auto shown = f.screen->searchResultArray().constFirst();
    QCOMPARE(shown->transactionClassType(), qint32(Transaction::Registered));

    // A payment that lost the date it paid cannot be taken back: nothing is stored, and the
    // row goes on showing it paid rather than as a bill that could be paid a second time.
    shown->setPlanDate(QDateTime());
    f.row(0)->registerCheckButton()->click();
    f.settle();

    // The tap is recorded although nothing was taken back, so the event counts attempts, not
    // successes.
    QCOMPARE(analytics.names(),
             QStringList{QString(SearchTransactionViewController::kRollbackEvent)});
    // Compares pointers: the list must hold the same single object, neither dropped nor replaced
    // by a planned occurrence.
    QCOMPARE(f.screen->searchResultArray(), QList<test::SearchFixture::TransactionPtr>{shown});
    QCOMPARE(shown->transactionClassType(), qint32(Transaction::Registered));
    QVERIFY(f.logic->getRegisteredPlanObject(f.plan->primaryKey(), day(2024, 3, 15)));
}

void TransactionSearchScreenTest::openingAResult_data()
{
    QTest::addColumn<bool>("vanished");
    QTest::newRow("stored") << false;
    QTest::newRow("gone while a change report waits") << true;
}

void TransactionSearchScreenTest::openingAResult()
{
    QFETCH(bool, vanished);
    test::SearchFixture f;
    QVERIFY(f.isValid());
    const auto t = f.addExpense(QStringLiteral("Dentist"), 80, day(2024, 3, 3));
    QVERIFY(t);
    QVERIFY(f.openScreen());
    QVERIFY(f.search(QStringLiteral("Dentist")));

    if (vanished) {
        // Deletes the record straight from the database, past the logic, so the screen still lists
        // a row that no longer exists in the store.
        QVERIFY(f.profile->exec(QStringLiteral("DELETE FROM `transactions` WHERE `primaryKey` = "
                                               "'%1'")
                                    .arg(t->primaryKey())));
        // Marks a change report as waiting. Opening the vanished row has to send it, which the
        // flag being down again shows below.
        f.logic->setWaitPerform(true);
    }
    // Goes through the delegate interface, so the selection needs no mouse event and no visible
    // cell.
    auto* delegate = static_cast<TableViewDelegate*>(f.screen.data());
    delegate->didSelectRowAtIndexPath(f.screen->searchResultsTableView(), IndexPath{0, 0});

    const auto editors = f.presented<TransactionViewModalController>();
    if (vanished) {
        QVERIFY(editors.isEmpty());
        // The observers were told, which searched again without the row.
        QVERIFY(!f.logic->waitPerform());
        QVERIFY(f.waitForSearch());
        QVERIFY(f.screen->searchResultArray().isEmpty());
        return;
    }
    QCOMPARE(editors.size(), 1);
    // The editor must work on the found transaction itself and open ready for editing.
    QCOMPARE(editors.constFirst()->oldItem(), t);
    QVERIFY(editors.constFirst()->isEditing());
    QVERIFY(editors.constFirst()->showClassTypeSegmentControll());
    // The stack has to be the presenter of the editor, not the search screen.
    QCOMPARE(f.presenter->presentingScreens().constLast(), static_cast<QWidget*>(f.stack.data()));
}

void TransactionSearchScreenTest::savingAFoundTransactionSearchesAgain()
{
    test::SearchFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addExpense(QStringLiteral("Dentist"), 80, day(2024, 3, 3), f.food));
    QVERIFY(f.openScreen());
    QVERIFY(f.search(QStringLiteral("Dentist")));
    auto* delegate = static_cast<TableViewDelegate*>(f.screen.data());
    delegate->didSelectRowAtIndexPath(f.screen->searchResultsTableView(), IndexPath{0, 0});
    const auto editors = f.presented<TransactionViewModalController>();
    QCOMPARE(editors.size(), 1);

    // A match nobody reported yet: only a new search can bring it in.
    QVERIFY(f.addExpense(QStringLiteral("Dentist again"), 40, day(2024, 3, 2)));
    // Still one row, since adding an expense does not refresh the screen by itself. The second row
    // further down can therefore be credited to the save.
    QCOMPARE(f.screen->searchResultArray().size(), 1);
    editors.constFirst()->saveButtonClick();
    // The data queue has to run dry before settle, so that what the save leaves behind there is
    // already waiting to be worked off.
    f.profile->provider().q_loadData().waitUntilIdle();
    f.settle();

    QTRY_COMPARE_WITH_TIMEOUT(f.screen->searchResultArray().size(), 2, 60000);
    QVERIFY(f.waitForSearch());
    // The repeated search uses the text already typed and must leave it in the field.
    QCOMPARE(f.screen->searchBar()->text(), QStringLiteral("Dentist"));
}

void TransactionSearchScreenTest::fieldTakesFocusBackUnlessTheUserMovedIt_data()
{
    // The focus reason is what separates the cases: a mouse click or the Tab key means the user
    // left the field, while the other reason stands for a change made by the program.
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("takesBack");
    QTest::newRow("moved by the program") << int(Qt::OtherFocusReason) << true;
    QTest::newRow("clicked away") << int(Qt::MouseFocusReason) << false;
    QTest::newRow("tabbed away") << int(Qt::TabFocusReason) << false;
}

void TransactionSearchScreenTest::fieldTakesFocusBackUnlessTheUserMovedIt()
{
    QFETCH(int, reason);
    QFETCH(bool, takesBack);
    test::SearchFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.openScreen());
    // A widget has keyboard focus only in the active window, so without this wait hasFocus could
    // stay false whatever the screen does.
    f.stack->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.stack.data()));
    QTRY_VERIFY_WITH_TIMEOUT(f.screen->searchBar()->hasFocus(), 60000);

    // The screen owns the button as its parent, so the test does not delete it. Strong focus lets
    // it take the focus by click as well as by Tab.
    auto* other = new QPushButton(f.screen);
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    other->setFocus(Qt::FocusReason(reason));
    QVERIFY(other->hasFocus());
    // Set as soon as the focus moves, ahead of any delay: true when the user left the field, false
    // when the program moved the focus.
    QCOMPARE(f.screen->keyboardHide(), !takesBack);

    if (takesBack) {
        // The field asks for the focus back after a delay; a loaded machine may run it late.
        QTRY_VERIFY_WITH_TIMEOUT(f.screen->searchBar()->hasFocus(), 60000);
    } else {
        // There is no event to wait for when nothing should happen, so the test waits 200 ms
        // beyond the refocus delay and then looks.
        QTest::qWait(SearchTransactionViewController::kRefocusDelayMs + 200);
        QVERIFY(!f.screen->searchBar()->hasFocus());
    }
}

QTEST_MAIN(TransactionSearchScreenTest)
#include "tst_transactionsearchscreen.moc"
