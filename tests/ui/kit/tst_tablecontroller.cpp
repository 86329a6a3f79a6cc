/*
 * Checks a table screen as a whole: where it places its table, which style a cell gets from its
 * place in a section, and how clicks on rows and accessory buttons come back to it. A small screen
 * class supplies sections and rows from a list of counts and records the clicks and selections it
 * is told of. The tests set size, role and bar before the view is loaded or shown, since the table
 * and its cells are built from them at that point.
 */
#include "support/TestDocuments.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIBaseTableViewController.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>
#include <QTest>

#include <optional>

using namespace dorvask;

// addColumn and QFETCH carry values in a QVariant, so the list type has to be known to the meta
// type system.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// A table screen whose sections have the given numbers of rows; it keeps what it was told.
class RowsScreen : public UIBaseTableViewController
{
public:
    RowsScreen(TableViewStyle style, QList<int> rows)
        : UIBaseTableViewController(style)
        , m_rows(std::move(rows))
    {}

    int numberOfSectionsInTableView(UIBaseTableView*) override { return int(m_rows.size()); }
    int numberOfRowsInSection(UIBaseTableView*, int section) override
    {
        // value() gives 0 for a section outside the list, so asking too far yields an empty
        // section instead of an invalid access.
        return m_rows.value(section);
    }
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView*, const IndexPath& path) override
    {
        auto* cell = new UIBaseTableViewCell(QStringLiteral("row"));
        // The item names the place, such as "1.0" for the first row of the second section, so a
        // test can tell whether it got the cell it asked for.
        cell->setItem(QStringLiteral("%1.%2").arg(path.section).arg(path.row));
        cell->setAccessoryButtonShow(withAccessory);
        return cell;
    }
    void accessoryButtonClick(QAbstractButton* button) override { accessoryClicks.append(button); }
    void didSelectRowAtIndexPath(UIBaseTableView*, const IndexPath& path) override
    {
        selected.append(path);
    }

    // Lets a test build the view without showing a window.
    void load() { loadViewIfNeeded(); }

    // Read when a cell is created, so it must be set before the table asks for its cells; later
    // changes do not reach existing ones.
    bool withAccessory = false;
    QList<QAbstractButton*> accessoryClicks;
    QList<IndexPath> selected;

private:
    QList<int> m_rows;
};

} // namespace

class TableControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void tableFollowsTopBarAndFormSheetMargins_data();
    void tableFollowsTopBarAndFormSheetMargins();
    void cellsTakeTheirStyleFromTheirPlace_data();
    void cellsTakeTheirStyleFromTheirPlace();
    void accessoryClicksReachTheScreenOnlyWhileItIsTheCellDelegate();
    void clickOnARowSelectsIt();

private:
    // Optional, so that the documents are set up in initTestCase, where a failure can be reported,
    // and not while the test object is constructed.
    std::optional<test::TestDocuments> m_documents;
};

// A failure here makes Qt Test skip the test functions, so none of them runs without valid
// documents.
void TableControllerTest::initTestCase()
{
    m_documents.emplace();
    QVERIFY(m_documents->isValid());
}

// Below the bar the table starts at 11 + 44 = 55 and has 768 - 55 = 713 points left. In a form
// sheet it starts at 7 + 44 = 51 and keeps 9 points free on each side (540 - 18 = 522) and 7 below
// (51 + 562 = 613 of 620). Without a bar it starts at 14.
void TableControllerTest::tableFollowsTopBarAndFormSheetMargins_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("topBar");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRectF>("expected");

    // Landscape full screen puts the bar at y 11, a form sheet at y 7; both are 44 high.
    QTest::newRow("full screen below the custom bar")
        << 0 << true << QSize(1024, 768) << QRectF(0, 55, 1024, 713);
    QTest::newRow("full screen without a bar")
        << 0 << false << QSize(1024, 768) << QRectF(0, 14, 1024, 754);
    QTest::newRow("form sheet without a bar")
        << 5 << false << QSize(540, 620) << QRectF(9, 14, 522, 599);
    QTest::newRow("form sheet below the custom bar")
        << 5 << true << QSize(540, 620) << QRectF(9, 51, 522, 562);
}

void TableControllerTest::tableFollowsTopBarAndFormSheetMargins()
{
    QFETCH(int, role);
    QFETCH(bool, topBar);
    QFETCH(QSize, size);
    QFETCH(QRectF, expected);

    RowsScreen screen(TableViewStyle::Plain, {});
    // A new screen starts as a form sheet, so the full screen rows really depend on the
    // setControllerType call below.
    QCOMPARE(screen.controllerType(), UIBaseViewController::kControllerTypeFormSheet);
    screen.resize(size);
    screen.setControllerType(role);
    screen.setShowNavigationItem(topBar);
    screen.load();

    UIBaseTableView* table = screen.tableView();
    QVERIFY(table);
    if (topBar) {
        // Already at load, before the first layout, the table starts under the bar.
        const QRectF bar = screen.topNavigationItemView()->frame();
        QCOMPARE(table->frame().top(), bar.bottom());
        // Right after loading the table still reaches the lower edge. The form sheet's margin of 7
        // comes with the later layout, which the next comparison waits for.
        QCOMPARE(table->frame().bottom(), double(size.height()));
    }
    // The layout arrives through the event loop. The check repeats until the frame matches, so the
    // long timeout costs time only on failure.
    QTRY_COMPARE_WITH_TIMEOUT(table->frame(), expected, 60000);
    QCOMPARE(screen.standartTableViewFrame(), expected);
    if (topBar)
        QCOMPARE(table->frame().top(), screen.topNavigationItemView()->frame().bottom());
}

// In a grouped table 2 is the first row, 3 a middle one, 4 the last and 5 a row alone in its
// section. A plain table alternates 1 and 0 and starts again in each section, so the rows {3, 2}
// give 1, 0, 1 and then 1, 0.
void TableControllerTest::cellsTakeTheirStyleFromTheirPlace_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QList<int>>("expected");

    const int grouped = int(TableViewStyle::Grouped);
    const int plain = int(TableViewStyle::Plain);
    QTest::newRow("grouped, only row") << grouped << QList<int>{1} << QList<int>{5};
    QTest::newRow("grouped, two rows") << grouped << QList<int>{2} << QList<int>{2, 4};
    QTest::newRow("grouped, sections apart")
        << grouped << QList<int>{3, 1} << QList<int>{2, 3, 4, 5};
    QTest::newRow("plain alternates from the first")
        << plain << QList<int>{3, 2} << QList<int>{1, 0, 1, 1, 0};
}

void TableControllerTest::cellsTakeTheirStyleFromTheirPlace()
{
    QFETCH(int, style);
    QFETCH(QList<int>, rows);
    QFETCH(QList<int>, expected);

    RowsScreen screen(static_cast<TableViewStyle>(style), rows);
    screen.resize(540, 620);
    screen.load();
    UIBaseTableView* table = screen.tableView();

    QList<int> styles;
    for (int section = 0; section < table->numberOfSections(); ++section) {
        for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
            UIBaseTableViewCell* cell = table->cellForRowAtIndexPath({section, row});
            QVERIFY(cell);
            QCOMPARE(cell->item().toString(), QStringLiteral("%1.%2").arg(section).arg(row));
            // The label must be fully transparent, or it would cover the row's background.
            QCOMPARE(cell->textLabel()->backgroundColor().alpha(), 0);
            styles.append(cell->cellStyle());
        }
    }
    QCOMPARE(styles, expected);
    // One section past the end gives no cell, so callers must expect a null pointer.
    QCOMPARE(table->cellForRowAtIndexPath({int(rows.size()), 0}), nullptr);
}

// The test sets no delegate at first, so the first click shows that the screen takes that part by
// itself. After the delegate is removed the same button still works, but its click no longer
// arrives and the count stays at 1.
void TableControllerTest::accessoryClicksReachTheScreenOnlyWhileItIsTheCellDelegate()
{
    RowsScreen screen(TableViewStyle::Grouped, {2});
    screen.withAccessory = true;
    screen.resize(540, 620);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    UIBaseTableView* table = screen.tableView();
    UIBaseTableViewCell* cell = table->cellForRowAtIndexPath({0, 1});
    QVERIFY(cell->accessoryButton());

    QTest::mouseClick(cell->accessoryButton(), Qt::LeftButton);
    QCOMPARE(screen.accessoryClicks,
             QList<QAbstractButton*>{static_cast<QAbstractButton*>(cell->accessoryButton())});

    table->setCellDelegate(nullptr);
    QTest::mouseClick(cell->accessoryButton(), Qt::LeftButton);
    QCOMPARE(screen.accessoryClicks.size(), 1);
}

void TableControllerTest::clickOnARowSelectsIt()
{
    RowsScreen screen(TableViewStyle::Plain, {3});
    screen.resize(540, 620);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    UIBaseTableView* table = screen.tableView();

    QTest::mouseClick(table->cellForRowAtIndexPath({0, 2}), Qt::LeftButton);
    // The inner parentheses keep the macro from splitting its arguments at the comma between the
    // braces.
    QCOMPARE(screen.selected, QList<IndexPath>{(IndexPath{0, 2})});
    QCOMPARE(table->indexPathForSelectedRow(), std::optional<IndexPath>(IndexPath{0, 2}));
    QVERIFY(table->cellForRowAtIndexPath({0, 2})->isSelected());

    // Selecting another row must also release the old one, because only one row is selected at a
    // time.
    QTest::mouseClick(table->cellForRowAtIndexPath({0, 0}), Qt::LeftButton);
    QVERIFY(!table->cellForRowAtIndexPath({0, 2})->isSelected());
    QVERIFY(table->cellForRowAtIndexPath({0, 0})->isSelected());
}

QTEST_MAIN(TableControllerTest)
#include "tst_tablecontroller.moc"
