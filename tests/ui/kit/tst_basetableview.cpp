/*
 * Exercises the table view together with the logic that feeds it, the screens that host it and the
 * indicator shown while it loads. Names put into a FakeLogic are read by a load waiting on the
 * table's serial queue, or on the main thread when the logic announces a change, and only the main
 * thread replaces the rows. A QueueGate holds that queue so a test can change or destroy things
 * while a load waits. Tests of styling, tags, clicks and cell reuse skip the logic and set the
 * array directly, then call reloadData() when they need cells. Each test starts with a new profile
 * and logic, dropped only after background work has ended.
 */
#include "foundation/KeyedObject.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "logic/BaseLogic.h"
#include "model/Payee.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "support/WaitForIdle.h"
#include "ui/kit/BaseListTableViewController.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/UIActivityIndicatorView.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIBaseTableViewController.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QMutex>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>

using namespace dorvask;

// Lets the lists of expected styles and tags travel through the test-data columns, which store
// their values by meta-type.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// A logic whose live list is a set of payees named as the test says; setNames() makes the
// next read load them.
class FakeLogic : public BaseLogic
{
public:
    using BaseLogic::BaseLogic;

    // The lock is let go before reloadArray(), because fillArrayFromDatabase() takes the same
    // mutex, which is not recursive. A change is announced to the table only by a later perform(),
    // so a test can alter the names silently while a load waits.
    void setNames(const QStringList& names)
    {
        {
            QMutexLocker lock(&m_namesMutex);
            m_names = names;
        }
        reloadArray();
    }

protected:
    // May run on the table's worker or on the main thread, hence the lock. The names are copied
    // under it and the payees built after it is released, so a setNames() on the other thread
    // waits only for the copy.
    void fillArrayFromDatabase() override
    {
        QStringList names;
        {
            QMutexLocker lock(&m_namesMutex);
            names = m_names;
        }
        for (const QString& name : std::as_const(names)) {
            auto payee = std::make_shared<Payee>();
            payee->setName(name);
            checkContainsObject(payee);
        }
    }

private:
    QMutex m_namesMutex;
    QStringList m_names;
};

// An item that holds no payee gives an empty string instead of failing, which lets the tests
// compare "no object" like any other result.
QString nameOf(const QVariant& item)
{
    auto payee = std::dynamic_pointer_cast<Payee>(keyedobject::fromVariant(item));
    return payee ? payee->name() : QString();
}

QStringList namesOf(const QVariantList& items)
{
    QStringList names;
    for (const QVariant& item : items)
        names.append(nameOf(item));
    return names;
}

// Makes rows for a table without any logic. The payees are new on each call, so tests compare them
// by name and not by identity.
QVariantList payees(const QStringList& names)
{
    QVariantList items;
    for (const QString& name : names) {
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        items.append(keyedobject::toVariant(payee));
    }
    return items;
}

// Holds the table's queue until released, so a load can be made to wait behind it.
class QueueGate
{
public:
    // The job shares ownership of the semaphore, so it can still wait on it or finish with it
    // after the gate is gone. Until release() the queue can't become idle: a test that waited for
    // that on the main thread first would block itself.
    explicit QueueGate(SerialQueue& queue)
    {
        queue.async([semaphore = m_semaphore] { semaphore->acquire(); });
    }
    ~QueueGate() { release(); }
    // Only the first call counts, so a test may release by hand and leave the destructor nothing
    // to do. A test that fails early still frees the worker through the destructor.
    void release()
    {
        if (!m_released)
            m_semaphore->release();
        m_released = true;
    }

private:
    std::shared_ptr<QSemaphore> m_semaphore = std::make_shared<QSemaphore>();
    bool m_released = false;
};

class RecordingDelegate : public BaseTableViewDelegate
{
public:
    void selectItem(const QVariant& item) override { selected.append(nameOf(item)); }
    void accessoryItem(const QVariant& item) override { accessories.append(nameOf(item)); }

    QStringList selected;
    QStringList accessories;
};

class PayeeList : public BaseListTableViewController
{
public:
    using BaseListTableViewController::BaseListTableViewController;

    // Records one entry per call, even when the item holds no payee, so a list with one empty name
    // means "called once, without an object".
    void accessoryItem(const QVariant& item) override { accessoryItems.append(nameOf(item)); }
    void load() { loadViewIfNeeded(); }

    QStringList accessoryItems;
};

// A screen of several sections that feeds its table itself.
class SectionsScreen : public UIBaseTableViewController
{
public:
    // Gives the number of rows of each section: {1, 1, 4} is three sections, the last with four
    // rows.
    SectionsScreen(TableViewStyle style, QList<int> rows)
        : UIBaseTableViewController(style)
        , m_rows(std::move(rows))
    {}

    int numberOfSectionsInTableView(UIBaseTableView*) override { return int(m_rows.size()); }
    int numberOfRowsInSection(UIBaseTableView*, int section) override
    {
        // value() yields 0 for a section outside the list instead of asserting.
        return m_rows.value(section);
    }
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView*, const IndexPath&) override
    {
        auto* cell = new UIBaseTableViewCell(QStringLiteral("row"));
        // Read when the cell is made, so withAccessory must be set before load().
        cell->setAccessoryButtonShow(withAccessory);
        return cell;
    }
    void load() { loadViewIfNeeded(); }

    bool withAccessory = false;

private:
    QList<int> m_rows;
};

} // namespace

class BaseTableViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void setLogicNullDetachesWithoutLoadOrIndicator();
    void changeWhileLoadWaitsEndsWithTheLoadThatFinishedLast();
    void everyChangeOfTheLogicReloadsTheRows();
    void logicOfTheOpenProfileKeepsItsProviderWhileAttached();
    void tableGoneBeforeItsLoadEndsIsLeftAlone();
    void queuedLoadNeverReadsALogicTheTableLetGo_data();
    void queuedLoadNeverReadsALogicTheTableLetGo();

    void ownRowsAreStyledAndTaggedByPlace_data();
    void ownRowsAreStyledAndTaggedByPlace();
    void screenRowsAreTaggedBySectionAndRow();
    void clicksOnOwnRowsHandOverTheirObjects();
    void accessoryButtonOfAListHandsOverTheRowsObject_data();
    void accessoryButtonOfAListHandsOverTheRowsObject();
    void cellsAreReusedAcrossReloads();

    void waitTypeChoosesTheText_data();
    void waitTypeChoosesTheText();
    void lowViewWithoutTextGetsTheSmallSpinner_data();
    void lowViewWithoutTextGetsTheSmallSpinner();
    void lastLoadedPeriodIsForgottenWhenALoadBegins();
    void indicatorIsMadeOnlyByWhatNeedsIt_data();
    void indicatorIsMadeOnlyByWhatNeedsIt();

private:
    // Declared before the profile and the logic, and so destroyed after them: the profile is
    // opened on this directory's path.
    std::optional<test::TestDocuments> m_documents;
    std::shared_ptr<test::TestProfile> m_profile;
    std::shared_ptr<FakeLogic> m_logic;
};

void BaseTableViewTest::initTestCase()
{
    m_documents.emplace();
    // When this fails, Qt Test runs none of the test functions, so the others may take the
    // directory for granted.
    QVERIFY(m_documents->isValid());
}

// Runs before each test function and each of its data rows, so names or observers from one row
// can't leak into the next. The logic is built on the profile, which therefore comes first.
void BaseTableViewTest::init()
{
    m_profile = std::make_shared<test::TestProfile>(m_documents->path());
    m_logic = std::make_shared<FakeLogic>(*m_profile);
}

void BaseTableViewTest::cleanup()
{
    // A load still queued could read the logic, so background work has to end before anything is
    // dropped. The logic then goes before the profile it was built on.
    QVERIFY(test::waitForBackgroundIdle());
    m_logic.reset();
    m_profile.reset();
}

void BaseTableViewTest::setLogicNullDetachesWithoutLoadOrIndicator()
{
    UIBaseTableView fresh(QRectF(0, 0, 320, 400), TableViewStyle::Plain);
    // The cast picks the plain-pointer overload of setLogic(); the empty shared_ptr further down
    // covers the other one. A table that never had a logic must not even create its indicator.
    fresh.setLogic(static_cast<BaseLogic*>(nullptr));
    QCOMPARE(fresh.logic(), nullptr);
    QCOMPARE(fresh.loadIndicatorView(), nullptr);

    UIBaseTableView table(QRectF(0, 0, 320, 400), TableViewStyle::Plain);
    m_logic->setNames({QStringLiteral("Bank")});
    table.setLogic(m_logic);
    // This wait also lets the main thread run its events, so the loaded rows are already in place
    // when it returns.
    QVERIFY(test::waitForIdle(table.q_loadTransactionData()));
    QCOMPARE(namesOf(table.array()), QStringList{QStringLiteral("Bank")});

    table.setLogic(std::shared_ptr<BaseLogic>());
    QCOMPARE(table.logic(), nullptr);
    QVERIFY(!table.loadIndicatorView()->isShown());
    // The old logic's change reaches the table no more, and nothing else loads.
    m_logic->setNames({QStringLiteral("Grocer")});
    m_logic->perform();
    QVERIFY(test::waitForIdle(table.q_loadTransactionData()));
    // Detaching stops the updates but does not empty the table: the rows loaded last stay.
    QCOMPARE(namesOf(table.array()), QStringList{QStringLiteral("Bank")});
    QVERIFY(!table.loadIndicatorView()->isShown());
}

// Three sets of names meet two loads here. The first load is held by the gate, the change is
// loaded past it on the main thread, and the held load then brings what the logic contains when it
// finally runs. So "first" is never shown, and "queued" arrives without a perform() for it.
void BaseTableViewTest::changeWhileLoadWaitsEndsWithTheLoadThatFinishedLast()
{
    UIBaseTableView table(QRectF(0, 0, 320, 400), TableViewStyle::Plain);
    SerialQueue& queue = table.q_loadTransactionData();
    // Declared after the table and so destroyed before it: when a comparison fails and returns
    // early, the worker is released before the table goes.
    QueueGate gate(queue);

    m_logic->setNames({QStringLiteral("first")});
    table.setLogic(m_logic);
    QVERIFY(table.loadIndicatorView()->isShown());

    // The change is loaded on the main thread at once while the first load still waits.
    m_logic->setNames({QStringLiteral("changed")});
    m_logic->perform();
    QTRY_COMPARE_WITH_TIMEOUT(namesOf(table.array()), QStringList{QStringLiteral("changed")},
                              60000);
    QVERIFY(!table.loadIndicatorView()->isShown());

    m_logic->setNames({QStringLiteral("queued")});
    gate.release();
    // Blocks the main thread without running its events, unlike test::waitForIdle(). That is what
    // makes the moment between the finished load and the replaced rows visible.
    queue.waitUntilIdle();
    // The queued load has finished on its worker, but only the main thread replaces the rows.
    QCOMPARE(namesOf(table.array()), QStringList{QStringLiteral("changed")});

    QTRY_COMPARE_WITH_TIMEOUT(namesOf(table.array()), QStringList{QStringLiteral("queued")}, 60000);
    QCOMPARE(nameOf(table.cellForRowAtIndexPath({0, 0})->item()), QStringLiteral("queued"));
    QVERIFY(!table.loadIndicatorView()->isShown());
}

void BaseTableViewTest::everyChangeOfTheLogicReloadsTheRows()
{
    UIBaseTableView table(QRectF(0, 0, 320, 400), TableViewStyle::Plain);
    m_logic->setNames({QStringLiteral("Bank")});
    table.setLogic(m_logic);
    QVERIFY(test::waitForIdle(table.q_loadTransactionData()));
    QCOMPARE(table.numberOfRowsInSection(0), 1);

    m_logic->setNames({QStringLiteral("Bank"), QStringLiteral("Grocer"), QStringLiteral("Grid")});
    m_logic->perform();
    QTRY_COMPARE_WITH_TIMEOUT(table.numberOfRowsInSection(0), 3, 60000);
    QCOMPARE(nameOf(table.cellForRowAtIndexPath({0, 2})->item()), QStringLiteral("Grid"));

    // Attaching the same logic again must not make the table hear each change twice.
    auto loads = std::make_shared<std::atomic<int>>(0);
    table.setSelectorInLogic([loads](BaseLogic& logic) {
        ++*loads;
        return BaseTableView::toVariants(logic.arrayObject());
    });
    // The selector is already in place, so this load is the first one counted. The perform() below
    // must add exactly one more: a second registration with the same logic would make the total 3
    // instead of 2.
    table.setLogic(m_logic);
    QVERIFY(test::waitForIdle(table.q_loadTransactionData()));
    QCOMPARE(loads->load(), 1);
    m_logic->perform();
    QVERIFY(test::waitForIdle(table.q_loadTransactionData()));
    QCOMPARE(loads->load(), 2);
}

// A logic handed over by plain pointer while its profile is the open one makes the table hold that
// profile. The profile is open only during setLogic(), which shows that the table decides at that
// moment and keeps its hold afterwards.
void BaseTableViewTest::logicOfTheOpenProfileKeepsItsProviderWhileAttached()
{
    auto table = std::make_unique<UIBaseTableView>(QRectF(0, 0, 320, 400), TableViewStyle::Plain);
    std::weak_ptr<BaseProvider> provider = m_profile;
    {
        test::ScopedOpenProfile open(m_profile);
        table->setLogic(m_logic.get());
    }
    // Waiting first makes sure that the table, and not a load still in flight, is what keeps the
    // provider alive in the check below.
    QVERIFY(test::waitForIdle(table->q_loadTransactionData()));
    m_profile.reset();
    QVERIFY(!provider.expired());

    table->setLogic(static_cast<BaseLogic*>(nullptr));
    QVERIFY(test::waitForIdle(table->q_loadTransactionData()));
    // The test gave up its own pointer above, so the table's was the last one and detaching has to
    // free the profile.
    QVERIFY(provider.expired());
}

void BaseTableViewTest::tableGoneBeforeItsLoadEndsIsLeftAlone()
{
    auto table = std::make_unique<UIBaseTableView>(QRectF(0, 0, 320, 400), TableViewStyle::Plain);
    auto gate = std::make_unique<QueueGate>(table->q_loadTransactionData());
    m_logic->setNames({QStringLiteral("late")});
    table->setLogic(m_logic);
    // The table goes while its load is still held, and only then is the gate opened, so the load
    // is certain to finish after the table. The logic stays alive here; the next test takes that
    // away too.
    table.reset();
    gate.reset();
    QVERIFY(test::waitForBackgroundIdle());
    // The late load's hand-over finds no table and does nothing.
    QCoreApplication::processEvents();
}

void BaseTableViewTest::queuedLoadNeverReadsALogicTheTableLetGo_data()
{
    QTest::addColumn<bool>("tableGone");

    QTest::newRow("table gone") << true;
    QTest::newRow("logic replaced by none") << false;
}

// The logic is destroyed between letting go of it and opening the gate, so the waiting load runs
// when there is nothing left to read. With the table gone, the check is that the load passes
// without touching either object; with the table alive, the rows must also stay empty and the
// indicator hidden.
void BaseTableViewTest::queuedLoadNeverReadsALogicTheTableLetGo()
{
    QFETCH(bool, tableGone);

    auto table = std::make_unique<UIBaseTableView>(QRectF(0, 0, 320, 400), TableViewStyle::Plain);
    // Belongs to the table, so it is used below only in the branch where the table still exists.
    SerialQueue& queue = table->q_loadTransactionData();
    auto gate = std::make_unique<QueueGate>(queue);
    // Not the open profile's logic, so the table holds it by plain pointer only.
    auto logic = std::make_unique<FakeLogic>(*m_profile);
    logic->setNames({QStringLiteral("late")});
    table->setLogic(logic.get());
    if (tableGone)
        table.reset();
    else
        table->setLogic(static_cast<BaseLogic*>(nullptr));

    // The table has let go of the logic, so its owner may destroy it while the load still waits.
    logic.reset();
    // Must come after logic.reset(): opened earlier, the load could run while the logic still
    // exists and the test would prove nothing.
    gate.reset();
    if (table) {
        QVERIFY(test::waitForIdle(queue));
        QCoreApplication::processEvents();
        QVERIFY(table->array().isEmpty());
        QVERIFY(!table->loadIndicatorView()->isShown());
    }
    QVERIFY(test::waitForBackgroundIdle());
}

void BaseTableViewTest::ownRowsAreStyledAndTaggedByPlace_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("accessoryButton");
    QTest::addColumn<QList<int>>("styles");
    QTest::addColumn<QList<int>>("tags");

    const int grouped = int(TableViewStyle::Grouped);
    const int plain = int(TableViewStyle::Plain);
    const int none = BaseTableView::kUntaggedCell;
    // In a grouped table the style follows the row's place: 5 for a row alone in its section,
    // otherwise 2 for the first, 3 for those between and 4 for the last.
    QTest::newRow("grouped, one row") << grouped << 1 << false << QList<int>{5} << QList<int>{0};
    QTest::newRow("grouped, three rows")
        << grouped << 3 << false << QList<int>{2, 3, 4} << QList<int>{0, 1, 2};
    // In a plain table the styles alternate, beginning with 1. The rows get tags only when they
    // carry accessory buttons, whose clicks are traced back to a row by tag.
    QTest::newRow("plain rows alternate and go untagged")
        << plain << 2 << false << QList<int>{1, 0} << QList<int>{none, none};
    QTest::newRow("plain rows with accessory buttons are tagged")
        << plain << 2 << true << QList<int>{1, 0} << QList<int>{0, 1};
}

void BaseTableViewTest::ownRowsAreStyledAndTaggedByPlace()
{
    QFETCH(int, style);
    QFETCH(int, rows);
    QFETCH(bool, accessoryButton);
    QFETCH(QList<int>, styles);
    QFETCH(QList<int>, tags);

    UIBaseTableView table(QRectF(0, 0, 320, 400), static_cast<TableViewStyle>(style));
    // Set before reloadData(), because the cells made there take the setting over.
    table.setCellAccessoryButtonShow(accessoryButton);
    QStringList names;
    for (int row = 0; row < rows; ++row)
        names.append(QStringLiteral("p%1").arg(row));
    table.setArray(payees(names));
    table.reloadData();

    QCOMPARE(table.numberOfRowsInSection(0), rows);
    for (int row = 0; row < rows; ++row) {
        UIBaseTableViewCell* cell = table.cellForRowAtIndexPath({0, row});
        QVERIFY(cell);
        QCOMPARE(nameOf(cell->item()), names.at(row));
        QCOMPARE(cell->cellStyle(), styles.at(row));
        // These rows are all in section 0, so the tag is simply the row number.
        QCOMPARE(BaseTableView::viewTag(cell), tags.at(row));
        // The label is fully transparent, so the background of the cell's style shows through it.
        QCOMPARE(cell->textLabel()->backgroundColor().alpha(), 0);
        QCOMPARE(cell->accessoryButton() != nullptr, accessoryButton);
        if (accessoryButton)
            QCOMPARE(BaseTableView::viewTag(cell->accessoryButton()), tags.at(row));
    }
}

void BaseTableViewTest::screenRowsAreTaggedBySectionAndRow()
{
    SectionsScreen grouped(TableViewStyle::Grouped, {1, 1, 4});
    grouped.resize(540, 620);
    grouped.load();
    UIBaseTableViewCell* cell = grouped.tableView()->cellForRowAtIndexPath({2, 3});
    QVERIFY(cell);
    // The tag is section × 1000 + row, here 2 × 1000 + 3. Row 3 is the last of the four in its
    // section, hence the bottom style below.
    QCOMPARE(BaseTableView::viewTag(cell), 2003);
    QCOMPARE(cell->cellStyle(), UIBaseTableViewCell::kCellStyleBottom);
    QCOMPARE(grouped.tableView()->cellForRowAtIndexPath({1, 0})->cellStyle(),
             UIBaseTableViewCell::kCellStyleOne);

    // In a plain table only the accessory button learns the row's place.
    SectionsScreen plain(TableViewStyle::Plain, {1, 3});
    plain.withAccessory = true;
    plain.resize(540, 620);
    plain.load();
    cell = plain.tableView()->cellForRowAtIndexPath({1, 2});
    // Section 1, row 2: 1 × 1000 + 2.
    QCOMPARE(BaseTableView::viewTag(cell->accessoryButton()), 1002);
}

void BaseTableViewTest::clicksOnOwnRowsHandOverTheirObjects()
{
    UIBaseTableView table(QRectF(0, 0, 320, 400), TableViewStyle::Plain);
    RecordingDelegate delegate;
    table.setTableDelegate(&delegate);
    table.setCellAccessoryType(UIBaseTableViewCell::AccessoryType::DetailDisclosureButton);
    table.setArray(payees({QStringLiteral("Bank"), QStringLiteral("Grocer")}));
    table.reloadData();
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));

    UIBaseTableViewCell* cell = table.cellForRowAtIndexPath({0, 1});
    // Near the left end of the row, away from the accessory, so the click selects.
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(20, cell->height() / 2));
    QCOMPARE(delegate.selected, QStringList{QStringLiteral("Grocer")});
    QVERIFY(delegate.accessories.isEmpty());

    auto* detail = cell->findChild<QWidget*>(QStringLiteral("typeAccessory"));
    QVERIFY(detail && detail->isVisible());
    // Sent to the cell at the accessory's place and not to the accessory widget, so the cell has
    // to tell the two apart by position.
    QTest::mouseClick(cell, Qt::LeftButton, {}, detail->geometry().center());
    QCOMPARE(delegate.accessories, QStringList{QStringLiteral("Grocer")});
    // Still the one selection from before: a click on the accessory does not select the row as
    // well.
    QCOMPARE(delegate.selected.size(), 1);

    // A reload that shortens the array leaves no row whose click could reach past its end.
    table.setArray({});
    table.reloadData();
    QCOMPARE(table.cellForRowAtIndexPath({0, 1}), nullptr);
}

void BaseTableViewTest::accessoryButtonOfAListHandsOverTheRowsObject_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("expected");

    // The list has a single run of objects, so only the row part of the tag counts: 2003 leaves 3,
    // and the object is p3.
    QTest::newRow("row 3 of section 2") << 2003 << QStringLiteral("p3");
    QTest::newRow("row 0") << 0 << QStringLiteral("p0");
    // The array has five objects, so row 7 has none. The list still reports the click, with an
    // item that gives an empty name.
    QTest::newRow("past the end") << 7 << QString();
    QTest::newRow("untagged") << BaseTableView::kUntaggedCell << QString();
}

void BaseTableViewTest::accessoryButtonOfAListHandsOverTheRowsObject()
{
    QFETCH(int, tag);
    QFETCH(QString, expected);

    PayeeList list(TableViewStyle::Grouped);
    list.load();
    QVERIFY(list.tableView()->isOwnDataSource());
    // No reloadData() here: the object is looked up in the array, so no cells are needed.
    list.tableView()->setArray(
        payees({QStringLiteral("p0"), QStringLiteral("p1"), QStringLiteral("p2"),
                QStringLiteral("p3"), QStringLiteral("p4")}));
    // A loose button in no cell, which shows that the tag alone leads to the object.
    QPushButton button;
    BaseTableView::setViewTag(&button, tag);
    list.accessoryButtonClick(&button);
    QCOMPARE(list.accessoryItems, QStringList{expected});
}

void BaseTableViewTest::cellsAreReusedAcrossReloads()
{
    PayeeList list(TableViewStyle::Plain);
    list.resize(540, 620);
    list.load();
    UIBaseTableView* table = list.tableView();
    table->setCellAccessoryButtonShow(true);
    table->setArray(payees({QStringLiteral("Bank"), QStringLiteral("Grocer")}));
    table->reloadData();
    // QPointers, so that a cell destroyed by the reload shows up as null below instead of leaving
    // a dangling pointer.
    const QList<QPointer<UIBaseTableViewCell>> before = {table->cellForRowAtIndexPath({0, 0}),
                                                         table->cellForRowAtIndexPath({0, 1})};

    // The new first row shifts the old ones down. A reused cell may end up in any place, so the
    // loop asks the table where each one is now and compares it with the object of that row.
    table->setArray(
        payees({QStringLiteral("Grid"), QStringLiteral("Bank"), QStringLiteral("Grocer")}));
    table->reloadData();
    QCoreApplication::processEvents();
    for (const QPointer<UIBaseTableViewCell>& cell : before) {
        QVERIFY(cell);
        const std::optional<IndexPath> place = table->indexPathForCell(cell);
        QVERIFY(place);
        QCOMPARE(nameOf(cell->item()), nameOf(table->itemAtRow(place->row)));
    }

    // A reused cell still reports to the screen once per click, with the row it shows now.
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QTest::mouseClick(table->cellForRowAtIndexPath({0, 2})->accessoryButton(), Qt::LeftButton);
    // A single entry: had reuse connected the button again, the same click would be recorded
    // twice.
    QCOMPARE(list.accessoryItems, QStringList{QStringLiteral("Grocer")});
}

void BaseTableViewTest::waitTypeChoosesTheText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");

    QTest::newRow("0") << 0 << Strings::text("WaitMessage");
    QTest::newRow("1") << 1 << Strings::text("WaitViewTypeLoadDataString");
    QTest::newRow("17") << 17 << Strings::text("RepearedDatabaseWaitMessage");
    QTest::newRow("18") << 18 << Strings::text("CheckingDatabaseWaitMessage");
    // 19 and -1 have no text of their own and must leave the label empty, not show the text of
    // another type.
    QTest::newRow("19") << 19 << QString();
    QTest::newRow("-1") << -1 << QString();
}

void BaseTableViewTest::waitTypeChoosesTheText()
{
    QFETCH(int, type);
    QFETCH(QString, expected);

    UIBaseTableView table(QRectF(0, 0, 320, 400), TableViewStyle::Plain);
    table.setIndicatorType(type);
    table.showLoadIndicator();
    LoadIndicatorView* indicator = table.loadIndicatorView();
    QCOMPARE(indicator->loadLabel()->text(), expected);
    QVERIFY(indicator->isShown());
    QVERIFY(indicator->loadActivityIndicator()->isAnimating());
    // The indicator covers the whole table in the table's own coordinates: the same size with its
    // corner at the origin, 320 × 400 at (0, 0).
    QCOMPARE(indicator->frame(), table.frame().translated(-table.frame().topLeft()));
    table.hideLoadIndicator();
    QVERIFY(!indicator->isShown());
    QVERIFY(!indicator->loadActivityIndicator()->isVisible());
}

void BaseTableViewTest::lowViewWithoutTextGetsTheSmallSpinner_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("showText");
    QTest::addColumn<bool>("small");
    QTest::addColumn<double>("spinnerY");

    // Without text the wheel is centred 2 points high: round(15 - 18.5 - 2) is above the top.
    QTest::newRow("low, no text") << 30.0 << false << true << 3.0;
    // Half the height less half the large wheel and the 2 points: 50 - 18.5 - 2 = 29.5, rounded to
    // 30. In the low view the small wheel gives 3, that is 15 - 10 - 2.
    QTest::newRow("tall, no text") << 100.0 << false << false << 30.0;
    // With text the size is not switched, even though the large wheel then begins 27 points above
    // the view.
    QTest::newRow("low, with text keeps the large wheel") << 30.0 << true << false << -27.0;
}

void BaseTableViewTest::lowViewWithoutTextGetsTheSmallSpinner()
{
    QFETCH(double, height);
    QFETCH(bool, showText);
    QFETCH(bool, small);
    QFETCH(double, spinnerY);

    LoadIndicatorView indicator(QRectF(0, 0, 200, height));
    indicator.setShowText(showText);
    UIActivityIndicatorView* spinner = indicator.loadActivityIndicator();
    QCOMPARE(spinner->activityIndicatorViewStyle() == UIActivityIndicatorView::Style::White, small);
    QCOMPARE(spinner->frame().y(), spinnerY);
}

void BaseTableViewTest::lastLoadedPeriodIsForgottenWhenALoadBegins()
{
    UIBaseTableView table(QRectF(0, 0, 320, 400), TableViewStyle::Plain);
    QVERIFY(!table.loadLastPeriod());
    const QDateTime may(QDate(2023, 5, 1), QTime(0, 0));
    table.setLastLoadPeriodBeginDate(may);
    QVERIFY(table.loadLastPeriod());
    // An empty date also marks the period as loaded: the flag follows the call and not the value,
    // so it can't be worked out from the date.
    table.setLastLoadPeriodBeginDate(QDateTime());
    QVERIFY(table.loadLastPeriod());
    QCOMPARE(table.lastLoadPeriodBeginDate(), QDateTime());

    // Showing the indicator is what marks the beginning of a load, and it clears the flag.
    table.showLoadIndicator();
    QVERIFY(!table.loadLastPeriod());
}

void BaseTableViewTest::indicatorIsMadeOnlyByWhatNeedsIt_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("made");

    QTest::newRow("reading the wait type") << "type?" << false;
    QTest::newRow("setting the wait type") << "type=" << true;
    // Even reading the colour makes the indicator, unlike reading the wait type, which is 0
    // without one.
    QTest::newRow("reading the indicator's colour") << "colour?" << true;
    QTest::newRow("marking the last period loaded") << "lastPeriod=" << true;
}

void BaseTableViewTest::indicatorIsMadeOnlyByWhatNeedsIt()
{
    QFETCH(QString, step);
    QFETCH(bool, made);

    UIBaseTableView table(QRectF(0, 0, 320, 400), TableViewStyle::Plain);
    if (step == QStringLiteral("type?")) {
        QCOMPARE(table.indicatorType(), 0);
    } else if (step == QStringLiteral("type=")) {
        table.setIndicatorType(7);
        QCOMPARE(table.indicatorType(), 7);
        // The value has to reach the indicator itself and not just the table.
        QCOMPARE(table.loadIndicatorView()->indicatorType(), 7);
    } else if (step == QStringLiteral("colour?")) {
        // The indicator's text colour: the theme's dark brown, which reads on the rows, until
        // someone sets another.
        QCOMPARE(table.loadIndicatorColor(), UIConfiguration::modalDarkBraunColor());
        table.setLoadIndicatorColor(Qt::red);
        QCOMPARE(table.loadIndicatorColor(), QColor(Qt::red));
    } else {
        table.setLoadLastPeriod(true);
        QVERIFY(table.loadLastPeriod());
        QVERIFY(table.loadIndicatorView()->loadLastPeriod());
    }
    // loadIndicatorView() only returns what exists and creates nothing, so asking for it here does
    // not spoil the result.
    QCOMPARE(table.loadIndicatorView() != nullptr, made);
}

QTEST_MAIN(BaseTableViewTest)
#include "tst_basetableview.moc"
