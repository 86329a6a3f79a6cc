/*
 * Checks that a table view with up to the largest number of rows it accepts keeps cells only near
 * the view, recycles them while scrolling, and shows the right row at the right place. Each table
 * test sets the answers of a fresh fake data source, shows a table ten rows high, then compares
 * scroll bar, geometry and cells with numbers worked out from the row height. The fake counts
 * cells made and reused, and posted deletions are flushed before cells are counted. The label test
 * at the end uses neither the fake nor the table.
 */
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UILabel.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <climits>
#include <cmath>
#include <limits>

using namespace dorvask;

namespace {

const QString kIdentifier = QStringLiteral("numbered");
constexpr int kRowHeight = 44;
// Ten rows of 44 make the table 440 pixels high, so the limit below comes to 32 cells.
constexpr int kRowsPerScreen = 10;
// About a screen above and below the view, and a row cut at either edge.
constexpr int kMostLiveCells = 3 * kRowsPerScreen + 2;

// Numbered rows, each cell taken from the reuse pool when it has one; counts what it made.
class NumberedRows : public TableViewDataSource, public TableViewDelegate
{
public:
    int sections = 1;
    int rows = 100000;
    // A double, so that a test can also answer with NaN, infinity or a negative height.
    double height = kRowHeight;
    // Checked before the pool is asked, so both counters stay at zero while it is set.
    bool nullCells = false;
    // Each new cell gets a text field, as the rows of a form have.
    bool withFields = false;
    // Never set back by a reload, so a limit on it covers the first showing and the scrolling
    // after it together.
    int made = 0;
    int reused = 0;
    // Handed as the first section's header while set.
    QPointer<QWidget> header;

    // The text is derived from the place alone, {0, 7} giving "row 0.7". The tests call the same
    // function, so a recycled cell that was not refilled shows up as a wrong text.
    static QString textOf(const IndexPath& indexPath)
    {
        return QStringLiteral("row %1.%2").arg(indexPath.section).arg(indexPath.row);
    }

    // This and the other counts and heights go out just as the test set them, negative or huge
    // ones too; the tests expect the table to bound them.
    int numberOfSectionsInTableView(UIBaseTableView*) override { return sections; }
    int numberOfRowsInSection(UIBaseTableView*, int) override { return rows; }
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* table,
                                               const IndexPath& indexPath) override
    {
        if (nullCells)
            return nullptr;
        // A pooled cell may still carry the text of the row it served before, so the text is set
        // below on both paths, not just for new cells.
        UIBaseTableViewCell* cell = table->dequeueReusableCellWithIdentifier(kIdentifier);
        if (cell) {
            ++reused;
        } else {
            cell = new UIBaseTableViewCell(kIdentifier);
            ++made;
            // Only a new cell gets a field. A reused one still has the field it was made with, and
            // adding here on both paths would stack fields up.
            if (withFields) {
                auto* field = new QLineEdit(cell->contentView());
                field->setGeometry(0, 0, 100, 30);
                field->setFocusPolicy(Qt::StrongFocus);
            }
        }
        cell->textLabel()->setText(textOf(indexPath));
        return cell;
    }
    double heightForRowAtIndexPath(UIBaseTableView*, const IndexPath&) override { return height; }
    QWidget* viewForHeaderInSection(UIBaseTableView*, int section) override
    {
        // The QPointer turns null when the header is destroyed, so a header the table has deleted
        // is answered as none instead of as a dangling pointer.
        return section == 0 ? header.data() : nullptr;
    }
    double heightForHeaderInSection(UIBaseTableView*, int section) override
    {
        // Falls to 0 together with the header, so row 0 starts at 30 with a header and at 0
        // without one.
        return section == 0 && header ? 30 : 0;
    }
};

// Cell widgets alive in the table, those waiting for reuse included.
int liveCells(const UIBaseTableView& table)
{
    // A cell dropped with deleteLater() stays a child until its event is handled, and would be
    // counted. The null receiver delivers such deletions for all objects, not just the table's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return int(table.findChildren<UIBaseTableViewCell*>().size());
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, once per data row, so tests
// share no table and no counters. A slot ending in _data fills the rows for the slot of the same
// name.
class LargeTableTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void holdsCellsOnlyAroundTheView_data();
    void holdsCellsOnlyAroundTheView();
    void scrollingThroughInScreenStepsReusesCells();
    void aNotchOfTheWheelScrollsRows();
    void aCellLeavingWithTheFocusGivesItUp();
    void tabScrollsTheNextFieldIntoView();
    void reloadKeepsTheScrollPositionTheRowsAllow();
    void headerHandedOnEveryReloadSurvives_data();
    void headerHandedOnEveryReloadSurvives();
    void badAnswersGiveEmptyRowsOrNothing_data();
    void badAnswersGiveEmptyRowsOrNothing();

    void labelShowsMarkupAsTheCharactersItIsMadeOf();

private:
    // Declared before the table, which is given a raw pointer to it: members are destroyed in
    // reverse order, so the table goes first here as well as in cleanup().
    std::unique_ptr<NumberedRows> m_rows;
    std::unique_ptr<UIBaseTableView> m_table;

    // Call it after m_rows has been filled in, since the table takes its counts and heights from
    // there while loading.
    void showTable()
    {
        m_table = std::make_unique<UIBaseTableView>(QRectF(0, 0, 320, kRowHeight * kRowsPerScreen),
                                                    TableViewStyle::Plain);
        m_table->setDataSource(m_rows.get());
        m_table->setDelegate(m_rows.get());
        m_table->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_table.get()));
        // By now the window is up, so this load works with the size the viewport is shown at.
        m_table->reloadData();
    }
};

void LargeTableTest::init()
{
    m_rows = std::make_unique<NumberedRows>();
}

void LargeTableTest::cleanup()
{
    // The table goes first because it was handed raw pointers to the rows as its data source and
    // delegate.
    m_table.reset();
    m_rows.reset();
}

void LargeTableTest::holdsCellsOnlyAroundTheView_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("row");

    QTest::newRow("top") << 100000 << 0;
    QTest::newRow("middle") << 100000 << 50000;
    QTest::newRow("end") << 100000 << 99999;
    // Taller than any widget can be.
    const int most = BaseTableView::kMaximumRows - 1;
    // One less than kMaximumRows is the largest count a section keeps; the "huge rows" case below
    // cuts INT_MAX to the same number. The last row's index is one lower again.
    QTest::newRow("most rows, middle") << most << most / 2;
    QTest::newRow("most rows, end") << most << most - 1;
}

// Jumps straight to one row and checks the result three ways: how many cells exist, what each
// visible cell shows and where, and whether point, cell and index path lead back to one another.
void LargeTableTest::holdsCellsOnlyAroundTheView()
{
    QFETCH(int, rows);
    QFETCH(int, row);
    m_rows->rows = rows;
    showTable();
    QCOMPARE(m_table->numberOfRowsInSection(0), rows);
    // The cast comes before the multiplication, so the product is a double and cannot overflow an
    // int at the largest row counts.
    QCOMPARE(m_table->contentHeight(), double(rows) * kRowHeight);

    // The first and last rows cannot be brought to the middle, so the checks below ask only that
    // the row lies wholly inside the viewport.
    m_table->scrollToRowAtIndexPath({0, row}, BaseTableView::ScrollPosition::Middle);
    QVERIFY2(liveCells(*m_table) <= kMostLiveCells,
             qPrintable(QString::number(liveCells(*m_table))));
    // The live count alone would miss cells made and destroyed along the way; this one includes
    // them.
    QVERIFY(m_rows->made <= kMostLiveCells);

    UIBaseTableViewCell* cell = m_table->cellForRowAtIndexPath({0, row});
    QVERIFY(cell);
    QCOMPARE(cell->textLabel()->text(), NumberedRows::textOf({0, row}));
    const QRect inViewport(cell->mapTo(m_table->viewport(), QPoint()), cell->size());
    QVERIFY(cell->isVisible());
    QVERIFY(m_table->viewport()->rect().contains(inViewport));
    // Every row that has a cell shows its own text at its own place.
    const QList<IndexPath> shown = m_table->indexPathsForVisibleRows();
    QVERIFY(shown.contains(IndexPath{0, row}));
    // Row rectangles are in content coordinates and cells are compared in the viewport's, so the
    // scroll value is subtracted: with the bar at 2900, row 70 at 3080 sits at 180.
    const int scrolled = m_table->verticalScrollBar()->value();
    for (const IndexPath& place : shown) {
        UIBaseTableViewCell* placed = m_table->cellForRowAtIndexPath(place);
        QCOMPARE(placed->textLabel()->text(), NumberedRows::textOf(place));
        QCOMPARE(QRect(placed->mapTo(m_table->viewport(), QPoint()), placed->size()),
                 m_table->rectForRowAtIndexPath(place).translated(0, -scrolled).toRect());
        QCOMPARE(m_table->indexPathForCell(placed), std::optional<IndexPath>(place));
        // Five pixels in from the corner is clear of the edge two rows share, so just one row can
        // be the answer.
        QCOMPARE(m_table->indexPathForRowAtPoint(
                     m_table->contentPointAt(placed->mapTo(m_table->viewport(), QPoint(5, 5)))),
                 std::optional<IndexPath>(place));
    }
    // A row far from the view has no cell.
    QCOMPARE(m_table->cellForRowAtIndexPath({0, row < rows / 2 ? rows - 1 : 0}), nullptr);
    // For row 0 the table stays where it was first loaded, so no reuse is demanded there.
    if (row > 0)
        QVERIFY(m_rows->reused > 0);
}

void LargeTableTest::scrollingThroughInScreenStepsReusesCells()
{
    showTable();
    QScrollBar* bar = m_table->verticalScrollBar();
    // One page is exactly ten rows, which lets the loop below work out the top row from the step.
    QCOMPARE(bar->pageStep(), kRowHeight * kRowsPerScreen);
    for (int step = 1; step <= 300; ++step) {
        bar->setValue(step * bar->pageStep());
        // After step 7 the bar stands at 3080, where row 70 begins (70 * 44).
        const int top = step * kRowsPerScreen;
        UIBaseTableViewCell* first = m_table->cellForRowAtIndexPath({0, top});
        QVERIFY(first);
        QCOMPARE(first->textLabel()->text(), NumberedRows::textOf({0, top}));
        QVERIFY(liveCells(*m_table) <= kMostLiveCells);
        // Cells that left and were not handed out again are hidden, not left at old rows.
        for (const UIBaseTableViewCell* cell : m_table->findChildren<UIBaseTableViewCell*>())
            QVERIFY(cell->isHidden() || m_table->indexPathForCell(cell));
    }
    // One set of cells served the whole way down.
    QVERIFY(m_rows->made <= kMostLiveCells);
    // Three hundred pages bring in 3000 further rows. All but one screen of them, 2990, must have
    // come from the pool.
    QVERIFY(m_rows->reused >= 299 * kRowsPerScreen);
}

void LargeTableTest::aNotchOfTheWheelScrollsRows()
{
    showTable();
    QWidget* viewport = m_table->viewport();
    const QPoint at = viewport->rect().center();
    // An angle delta of 120 is one notch of a common wheel, and a negative one scrolls down. The
    // pixel delta is left empty, so the table has to work from the angle.
    QWheelEvent notch(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &notch);
    QVERIFY2(m_table->verticalScrollBar()->value() >= kRowHeight,
             qPrintable(QString::number(m_table->verticalScrollBar()->value())));
}

void LargeTableTest::aCellLeavingWithTheFocusGivesItUp()
{
    showTable();
    // Keyboard focus belongs to the active window. Before activation focusWidget() would not give
    // the cell, and the comparison below would fail.
    m_table->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_table.get()));
    UIBaseTableViewCell* focused = m_table->cellForRowAtIndexPath({0, 0});
    QVERIFY(focused);
    focused->setFocusPolicy(Qt::StrongFocus);
    focused->setFocus();
    QCOMPARE(QApplication::focusWidget(), focused);
    // Fifty pages are 500 rows, far beyond the cells kept around the view, so the cell of row 0
    // has to leave.
    m_table->verticalScrollBar()->setValue(50 * m_table->verticalScrollBar()->pageStep());
    // Whether handed out again or waiting, the cell no longer holds the focus for row 0.
    QVERIFY(QApplication::focusWidget() != focused);
}

void LargeTableTest::tabScrollsTheNextFieldIntoView()
{
    // Forty rows are four screens, enough for Tab to run past the lower edge without reaching the
    // last row.
    m_rows->rows = 40;
    m_rows->withFields = true;
    showTable();
    m_table->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_table.get()));
    auto* first = m_table->cellForRowAtIndexPath({0, 0})->findChild<QLineEdit*>();
    QVERIFY(first);
    first->setFocus();
    // Finds the field's row through the table's present cells, because a cell may serve another
    // row after scrolling. It gives -1 when no visible row holds the field, which matches no step.
    const auto fieldRow = [this](const QWidget* field) {
        for (const IndexPath& place : m_table->indexPathsForVisibleRows()) {
            if (m_table->cellForRowAtIndexPath(place)->isAncestorOf(field))
                return place.row;
        }
        return -1;
    };
    // Rows 0 to 9 fill the first screen, so steps 10 to 12 move to fields that the table must
    // first scroll into view.
    for (int step = 1; step <= kRowsPerScreen + 2; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QWidget* focus = QApplication::focusWidget();
        QCOMPARE(fieldRow(focus), step);
        const QRect shown(focus->mapTo(m_table->viewport(), QPoint()), focus->size());
        QVERIFY2(m_table->viewport()->rect().contains(shown), qPrintable(QString::number(step)));
    }
}

void LargeTableTest::reloadKeepsTheScrollPositionTheRowsAllow()
{
    showTable();
    m_table->scrollToRowAtIndexPath({0, 70000}, BaseTableView::ScrollPosition::Top);
    const int value = m_table->verticalScrollBar()->value();
    QCOMPARE(value, 70000 * kRowHeight);

    m_table->reloadData();
    QCOMPARE(m_table->verticalScrollBar()->value(), value);
    QCOMPARE(m_table->cellForRowAtIndexPath({0, 70000})->textLabel()->text(),
             NumberedRows::textOf({0, 70000}));
    QVERIFY(liveCells(*m_table) <= kMostLiveCells);

    // Fewer rows than the place needs: the table shows its end.
    m_rows->rows = 3 * kRowsPerScreen;
    m_table->reloadData();
    // Thirty rows are 1320 pixels high and the view shows 440, so the bar can stand at 880 at
    // most, which is 20 rows down.
    QCOMPARE(m_table->verticalScrollBar()->value(), 2 * kRowsPerScreen * kRowHeight);
    QVERIFY(m_table->cellForRowAtIndexPath({0, 3 * kRowsPerScreen - 1}));
}

void LargeTableTest::headerHandedOnEveryReloadSurvives_data()
{
    QTest::addColumn<bool>("screenOwned");

    QTest::newRow("the table's own") << false;
    QTest::newRow("kept by the screen") << true;
}

// Follows one header through reloads, scrolling away and back, and no longer being handed over. A
// header with a parent must go back to that parent; one without is the table's to delete.
void LargeTableTest::headerHandedOnEveryReloadSurvives()
{
    QFETCH(bool, screenOwned);
    QWidget screen;
    QPointer<QWidget> header = screenOwned ? new QWidget(&screen) : new QWidget;
    m_rows->header = header;
    showTable();

    for (int reload = 0; reload < 100; ++reload) {
        m_table->reloadData();
        // Flushed in each round, so a header wrongly queued for deletion is gone by the check
        // after the loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QVERIFY(header);
    // Two steps up, because the table puts the header into a widget of its own inside the
    // viewport.
    QCOMPARE(header->parentWidget()->parentWidget(), m_table->viewport());
    QVERIFY(header->isVisible());
    QCOMPARE(header->geometry(), m_table->rectForHeaderInSection(0).toRect());
    QCOMPARE(m_table->rectForRowAtIndexPath({0, 0}).top(), 30.0);

    // Its section scrolled far away, then back: a header the screen keeps comes back.
    m_table->scrollToRowAtIndexPath({0, 99999});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (screenOwned) {
        QVERIFY(header);
        m_table->scrollToRowAtIndexPath({0, 0});
        QCOMPARE(header->parentWidget()->parentWidget(), m_table->viewport());
        QVERIFY(header->isVisible());
    } else {
        QVERIFY(!header);
        // The old header is gone, so a new one is made, and both pointers are set to it before the
        // table asks again.
        m_rows->header = header = new QWidget;
        m_table->scrollToRowAtIndexPath({0, 0});
        QVERIFY(header->isVisible());
    }

    // Not handed again: the screen's goes back to it, the table's own is gone.
    m_rows->header = nullptr;
    m_table->reloadData();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (screenOwned) {
        QVERIFY(header);
        QCOMPARE(header->parentWidget(), &screen);
        QVERIFY(header->isHidden());
    } else {
        QVERIFY(!header);
    }
}

void LargeTableTest::badAnswersGiveEmptyRowsOrNothing_data()
{
    QTest::addColumn<int>("sections");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("nullCells");
    QTest::addColumn<int>("expectedRows");
    QTest::addColumn<double>("expectedHeight");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("negative sections") << -3 << 5 << 44.0 << false << 0 << 0.0;
    QTest::newRow("negative rows") << 1 << -5 << 44.0 << false << 0 << 0.0;
    QTest::newRow("huge rows") << 1 << INT_MAX << 1.0 << false << BaseTableView::kMaximumRows - 1
                               << BaseTableView::kMaximumRows - 1.0;
    // A height that is negative or not finite counts as 0 while the rows themselves stay, so the
    // section has ten rows and no content height.
    QTest::newRow("negative height") << 1 << 10 << -44.0 << false << 10 << 0.0;
    QTest::newRow("height not a number") << 1 << 10 << nan << false << 10 << 0.0;
    QTest::newRow("infinite height") << 1 << 10 << infinity << false << 10 << 0.0;
    // Each of the two rows is cut to the largest height by itself, hence twice the limit.
    QTest::newRow("huge height") << 1 << 2 << 1e12 << false << 2
                                 << 2 * BaseTableView::kMaximumRowHeight;
    // Rows without a cell still take up their room: 100 * 44 = 4400.
    QTest::newRow("null cells") << 1 << 100 << 44.0 << true << 100 << 4400.0;
}

void LargeTableTest::badAnswersGiveEmptyRowsOrNothing()
{
    QFETCH(int, sections);
    QFETCH(int, rows);
    QFETCH(double, height);
    QFETCH(bool, nullCells);
    QFETCH(int, expectedRows);
    QFETCH(double, expectedHeight);
    m_rows->sections = sections;
    m_rows->rows = rows;
    m_rows->height = height;
    m_rows->nullCells = nullCells;
    showTable();

    QCOMPARE(m_table->numberOfRowsInSection(0), expectedRows);
    QCOMPARE(m_table->contentHeight(), expectedHeight);
    // With no rows this asks for row 0, which does not exist, and the table has to put up with it.
    m_table->scrollToRowAtIndexPath({0, std::max(0, expectedRows - 1)});
    m_table->reloadData();
    // Rows of no height get no cell; the others about three screens' worth, as always.
    const int perScreen =
        expectedHeight > 0
            ? int(std::ceil(kRowHeight * kRowsPerScreen * expectedRows / expectedHeight))
            : 0;
    // A hundred rows in 4400 pixels give 440 * 100 / 4400 = 10 per screen and a limit of 32. Rows
    // of no height give 0 per screen, leaving just the 2 for cut rows.
    QVERIFY(liveCells(*m_table) <= std::max(0, 3 * perScreen + 2));
    if (nullCells) {
        QVERIFY(m_table->visibleCells().isEmpty());
        QCOMPARE(m_table->cellForRowAtIndexPath({0, expectedRows - 1}), nullptr);
    }
    // Grabbing paints the whole table, so drawing has to cope with these answers too.
    QVERIFY(!m_table->grab().isNull());
}

void LargeTableTest::labelShowsMarkupAsTheCharactersItIsMadeOf()
{
    const QString payee = QStringLiteral("<b>Bob</b> & <img src=x>");
    UILabel label(payee);
    // A QLabel left at its default would guess that this string is rich text and hide the tags.
    QCOMPARE(label.textFormat(), Qt::PlainText);
    QCOMPARE(label.text(), payee);
    // Read as markup the tags would vanish and the text would be narrower.
    UILabel markup(payee);
    markup.setTextFormat(Qt::RichText);
    QVERIFY(label.sizeHint().width() > markup.sizeHint().width());
    label.setFrame(QRectF(0, 0, 400, 20));
    QCOMPARE(label.textWidth(), QFontMetricsF(label.font()).horizontalAdvance(payee));

    // A megabyte of text is cut to what the label can show before it is measured or drawn.
    label.setMinimumFontSize(8);
    // 1 << 20 is 1048576 characters.
    label.setText(QString(1 << 20, QLatin1Char('x')));
    QVERIFY(label.effectiveFont().pixelSize() >= 8);
    QVERIFY(!label.grab().isNull());
}

// Supplies main() with a QApplication. The class is declared in a .cpp file, so its moc output has
// to be included below it.
QTEST_MAIN(LargeTableTest)
#include "tst_largetable.moc"
