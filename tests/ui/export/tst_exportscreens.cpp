/*
 * Runs the export sheet and its filter popover with real mouse clicks on a stored profile, with
 * the clock fixed and mail replaced by a fake. Values travel from the settings into a newly made
 * screen, from there into the filter and its pushed pickers, and back into the settings under
 * export keys that are separate from the report ones. A test therefore stores its settings first,
 * then calls showScreen(), showFilter() and open(), in that order. The first tests cover the
 * format, the way out, the wait window and printing; the later ones cover the rows of the filter.
 */
#include "../../logic/LogicTestProfile.h"
#include "export/ExportLogic.h"
#include "foundation/Clock.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/ClassTypeLogic.h"
#include "logic/LogicRegistry.h"
#include "logic/PayeeLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "model/TransactionType.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/ReportLogicRegistry.h"
#include "storage/SettingsHandler.h"
#include "support/FakeMailComposer.h"
#include "support/Screenshots.h"
#include "support/WaitForIdle.h"
#include "ui/export/ExportFilterViewController.h"
#include "ui/export/ExportListViewController.h"
#include "ui/export/QIFDateFormatListViewController.h"
#include "ui/export/QifAccountTypeListViewController.h"
#include "ui/kit/DateWheel.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PeriodTableViewCell.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UISegmentedControlCell.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/CashFlowReportListViewController.h"
#include "ui/reports/ReportClearedViewController.h"
#include "ui/reports/ReportPrintController.h"
#include "ui/reports/SelectGuidesListViewController.h"
#include "ui/reports/SelectReportPeriodViewController.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QtTest>

#include <memory>

using namespace dorvask;
using Filter = ExportFilterViewController;
using Screen = ExportListViewController;

namespace {

// Noon on 15 March 2026. The default period of 1 to 31 March that the tests expect follows from
// it.
const QDateTime kExportScreensNow(QDate(2026, 3, 15), QTime(12, 0));

// A real profile on a fixed day, recorded alerts and wait windows, and the export sheet shown
// at the form sheet's size the way the tools tab presents it.
struct Fixture
{
    // Declared first, so the clock is fixed before the profile is made and released after the
    // profile and the sheet are gone.
    ScopedFixedClock clock{kExportScreensNow};
    // No export of a test reaches the desktop's mail program.
    test::ScopedFakeMailComposer mail;
    std::shared_ptr<RecordingShellHooks> shell = std::make_shared<RecordingShellHooks>();
    // The profile gets the registrations as a callback. The logicFor() calls in the tests depend
    // on the classes registered there.
    std::unique_ptr<test::LogicTestProfile> profile = std::make_unique<test::LogicTestProfile>([] {
        registerLogics();
        registerReportLogics();
    });
    std::unique_ptr<NavigationController> sheet;
    // Points at the screen inside the current sheet. showScreen() replaces both, so a pointer kept
    // from before that call must not be used.
    Screen* screen = nullptr;

    // Records shell calls from the start, then lets the profile finish loading and its background
    // work settle, so a test does not store values while data is still arriving. An invalid
    // profile ends the setup early.
    Fixture()
    {
        ShellHooks::setCurrent(shell);
        PopoverController::clear();
        if (!profile->isValid())
            return;
        (void)test::waitForIdle(profile->provider().q_loadData());
        (void)test::waitForBackgroundIdle();
        settings()->setShowCategoryListHint(false);
    }
    ~Fixture()
    {
        // The sheet goes while the profile and the recorder still exist, because its widgets may
        // use both while closing.
        sheet.reset();
        // Deferred deletions are sent explicitly, since processEvents() does not carry them out.
        // Widgets waiting for deletion would otherwise outlive this test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ShellHooks::setCurrent(nullptr);
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    [[nodiscard]] std::shared_ptr<SettingsHandler> settings() const
    {
        return profile->provider().settingsHandler();
    }

    // Made after the test stored what the screen should read.
    [[nodiscard]] bool showScreen()
    {
        // Drops the old sheet first. The new screen starts from the stored settings and keeps none
        // of the earlier picks.
        sheet.reset();
        screen = new Screen;
        sheet = std::make_unique<NavigationController>(screen);
        sheet->setNavigationBarHidden(true);
        sheet->resize(540, 620);
        sheet->show();
        screen->loadViewIfNeeded();
        // Lets the layout settle, so that later clicks aimed at segment and button positions land
        // where they should.
        QCoreApplication::processEvents();
        // The cell exists once the view has been built, which makes it the sign of success.
        return screen->exportMethodCell() != nullptr;
    }

    // Opens the filter popover as a press of the filter button does.
    [[nodiscard]] Filter* showFilter()
    {
        if (!screen || !screen->filtrButton())
            return nullptr;
        // A real click, so the popover is opened by the screen's own handling of the button.
        QTest::mouseClick(screen->filtrButton(), Qt::LeftButton);
        Filter* filter = screen->exportFilterViewController();
        if (filter)
            filter->loadViewIfNeeded();
        QCoreApplication::processEvents();
        return filter;
    }

    // Gives null as long as the screen has made no filter.
    [[nodiscard]] NavigationController* filterStack() const
    {
        Filter* filter = screen ? screen->exportFilterViewController() : nullptr;
        return filter ? filter->navigationController() : nullptr;
    }

    // Taps a row of the filter and answers the picker it pushed, its lists loaded.
    template <class Picker>
    [[nodiscard]] Picker* open(int section, int row)
    {
        // Needs an earlier showFilter() that succeeded, as the filter is used without a check.
        Filter* filter = screen->exportFilterViewController();
        filter->didSelectRowAtIndexPath(filter->tableView(), {section, row});
        // Null if the tap pushed nothing or a picker of another class, so a wrong screen fails the
        // caller's QVERIFY.
        auto* picker = qobject_cast<Picker*>(filterStack()->topViewController());
        if (picker) {
            picker->loadViewIfNeeded();
            // A picker with a table loads its rows asynchronously, and a load that does not finish
            // in time counts as a failed opening. A picker without a table has nothing to wait
            // for.
            if (picker->tableView() &&
                !test::waitForIdle(picker->tableView()->q_loadTransactionData()))
                return nullptr;
        }
        return picker;
    }

    // Back to the filter, which shows its rows again.
    void back()
    {
        filterStack()->popViewController(false);
        QCoreApplication::processEvents();
    }

    // Creates an entity and adds it through its logic. The deleted mark is set before the add, so
    // a deleted item is stored as such from the beginning. Null means that the logic is missing or
    // refused the object; callers check this before going on.
    template <class Entity, class Logic>
    std::shared_ptr<Entity> stored(const QString& name, bool deleted = false)
    {
        auto entity = std::make_shared<Entity>();
        entity->setName(name);
        entity->setIsDeleted(deleted);
        auto* logic = profile->provider().logicFor<Logic, Entity>();
        return logic && logic->addObject(entity) ? entity : nullptr;
    }

    // Accounts need their own version of stored() because they have a kind and BalanceLogic takes
    // more arguments when adding.
    std::shared_ptr<Balance> storedAccount(const QString& name, qint32 kind)
    {
        auto balance = std::make_shared<Balance>();
        balance->setName(name);
        balance->setBalanceType(kind);
        auto* logic = profile->provider().logicFor<BalanceLogic, Balance>();
        return logic && logic->addObject(balance, true, SyncPtr(), false, false) ? balance
                                                                                 : nullptr;
    }
};

// Presses a segment where a user would.
void tapSegment(UISegmentedControlCell* cell, int index)
{
    UICustomSegmentedControl* control = cell->segmentedControl();
    // Clicks the middle of the segment's touch area instead of setting the index, so the control
    // reacts as it does to a user.
    QTest::mouseClick(control, Qt::LeftButton, {}, control->touchRect(index).center().toPoint());
}

int segmentCount(UISegmentedControlCell* cell)
{
    return int(cell->segmentedControl()->items().size());
}

QString rowText(Filter& filter, int row)
{
    return filter.listCell(row)->name()->text();
}

// Asks isHidden() rather than isVisible(). A button in a view whose parent is not on screen counts
// as not visible even when nobody hid it, and the row's own choice is what matters here.
bool clearShown(Filter& filter, int row)
{
    return !filter.listCell(row)->clearButton()->isHidden();
}

// Builds the expected text of a period from two dates with the same long date form as the wheel.
// Midnight is only there to make a QDateTime.
QString periodText(const QDate& begin, const QDate& end)
{
    return datewheel::longText(QDateTime(begin, QTime(0, 0))) + QStringLiteral(" - ") +
           datewheel::longText(QDateTime(end, QTime(0, 0)));
}

// Collects the primary keys in sorted order, so two lists compare equal whatever order they were
// stored in. A missing list and an empty one both give no keys; tests that must tell these apart
// compare the optional itself.
template <class Entity>
QStringList keysOf(const std::optional<QList<std::shared_ptr<Entity>>>& list)
{
    QStringList keys;
    for (const auto& entity : list.value_or(QList<std::shared_ptr<Entity>>()))
        keys.append(entity->primaryKey());
    keys.sort();
    return keys;
}

// Gives an empty name for a null object or one that is not a guide, so such a row matches no real
// name.
QString guideName(const KeyedObjectPtr& object)
{
    const auto guide = std::dynamic_pointer_cast<BaseGuideObject>(object);
    return guide ? guide->name() : QString();
}

// Ticks the rows of the named items; an empty list ticks every row.
[[nodiscard]] bool tick(SelectGuidesListViewController& list, const QStringList& names)
{
    // Works on its own copy of the list, so the taps below cannot change what the loop walks over.
    const QList<KeyedObjectPtr> items = list.items();
    int ticked = 0;
    for (int row = 0; row < items.size(); ++row) {
        if (names.isEmpty() || names.contains(guideName(items.at(row)))) {
            list.didSelectRowAtIndexPath(list.tableView(), {0, row});
            ++ticked;
        }
    }
    // True only if the number of rows tapped is the number asked for. Two names that each match
    // one row give 2 == 2; a misspelt name gives 1 == 2 and fails the caller. Without names, the
    // count must equal the number of rows.
    return ticked == (names.isEmpty() ? items.size() : names.size());
}

// Looks for an account by name in both sections, assets being section 0 and liabilities section 1,
// and taps the first match. It returns right after the tap, so arrays that the tap may have
// changed are not read again. False means that no such account is listed.
[[nodiscard]] bool tick(CashFlowReportListViewController& list, const QString& name)
{
    for (int section = 0; section < 2; ++section) {
        const auto accounts =
            section == 0 ? list.cashFlowAssetsArray() : list.cashFlowLiabilitiesArray();
        for (int row = 0; row < accounts.size(); ++row) {
            if (accounts.at(row)->name() == name) {
                list.didSelectRowAtIndexPath(list.tableView(), {section, row});
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Each test function builds its own Fixture, so a data row starts with a new profile and new
// settings.
class ExportScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void eachOpeningStartsWithPdfByMailAndTheStoredPeriod();
    void switchingTheFormatKeepsTheWayOutWhereItCan_data();
    void switchingTheFormatKeepsTheWayOutWhereItCan();
    void exportPutsTheWaitWindowUpFirstAndTakesItDownAfter_data();
    void exportPutsTheWaitWindowUpFirstAndTakesItDownAfter();
    void printingGoesToThePrintOptionsAndLeavesNoPrintFile();
    void closingTheFilterPopoverShowsTheNewPeriod();
    void infoButtonExplainsTheWaysOut();

    void listRowShowsOneItemSeveralOrAll_data();
    void listRowShowsOneItemSeveralOrAll();
    void clearButtonStoresAnEmptyListAndShowsAll_data();
    void clearButtonStoresAnEmptyListAndShowsAll();
    void periodPickersStopAtTheOtherEndAndStoreTheExportDates_data();
    void periodPickersStopAtTheOtherEndAndStoreTheExportDates();
    void qifOptionsAndClearedStateAreStoredByTheFilter_data();
    void qifOptionsAndClearedStateAreStoredByTheFilter();
    void storedValuesTheProfileNoLongerKnowsGiveASoundFilter();
};

// ---- Export screen -----------------------------------------------------------------------

void ExportScreensTest::eachOpeningStartsWithPdfByMailAndTheStoredPeriod()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    QVERIFY(f.showScreen());
    // Nothing stored: the current month.
    QCOMPARE(f.screen->periodCell()->textLabel()->text(),
             periodText(QDate(2026, 3, 1), QDate(2026, 3, 31)));
    QCOMPARE(f.screen->exportTypeCell()->segmentedControl()->selectedIndex(),
             Screen::kTypePdfSegment);
    // PDF offers three ways out, as printing is possible with it.
    QCOMPARE(segmentCount(f.screen->exportMethodCell()), 3);
    QCOMPARE(f.screen->exportMethodCell()->segmentedControl()->selectedIndex(),
             Screen::kMethodMailSegment);
    QCOMPARE(f.screen->exportButton()->geometry(), Screen::kExportButtonFrame);
    test::saveScreenshot(f.sheet.get(), QStringLiteral("export-screen"));

    // Picks something other than the defaults, so the second opening below can show that neither
    // choice survived.
    tapSegment(f.screen->exportTypeCell(), Screen::kTypeCsvSegment);
    tapSegment(f.screen->exportMethodCell(), Screen::kMethodFileSharingSegment);
    QCOMPARE(f.screen->exportTypeCode(), ExportLogic::kTypeCsv);
    QCOMPARE(f.screen->exportMethodCode(), ExportLogic::kMethodFileSharing);

    // The choice is not kept; the period is.
    f.settings()->setExportBeginDate(QDateTime(QDate(2025, 7, 4), QTime(0, 0)));
    // Both ends are stored, and they lie in another year than the fixed clock. The period shown
    // next cannot come from the current month.
    f.settings()->setExportEndDate(QDateTime(QDate(2025, 9, 30), QTime(0, 0)));
    QVERIFY(f.showScreen());
    QCOMPARE(f.screen->exportTypeCode(), ExportLogic::kTypePdfReport);
    QCOMPARE(f.screen->exportMethodCode(), ExportLogic::kMethodMail);
    QCOMPARE(segmentCount(f.screen->exportMethodCell()), 3);
    QCOMPARE(f.screen->periodCell()->textLabel()->text(),
             periodText(QDate(2025, 7, 4), QDate(2025, 9, 30)));
}

void ExportScreensTest::switchingTheFormatKeepsTheWayOutWhereItCan_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<int>("segments");
    QTest::addColumn<int>("methodCode");

    // Printing is the third segment and CSV has only two, so the choice has to move; it falls back
    // to mail.
    QTest::newRow("print, then CSV: mail")
        << int(Screen::kMethodPrintSegment) << QList<int>{Screen::kTypeCsvSegment} << 2
        << ExportLogic::kMethodMail;
    // The third segment returns with PDF, but the earlier choice of printing is not remembered.
    QTest::newRow("print, CSV, back to PDF: still mail")
        << int(Screen::kMethodPrintSegment)
        << QList<int>{Screen::kTypeCsvSegment, Screen::kTypePdfSegment} << 3
        << ExportLogic::kMethodMail;
    QTest::newRow("documents folder, then QIF: documents folder")
        << int(Screen::kMethodFileSharingSegment) << QList<int>{Screen::kTypeQifSegment} << 2
        << ExportLogic::kMethodFileSharing;
    // The documents folder exists for every format, so the choice has to survive each rebuild of
    // the row.
    QTest::newRow("documents folder through QIF and CSV back to PDF: documents folder")
        << int(Screen::kMethodFileSharingSegment)
        << QList<int>{Screen::kTypeQifSegment, Screen::kTypeCsvSegment, Screen::kTypePdfSegment}
        << 3 << ExportLogic::kMethodFileSharing;
    // Tapping the format that is already selected must not reset the way out.
    QTest::newRow("print stays with PDF")
        << int(Screen::kMethodPrintSegment) << QList<int>{Screen::kTypePdfSegment} << 3
        << ExportLogic::kMethodPrint;
}

void ExportScreensTest::switchingTheFormatKeepsTheWayOutWhereItCan()
{
    QFETCH(int, method);
    QFETCH(QList<int>, types);
    QFETCH(int, segments);
    QFETCH(int, methodCode);

    Fixture f;
    QVERIFY(f.showScreen());
    // The way out is picked first, while PDF is still selected and all three segments exist. The
    // formats are then tapped one after another, and each tap may rebuild the row.
    tapSegment(f.screen->exportMethodCell(), method);
    for (int type : types)
        tapSegment(f.screen->exportTypeCell(), type);

    QCOMPARE(segmentCount(f.screen->exportMethodCell()), segments);
    QCOMPARE(f.screen->exportMethodCode(), methodCode);
    QCOMPARE(f.screen->exportMethodCell()->textLabel()->text(), Strings::text("ExportMethodTitle"));
    // The rebuilt row is read at export time only: it tells nobody of its picks.
    QVERIFY(f.screen->exportMethodCell()->delegate() == nullptr);
    const QStringList items = [&] {
        QStringList titles;
        for (const auto& item : f.screen->exportMethodCell()->segmentedControl()->items())
            titles.append(item.title);
        return titles;
    }();
    // The first two segments are the same for each format. Only the third, printing, comes and
    // goes.
    QCOMPARE(items.mid(0, 2), (QStringList{Strings::text("EmailButtonClick"),
                                           Strings::text("ExportDocumentsFolderTitle")}));
    if (segments == 3)
        QCOMPARE(items.at(2), Strings::text("PrintPieChartReportTitle"));
}

void ExportScreensTest::exportPutsTheWaitWindowUpFirstAndTakesItDownAfter_data()
{
    // Segment positions and ExportLogic codes are separate numberings, so each row gives both and
    // the test checks the translation before it exports.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("typeCode");
    QTest::addColumn<int>("methodCode");

    QTest::newRow("PDF by mail") << int(Screen::kTypePdfSegment) << int(Screen::kMethodMailSegment)
                                 << ExportLogic::kTypePdfReport << ExportLogic::kMethodMail;
    QTest::newRow("PDF to the printer")
        << int(Screen::kTypePdfSegment) << int(Screen::kMethodPrintSegment)
        << ExportLogic::kTypePdfReport << ExportLogic::kMethodPrint;
    QTest::newRow("QIF by mail") << int(Screen::kTypeQifSegment) << int(Screen::kMethodMailSegment)
                                 << ExportLogic::kTypeQif << ExportLogic::kMethodMail;
    QTest::newRow("CSV into the documents folder")
        << int(Screen::kTypeCsvSegment) << int(Screen::kMethodFileSharingSegment)
        << ExportLogic::kTypeCsv << ExportLogic::kMethodFileSharing;
}

void ExportScreensTest::exportPutsTheWaitWindowUpFirstAndTakesItDownAfter()
{
    QFETCH(int, type);
    QFETCH(int, method);
    QFETCH(int, typeCode);
    QFETCH(int, methodCode);

    Fixture f;
    QVERIFY(f.showScreen());
    tapSegment(f.screen->exportTypeCell(), type);
    tapSegment(f.screen->exportMethodCell(), method);
    QCOMPARE(f.screen->exportTypeCode(), typeCode);
    QCOMPARE(f.screen->exportMethodCode(), methodCode);

    // The click has to return before the export runs. At that moment the shell has seen one call,
    // the wait window, and the window is still up.
    QTest::mouseClick(f.screen->exportButton(), Qt::LeftButton);
    // The wait window is up and drawn before the export takes the main thread.
    QCOMPARE(f.shell->calls(), QStringList{QStringLiteral("wait 13")});
    QVERIFY(f.shell->isWaitWindowShown());
    // The export itself runs from the event loop, which this polling keeps turning until the
    // window is taken down.
    QTRY_VERIFY_WITH_TIMEOUT(!f.shell->isWaitWindowShown(), 60000);
    // Still a single entry at the end: the export did not put up a second wait window on its way.
    QCOMPARE(f.shell->waitWindowTypes(), QList<int>{Screen::kExportWaitType});
    // A mail would be offered from this sheet.
    QCOMPARE(f.screen->exportLogic()->delegate(), f.screen);
}

// Follows a print job up to the print options and cancels there. The name of the print file is
// read from the report logic beforehand, so the test can check that the file is absent both while
// the options are open and after the job has ended.
void ExportScreensTest::printingGoesToThePrintOptionsAndLeavesNoPrintFile()
{
    Fixture f;
    QVERIFY(f.showScreen());
    tapSegment(f.screen->exportMethodCell(), Screen::kMethodPrintSegment);
    const auto report = f.profile->provider().logicFor<DiagramReportItemLogic, DiagramReportItem>();
    QVERIFY(report);
    const QString printFile = report->pdfPrintFileName();

    QTest::mouseClick(f.screen->exportButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.shell->isWaitWindowShown(), 60000);

    // Printing mails nothing and shows no alert.
    QVERIFY(f.mail.composer->mails().isEmpty());
    QVERIFY(f.shell->alerts().isEmpty());
    QVERIFY(f.shell->errorAlerts().isEmpty());
    // The controller may be absent, in which case no options appear and only the final check of
    // the file applies.
    if (ReportPrintController* print = f.screen->printController()) {
        // The print options are up; cancelling them ends the job like printing would.
        QDialog* options = nullptr;
        // The macro evaluates this again and again, so each round searches the open windows and
        // stores the dialog in options. It ends with a visible dialog or at the time limit.
        QTRY_VERIFY_WITH_TIMEOUT((options =
                                      [] {
                                          for (QWidget* widget : QApplication::topLevelWidgets()) {
                                              if (auto* dialog = qobject_cast<QDialog*>(widget);
                                                  dialog && dialog->isVisible())
                                                  return dialog;
                                          }
                                          // The cast is required: both returns of the lambda must
                                          // have the same type, and a bare nullptr has another.
                                          return static_cast<QDialog*>(nullptr);
                                      }()) != nullptr,
                                 60000);
        // The pages are laid out only once the user chooses to print.
        QVERIFY(!QFile::exists(printFile));
        // As a child of the screen, the controller cannot outlive it.
        QCOMPARE(print->parent(), f.screen);
        options->reject();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(printFile), 60000);
}

// Changes the begin date in the filter and watches the main screen. The period row there is
// refreshed when the popover closes, not while a picker is being turned, so the old text is
// checked first and the new one after closing.
void ExportScreensTest::closingTheFilterPopoverShowsTheNewPeriod()
{
    Fixture f;
    QVERIFY(f.showScreen());
    Filter* filter = f.showFilter();
    QVERIFY(filter);
    PopoverController* popover = f.screen->currentPopoverController();
    QVERIFY(popover && popover->isPopoverVisible());
    // The filter has to know its popover, since its own close button dismisses it.
    QCOMPARE(filter->popoverController(), popover);
    test::saveScreenshot(popover, QStringLiteral("export-filter"));

    auto* begin = f.open<SelectReportPeriodViewController>(Filter::kPeriodSection, 0);
    QVERIFY(begin);
    QVERIFY(begin->forExport());
    begin->datePicker()->setDate(QDate(2026, 3, 9));
    f.back();
    // Still the old period until the popover closes.
    QCOMPARE(f.screen->periodCell()->textLabel()->text(),
             periodText(QDate(2026, 3, 1), QDate(2026, 3, 31)));

    // The button is found by its object name; renaming it in the filter breaks this line.
    filter->findChild<UIThemeButton*>(QStringLiteral("closeButton"))->click();
    QVERIFY(!popover->isPopoverVisible());
    QCOMPARE(f.screen->periodCell()->textLabel()->text(),
             periodText(QDate(2026, 3, 9), QDate(2026, 3, 31)));

    // The next tap shows the same filter again.
    QCOMPARE(f.showFilter(), filter);
    // Filter and popover are both reused, not made again for the second tap.
    QCOMPARE(f.screen->currentPopoverController(), popover);
    QVERIFY(popover->isPopoverVisible());
}

void ExportScreensTest::infoButtonExplainsTheWaysOut()
{
    Fixture f;
    QVERIFY(f.showScreen());
    QTest::mouseClick(f.screen->infoButton(), Qt::LeftButton);
    PopoverController* info = f.screen->infoPopoverController();
    QVERIFY(info && info->isPopoverVisible());
    // The width is exact, while the height has only a lower bound, because wrapped text takes
    // different room in different fonts.
    QCOMPARE(info->popoverContentSize().width(), 320);
    QVERIFY(info->popoverContentSize().height() > 110);
    auto* label = info->findChild<QLabel*>(QStringLiteral("helpLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), Strings::text("iTunesExportHelpText"));
    test::saveScreenshot(info, QStringLiteral("export-info"));
}

// ---- Filter ------------------------------------------------------------------------------

void ExportScreensTest::listRowShowsOneItemSeveralOrAll_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("ticks");
    // Holds a key for Strings::text(), except in the row for "Boat", where the item's own name is
    // expected.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("clear");

    // No names ticks every listed item.
    QTest::newRow("all seven transaction types: all")
        << int(Filter::kTransactionTypeRow) << QStringList() << "FiltrTypeAllTitle" << false;
    // The names are taken from the model, so the row works in whatever language the names are in.
    QTest::newRow("two transaction types: several")
        << int(Filter::kTransactionTypeRow)
        << QStringList{TransactionType::nameForIdentifier(0), TransactionType::nameForIdentifier(1)}
        << "SeveralTitle" << true;
    // The test stores three payees, one of them deleted. The list offers the two live ones, and
    // ticking both still reads as several, because the row does not count two of three as all.
    QTest::newRow("every live payee, one deleted: several")
        << int(Filter::kPayeeRow) << QStringList() << "SeveralTitle" << true;
    QTest::newRow("one class: its name")
        << int(Filter::kClassTypeRow) << QStringList{"Boat"} << "Boat" << true;
}

// Stores a few guides, ticks rows in the picker, goes back and checks the filter row against the
// settings. The row text is a summary: ticking all seven transaction types shows the text for all
// and hides the clear button, yet the seven items are stored one by one.
void ExportScreensTest::listRowShowsOneItemSeveralOrAll()
{
    QFETCH(int, row);
    QFETCH(QStringList, ticks);
    QFETCH(QString, text);
    QFETCH(bool, clear);

    Fixture f;
    QVERIFY((f.stored<ClassType, ClassTypeLogic>(QStringLiteral("Boat"))));
    for (const char* name : {"Baker", "Cinema"})
        QVERIFY((f.stored<Payee, PayeeLogic>(QString::fromLatin1(name))));
    QVERIFY((f.stored<Payee, PayeeLogic>(QStringLiteral("Closed shop"), true)));
    QVERIFY(f.showScreen());
    Filter* filter = f.showFilter();
    QVERIFY(filter);

    auto* list = f.open<SelectGuidesListViewController>(Filter::kListSection, row);
    QVERIFY(list);
    QVERIFY(list->forExport());
    QVERIFY(tick(*list, ticks));
    test::saveScreenshot(f.filterStack(), QStringLiteral("export-list-") +
                                              QString::fromLatin1(QTest::currentDataTag()));
    // The filter redraws its rows on the way back, so they are read only after this.
    f.back();

    const QString expected = text == "Boat" ? text : Strings::text(text.toLatin1().constData());
    QCOMPARE(rowText(*filter, row), expected);
    QCOMPARE(clearShown(*filter, row), clear);
    // Stored under the export keys only.
    const auto settings = f.settings();
    const int stored = row == Filter::kTransactionTypeRow
                           ? int(keysOf(settings->exportTransactionType()).size())
                       : row == Filter::kPayeeRow ? int(keysOf(settings->exportPayee()).size())
                                                  : int(keysOf(settings->exportClassType()).size());
    // No names means that every listed row was ticked, so the expected count comes from the
    // picker.
    QCOMPARE(stored, ticks.isEmpty() ? int(list->items().size()) : int(ticks.size()));
    // The report filter has lists of the same kind. They must remain unset, not merely empty.
    QVERIFY(!settings->reportsTransactionType().has_value());
    QVERIFY(!settings->reportsPayee().has_value());
    QVERIFY(!settings->reportsClassType().has_value());
}

void ExportScreensTest::clearButtonStoresAnEmptyListAndShowsAll_data()
{
    QTest::addColumn<int>("row");

    QTest::newRow("one account") << int(Filter::kCashFlowRow);
    QTest::newRow("classes") << int(Filter::kClassTypeRow);
    QTest::newRow("payees") << int(Filter::kPayeeRow);
    QTest::newRow("transaction types") << int(Filter::kTransactionTypeRow);
    QTest::newRow("categories") << int(Filter::kCategoryRow);
}

// Gives a row a selection, checks that its clear button is offered, presses it and looks at both
// the text and the stored value. Accounts are chosen through their picker; the other rows get
// their selection from the settings.
void ExportScreensTest::clearButtonStoresAnEmptyListAndShowsAll()
{
    QFETCH(int, row);

    Fixture f;
    const auto boat = f.stored<ClassType, ClassTypeLogic>(QStringLiteral("Boat"));
    const auto baker = f.stored<Payee, PayeeLogic>(QStringLiteral("Baker"));
    const auto card = f.storedAccount(QStringLiteral("Travel card"), Balance::kCreditCard);
    QVERIFY(boat && baker && card);
    QVERIFY(f.showScreen());
    Filter* filter = f.showFilter();
    QVERIFY(filter);
    const auto settings = f.settings();

    if (row == Filter::kCashFlowRow) {
        // Ticked in the account list, handed over when it goes back.
        auto* accounts =
            f.open<CashFlowReportListViewController>(Filter::kListSection, Filter::kCashFlowRow);
        QVERIFY(accounts);
        QVERIFY(accounts->forExport());
        QVERIFY(tick(*accounts, QStringLiteral("Travel card")));
        // Goes back through the picker's own button instead of f.back(), because that is where the
        // ticked accounts are handed over.
        accounts->backButtonClick();
        QCoreApplication::processEvents();
        QCOMPARE(keysOf(settings->exportCashFlow()), QStringList{card->primaryKey()});
        QCOMPARE(rowText(*filter, row), QStringLiteral("Travel card"));
    } else {
        // value(0) gives null instead of failing when a logic has no objects. The result is cast
        // because the logic returns its objects by a more general type.
        const auto firstOf = [&f](auto* logic) { return logic->arrayObject().value(0); };
        settings->setExportClassType({boat});
        settings->setExportPayee({baker});
        settings->setExportTransactionType(
            {std::dynamic_pointer_cast<TransactionType>(
                 firstOf(f.profile->provider().logicFor<TransactionTypeLogic, TransactionType>())),
             std::dynamic_pointer_cast<TransactionType>(
                 f.profile->provider()
                     .logicFor<TransactionTypeLogic, TransactionType>()
                     ->arrayObject()
                     .value(1))});
        settings->setExportCategory({std::dynamic_pointer_cast<Categories>(
            firstOf(f.profile->provider().logicFor<CategoryLogic, Categories>()))});
        // The open filter was made before these values were stored, so a new screen is needed. The
        // old filter pointer is replaced at the same time.
        QVERIFY(f.showScreen());
        filter = f.showFilter();
        QVERIFY(filter);
    }
    // Without this check, a row that had never shown a selection would pass the test as well.
    QVERIFY(clearShown(*filter, row));

    filter->listCell(row)->clearButton()->click();

    QCOMPARE(rowText(*filter, row), Strings::text("FiltrTypeAllTitle"));
    QVERIFY(!clearShown(*filter, row));
    switch (row) {
    case Filter::kCashFlowRow:
        // No account left in the list: every account goes out.
        QVERIFY(!settings->exportCashFlow().has_value());
        QCOMPARE(filter->cashFlowArray(), std::optional(Filter::BalanceList()));
        break;
    case Filter::kClassTypeRow:
        // Compared as an optional: an empty list that was stored is not the same as no stored
        // value, and a missing one would fail here. The rows below work the same way, unlike the
        // account row above.
        QCOMPARE(settings->exportClassType(), std::optional(Filter::ClassTypeList()));
        break;
    case Filter::kPayeeRow:
        QCOMPARE(settings->exportPayee(), std::optional(Filter::PayeeList()));
        break;
    case Filter::kTransactionTypeRow:
        QCOMPARE(settings->exportTransactionType(), std::optional(Filter::TransactionTypeList()));
        break;
    case Filter::kCategoryRow:
        QCOMPARE(settings->exportCategory(), std::optional(Filter::CategoryList()));
        break;
    default:
        QFAIL("no such row");
    }
}

void ExportScreensTest::periodPickersStopAtTheOtherEndAndStoreTheExportDates_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QDate>("turnedTo");
    QTest::addColumn<QDate>("stored");

    // The filter shows 10 to 20 March.
    QTest::newRow("begin stops at the end") << 0 << QDate(2026, 3, 28) << QDate(2026, 3, 20);
    // Row 1 is the end date. Turned to 2 March, before the begin on the 10th, it has to stop at
    // the 10th.
    QTest::newRow("end stops at the begin") << 1 << QDate(2026, 3, 2) << QDate(2026, 3, 10);
    // A date between both ends is stored as it is: the 12th remains the 12th.
    QTest::newRow("begin within the period") << 0 << QDate(2026, 3, 12) << QDate(2026, 3, 12);
}

// Turns one end of the period past the other and expects the picker to hold it there. The limit
// has to reach all places that keep the date: the picker, the export settings, the filter and the
// text of its row.
void ExportScreensTest::periodPickersStopAtTheOtherEndAndStoreTheExportDates()
{
    QFETCH(int, row);
    QFETCH(QDate, turnedTo);
    QFETCH(QDate, stored);

    Fixture f;
    const auto settings = f.settings();
    settings->setExportBeginDate(QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
    settings->setExportEndDate(QDateTime(QDate(2026, 3, 20), QTime(0, 0)));
    // Remembered before the pickers open, to show afterwards that the report period did not move
    // with the export period.
    const QDateTime reportsBegin = settings->reportsBeginDate();
    const QDateTime reportsEnd = settings->reportsEndDate();
    QVERIFY(f.showScreen());
    Filter* filter = f.showFilter();
    QVERIFY(filter);
    auto* picker = f.open<SelectReportPeriodViewController>(Filter::kPeriodSection, row);
    QVERIFY(picker);
    QVERIFY(picker->forExport());
    // Named after the date it sets, never after the repeat rule.
    QCOMPARE(picker->titleText(),
             Strings::text(row == 0 ? "InOutcomePeriodBeginTitle" : "InOutcomePeriodEndTitle"));

    // Setting the date on the wheel has to be enough: the checks below run before the picker is
    // left, so the value is limited and stored at once.
    picker->datePicker()->setDate(turnedTo);

    QCOMPARE(picker->date().date(), stored);
    QCOMPARE((row == 0 ? settings->exportBeginDate() : settings->exportEndDate()).date(), stored);
    QCOMPARE(settings->reportsBeginDate(), reportsBegin);
    QCOMPARE(settings->reportsEndDate(), reportsEnd);
    // The filter takes over the new date when it is shown again.
    f.back();
    QCOMPARE((row == 0 ? filter->beginDate() : filter->endDate()).date(), stored);
    QCOMPARE(filter->periodCell(row)->dateLabell()->text(),
             datewheel::longText(QDateTime(stored, QTime(0, 0))));
}

void ExportScreensTest::qifOptionsAndClearedStateAreStoredByTheFilter_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("row");
    // Serves both as the row to tap in the picker and as the number expected in the settings.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("text");

    QTest::newRow("regional date form")
        << int(Filter::kQifSection) << int(Filter::kQifDateFormatRow) << 1
        << "RegionalSettingsDateFormatType";
    QTest::newRow("QIF date form") << int(Filter::kQifSection) << int(Filter::kQifDateFormatRow)
                                   << 0 << "QuickenDateFormatType";
    QTest::newRow("credit card account")
        << int(Filter::kQifSection) << int(Filter::kQifAccountTypeRow) << 2 << "AccountTypeCCard";
    QTest::newRow("bank account") << int(Filter::kQifSection) << int(Filter::kQifAccountTypeRow)
                                  << 1 << "AccountTypeBank";
    // The cleared state is picked the same way but belongs to the list section, so its cell and
    // its setting are read from other places.
    QTest::newRow("not cleared only") << int(Filter::kListSection) << int(Filter::kClearedRow) << 2
                                      << "ReportTransactionClearedOffName";
}

void ExportScreensTest::qifOptionsAndClearedStateAreStoredByTheFilter()
{
    QFETCH(int, section);
    QFETCH(int, row);
    QFETCH(int, choice);
    QFETCH(QString, text);

    Fixture f;
    const auto settings = f.settings();
    // Something other than the choice is stored first, so a store shows.
    settings->setQifDateFormatType(choice == 0 ? 1 : 0);
    // Zero is different from each choice tested for these two settings, which are 1 and 2. The
    // date form has a row with choice 0 and therefore needs the condition above.
    settings->setQifAccountType(0);
    settings->setExportClearedType(0);
    QVERIFY(f.showScreen());
    Filter* filter = f.showFilter();
    QVERIFY(filter);
    filter->didSelectRowAtIndexPath(filter->tableView(), {section, row});
    // Cast to the common base class, since the rows open pickers of different classes and the test
    // needs nothing beyond a table and its taps.
    auto* picker = qobject_cast<UIBaseTableViewController*>(f.filterStack()->topViewController());
    // If the tap pushed nothing, the filter itself would still be on top.
    QVERIFY(picker != nullptr && picker != filter);
    picker->loadViewIfNeeded();
    QCoreApplication::processEvents();
    if (section == Filter::kQifSection) {
        // The current option carries the check mark.
        const int current = row == Filter::kQifDateFormatRow ? (choice == 0 ? 1 : 0) : 0;
        // The mark has to sit on the value stored before the tap. For choice 1 of the date form
        // that is row 0, for choice 0 it is row 1.
        QCOMPARE(picker->tableView()->cellForRowAtIndexPath({0, current})->accessoryType(),
                 UIBaseTableViewCell::AccessoryType::Checkmark);
        test::saveScreenshot(f.filterStack(),
                             QStringLiteral("export-qif-option-") + QString::number(row));
    }

    picker->didSelectRowAtIndexPath(picker->tableView(), {0, choice});
    QCoreApplication::processEvents();

    // The picker leaves by itself after a choice, so there is no call of back() here.
    QCOMPARE(f.filterStack()->topViewController(), filter);
    const int storedValue = section == Filter::kListSection    ? settings->exportClearedType()
                            : row == Filter::kQifDateFormatRow ? settings->qifDateFormatType()
                                                               : settings->qifAccountType();
    QCOMPARE(storedValue, choice);
    ItemTableViewCell* cell =
        section == Filter::kListSection ? filter->listCell(row) : filter->qifCell(row);
    QCOMPARE(cell->name()->text(), Strings::text(text.toLatin1().constData()));
    // The report filter's cleared state is its own.
    QCOMPARE(settings->reportsClearedType(), 0);
}

// Fills the settings with values that cannot be resolved, opens the filter and expects defaults in
// their place. Nothing may be corrected on disk along the way, so the number of file writes is
// compared at the end.
void ExportScreensTest::storedValuesTheProfileNoLongerKnowsGiveASoundFilter()
{
    Fixture f;
    const auto settings = f.settings();
    // The payee and the account below are created but never added to a logic, so their keys lead
    // to nothing in the profile.
    auto gonePayee = std::make_shared<Payee>();
    gonePayee->setName(QStringLiteral("Never stored"));
    auto goneAccount = std::make_shared<Balance>();
    goneAccount->setName(QStringLiteral("Never stored either"));
    settings->setExportPayee({gonePayee});
    settings->setExportCashFlow({goneAccount});
    // The three numbers lie outside the options. The cleared state 9 is read as 0, account kind 7
    // as cash, and date form -3 as the regional form, because it is not 0.
    settings->setExportClearedType(9);
    settings->setQifAccountType(7);
    settings->setQifDateFormatType(-3);
    QVERIFY(settings->flush());
    // Taken after the flush, so writing the values above is not counted against the screens.
    const int writes = settings->fileWrites();

    QVERIFY(f.showScreen());
    Filter* filter = f.showFilter();
    QVERIFY(filter);
    QCOMPARE(rowText(*filter, Filter::kPayeeRow), Strings::text("FiltrTypeAllTitle"));
    QVERIFY(!clearShown(*filter, Filter::kPayeeRow));
    QCOMPARE(rowText(*filter, Filter::kCashFlowRow), Strings::text("FiltrTypeAllTitle"));
    QCOMPARE(rowText(*filter, Filter::kClearedRow), Strings::text("FiltrTypeAllTitle"));
    QCOMPARE(filter->exportClearedType(), 0);
    // Read as the QIF writer reads them: an unknown account kind is cash, any form but the first
    // the regional date.
    QCOMPARE(filter->qifCell(Filter::kQifAccountTypeRow)->name()->text(),
             Strings::text("AccountTypeCash"));
    QCOMPARE(filter->qifCell(Filter::kQifDateFormatRow)->name()->text(),
             Strings::text("RegionalSettingsDateFormatType"));
    // The QIF form names itself.
    QVERIFY(Strings::text("QuickenDateFormatType").contains(QStringLiteral("QIF")));

    // The pickers must cope with the same values: each is opened from its row and has to start at
    // 0, not at the stored 9 or 7.
    auto* cleared = f.open<ReportClearedViewController>(Filter::kListSection, Filter::kClearedRow);
    QVERIFY(cleared);
    QCOMPARE(cleared->reportCleared(), 0);
    f.back();
    auto* kinds =
        f.open<QifAccountTypeListViewController>(Filter::kQifSection, Filter::kQifAccountTypeRow);
    QVERIFY(kinds);
    QCOMPARE(kinds->accountType(), 0);
    f.back();
    // Showing the screens stores nothing.
    QVERIFY(settings->flush());
    // The flush just before forces out a change that is still waiting, so a value stored while
    // showing the screens would raise this count.
    QCOMPARE(settings->fileWrites(), writes);
}

QTEST_MAIN(ExportScreensTest)
#include "tst_exportscreens.moc"
