/*
 * Drives the statement-file list and the import screen as shown widgets and checks what they
 * display, what they store and what they remember of each file. Each test builds its own
 * ImportScreenFixture, which pins zone, region and time, holds the list in a navigation stack and
 * waits for background work before tearing the widgets down. A typical test writes a statement
 * into the profile's documents, opens it from the list, acts on ticks, buttons or alerts, and then
 * compares the screen with the register and the file record. Reading and importing finish later
 * than the call that starts them, so results are polled with a timeout, and a screen that has
 * closed shows by the list being on top of the stack again.
 */
#include "foundation/Clock.h"
#include "foundation/Formatters.h"
#include "foundation/RoundingMethods.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "import/OfxFileLogic.h"
#include "import/OfxFileParser.h"
#include "import/StatementTestFixture.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/OfxFile.h"
#include "support/ScopedTimeZone.h"
#include "support/WaitForIdle.h"
#include "ui/accounts/BalanceTableViewCell.h"
#include "ui/accounts/SelectBalanceListViewController.h"
#include "ui/import/OfxDuplcateInfoViewController.h"
#include "ui/import/OfxFileTableViewCell.h"
#include "ui/import/OfxFileViewController.h"
#include "ui/import/OfxMainViewController.h"
#include "ui/import/OfxTransactionTableViewCell.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/PrintView.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UICustomSectionHeader.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIRoundCheckButton.h"
#include "ui/kit/UIThemeButton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace dorvask;
using test::ledgerBalance;
using test::sgmlStatement;
using test::statementRow;

namespace {

// The upper bound for one wait. The waits poll and return as soon as their condition holds, so the
// full minute is spent only by a test that is about to fail.
constexpr int kScreenTimeoutMs = 60000;

// The statement rows the import tests use: an outflow and an inflow of account 77.
QByteArray twoRowStatement()
{
    // The rows and the bank's balance agree: -42.50 + 1200.00 = 1157.50. A test that needs a
    // disagreement builds its own statement with another balance.
    return sgmlStatement(statementRow("A1", "-42.50") + statementRow("A2", "1200.00"),
                         ledgerBalance("1157.50"));
}

// Alerts are top-level widgets, so they are looked for among the application's windows and not
// under the navigation stack. One that is hidden but not yet deleted does not count.
QList<UICustomAlertView*> shownAlerts()
{
    QList<UICustomAlertView*> alerts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* alert = qobject_cast<UICustomAlertView*>(widget);
        if (alert && alert->isVisible())
            alerts << alert;
    }
    return alerts;
}

// The one alert on screen whose text is `message`; null while there is none.
UICustomAlertView* shownAlert(const QString& message)
{
    // The text is compared whole, so a message with arguments must be filled in by the caller
    // first. With two equal alerts on screen the first one found is returned.
    for (UICustomAlertView* alert : shownAlerts()) {
        if (alert->text() == message)
            return alert;
    }
    return nullptr;
}

// Runs over the copy of the list that shownAlerts returns, so hiding an alert does not disturb the
// loop.
void closeAlerts()
{
    for (UICustomAlertView* alert : shownAlerts()) {
        alert->hide();
        alert->deleteLater();
    }
    // deleteLater only posts an event. Sending the deferred deletes here destroys the alerts
    // before the function returns, without waiting for the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Clicks the widget at its centre as a user does: only when it shows, takes clicks and is what
// its window has at that point.
bool clickShown(QWidget* widget)
{
    // Null is accepted and answered with false, so callers can pass the result of a cell or button
    // lookup straight in.
    if (widget == nullptr || !widget->isVisible() || !widget->isEnabled())
        return false;
    const QPoint centre = widget->rect().center();
    QWidget* top = widget->window();
    // The lookup needs the centre in the window's coordinates. It gives null when no child lies
    // there, and isAncestorOf(null) is false, so that case is refused below.
    QWidget* hit = top->childAt(widget->mapTo(top, centre));
    // A label or picture inside the widget may be what lies at the point; that still counts as
    // hitting the widget. Something else lying over it, or the widget being scrolled or clipped
    // away, makes the click fail.
    if (hit != widget && !widget->isAncestorOf(hit))
        return false;
    QTest::mouseClick(widget, Qt::LeftButton, {}, centre);
    return true;
}

// Finds a widget by its type wherever it is, which reaches popups and dialogs the test holds no
// pointer to. The order of allWidgets is unspecified, so the result is definite only while one
// visible widget of that type exists.
template <class T>
T* shownWidget()
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* found = qobject_cast<T*>(widget); found && found->isVisible())
            return found;
    }
    return nullptr;
}

// The statement as a card company writes it: the same rows and balances for card 77.
QByteArray cardStatement(const QByteArray& rows, const QByteArray& balances)
{
    QByteArray bytes = sgmlStatement(rows, balances);
    // The first and last pairs leave out the opening bracket, so one replacement changes both the
    // start and the end tag: <BANKACCTFROM> and </BANKACCTFROM> both end in BANKACCTFROM>. The
    // tags between them are listed once for the start and once for the end.
    const QList<std::pair<QByteArray, QByteArray>> tags{{"BANKMSGSRSV1>", "CREDITCARDMSGSRSV1>"},
                                                        {"<STMTTRNRS>", "<CCSTMTTRNRS>"},
                                                        {"</STMTTRNRS>", "</CCSTMTTRNRS>"},
                                                        {"<STMTRS>", "<CCSTMTRS>"},
                                                        {"</STMTRS>", "</CCSTMTRS>"},
                                                        {"BANKACCTFROM>", "CCACCTFROM>"}};
    for (const auto& [bank, card] : tags)
        bytes.replace(bank, card);
    return bytes;
}

// The statement fixture's profile in a fixed zone, region and time, with the statement-file list
// as the root of a shown sheet.
struct ImportScreenFixture : test::StatementFixture
{
    // The base class has set up the profile before this runs. The clock stands at 10:00 on 20
    // March 2024, which makes March the current month for the list's sections.
    ImportScreenFixture()
        : zone("Europe/London", QLocale(QLocale::English, QLocale::UnitedKingdom))
        , clock(QDateTime(QDate(2024, 3, 20), QTime(10, 0)))
        , presenter(std::make_shared<RecordingModalPresenter>())
    {
        // The presenter, the popovers and the digest cache belong to the whole program, not to a
        // fixture. They are reset here so that nothing left by an earlier test is seen by this
        // one.
        ModalPresenter::setCurrent(presenter);
        PopoverController::clear();
        OfxFileParser::clearDigestCache();
    }
    // The order matters: alerts go first, then reading is waited for while the list and its table
    // still exist, and only then are the widgets deleted. The presenter is taken away last, when
    // nothing on screen can ask for it.
    ~ImportScreenFixture()
    {
        closeAlerts();
        waitForFileReading();
        // The pointer is null when a test opened no list, and deleting null does nothing.
        delete stack.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        (void)test::waitForBackgroundIdle();
        // Deleting the screens and finishing background work can both post events, so these are
        // run while the fixture's members and the base class's profile still exist.
        settle();
        ModalPresenter::setCurrent(nullptr);
    }

    // Builds the list as the root of a new stack, shows it and returns once its first filling has
    // had time to land. The files a test wants listed should be written before this call.
    OfxMainViewController* openList()
    {
        list = new OfxMainViewController;
        stack = new NavigationController(list);
        stack->setNavigationBarHidden(true);
        stack->resize(540, 620);
        stack->show();
        // Called by hand after show to start the filling of the list, which settleList then waits
        // for.
        list->viewWillAppear();
        settleList();
        return list;
    }

    // Every statement file has been read and remembered, and what the reading posted has run,
    // so no reading outlives the test.
    void waitForFileReading()
    {
        // Asked from the profile and not from the list, so that it also works in a test that has
        // no list open. Without the logic there is nothing to wait for.
        auto* files = profile->provider().logicFor<OfxFileLogic, OfxFile>();
        if (files == nullptr)
            return;
        // The wait is over when no file counts as changed any more. A timeout only warns, because
        // this also runs in the destructor, where the teardown has to go on.
        if (!QTest::qWaitFor([&] { return !files->changedListOfOFXFiles(); }, kScreenTimeoutMs))
            qWarning("the statement files were not all read");
        settleList();
    }

    // Lets the list's background reading finish and its results land.
    void settleList()
    {
        // Finished background work posts results to the main thread, and these may start more
        // work, so one pass is not enough. Three rounds are a fixed bound and no proof of
        // idleness; tests that depend on a certain result poll for it as well.
        for (int round = 0; round < 3; ++round) {
            if (list && list->tableView())
                list->tableView()->q_loadTransactionData().waitUntilIdle();
            (void)test::waitForBackgroundIdle();
            settle();
        }
    }

    // Null when there is no stack or when something other than an import screen is on top. Tests
    // use it both to reach the screen and to check that it is still open.
    [[nodiscard]] OfxFileViewController* fileScreen() const
    {
        return stack ? qobject_cast<OfxFileViewController*>(stack->topViewController()) : nullptr;
    }

    // Opens the file's import screen from the list and waits until it has read the file (or
    // refused it and closed).
    OfxFileViewController* openFile(const QString& name, const QByteArray& bytes)
    {
        // writeFile gives the path of the written file, and an empty one means it could not be
        // written.
        if (!writeFile(name, bytes).size())
            return nullptr;
        // The file is already on disk at this point, so a list opened here finds it while filling.
        // A list that is open already is used again.
        if (!list)
            openList();
        list->showThisFile(name);
        // The screen closes itself when the file is refused, so it is held by a pointer that turns
        // null on deletion.
        QPointer<OfxFileViewController> screen = fileScreen();
        if (!screen)
            return nullptr;
        // Ends in one of three ways: the screen is gone, its parser has taken the file in, or the
        // stack is back at the list. The parser's imported() speaks of reading the file; a row's
        // imported() says that the row is in the register already.
        if (!QTest::qWaitFor(
                [&] {
                    return !screen || screen->ofxParser()->imported() ||
                           stack->topViewController() == list;
                },
                kScreenTimeoutMs))
            return nullptr;
        // Runs what the reading has posted, so that the screen has caught up with its parser
        // before the caller looks at it. The screen may go away here, and then null is returned.
        QCoreApplication::processEvents();
        return screen;
    }

    // Scrolls first so that the row is in view when its cell is asked for; otherwise a click or a
    // geometry check could meet a row outside the visible part. Null when the cell is of another
    // type.
    [[nodiscard]] OfxTransactionTableViewCell* lineCell(OfxFileViewController& screen, int row)
    {
        UIBaseTableView* table = screen.tableView();
        const IndexPath path{OfxFileViewController::kLinesSection, row};
        table->scrollToRowAtIndexPath(path);
        return qobject_cast<OfxTransactionTableViewCell*>(table->cellForRowAtIndexPath(path));
    }

    // Picks the account from the account row's list, as a user clicks it there.
    [[nodiscard]] bool pickAccount(OfxFileViewController& screen, const QString& name)
    {
        UIBaseTableViewCell* row =
            screen.tableView()->cellForRowAtIndexPath({OfxFileViewController::kAccountSection, 0});
        if (!clickShown(row))
            return false;
        SelectBalanceListViewController* picker = nullptr;
        // The lambda assigns picker as it polls, so after a successful wait the pointer is the
        // visible list that ended it.
        if (!QTest::qWaitFor(
                [&] { return (picker = shownWidget<SelectBalanceListViewController>()); },
                kScreenTimeoutMs))
            return false;
        // settleList knows only the file list's table. The picker has a queue of its own, which
        // gets the same repeated rounds here.
        for (int i = 0; i < 3; ++i) {
            picker->tableView()->q_loadTransactionData().waitUntilIdle();
            QCoreApplication::processEvents();
        }
        UIBaseTableView* table = picker->tableView();
        for (int section = 0; section < table->numberOfSections(); ++section) {
            for (int r = 0; r < table->numberOfRowsInSection(section); ++r) {
                table->scrollToRowAtIndexPath({section, r});
                auto* cell =
                    qobject_cast<BalanceTableViewCell*>(table->cellForRowAtIndexPath({section, r}));
                // Accounts are matched by name, so a test that picks one must give its accounts
                // different names.
                if (cell && cell->currentBalance() && cell->currentBalance()->name() == name) {
                    if (!clickShown(cell))
                        return false;
                    // Success means that the parser has taken the account over, not merely that
                    // the click landed. An import started straight after this call therefore uses
                    // the picked account.
                    return QTest::qWaitFor(
                        [&] {
                            return screen.ofxParser()->balance() &&
                                   screen.ofxParser()->balance()->name() == name;
                        },
                        kScreenTimeoutMs);
                }
            }
        }
        // Reached when no cell in the list carries the name.
        return false;
    }

    // The transactions that came from statements.
    [[nodiscard]] int importedCount() const
    {
        // Rows entered by hand have no statement id and are left out. A NULL id is left out as
        // well, since comparing NULL with '' is not true in SQL.
        return profile
            ->firstText(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE `ofxId` <> ''"))
            .toInt();
    }

    // Counts rows of both origins, so a test can show that an import added nothing at all. The
    // table name is put into the text because SQL cannot bind an identifier. A text that is no
    // number reads as 0.
    [[nodiscard]] int storedCount(const QString& table = QStringLiteral("transactions"))
    {
        return profile->firstText(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt();
    }

    [[nodiscard]] QString rowKey(const QString& fitid) const
    {
        // The key is made from the bank's account id, the row's FITID and the account's own
        // primary key, so this one fits the checking account alone. Tests that import into another
        // account build their keys themselves.
        return OfxTransaction::primaryKeyForOfxAccountId(QStringLiteral("77"), fitid,
                                                         checking->primaryKey());
    }

    // Whether the memory holds the file as imported; nullopt without a record.
    [[nodiscard]] std::optional<bool> recordedImported(const QString& name) const
    {
        // Records are looked up by the file's full path in the profile's documents.
        const std::optional<QVariantMap> record =
            OfxFileParser::getPreferenceForOFXFilePath(profile->documents().filePath(name));
        // No record and a record saying "not imported" stay distinct. Tests that do not care use
        // value_or(false); the failed-import test compares with optional(false) to insist that a
        // record exists.
        if (!record)
            return std::nullopt;
        return record->value(OfxFileParser::kRecordImported).toBool();
    }

    // Every alert text shown so far: the shell's and the ones on screen.
    [[nodiscard]] QStringList allAlerts() const
    {
        // A message may be recorded by the shell or stand on screen as an alert view. Collecting
        // both lets a test ask for the text without knowing which way it was shown.
        QStringList texts = shell->errorAlerts() + shell->alerts();
        for (UICustomAlertView* alert : shownAlerts())
            texts << alert->text();
        return texts;
    }

    // Members are initialised in the order they are declared, so the zone is in force before the
    // clock's local time is built. Moving it below the clock would make 10:00 depend on the
    // machine's own zone.
    test::ScopedTimeZone zone;
    ScopedFixedClock clock;
    // Made current in the constructor and kept here so that the tests and the program share one
    // presenter for as long as the fixture lives.
    std::shared_ptr<RecordingModalPresenter> presenter;
    // Owned by the fixture, which deletes it in the destructor. As a QPointer it turns null should
    // the stack be destroyed earlier.
    QPointer<NavigationController> stack;
    QPointer<OfxMainViewController> list;
};

// Files for the list: a statement of its own content, remembered in the file memory as
// imported (with its start) or not remembered at all.
struct ListedFile
{
    QString name;
    // Goes into both the row's id and its amount, which makes the bytes of each listed file
    // differ.
    int fitid;
    QDateTime start; // null: never imported
};

} // namespace

// Lets lists of ListedFile be carried in a test-data column, which stores its values as QVariant.
// The macro specialises a global Qt template, so it has to stand outside the namespace.
Q_DECLARE_METATYPE(ListedFile)

class StatementImportScreensTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this slot by its name once after the last test. The others are tests, and a slot
    // ending in _data fills the table for which its namesake is then run once per row.
    void cleanupTestCase();
    // The import screen.
    void readFileTicksNewRowsAndNamesThePeriod_data();
    void readFileTicksNewRowsAndNamesThePeriod();
    void ticksAndPicturesKeepTheirPlaces_data();
    void ticksAndPicturesKeepTheirPlaces();
    void selectAllTicksOnlyImportableRows();
    void balanceAfterImportIsTheRegistersBalance_data();
    void balanceAfterImportIsTheRegistersBalance();
    void statementsOfOneIdAreNotFiledTogetherWithoutAsking_data();
    void statementsOfOneIdAreNotFiledTogetherWithoutAsking();
    void importIsRefusedWithItsReason_data();
    void importIsRefusedWithItsReason();
    void refusedFileIsToldWithItsReasonAndClosed_data();
    void refusedFileIsToldWithItsReasonAndClosed();
    void importedRowsAskReplaceOrSkip_data();
    void importedRowsAskReplaceOrSkip();
    void failedImportKeepsTheScreenAndRecordsNothing();
    // The statement-file list.
    void emptyListShowsNoDataAndTheHelp();
    void filesAreGroupedIntoTheirSections_data();
    void filesAreGroupedIntoTheirSections();
    void showThisFileComparesNamesExactly();
    void fileHandedOverWhileTheListFillsOpens();
    void deleteAsksAndCancelKeepsTheFile();
    void openFileFilesACopyOrSaysWhyNot_data();
    void openFileFilesACopyOrSaysWhyNot();
};

void StatementImportScreensTest::cleanupTestCase()
{
    // Nothing a screen handed to another thread or to the main loop may be left for the
    // program's exit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deletions may post events of their own, so these are run before the background wait. What
    // that background work posts is delivered by the two calls after it.
    QCoreApplication::processEvents();
    QVERIFY(test::waitForBackgroundIdle());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// ---- import screen ----------------------------------------------------------------------------

void StatementImportScreensTest::readFileTicksNewRowsAndNamesThePeriod_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("withPeriod");
    // The fixture file covers 1 to 15 March, which the heading over the rows has to name.
    QTest::newRow("fixture with its period") << test::fixtureBytes("statement1.sgml") << true;
    // Without the DTEND line the statement has a start but no end. The heading is then expected to
    // carry no period at all, not half of one.
    QTest::newRow("no end date") << QByteArray(twoRowStatement()).replace("<DTEND>20240315\n", "")
                                 << false;
}

void StatementImportScreensTest::readFileTicksNewRowsAndNamesThePeriod()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, withPeriod);
    ImportScreenFixture f;
    // QVERIFY returns from the function when it fails, so the test stops before using a profile
    // that was not set up, and the fixture's destructor still runs.
    QVERIFY(f.isValid());
    OfxFileViewController* screen = f.openFile(QStringLiteral("march.ofx"), bytes);
    QVERIFY(screen);
    QCOMPARE(f.fileScreen(), screen);
    QCOMPARE(screen->titleText(), QStringLiteral("march.ofx"));
    QCOMPARE(screen->ofxParser()->transactions().size(), 2);
    // The wait window is gone by now, while the shell's record of shown types proves that reading
    // did put one up, and that it was the reading one.
    QVERIFY(!f.shell->isWaitWindowShown());
    QCOMPARE(f.shell->waitWindowTypes().first(), OfxFileViewController::kReadWaitType);

    // Both rows are new: ticked, so Import takes them as they are.
    for (int row = 0; row < 2; ++row) {
        QVERIFY(screen->ofxParser()->transactions().at(row)->selected());
        OfxTransactionTableViewCell* cell = f.lineCell(*screen, row);
        QVERIFY(cell);
        QVERIFY(cell->checkButton()->isChecked());
        // The print marks a row that is already in the register, so it must be hidden on a new
        // one. The test of imported rows checks the opposite.
        QVERIFY(cell->printView()->isHidden());
    }
    QString expected = Strings::text("TransactionsListTitle");
    if (withPeriod) {
        const auto formatters = Formatters::openProfileFormatters();
        QVERIFY(formatters);
        // The expected text is built with the profile's own date formatter, so the test follows
        // the region's format instead of spelling it out.
        expected +=
            QStringLiteral(" (%1 - %2)")
                .arg(formatters->longDateNoTimeString(QDateTime(QDate(2024, 3, 1), QTime(0, 0))),
                     formatters->longDateNoTimeString(QDateTime(QDate(2024, 3, 15), QTime(0, 0))));
        // Guards the expectation itself: had the formatter returned empty texts, the comparison
        // below could match on a heading of " ( - )".
        QVERIFY2(expected.contains(QStringLiteral("March")) &&
                     expected.contains(QStringLiteral("15")),
                 qPrintable(expected));
    }
    QCOMPARE(screen->linesHeader()->text(), expected);
    // The statement account is the one the bank's id names.
    QVERIFY(screen->cashFlowCell());
    QCOMPARE(screen->ofxParser()->balance()->primaryKey(), f.checking->primaryKey());
}

void StatementImportScreensTest::ticksAndPicturesKeepTheirPlaces_data()
{
    QTest::addColumn<int>("width");
    // 540 is the width openList gives the sheet. The other two widths try the row's layout in a
    // narrower and a much wider window.
    QTest::newRow("narrow sheet") << 360;
    QTest::newRow("form sheet") << 540;
    QTest::newRow("wide window") << 1200;
}

void StatementImportScreensTest::ticksAndPicturesKeepTheirPlaces()
{
    QFETCH(int, width);
    ImportScreenFixture f;
    QVERIFY(f.isValid());
    const auto groceries = f.addCategory(QStringLiteral("Groceries"), Categories::kExpense);
    const auto salary = f.addCategory(QStringLiteral("Salary"), Categories::kIncome);
    QVERIFY(groceries && salary);
    // The categories get images so that each cell has a picture to place; without one there would
    // be nothing that could collide with the tick.
    groceries->setImageName(QStringLiteral("101"));
    salary->setImageName(QStringLiteral("102"));
    OfxFileViewController* screen = f.openFile(QStringLiteral("march.ofx"), twoRowStatement());
    QVERIFY(screen);
    // The category is set on the parsed lines after reading, by the direction of the amount: the
    // 1200.00 inflow gets the salary and the 42.50 outflow the groceries.
    for (const auto& line : screen->ofxParser()->transactions())
        line->transaction()->setCategory(line->income() ? salary : groceries);
    f.stack->resize(width, 620);
    QCoreApplication::processEvents();

    for (int row = 0; row < 2; ++row) {
        OfxTransactionTableViewCell* cell = f.lineCell(*screen, row);
        QVERIFY(cell);
        // Scrolling and resizing may leave a layout pending, so events are run before any geometry
        // is read.
        QCoreApplication::processEvents();
        // geometry() is relative to a widget's parent. The comparisons below therefore mean
        // something only while the four widgets share one parent inside the cell.
        const QRect tick = cell->checkButton()->geometry();
        const QRect picture = cell->imageButton()->geometry();
        const QRect title = cell->titleLabel()->geometry();
        const QRect sum = cell->sumLabel()->geometry();
        QVERIFY(cell->checkButton()->isVisible() && cell->checkButton()->isChecked());
        QVERIFY(!cell->imageButton()->image().isNull());
        QVERIFY2(!tick.intersects(picture),
                 qPrintable(QStringLiteral("tick %1,%2 %3x%4 over picture %5,%6 %7x%8")
                                .arg(tick.x())
                                .arg(tick.y())
                                .arg(tick.width())
                                .arg(tick.height())
                                .arg(picture.x())
                                .arg(picture.y())
                                .arg(picture.width())
                                .arg(picture.height())));
        // QRect::right() is the last column inside the rectangle, left + width - 1. A picture at
        // 50 with width 30 ends at 79, so a title starting at 80 passes and one starting at 79
        // fails.
        QVERIFY(picture.right() < title.left() && picture.right() < sum.left());
        QVERIFY(picture.width() > 0 && picture.right() < cell->contentView()->width());
        QVERIFY(title.width() > 0);
        // The tick stays under the user's click: the widget there is the tick box.
        QWidget* hit = cell->contentView()->childAt(tick.center());
        QVERIFY(hit == cell->checkButton() || cell->checkButton()->isAncestorOf(hit));
    }
}

void StatementImportScreensTest::selectAllTicksOnlyImportableRows()
{
    ImportScreenFixture f;
    QVERIFY(f.isValid());
    // Puts A1 into the register beforehand, under the key the statement's row will get. The file
    // then holds one imported row and one new row, A2.
    QVERIFY(f.addImported(f.checking, f.rowKey(QStringLiteral("A1")), 42.5, test::day(2024, 3, 5)));
    OfxFileViewController* screen = f.openFile(QStringLiteral("march.ofx"), twoRowStatement());
    QVERIFY(screen);
    const auto& lines = screen->ofxParser()->transactions();
    QCOMPARE(lines.size(), 2);

    screen->selectAllButton()->click();
    for (int row = 0; row < lines.size(); ++row) {
        // With A1 stored and A2 new the ticks must come out as false and true. The parsed line and
        // the cell's box are compared separately, since either could lag behind the other.
        QCOMPARE(lines.at(row)->selected(), !lines.at(row)->imported());
        QCOMPARE(f.lineCell(*screen, row)->checkButton()->isChecked(), !lines.at(row)->imported());
    }
    // Makes sure that the loop above met both kinds of row. Had the stored row not been
    // recognised, "select all" ticking everything would have passed unnoticed.
    QCOMPARE(
        std::count_if(lines.cbegin(), lines.cend(), [](const auto& l) { return l->imported(); }),
        1);

    screen->deselectAllButton()->click();
    for (int row = 0; row < lines.size(); ++row) {
        QVERIFY(!lines.at(row)->selected());
        QVERIFY(!f.lineCell(*screen, row)->checkButton()->isChecked());
    }
}

void StatementImportScreensTest::balanceAfterImportIsTheRegistersBalance_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("replacing");
    // The same forecast is checked for four accounts that reach it by different paths: plain new
    // rows, a replaced row, a card with a limit, and an account in another currency.
    QTest::newRow("only new rows") << QStringLiteral("checking") << false;
    QTest::newRow("some replacing earlier imports") << QStringLiteral("checking") << true;
    QTest::newRow("a credit card") << QStringLiteral("card") << false;
    QTest::newRow("another currency") << QStringLiteral("euro") << false;
}

void StatementImportScreensTest::balanceAfterImportIsTheRegistersBalance()
{
    QFETCH(QString, account);
    QFETCH(bool, replacing);
    ImportScreenFixture f;
    QVERIFY(f.isValid());
    std::shared_ptr<Balance> target = f.checking;
    // These rows add up to -42.50 + 1200.00 - 7.25 = 1150.25, far from the ledger balance of
    // 9999.00 given below.
    QByteArray rows = statementRow("A1", "-42.50") + statementRow("A2", "1200.00") +
                      statementRow("A3", "-7.25", "20240306120000");
    // The bank's balance is not what the new rows add up to, so possible duplicates are looked
    // for, and the hand-entered 7.25 below is one.
    QByteArray bytes = sgmlStatement(rows, ledgerBalance("9999.00"));
    // The card is given bank id 77, the id the checking account's rows use too. The statement is
    // rewritten as a card statement, and the comparison after opening shows that the card is the
    // account chosen.
    if (account == QLatin1String("card")) {
        target = std::make_shared<Balance>();
        target->setName(QStringLiteral("Visa"));
        target->setBalanceType(Balance::kCreditCard);
        target->setLimit(1000);
        target->setOfxAccountId(QStringLiteral("77"));
        QVERIFY(f.balances->addObject(target, true, SyncPtr(), false, false));
        bytes = cardStatement(rows, ledgerBalance("-250.00"));
    } else if (account == QLatin1String("euro")) {
        // The account's currency and the file's CURDEF are changed together, so the statement
        // still fits its account and the balance has to be shown with the euro's symbol.
        const std::shared_ptr<Currency> euro = f.currencies->getCurrency(QStringLiteral("EUR"));
        QVERIFY(euro);
        target->setCurrency(euro);
        QVERIFY(f.balances->editObject(target, true, SyncPtr(), false, false));
        bytes.replace("<CURDEF>USD", "<CURDEF>EUR");
    }
    // An earlier balance: a salary of February and a hand-entered payment.
    QVERIFY(f.addTransaction(TransactionType::Income, target, 500, test::day(2024, 2, 1)));
    QVERIFY(f.addTransaction(TransactionType::Expense, target, 7.25, test::day(2024, 3, 5)));
    std::shared_ptr<Transaction> earlier;
    if (replacing) {
        // The stored A1 says 40 while the statement says 42.50. Replacing it must move the balance
        // by 2.50 only; adding the row on top would count the payment twice.
        earlier = f.addImported(target,
                                OfxTransaction::primaryKeyForOfxAccountId(
                                    QStringLiteral("77"), "A1", target->primaryKey()),
                                40, test::day(2024, 3, 5));
        QVERIFY(earlier);
    }
    // Lets the stored rows settle before the file is opened, because opening decides which lines
    // count as imported.
    f.settle();

    OfxFileViewController* screen = f.openFile(QStringLiteral("march.ofx"), bytes);
    QVERIFY(screen);
    QCOMPARE(screen->ofxParser()->balance()->primaryKey(), target->primaryKey());
    if (replacing) {
        // The row imported before is ticked again, to replace what is stored of it.
        const auto& lines = screen->ofxParser()->transactions();
        for (int row = 0; row < lines.size(); ++row) {
            // The row is found by its FITID, as the parser's order of the lines is not assumed
            // here.
            if (lines.at(row)->ofx()->FITID() == QLatin1String("A1")) {
                QVERIFY(lines.at(row)->imported() && !lines.at(row)->selected());
                QVERIFY(clickShown(f.lineCell(*screen, row)->checkButton()));
                QVERIFY(lines.at(row)->selected());
            }
        }
    }

    QVERIFY(screen->cashFlowCell()->ofxWarningButton()->isVisible());
    QVERIFY(clickShown(screen->cashFlowCell()->ofxWarningButton()));
    OfxDuplcateInfoViewController* info = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((info = shownWidget<OfxDuplcateInfoViewController>()),
                             kScreenTimeoutMs);
    // The label has two lines, and the last one holds the balance after the import. It is kept in
    // `shown` before importing, since it is a forecast that is compared with the register
    // afterwards.
    const QStringList balanceLines = info->balanceLabel()->text().split(u'\n');
    QCOMPARE(balanceLines.size(), 2);
    const QString shown = balanceLines.last();
    QVERIFY(clickShown(info->showTransactionButton()));

    QVERIFY(clickShown(screen->importButton()));
    if (replacing) {
        UICustomAlertView* alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = shownAlert(Strings::text("OfxReplaceDialogText"))),
                                 kScreenTimeoutMs);
        QVERIFY(clickShown(alert->buttonAtIndex(OfxFileViewController::kReplaceButtonIndex)));
    }
    // The import screen leaves the stack when the import has succeeded, so the list being on top
    // marks its end.
    QTRY_COMPARE_WITH_TIMEOUT(f.stack->topViewController(), f.list.data(), kScreenTimeoutMs);
    f.settle();

    // The sum is worked out anew from the register and then compared twice: with the sum the
    // account carries, and with the text shown before the import. Both sides are rounded, so tiny
    // differences between doubles do not count.
    const double registerBalance = f.balances->getSumForObject(target, false);
    QCOMPARE(RoundingMethods::bankingRounding(target->sum()),
             RoundingMethods::bankingRounding(registerBalance));
    QCOMPARE(shown, QStringLiteral("%1: %2").arg(Strings::text("BalanceAfterImported"),
                                                 RoundingMethods::bankingRoundingString(
                                                     registerBalance, target->currencySymbol())));
    // The rows came in: the hand-entered payment was left for the user to tie.
    QVERIFY(f.logic->getTransactionByOfxId(OfxTransaction::primaryKeyForOfxAccountId(
        QStringLiteral("77"), QStringLiteral("A2"), target->primaryKey())));
}

void StatementImportScreensTest::statementsOfOneIdAreNotFiledTogetherWithoutAsking_data()
{
    QTest::addColumn<bool>("twoTypes");
    // Both rows use one file with two statements of the same bank id. Only the account type, or
    // only the period, tells the two statements apart.
    QTest::newRow("checking and savings of one id") << true;
    QTest::newRow("two periods of one checking account") << false;
}

void StatementImportScreensTest::statementsOfOneIdAreNotFiledTogetherWithoutAsking()
{
    QFETCH(bool, twoTypes);
    ImportScreenFixture f;
    QVERIFY(f.isValid());
    QByteArray bytes = test::fixtureBytes(QStringLiteral("checking_savings_one_id.sgml"));
    // Turns the second statement into a later period of the same checking account: its type
    // becomes CHECKING, its dates 16 to 31 March and its row ids 3 and 4 instead of 1 and 2.
    if (!twoTypes) {
        bytes.replace("<ACCTTYPE>SAVINGS\n</BANKACCTFROM>", "<ACCTTYPE>CHECKING\n</BANKACCTFROM>");
        // The last occurrence belongs to the second statement, so the first keeps its dates. The
        // lengths cover tag and date together: 9 + 8 = 17 here and 7 + 8 = 15 for the end date.
        bytes.replace(bytes.lastIndexOf("<DTSTART>20240301"), 17, "<DTSTART>20240316");
        bytes.replace(bytes.lastIndexOf("<DTEND>20240315"), 15, "<DTEND>20240331");
        // The ids have to change as well; with 1 and 2 again, the rows would look like those the
        // first statement brings into the same account.
        bytes.replace("<FITID>1\n<NAME>FROM", "<FITID>3\n<NAME>FROM");
        bytes.replace("<FITID>2\n<NAME>INTEREST", "<FITID>4\n<NAME>INTEREST");
    }
    QTemporaryDir downloads;
    const QString original = QDir(downloads.path()).filePath(QStringLiteral("accounts.ofx"));
    {
        // The inner block closes the file when `file` is destroyed, so all bytes are on disk
        // before the path is handed over.
        QFile file(original);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // Handed over, the file is filed as one file per statement.
    QCOMPARE(OfxFileLogic::handleDocumentOpenURL(original), std::optional<QString>("accounts.ofx"));
    QVERIFY(QFile::exists(f.profile->documents().filePath(QStringLiteral("accounts-0.ofx"))));
    const auto savings = f.addAccount(Balance::kCash, QStringLiteral("Savings"));
    QVERIFY(savings);
    f.openList();
    // The counts below are relative to this number, and each of the two statements brings two
    // rows.
    const int storedBefore = f.importedCount();

    // The first statement goes where the program proposes, and that account keeps it.
    f.list->showThisFile(QStringLiteral("accounts.ofx"));
    QPointer<OfxFileViewController> first = f.fileScreen();
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(first->ofxParser()->imported(), kScreenTimeoutMs);
    const std::shared_ptr<Balance> proposed = first->ofxParser()->balance();
    QVERIFY(proposed);
    QVERIFY(clickShown(first->importButton()));
    QTRY_COMPARE_WITH_TIMEOUT(f.stack->topViewController(), f.list.data(), kScreenTimeoutMs);
    // Besides its two rows, the import leaves a trace in the account: the bank's id is kept there,
    // and later statements are matched with it.
    QCOMPARE(f.importedCount(), storedBefore + 2);
    QCOMPARE(proposed->ofxAccountId(), QStringLiteral("5550001"));

    f.list->showThisFile(QStringLiteral("accounts-0.ofx"));
    QPointer<OfxFileViewController> second = f.fileScreen();
    // The first screen may have been deleted by now, which makes its pointer null. The test needs
    // only that the second is a screen of its own.
    QVERIFY(second && second != first);
    QTRY_VERIFY_WITH_TIMEOUT(second->ofxParser()->imported(), kScreenTimeoutMs);
    if (!twoTypes) {
        // Another period of the same account: it goes where the first went, without a word.
        QCOMPARE(second->ofxParser()->balance()->primaryKey(), proposed->primaryKey());
        QVERIFY(clickShown(second->importButton()));
        QTRY_COMPARE_WITH_TIMEOUT(f.stack->topViewController(), f.list.data(), kScreenTimeoutMs);
        QCOMPARE(f.importedCount(), storedBefore + 4);
        return;
    }
    // The savings statement is no statement of the checking account: no account is proposed,
    // and its rows, whose ids the checking statement used too, are new.
    QVERIFY(!second->ofxParser()->balance());
    // The checking import already used these row ids. Being new and ticked here shows that ids are
    // not matched across accounts.
    for (const auto& line : second->ofxParser()->transactions())
        QVERIFY(!line->imported() && line->selected());

    // Chosen all the same, the checking account is asked about.
    QVERIFY(f.pickAccount(*second, proposed->name()));
    QVERIFY(clickShown(second->importButton()));
    // The question names the statement's kind, the chosen account and that account's kind, in this
    // order. The whole text is needed because shownAlert compares it exactly.
    const QString question = Strings::text("OfxAccountKindDiffersMessage")
                                 .arg(Strings::text("OfxAccountKindSavings"), proposed->name(),
                                      Strings::text("OfxAccountKindChecking"));
    UICustomAlertView* alert = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((alert = shownAlert(question)), kScreenTimeoutMs);
    QCOMPARE(alert->buttonTitleAtIndex(0), Strings::text("CancelButtonTitle"));
    QCOMPARE(alert->buttonTitleAtIndex(1), Strings::text("OfxImportButtonTitle"));
    QVERIFY(!f.shell->isWaitWindowShown());
    QVERIFY(clickShown(alert->buttonAtIndex(0)));
    // Nothing should happen after Cancel, so there is no condition to poll for. The pause gives an
    // import that was started all the same the time to show itself in the checks below.
    QTest::qWait(200);
    QCOMPARE(f.fileScreen(), second.data());
    QCOMPARE(f.importedCount(), storedBefore + 2);

    // The savings account takes it without a question, and from then on its statements.
    QVERIFY(f.pickAccount(*second, savings->name()));
    QVERIFY(clickShown(second->importButton()));
    QTRY_COMPARE_WITH_TIMEOUT(f.stack->topViewController(), f.list.data(), kScreenTimeoutMs);
    QCOMPARE(f.importedCount(), storedBefore + 4);
    QCOMPARE(savings->ofxAccountId(), QStringLiteral("5550001"));
    // The kind is remembered next to the id: 2 for the savings account and 1 for the checking
    // account. The two accounts now share one bank id and can be told apart only by this.
    QCOMPARE(savings->ofxAccountType(), 2);
    QCOMPARE(proposed->ofxAccountType(), 1);
    // Opens the savings file once more. Where no account was proposed before, the savings account
    // must now be.
    f.list->showThisFile(QStringLiteral("accounts-0.ofx"));
    QTRY_VERIFY_WITH_TIMEOUT(f.fileScreen() && f.fileScreen()->ofxParser()->imported(),
                             kScreenTimeoutMs);
    QCOMPARE(f.fileScreen()->ofxParser()->balance()->primaryKey(), savings->primaryKey());
}

void StatementImportScreensTest::importIsRefusedWithItsReason_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    // Each row names a situation that the test builds by hand on an opened screen, and the message
    // the import must answer with.
    QTest::newRow("nothing ticked")
        << "nothing ticked" << Strings::text("NotSelectTransactionForImport");
    QTest::newRow("account deleted meanwhile")
        << "no account" << Strings::text("TransactionErrorCashFlowText");
    QTest::newRow("asset purchase without an asset")
        << "no asset" << Strings::text("OfxNoAssetsError");
}

void StatementImportScreensTest::importIsRefusedWithItsReason()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    ImportScreenFixture f;
    QVERIFY(f.isValid());
    OfxFileViewController* screen = f.openFile(QStringLiteral("march.ofx"), twoRowStatement());
    QVERIFY(screen);
    const int storedBefore = f.storedCount();
    const auto& lines = screen->ofxParser()->transactions();
    // New rows start ticked, so they have to be cleared for this case. The other two cases need
    // ticked rows, or they would be refused for having none.
    if (situation == QLatin1String("nothing ticked"))
        QVERIFY(clickShown(screen->deselectAllButton()));
    else
        screen->selectAllButton()->click();
    if (situation == QLatin1String("no account")) {
        // The account is deleted while the screen is open. Calling viewWillAppear by hand
        // afterwards makes the screen look at its account again, as on coming back to it.
        QVERIFY(f.balances->deleteObject(f.checking));
        f.settle();
        screen->viewWillAppear();
        QVERIFY(!screen->ofxParser()->balance());
        QCOMPARE(screen->tableView()->cellForRowAtIndexPath({0, 0}), screen->emptyCashFlowCell());
    }
    if (situation == QLatin1String("no asset")) {
        // The outflow is turned into an asset purchase while no asset is given for it, which
        // leaves the line incomplete.
        const auto outflow = std::find_if(lines.cbegin(), lines.cend(),
                                          [](const auto& line) { return !line->income(); });
        QVERIFY(outflow != lines.cend());
        (*outflow)->transaction()->setTransactionType(
            f.types->getTransactionTypeByIdentifier(TransactionType::AssetPurchase));
    }

    screen->importButton()->click();
    // The message may come through the shell or as an alert view, so both are searched. The
    // unchanged count and the missing import record are checked only once the wait window is gone.
    QTRY_VERIFY_WITH_TIMEOUT(f.allAlerts().contains(message), kScreenTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!f.shell->isWaitWindowShown(), kScreenTimeoutMs);
    QCOMPARE(f.fileScreen(), screen);
    QCOMPARE(f.storedCount(), storedBefore);
    QVERIFY(!f.recordedImported(QStringLiteral("march.ofx")).value_or(false));
    QVERIFY(screen->needToCheck());
}

void StatementImportScreensTest::refusedFileIsToldWithItsReasonAndClosed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    // A complete, readable statement. The cases below each spoil one thing in a copy of it, so the
    // reason given can be traced to that one change.
    const QByteArray whole =
        sgmlStatement(statementRow("1", "-5.00") + statementRow("2", "-6"), ledgerBalance("1"));
    QByteArray random(4096, 0);
    // The fixed seed gives the same 4096 bytes on each run, so a failure can be repeated. The
    // empty reason means that only the general message is expected.
    QRandomGenerator generator(64);
    for (char& c : random)
        c = char(generator.bounded(256));
    QTest::newRow("random bytes") << random << QString();

    // Cuts out the whole statement response; 12 is the length of </STMTTRNRS>. A second copy
    // placed before the closing message tag makes two statements of one account.
    const int from = int(whole.indexOf("<STMTTRNRS>"));
    const int to = int(whole.indexOf("</STMTTRNRS>")) + 12;
    QTest::newRow("two statements of one account")
        << QByteArray(whole).replace("</BANKMSGSRSV1>",
                                     whole.mid(from, to - from) + "\n</BANKMSGSRSV1>")
        << Strings::text("OfxParseErrorSeveralStatements");
    QTest::newRow("amount with a thousands comma")
        << sgmlStatement(statementRow("1", "-5") + statementRow("77X", "2,500.00"))
        << Strings::text("OfxParseErrorBadRow").arg(QStringLiteral("77X"));
    QByteArray signOnRefused = whole;
    const QByteArray signOnStatus = "<CODE>0\n<SEVERITY>INFO\n</STATUS>";
    // Only the first occurrence is replaced, the sign-on status at the head of the file. A global
    // replace would also change any equal status further down.
    signOnRefused.replace(signOnRefused.indexOf(signOnStatus), signOnStatus.size(),
                          "<CODE>15500\n<SEVERITY>ERROR\n<MESSAGE>Invalid sign-on\n</STATUS>");
    QTest::newRow("sign-on refused")
        << signOnRefused
        << Strings::text("OfxFileBankErrorMessage")
               .arg(QStringLiteral("15500"), QStringLiteral("Invalid sign-on"));
    // FF FE is the byte order mark of little-endian UTF-16, but single-byte text follows it, so
    // the mark and the content contradict each other.
    QTest::newRow("unreadable character set")
        << (QByteArray("\xFF\xFE") + whole) << Strings::text("OfxParseErrorCharset");
    const int accountFrom = int(whole.indexOf("<BANKACCTFROM>"));
    // </BANKACCTFROM> has 15 characters; the 16th is the line break after it, so no blank line is
    // left behind. The list of transactions below is cut by its 15-character end tag alone.
    const int accountTo = int(whole.indexOf("</BANKACCTFROM>")) + 16;
    QTest::newRow("no account number")
        << QByteArray(whole).remove(accountFrom, accountTo - accountFrom)
        << Strings::text("OfxFileNoAccountMessage");
    QByteArray balancesOnly = whole;
    const int listFrom = int(balancesOnly.indexOf("<BANKTRANLIST>"));
    balancesOnly.remove(listFrom, balancesOnly.indexOf("</BANKTRANLIST>") + 15 - listFrom);
    QTest::newRow("balances only") << balancesOnly << Strings::text("OfxFileBalancesOnlyMessage");
}

void StatementImportScreensTest::refusedFileIsToldWithItsReasonAndClosed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    ImportScreenFixture f;
    QVERIFY(f.isValid());
    // Taken before the file is opened, since a refused file must leave the register as it was.
    const int storedBefore = f.storedCount();
    f.openList();
    QVERIFY(f.writeFile(QStringLiteral("bad.ofx"), bytes).size());
    f.list->showThisFile(QStringLiteral("bad.ofx"));
    // The screen is open right after the call and closes only when reading has failed, which the
    // next wait looks for.
    QVERIFY(f.fileScreen());

    QTRY_COMPARE_WITH_TIMEOUT(f.stack->topViewController(), f.list.data(), kScreenTimeoutMs);
    // The general text comes first and the reason, if there is one, on a second line. Since alerts
    // are matched whole, an unexpected reason under random bytes would fail too.
    const QString expected = reason.isEmpty()
                                 ? Strings::text("OfxParseError")
                                 : Strings::text("OfxParseError") + QLatin1Char('\n') + reason;
    QTRY_VERIFY_WITH_TIMEOUT(shownAlert(expected), kScreenTimeoutMs);
    QVERIFY(!f.shell->isWaitWindowShown());
    QCOMPARE(f.storedCount(), storedBefore);
    // No temporary copy of the refused file may stay in the documents.
    QVERIFY(!QFile::exists(f.profile->documents().filePath(QStringLiteral("bad.ofx.tmp"))));
}

void StatementImportScreensTest::importedRowsAskReplaceOrSkip_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<double>("storedSum");
    // Replacing stores the statement's 42.50 and records the file as imported. Skipping keeps the
    // stored 40 and leaves the file unrecorded, because nothing of it was taken.
    QTest::newRow("replace") << int(OfxFileViewController::kReplaceButtonIndex) << true << 42.5;
    QTest::newRow("skip") << int(OfxFileViewController::kSkipButtonIndex) << false << 40.0;
}

void StatementImportScreensTest::importedRowsAskReplaceOrSkip()
{
    QFETCH(int, answer);
    QFETCH(bool, recorded);
    QFETCH(double, storedSum);
    ImportScreenFixture f;
    QVERIFY(f.isValid());
    // Both rows are in the register already, the first with a sum that differs.
    const auto first =
        f.addImported(f.checking, f.rowKey(QStringLiteral("A1")), 40, test::day(2024, 3, 5));
    QVERIFY(first);
    QVERIFY(f.addImported(f.checking, f.rowKey(QStringLiteral("A2")), 1200, test::day(2024, 3, 5),
                          TransactionType::Income));
    OfxFileViewController* screen = f.openFile(QStringLiteral("march.ofx"), twoRowStatement());
    QVERIFY(screen);
    const int storedBefore = f.storedCount();
    const auto& lines = screen->ofxParser()->transactions();
    // Rows that are in the register start without a tick and with the "imported" print, so
    // importing them again takes a deliberate click.
    for (int row = 0; row < lines.size(); ++row) {
        QVERIFY(lines.at(row)->imported());
        OfxTransactionTableViewCell* cell = f.lineCell(*screen, row);
        QVERIFY(!cell->checkButton()->isChecked());
        QVERIFY(!cell->printView()->isHidden());
        QCOMPARE(cell->printView()->printText(), Strings::text("OfxImported"));
    }

    // Finds the index of the outflow, A1, whose stored sum of 40 differs from the file's 42.50.
    // The direction of the amount is enough, as the other row is an inflow.
    const int row =
        int(std::find_if(lines.cbegin(), lines.cend(), [](const auto& l) { return !l->income(); }) -
            lines.cbegin());
    f.lineCell(*screen, row)->checkButton()->click();
    QVERIFY(lines.at(row)->selected());
    screen->importButton()->click();
    UICustomAlertView* alert = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((alert = shownAlert(Strings::text("OfxReplaceDialogText"))),
                             kScreenTimeoutMs);
    QCOMPARE(alert->numberOfButtons(), 2);
    QCOMPARE(alert->buttonTitleAtIndex(0), Strings::text("OfxReplaceButtonTite"));
    QCOMPARE(alert->buttonTitleAtIndex(1), Strings::text("OfxSkipButtonTitle"));
    // The answer is the button's index from the data table; the two titles above confirm which
    // button stands at which index.
    alert->buttonAtIndex(answer)->click();

    QTRY_COMPARE_WITH_TIMEOUT(f.stack->topViewController(), f.list.data(), kScreenTimeoutMs);
    QVERIFY(!f.shell->isWaitWindowShown());
    QCOMPARE(f.recordedImported(QStringLiteral("march.ofx")).value_or(false), recorded);
    // The transaction is fetched again by its key, so the check sees what was stored and not the
    // object this test created.
    QCOMPARE(f.logic->getObjectFromBase(first->primaryKey())->sum(), storedSum);
    // Holds for both answers: replacing changes the stored row instead of adding a second one.
    QCOMPARE(f.storedCount(), storedBefore);
}

void StatementImportScreensTest::failedImportKeepsTheScreenAndRecordsNothing()
{
    ImportScreenFixture f;
    QVERIFY(f.isValid());
    OfxFileViewController* screen = f.openFile(QStringLiteral("march.ofx"), twoRowStatement());
    QVERIFY(screen);
    // The count from before the failing import. The rows are written one after the other, so a
    // failure at the second must also take back the first.
    const int storedBefore = f.storedCount();
    // The second row's statement record cannot be stored, after the first went in.
    QVERIFY(f.profile->exec(QStringLiteral("CREATE TRIGGER `refuseStatementRecord` BEFORE INSERT "
                                           "ON `ofx` WHEN NEW.`FITID` = 'A2' BEGIN SELECT "
                                           "RAISE(ABORT, 'refused'); END")));
    // Ticks both rows, so that the import reaches A2, the one the trigger refuses.
    screen->selectAllButton()->click();
    screen->importButton()->click();

    QTRY_VERIFY_WITH_TIMEOUT(
        f.shell->errorAlerts().contains(Strings::text("ErrorWorkDatabaseMessage")),
        kScreenTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!f.shell->isWaitWindowShown(), kScreenTimeoutMs);
    f.settle();
    QCOMPARE(f.fileScreen(), screen);
    // A1 could be stored and A2 could not; an unchanged count shows that A1 did not stay behind
    // alone.
    QCOMPARE(f.storedCount(), storedBefore);
    // The list remembered the file when it first read it; the failed import changed nothing.
    QCOMPARE(f.recordedImported(QStringLiteral("march.ofx")), std::optional<bool>(false));
    QVERIFY(screen->needToCheck());
    for (const auto& line : screen->ofxParser()->transactions()) {
        // The register is asked for each line's key, so the flag on the screen is compared with
        // what is really stored. A line left marked as imported would be passed over on the next
        // try.
        const bool stored = f.logic->getTransactionByOfxId(line->transaction()->ofxId()) != nullptr;
        QCOMPARE(line->imported(), stored);
        QVERIFY(!line->imported());
    }

    // Once the store takes the rows, the same screen imports them and closes.
    QVERIFY(f.profile->exec(QStringLiteral("DROP TRIGGER `refuseStatementRecord`")));
    // Nothing is ticked anew: the ticks have to have survived the failure for this click to import
    // both rows.
    screen->importButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.stack->topViewController(), f.list.data(), kScreenTimeoutMs);
    for (const QString& fitid : {QStringLiteral("A1"), QStringLiteral("A2")})
        QVERIFY(f.logic->getTransactionByOfxId(f.rowKey(fitid)));
    QCOMPARE(f.recordedImported(QStringLiteral("march.ofx")), std::optional<bool>(true));
}

// ---- statement-file list --------------------------------------------------------------------

void StatementImportScreensTest::emptyListShowsNoDataAndTheHelp()
{
    ImportScreenFixture f;
    QVERIFY(f.isValid());
    OfxMainViewController* list = f.openList();
    QCOMPARE(list->tableView()->numberOfSections(), 0);
    // The label is polled for, since the list knows that it is empty only after its background
    // loading has ended.
    QTRY_VERIFY_WITH_TIMEOUT(list->noDateLabel()->isVisible(), kScreenTimeoutMs);
    QCOMPARE(list->noDateLabel()->text(), Strings::text("NoData"));
    QVERIFY(list->emptyHelpLabel()->isVisible());
    QCOMPARE(list->emptyHelpLabel()->text(), Strings::text("OfxImportHelpText"));
    // Said in the list itself: no popup opens by itself to take the user's next click.
    QTest::qWait(50);
    // A popover that opened by itself would have appeared during the short wait before this check.
    QVERIFY(!list->currentPopoverController());
}

void StatementImportScreensTest::filesAreGroupedIntoTheirSections_data()
{
    QTest::addColumn<QList<ListedFile>>("files");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QList<QStringList>>("sections");

    // Measured against the fixture's clock of 20 March 2024: a start of 1 March lies in the
    // current month, one of 1 January before it.
    const QDateTime thisMonth(QDate(2024, 3, 1), QTime(0, 0));
    const QDateTime earlier(QDate(2024, 1, 1), QTime(0, 0));
    // The array counts from 0, so index 2 is March. The name is taken from the same source as
    // other month names, not written out here.
    const QString march = Formatters::monthsArray().value(2);
    QTest::newRow("all three groups")
        << QList<ListedFile>{{QStringLiteral("old.ofx"), 1, earlier},
                             {QStringLiteral("new.ofx"), 2, QDateTime()},
                             {QStringLiteral("march.ofx"), 3, thisMonth}}
        << QStringList{Strings::text("NewOfxTitle"), march, Strings::text("OfxImported")}
        << QList<QStringList>{{QStringLiteral("new.ofx")},
                              {QStringLiteral("march.ofx")},
                              {QStringLiteral("old.ofx")}};
    // With neither new files nor files of this month, just one section may appear, not two empty
    // ones above it. The second file starts on 1 December 2023, a month before the first.
    QTest::newRow("only earlier files")
        << QList<ListedFile>{{QStringLiteral("old.ofx"), 1, earlier},
                             {QStringLiteral("older.qfx"), 2, earlier.addMonths(-1)}}
        << QStringList{Strings::text("OfxImported")}
        << QList<QStringList>{{QStringLiteral("old.ofx"), QStringLiteral("older.qfx")}};
}

void StatementImportScreensTest::filesAreGroupedIntoTheirSections()
{
    QFETCH(QList<ListedFile>, files);
    QFETCH(QStringList, headers);
    QFETCH(QList<QStringList>, sections);
    ImportScreenFixture f;
    QVERIFY(f.isValid());
    for (const ListedFile& file : files) {
        // The number is used for the id and the amount: file 3 gets FITID 3 and -1.3. No two files
        // therefore have the same content.
        const QByteArray fitid = QByteArray::number(file.fitid);
        QVERIFY(f.writeFile(file.name, sgmlStatement(statementRow(fitid, "-1." + fitid))).size());
        // A file without a start gets no record and so has to land among the new ones.
        if (!file.start.isValid())
            continue;
        QVariantMap record;
        record.insert(OfxFileParser::kRecordFileName, file.name);
        record.insert(OfxFileParser::kRecordAccountId, QStringLiteral("77"));
        record.insert(OfxFileParser::kRecordDateStart, file.start);
        // A start of 1 March gives an end of 15 March, so the period stays within one month.
        record.insert(OfxFileParser::kRecordDateEnd, file.start.addDays(14));
        record.insert(OfxFileParser::kRecordImported, true);
        // The records are in place before the list is opened, so its first filling already finds
        // these files as imported.
        QVERIFY(OfxFileParser::addFileToDictionaryOfHashs(record));
    }
    OfxMainViewController* list = f.openList();
    QTRY_COMPARE_WITH_TIMEOUT(list->tableView()->numberOfSections(), int(sections.size()),
                              kScreenTimeoutMs);
    QVERIFY(!list->noDateLabel()->isVisible());
    QVERIFY(!list->emptyHelpLabel()->isVisible());
    for (int section = 0; section < sections.size(); ++section) {
        QCOMPARE(list->headerForSection(section)->text(), headers.at(section));
        QStringList names;
        for (int row = 0; row < list->tableView()->numberOfRowsInSection(section); ++row) {
            list->tableView()->scrollToRowAtIndexPath({section, row});
            auto* cell = qobject_cast<OfxFileTableViewCell*>(
                list->tableView()->cellForRowAtIndexPath({section, row}));
            QVERIFY(cell);
            names << cell->file()->fileName();
        }
        // The order within a section is not part of this test. Both sides are in alphabetical
        // order, so only the membership is compared.
        names.sort();
        QCOMPARE(names, sections.at(section));
    }
    QVERIFY(!list->currentPopoverController());
}

void StatementImportScreensTest::showThisFileComparesNamesExactly()
{
    ImportScreenFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.writeFile(QStringLiteral("March.ofx"), twoRowStatement()).size());
    OfxMainViewController* list = f.openList();
    // Neither spelling is the file's name, so nothing may open and the stack must still hold the
    // list alone. A file system that ignores case would have found the file under both.
    list->showThisFile(QStringLiteral("march.ofx"));
    list->showThisFile(QStringLiteral("MARCH.OFX"));
    QCOMPARE(f.stack->viewControllers().size(), 1);
    list->showThisFile(QStringLiteral("March.ofx"));
    QVERIFY(f.fileScreen());
    QCOMPARE(f.fileScreen()->ofxFile()->fileName(), QStringLiteral("March.ofx"));
}

void StatementImportScreensTest::fileHandedOverWhileTheListFillsOpens()
{
    ImportScreenFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.writeFile(QStringLiteral("handed.ofx"), twoRowStatement()).size());
    // Set up by hand and not with openList, which would wait until the file had been read and so
    // remove the very moment this test is about.
    f.list = new OfxMainViewController;
    f.stack = new NavigationController(f.list);
    f.stack->resize(540, 620);
    f.stack->show();
    // The file is new to the program, so the list reads it in the background; the name comes
    // before that reading has handed the list over.
    QVERIFY(f.list->logic()->changedListOfOFXFiles());
    f.list->viewWillAppear();
    // Proves that the list has not been filled yet, so the file shown next cannot have come from
    // its rows.
    QVERIFY(f.list->array().isEmpty());
    f.list->showThisFile(QStringLiteral("handed.ofx"));

    QVERIFY(f.fileScreen());
    QCOMPARE(f.fileScreen()->ofxFile()->fileName(), QStringLiteral("handed.ofx"));
    QTRY_VERIFY_WITH_TIMEOUT(f.fileScreen() && f.fileScreen()->ofxParser()->imported(),
                             kScreenTimeoutMs);
    f.waitForFileReading();
    // The file was opened early and then read by the list as well, and it must still be listed
    // once.
    QCOMPARE(f.list->array().size(), 1);
}

void StatementImportScreensTest::deleteAsksAndCancelKeepsTheFile()
{
    ImportScreenFixture f;
    QVERIFY(f.isValid());
    const QString path = f.writeFile(QStringLiteral("march.ofx"), twoRowStatement());
    QVERIFY(path.size());
    OfxMainViewController* list = f.openList();
    QTRY_COMPARE_WITH_TIMEOUT(list->array().size(), 1, kScreenTimeoutMs);
    // The file has to be read and remembered before it is deleted, so that no reading is still at
    // work on it.
    f.waitForFileReading();

    // Cancel is tried first, because the file has to be there for the second round. The same
    // question must come up again after it was turned down once.
    for (const int button : {0, 1}) {
        list->deleteRowAtIndexPath({0, 0});
        UICustomAlertView* alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = shownAlert(Strings::text("DeleteItemButtonTitle"))),
                                 kScreenTimeoutMs);
        QCOMPARE(alert->buttonTitleAtIndex(0), Strings::text("CancelButtonTitle"));
        QCOMPARE(alert->buttonTitleAtIndex(1), Strings::text("OkButtonTitle"));
        alert->buttonAtIndex(button)->click();
        f.settleList();
        // After Cancel both the file and its row must be unchanged. What OK does is checked after
        // the loop.
        if (button == 0) {
            QVERIFY(QFile::exists(path));
            QCOMPARE(list->array().size(), 1);
            QCOMPARE(list->tableView()->numberOfSections(), 1);
        }
    }
    QVERIFY(!QFile::exists(path));
    // The row goes away only when the list has been filled again, so the empty array is polled
    // for. The file on disk must be gone already.
    QTRY_VERIFY_WITH_TIMEOUT(list->array().isEmpty(), kScreenTimeoutMs);
    QCOMPARE(list->tableView()->numberOfSections(), 0);
    QVERIFY(list->noDateLabel()->isVisible());
}

void StatementImportScreensTest::openFileFilesACopyOrSaysWhyNot_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("filed");
    // The capital extension shows that the kind of a file is recognised whatever its case, and
    // that the copy keeps the name as it was.
    QTest::newRow("statement from the downloads") << QStringLiteral("april.QFX") << true;
    QTest::newRow("a file of another kind") << QStringLiteral("april.txt") << false;
}

void StatementImportScreensTest::openFileFilesACopyOrSaysWhyNot()
{
    QFETCH(QString, name);
    QFETCH(bool, filed);
    ImportScreenFixture f;
    QVERIFY(f.isValid());
    QTemporaryDir downloads;
    const QString original = QDir(downloads.path()).filePath(name);
    {
        // The block ends the file's life here, so its content is written out before the dialog
        // offers it.
        QFile file(original);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(twoRowStatement());
    }
    OfxMainViewController* list = f.openList();
    QCOMPARE(list->openFileButton()->text(), Strings::text("OfxOpenFileButtonTitle"));
    QVERIFY(clickShown(list->openFileButton()));
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = shownWidget<QFileDialog>()), kScreenTimeoutMs);
    QCOMPARE(dialog->windowTitle(), Strings::text("OfxOpenFileDialogTitle"));
    QCOMPARE(dialog->nameFilters().size(), 2);
    // This is the object name of the name field in Qt's own file dialog. A native dialog would not
    // be a Qt widget and could be neither found nor typed into.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(field && field->isVisible());
    // Typed as a user types, the dialog keeping up; the completion it offers is taken first.
    QTest::keyClicks(field, original, Qt::NoModifier, 5);
    QTest::qWait(200);
    // An open completion list is the active popup and takes the keyboard, so Return has to go
    // there. With no popup the key goes to the name field itself.
    QWidget* completion = QApplication::activePopupWidget();
    QTest::keyClick(completion != nullptr ? completion : field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!shownWidget<QFileDialog>(), kScreenTimeoutMs);

    const QString copy = f.profile->documents().filePath(name);
    // The original must stay where it was in both cases; an accepted file is copied and not moved.
    QVERIFY(QFile::exists(original));
    QCOMPARE(QFile::exists(copy), filed);
    if (!filed) {
        // The refusal names the file, and the list stays on top, since there is nothing to open.
        QTRY_VERIFY_WITH_TIMEOUT(
            f.allAlerts().contains(Strings::text("OfxOpenFileRefusedMessage").arg(name)),
            kScreenTimeoutMs);
        QCOMPARE(f.stack->topViewController(), list);
        return;
    }
    QVERIFY(f.fileScreen());
    QCOMPARE(f.fileScreen()->ofxFile()->fileName(), name);
    QTRY_VERIFY_WITH_TIMEOUT(f.fileScreen()->ofxParser()->imported(), kScreenTimeoutMs);
    QCOMPARE(f.fileScreen()->ofxParser()->transactions().size(), 2);
}

// Supplies main() with an application object and runs the slots. The include after it is needed
// because a class with Q_OBJECT is defined in a source file, where its meta-object code has to be
// compiled along.
QTEST_MAIN(StatementImportScreensTest)
#include "tst_statementimportscreens.moc"
