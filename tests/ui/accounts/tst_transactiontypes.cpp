/*
 * Drives the list of transaction types and the editor behind its cells with mouse clicks, both
 * inside a popover over a profile made anew for each run. init builds hooks, profile, list,
 * navigation stack and popover in that order, and cleanup takes the screens down before the
 * profile. The tests read the list through the table's cells. The icon test also compares the type
 * object in memory with its database row, because the two differ while the editor is open.
 */
#include "../../logic/LogicTestProfile.h"
#include "foundation/KeyedObject.h"
#include "foundation/ShellHooks.h"
#include "logic/LogicRegistry.h"
#include "logic/TransactionTypeLogic.h"
#include "model/TransactionType.h"
#include "support/WaitForIdle.h"
#include "ui/accounts/TransactionTypeListViewController.h"
#include "ui/accounts/TransactionTypeViewController.h"
#include "ui/kit/MoreTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/SelectImageViewController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIImageAndTextEditTableViewCell.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UIThemeButton.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

// How a test leaves the type editor.
enum class WayOut
{
    // The one way out after which the picked icon is expected to stay.
    Save,
    Cancel,
    // The stack is popped from outside, so none of the editor's buttons is involved.
    PoppedByOpener,
    // The whole popover is hidden, so the list is not checked afterwards.
    PopoverClosed,
};

// Clicks the middle of the widget. QVERIFY returns only from this helper: a null widget records a
// failure and skips the click, but the calling test goes on with its next line.
void click(QWidget* widget)
{
    QVERIFY(widget != nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

// Lets WayOut travel in a QVariant, which the data column and QFETCH need. The macro has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(WayOut)

class TransactionTypesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row, not once per test function.
    void init();
    void cleanup();

    void moreRowFoldsTheFourRarerTypesInAndOut_data();
    void moreRowFoldsTheFourRarerTypesInAndOut();
    void aPickedTypeGoesToTheOpenerAndTheListStays();
    void editorStoresThePickedIconOnlyOnSave_data();
    void editorStoresThePickedIconOnlyOnSave();

private:
    [[nodiscard]] UIBaseTableView* table() const { return m_list->tableView(); }
    // The identifiers of the types the list shows, in row order, section by section.
    [[nodiscard]] QList<qint32> shownIdentifiers() const;
    // Null when the cell there is of another class.
    [[nodiscard]] UIImageTableViewCell* typeCell(const IndexPath& indexPath) const;

    std::shared_ptr<RecordingShellHooks> m_hooks;
    std::unique_ptr<test::LogicTestProfile> m_profile;
    std::unique_ptr<QWidget> m_anchor;
    std::unique_ptr<UIPopover> m_popover;
    // Both pointers refer to screens handed to the popover. cleanup destroys the popover and then
    // only clears them, so they must not be deleted here.
    NavigationController* m_stack = nullptr;
    TransactionTypeListViewController* m_list = nullptr;
};

void TransactionTypesTest::init()
{
    m_hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_hooks);
    m_profile = std::make_unique<test::LogicTestProfile>(registerLogics);
    // A failed check ends init here, with the screens not yet created, and Qt Test then skips the
    // test body.
    QVERIFY(m_profile->isValid());

    m_list = new TransactionTypeListViewController;
    m_stack = new NavigationController(m_list);
    m_anchor = std::make_unique<QWidget>();
    m_anchor->resize(600, 600);
    m_anchor->show();
    m_popover = std::make_unique<UIPopover>(m_stack);
    m_popover->setPopoverContentSize(QSize(320, 480));
    m_popover->presentFromRect(QRect(10, 10, 20, 20), m_anchor.get());
    // The tests send mouse events, so the popover has to be on screen before they start.
    QVERIFY(QTest::qWaitForWindowExposed(m_popover.get()));
}

void TransactionTypesTest::cleanup()
{
    m_popover.reset();
    m_anchor.reset();
    m_stack = nullptr;
    m_list = nullptr;
    // Background work is given time to end before the profile is destroyed below.
    QVERIFY(test::waitForBackgroundIdle());
    m_profile.reset();
    ShellHooks::setCurrent(nullptr);
    m_hooks.reset();
}

// Walks the rows and keeps those whose item is a transaction type. The row that folds the others
// carries no such item and adds nothing, so 3 rows and 1 row give just {0, 1, 2} while folded.
QList<qint32> TransactionTypesTest::shownIdentifiers() const
{
    QList<qint32> identifiers;
    for (int section = 0; section < table()->numberOfSections(); ++section) {
        for (int row = 0; row < table()->numberOfRowsInSection(section); ++row) {
            const auto type = std::dynamic_pointer_cast<TransactionType>(
                keyedobject::fromVariant(table()->cellForRowAtIndexPath({section, row})->item()));
            if (type)
                identifiers.append(type->identifier());
        }
    }
    return identifiers;
}

UIImageTableViewCell* TransactionTypesTest::typeCell(const IndexPath& indexPath) const
{
    return qobject_cast<UIImageTableViewCell*>(table()->cellForRowAtIndexPath(indexPath));
}

void TransactionTypesTest::moreRowFoldsTheFourRarerTypesInAndOut_data()
{
    QTest::addColumn<bool>("byArrow");
    QTest::newRow("a click on the row") << false;
    QTest::newRow("a click on its arrow") << true;
}

void TransactionTypesTest::moreRowFoldsTheFourRarerTypesInAndOut()
{
    QFETCH(bool, byArrow);

    QCOMPARE(table()->numberOfRowsInSection(0), 3);
    QCOMPARE(table()->numberOfRowsInSection(1), 1);
    QCOMPARE(shownIdentifiers(), (QList<qint32>{0, 1, 2}));
    QCOMPARE(table()->cellForRowAtIndexPath({1, 0}), m_list->moreCell());

    // Fetches the cell anew for each toggle. The cast gives both branches of the conditional one
    // common pointer type.
    const auto toggle = [this, byArrow] {
        MoreTableViewCell* more = m_list->moreCell();
        click(byArrow ? static_cast<QWidget*>(more->accessoryButton()) : more);
    };
    toggle();
    QVERIFY(m_list->moreCell()->open());
    // The folding row stays on top of the four types it reveals, which makes 5.
    QCOMPARE(table()->numberOfRowsInSection(1), 5);
    // The opening balance (7) and the balance adjustment (8) are never offered.
    QCOMPARE(shownIdentifiers(), (QList<qint32>{0, 1, 2, 3, 4, 5, 6}));
    // Row 0 is the folding row, so row 1 holds the first revealed type.
    QCOMPARE(m_list->itemAtIndexPath({1, 1})->identifier(), TransactionType::AssetPurchase);

    toggle();
    QVERIFY(!m_list->moreCell()->open());
    QCOMPARE(shownIdentifiers(), (QList<qint32>{0, 1, 2}));
}

void TransactionTypesTest::aPickedTypeGoesToTheOpenerAndTheListStays()
{
    // Attached before the first click, so the count of 1 below also shows that unfolding the list
    // picks nothing.
    QSignalSpy picks(m_list, &UIBaseViewController::itemSelected);
    click(m_list->moreCell());
    click(typeCell({1, 2}));

    QCOMPARE(picks.size(), 1);
    const auto picked = std::dynamic_pointer_cast<TransactionType>(
        keyedobject::fromVariant(picks.at(0).at(1).value<QVariant>()));
    QVERIFY(picked);
    QCOMPARE(picked->identifier(), TransactionType::AssetSale);
    QCOMPARE(m_stack->topViewController(), m_list);
    QVERIFY(m_list->isVisible());
}

void TransactionTypesTest::editorStoresThePickedIconOnlyOnSave_data()
{
    QTest::addColumn<WayOut>("wayOut");
    QTest::newRow("save") << WayOut::Save;
    QTest::newRow("cancel") << WayOut::Cancel;
    QTest::newRow("popped by the opener") << WayOut::PoppedByOpener;
    QTest::newRow("popover closed") << WayOut::PopoverClosed;
}

void TransactionTypesTest::editorStoresThePickedIconOnlyOnSave()
{
    QFETCH(WayOut, wayOut);

    // The shared pointer keeps the type alive for the checks made after the popover has closed.
    const std::shared_ptr<TransactionType> income = m_list->itemAtIndexPath({0, 1});
    QVERIFY(income);
    const QString storedIcon = income->imageName();
    // Reads the row straight from the database, so that the stored name can be told apart from the
    // one in memory.
    const QString iconSql =
        QStringLiteral("SELECT imageName FROM transactionType WHERE primaryKey = '%1'")
            .arg(income->primaryKey());
    QCOMPARE(m_profile->firstText(iconSql), storedIcon);

    click(typeCell({0, 1})->accessoryButton());
    auto* editor = qobject_cast<TransactionTypeViewController*>(m_stack->topViewController());
    QVERIFY(editor);
    // The editor works on the list's own object, not on a copy, so a picked icon shows on it at
    // once.
    QCOMPARE(editor->item(), income);
    QCOMPARE(editor->titleText(), income->name());

    click(editor->itemCell()->imageButton());
    auto* gallery = qobject_cast<SelectImageViewController*>(m_stack->topViewController());
    QVERIFY(gallery);
    // Always differs from the stored icon: 139 is picked unless 139 is stored, and then 140. With
    // equal names the checks could not tell save from cancel.
    const QString pickedIcon =
        storedIcon == QLatin1String("139") ? QStringLiteral("140") : QStringLiteral("139");
    gallery->buttonClick(gallery->buttonWithTag(pickedIcon.toInt()));
    QCOMPARE(m_stack->topViewController(), editor);
    // The icon waits on the type until the editor is left.
    QCOMPARE(income->imageName(), pickedIcon);
    QCOMPARE(m_profile->firstText(iconSql), storedIcon);

    switch (wayOut) {
    case WayOut::Save:
        click(editor->saveButton());
        break;
    case WayOut::Cancel:
        click(editor->cancelButton());
        break;
    case WayOut::PoppedByOpener:
        m_stack->popToRootViewController(false);
        break;
    case WayOut::PopoverClosed:
        m_popover->hide();
        break;
    }
    // Objects given to deleteLater go away only when this event is delivered. The test has not
    // returned to an event loop, so it is sent by hand before the outcome is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QString expected = wayOut == WayOut::Save ? pickedIcon : storedIcon;
    QCOMPARE(income->imageName(), expected);
    QCOMPARE(m_profile->firstText(iconSql), expected);
    if (wayOut == WayOut::PopoverClosed)
        return;
    QCOMPARE(m_stack->topViewController(), m_list);
    // The list was told of the change and shows the type's current icon.
    QCOMPARE(typeCell({0, 1})->imageValue().toImage(),
             QPixmap::fromImage(income->image()).toImage());
    // Two null images would also compare equal, so this gives the comparison above its meaning.
    QCOMPARE(QPixmap::fromImage(income->image()).toImage().isNull(), false);
}

QTEST_MAIN(TransactionTypesTest)
#include "tst_transactiontypes.moc"
