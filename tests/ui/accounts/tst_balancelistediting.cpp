#include "../../logic/BalanceTestFixture.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/OfxTransactionLoader.h"
#include "logic/RequesPasswordBalance.h"
#include "model/Balance.h"
#include "platform/Analytics.h"
#include "storage/SettingsHandler.h"
#include "support/FakeNetworkReachability.h"
#include "ui/accounts/BalanceListViewController.h"
#include "ui/accounts/BalanceSectionHeaderView.h"
#include "ui/accounts/BalanceStatusViewController.h"
#include "ui/accounts/BalanceTableViewCell.h"
#include "ui/accounts/BalanceViewController.h"
#include "ui/accounts/DirectConnectSettingsViewController.h"
#include "ui/accounts/TransactionsListViewController.h"
#include "ui/kit/BalanceAddCellView.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UISyncButton.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMutex>
#include <QProcess>
#include <QPropertyAnimation>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

using BalancePtr = std::shared_ptr<Balance>;

// An open profile whose accounts the test makes, with analytics and modal screens recorded.
struct EditingFixture : test::BalanceFixture
{
    // Shared with the global hooks, so the test can read what was recorded through the same
    // objects the screens report to.
    std::shared_ptr<RecordingAnalyticsSink> analytics = std::make_shared<RecordingAnalyticsSink>();
    std::shared_ptr<RecordingModalPresenter> modal = std::make_shared<RecordingModalPresenter>();

    // The base fixture is constructed first, so the profile has already been opened or has failed
    // to open. A failed profile skips the seed removal and leaves it to the test's own isValid()
    // check to report the failure.
    EditingFixture()
    {
        Analytics::instance().setSink(analytics);
        ModalPresenter::setCurrent(modal);
        // The new profile's seed account would be a fourth cash account.
        if (isValid()) {
            for (const BalancePtr& seed : balances->getArrayByBalanceType(Balance::kCash, false))
                balances->deleteObject(seed, true, SyncPtr(), false, false);
        }
    }
    // Both hooks are process-wide and would carry over into the next test. The recorders are
    // members, so they are still alive while this body unhooks them.
    ~EditingFixture()
    {
        ModalPresenter::setCurrent(nullptr);
        Analytics::instance().setSink(nullptr);
    }
    // A copy's destructor would clear the global hooks while the first fixture was still relying
    // on them.
    EditingFixture(const EditingFixture&) = delete;
    EditingFixture& operator=(const EditingFixture&) = delete;

    // Returns null when the account could not be added. The sum flag is set on the object after it
    // was added, and no edit follows here to store it.
    BalancePtr account(qint32 kind, const QString& name)
    {
        BalancePtr balance = addAccount(kind, name);
        if (balance)
            balance->setCalculateSum(true);
        return balance;
    }

    // Adds the account as a live one first, then stores the deleted flag through an ordinary edit.
    // The row therefore stays in the table and can still be listed in edit mode, unlike the seed
    // account, which goes through deleteObject. Returns null if the edit is refused.
    BalancePtr deletedAccount(qint32 kind, const QString& name)
    {
        BalancePtr balance = account(kind, name);
        balance->setIsDeleted(true);
        if (!balances->editObject(balance, true, SyncPtr(), false, false))
            return nullptr;
        settle();
        return balance;
    }

    // A stored account that downloads from its bank, its password in the keychain unless empty.
    BalancePtr directAccount(qint32 kind, const QString& name, const QString& password)
    {
        // Built by hand instead of through account(), so that the direct connect flag and the
        // password are set before the account is first stored. If the password cannot be saved,
        // the function returns before anything is added.
        auto balance = std::make_shared<Balance>();
        balance->setName(name);
        balance->setBalanceType(kind);
        balance->setUseDirectConnect(true);
        if (!password.isEmpty() && !balance->setOfxPassword(password))
            return nullptr;
        if (!balances->addObject(balance, true, SyncPtr(), false, false))
            return nullptr;
        balance->setCalculateSum(true);
        settle();
        return balance;
    }

    // Does for an existing account what deletedAccount() does for a new one, which lets a direct
    // connect account be deleted after its password is set. It settles even when the edit is
    // refused, and the result tells which happened.
    bool markDeleted(const BalancePtr& balance)
    {
        balance->setIsDeleted(true);
        const bool stored = balances->editObject(balance, true, SyncPtr(), false, false);
        settle();
        return stored;
    }

    // Names come in the order they were recorded and with repeats kept, so a test can compare the
    // whole sequence and not just look for one event.
    [[nodiscard]] QStringList eventNames() const
    {
        QStringList names;
        for (const AnalyticsEvent& event : analytics->events())
            names.append(event.name);
        return names;
    }

    // The stored position of an account, read past the objects in memory.
    [[nodiscard]] int storedIndex(const BalancePtr& balance) const
    {
        // toInt() gives 0 on failure, and 0 is also the first valid position. The flag keeps the
        // two apart: text that is not a number, such as that of a row that was not found, gives
        // -1.
        bool ok = false;
        const int index =
            profile
                ->firstText(
                    QStringLiteral("SELECT `indexNumber` FROM `balance` WHERE `primaryKey` = '%1'")
                        .arg(balance->primaryKey()))
                .toInt(&ok);
        return ok ? index : -1;
    }
};

// The bank and the password dialog as the account logic reaches them: which accounts were
// downloaded (on the download queue) and which were handed over to ask for a password.
struct BankSeams
{
    // Stands in for the bank. It keeps a reference to its BankSeams, which must therefore outlive
    // every download that was started.
    class Loader : public OfxTransactionLoader
    {
    public:
        explicit Loader(BankSeams& bank)
            : m_bank(bank)
        {}
        bool loadTransactionsFromBankForCashFlow(const BalancePtr& balance,
                                                 std::optional<BankError>&) override
        {
            // This runs on the download queue while the test's thread may be reading the names, so
            // the append needs the lock. The lock is held to the end of the call.
            QMutexLocker lock(&m_bank.mutex);
            m_bank.downloaded.append(balance->name());
            // The count belongs to this loader and is read back through
            // countImportedTransaction(). With importingAccount set to "Card", the download of
            // Card reports 1 new transaction and that of Checking reports 0, though both succeed.
            m_count = balance->name() == m_bank.importingAccount ? 1 : 0;
            return true;
        }
        qint32 countImportedTransaction() const override { return m_count; }

    private:
        BankSeams& m_bank;
        qint32 m_count = 0;
    };

    // Replaces the password dialog by a record of who would have been asked.
    class PasswordRequest : public RequesPasswordBalance
    {
    public:
        explicit PasswordRequest(BankSeams& bank)
            : m_bank(bank)
        {}
        // Adds one entry per call, holding all names of that call. The test can thus tell one
        // request for two accounts from two requests for one account each.
        void setItemArray(const QList<BalancePtr>& accounts) override
        {
            QStringList names;
            for (const BalancePtr& account : accounts)
                names.append(account->name());
            m_bank.askedFor.append(names);
        }
        // Left empty so that no dialog opens and waits for an answer during the test.
        void request() override {}

    private:
        BankSeams& m_bank;
    };

    // Both makers capture this object's address, so it has to exist before the first download
    // starts and stay in place until the makers are reset.
    BankSeams()
    {
        OfxTransactionLoader::setMaker([this] { return std::make_unique<Loader>(*this); });
        RequesPasswordBalance::setMaker(
            [this](BalanceLogic&) { return std::make_unique<PasswordRequest>(*this); });
    }
    // Empty makers replace the capturing ones, so nothing created later can reach this object
    // through a dangling address.
    ~BankSeams()
    {
        OfxTransactionLoader::setMaker({});
        RequesPasswordBalance::setMaker({});
    }
    BankSeams(const BankSeams&) = delete;
    BankSeams& operator=(const BankSeams&) = delete;

    // Returns a sorted copy taken under the lock. Sorting makes the comparison independent of the
    // order in which the downloads ran, so expected lists must be written alphabetically.
    [[nodiscard]] QStringList downloadedNames()
    {
        QMutexLocker lock(&mutex);
        QStringList names = downloaded;
        names.sort();
        return names;
    }

    // Guards the list of downloaded names, which is filled on the download queue and read by the
    // test.
    QMutex mutex;
    QStringList downloaded;
    // The one account that gets new transactions.
    QString importingAccount;
    QList<QStringList> askedFor;
};

// Set in a process this test started to run one row under another region.
constexpr char kRegionRunVariable[] = "DORVASK_TEST_REGION_RUN";

// Each round waits for the table's loading queue, delivers the events posted to this thread, then
// runs the event loop once. Delivered events can start another load, and the repeats give such
// follow-up work two more rounds. The table is fetched anew each time because it may not exist
// yet.
void settleList(BalanceListViewController& list)
{
    for (int i = 0; i < 3; ++i) {
        if (UIBaseTableView* table = list.tableView())
            table->q_loadTransactionData().waitUntilIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Plays the part of a container by making the appearance calls itself, in the order size, show,
// load, appear. Accounts are added before this call so that the first load finds them. The caller
// owns the list and must let it go before the fixture, which declaring it after the fixture
// ensures.
std::unique_ptr<BalanceListViewController> shownList()
{
    auto list = std::make_unique<BalanceListViewController>();
    list->resize(BalanceListViewController::kContentSize);
    list->show();
    list->loadViewIfNeeded();
    list->viewDidAppear();
    settleList(*list);
    return list;
}

void choose(BalanceListViewController& list, int grouping)
{
    // The chooser's own change signal runs the list's action.
    list.segmentControll()->setSelectedIndex(grouping);
    settleList(list);
}

// Looks at the latest screen only. findChild() searches descendants and not the screen itself, so
// this finds an editor wrapped in another widget. Null means that nothing was presented or that
// the last screen holds no editor.
BalanceViewController* presentedEditor(const RecordingModalPresenter& modal)
{
    const QList<QWidget*> screens = modal.presentedScreens();
    if (screens.isEmpty())
        return nullptr;
    return screens.last()->findChild<BalanceViewController*>();
}

} // namespace

// Every test slot makes its own fixture, so no account, event or screen carries over between tests
// or between data rows. The slots ending in _data supply the rows for the slot of the same name.
class BalanceListEditingTest : public QObject
{
    Q_OBJECT

private slots:
    void chooserOpensEmptyGroupingInEditMode();
    void actionButtonTogglesEditModeAndHelpButtons();
    void disappearanceKeepsEditModeOnceAfterChoosingRow();
    void addRowsAddTheirSectionsKind_data();
    void addRowsAddTheirSectionsKind();
    void choosingRowInEditModeOpensEditor();
    void editingRulesForDeletedAccounts();
    void moveTargets_data();
    void moveTargets();
    void moveNumbersWholeKindDeletedIncluded();
    void dragAndDropMovesRow();
    void refusedMoveShowsStoredOrder();
    void deleteThroughMenuSelectsGroupingHeader();
    void deleteKeyOpensSameMenu();
    void helpFadesInAndOut();
    void updateButtonOffersSetupWithoutLiveAccount();
    void updateButtonFollowsDirectConnectSupport_data();
    void updateButtonFollowsDirectConnectSupport();
    void updateButtonDownloadsEveryDirectConnectAccount();
    void downloadCallbacksDriveStatusLine();
    void statusButtonOpensPopoverAndTurningClosesIt();
};

// There is only a cash account, so the liabilities grouping has nothing to show. The list then
// enters edit mode by itself and notes that it did so, which is what lets it leave edit mode again
// at the next grouping with accounts.
void BalanceListEditingTest::chooserOpensEmptyGroupingInEditMode()
{
    EditingFixture f;
    QVERIFY(f.isValid());
    f.account(Balance::kCash, QStringLiteral("Cash"));
    auto list = shownList();

    choose(*list, BalanceListViewController::kGroupingLiabilities);
    QVERIFY(list->isEditing());
    QVERIFY(list->automaticEdit());
    UIBaseTableView* table = list->tableView();
    // Section 0 comes before the kinds, and each of the two liability kinds has a section after
    // it. In edit mode row 0 of a kind's section is its add row, present even when the kind has no
    // accounts.
    QCOMPARE(table->numberOfSections(), 3);
    QVERIFY(qobject_cast<BalanceAddCellView*>(table->cellForRowAtIndexPath({1, 0})));
    QVERIFY(qobject_cast<BalanceAddCellView*>(table->cellForRowAtIndexPath({2, 0})));
    QCOMPARE(list->kindOfSection(1), int(Balance::kCreditCard));
    QCOMPARE(list->kindOfSection(2), int(Balance::kOtherLiability));

    choose(*list, BalanceListViewController::kGroupingAssets);
    QVERIFY(!list->isEditing());
    QVERIFY(!list->automaticEdit());

    // Edit mode the user chose stays across groupings.
    list->editDoneButtonClick();
    choose(*list, BalanceListViewController::kGroupingTotal);
    QVERIFY(list->isEditing());
}

// One button both enters and leaves edit mode, and its image tells which it will do next. The help
// buttons must follow the mode in both directions.
void BalanceListEditingTest::actionButtonTogglesEditModeAndHelpButtons()
{
    EditingFixture f;
    QVERIFY(f.isValid());
    f.account(Balance::kCash, QStringLiteral("Cash"));
    auto list = shownList();
    QCOMPARE(list->actionButtonImageName(), QStringLiteral("editButtonN"));
    QVERIFY(list->sectionHeaderCashFlowAssets()->helpButton()->isHidden());

    QTest::mouseClick(list->actionButton(), Qt::LeftButton);
    settleList(*list);
    QVERIFY(list->isEditing());
    QCOMPARE(list->actionButtonImageName(), QStringLiteral("acceptButtonN"));
    // Steps through the kind constants by value, so it relies on each value from kCash to
    // kOtherLiability being a kind with a header of its own.
    for (int kind = Balance::kCash; kind <= Balance::kOtherLiability; ++kind)
        QVERIFY(!list->kindHeader(kind)->helpButton()->isHidden());

    QTest::mouseClick(list->actionButton(), Qt::LeftButton);
    settleList(*list);
    QVERIFY(!list->isEditing());
    QCOMPARE(list->actionButtonImageName(), QStringLiteral("editButtonN"));
    QVERIFY(list->sectionHeaderCashFlowAssets()->helpButton()->isHidden());
}

// Choosing a row in edit mode opens the editor over the list, which makes the list disappear. That
// one disappearance must not end edit mode, or the user would return to a changed list. The
// exemption is used up by it, so the second disappearance ends the mode.
void BalanceListEditingTest::disappearanceKeepsEditModeOnceAfterChoosingRow()
{
    EditingFixture f;
    QVERIFY(f.isValid());
    f.account(Balance::kCash, QStringLiteral("Cash"));
    auto list = shownList();
    list->editDoneButtonClick();
    settleList(*list);

    // Row 1 is the first account, since row 0 is the add row in edit mode.
    list->didSelectRowAtIndexPath(list->tableView(), {1, 1});
    list->viewDidDisappear();
    QVERIFY(list->isEditing());
    list->viewDidDisappear();
    QVERIFY(!list->isEditing());
}

void BalanceListEditingTest::addRowsAddTheirSectionsKind_data()
{
    QTest::addColumn<int>("grouping");
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("kind");

    // Groupings are given as chooser indexes: 0 for assets, 1 for liabilities, 2 for all.
    QTest::newRow("assets 1: cash") << 0 << 1 << int(Balance::kCash);
    QTest::newRow("assets 2: other asset") << 0 << 2 << int(Balance::kOtherAsset);
    QTest::newRow("liabilities 1: credit card") << 1 << 1 << int(Balance::kCreditCard);
    QTest::newRow("liabilities 2: other liability") << 1 << 2 << int(Balance::kOtherLiability);
    // The same section number means different kinds in different groupings. Section 2 is the other
    // assets under assets but the credit cards under all, so an add row must take its kind from
    // the current grouping.
    QTest::newRow("all 2: credit card") << 2 << 2 << int(Balance::kCreditCard);
    QTest::newRow("all 3: other asset") << 2 << 3 << int(Balance::kOtherAsset);
    QTest::newRow("all 4: other liability") << 2 << 4 << int(Balance::kOtherLiability);
}

void BalanceListEditingTest::addRowsAddTheirSectionsKind()
{
    QFETCH(int, grouping);
    QFETCH(int, section);
    QFETCH(int, kind);

    EditingFixture f;
    QVERIFY(f.isValid());
    f.account(Balance::kCash, QStringLiteral("Cash"));
    auto list = shownList();
    // Another grouping first, so the add row's cell is a reused one.
    list->editDoneButtonClick();
    settleList(*list);
    choose(*list, grouping);
    QVERIFY(list->isEditing());

    // Row 0 is the add row of the section under test.
    auto* cell =
        qobject_cast<BalanceAddCellView*>(list->tableView()->cellForRowAtIndexPath({section, 0}));
    QVERIFY(cell);
    QTest::mouseClick(cell->addButton(), Qt::LeftButton);
    QCOMPARE(f.modal->presentedScreens().size(), 1);
    BalanceViewController* editor = presentedEditor(*f.modal);
    QVERIFY(editor);
    // Being new and having the section's kind are checked separately: an editor opened on the
    // existing cash account would fail the first, and one with a default kind would fail the
    // second.
    QVERIFY(editor->isNew());
    QCOMPARE(editor->item()->balanceType(), kind);
}

void BalanceListEditingTest::choosingRowInEditModeOpensEditor()
{
    EditingFixture f;
    QVERIFY(f.isValid());
    BalancePtr cash = f.account(Balance::kCash, QStringLiteral("Cash"));
    BalancePtr gone = f.deletedAccount(Balance::kCash, QStringLiteral("Gone"));
    auto list = shownList();
    list->editDoneButtonClick();
    settleList(*list);

    // A deleted account opens the editor too (where it can be restored).
    list->didSelectRowAtIndexPath(list->tableView(), {1, 2});
    BalanceViewController* editor = presentedEditor(*f.modal);
    QVERIFY(editor);
    QVERIFY(!editor->isNew());
    // The rows are 0 for adding, 1 for Cash and 2 for Gone, so {1, 2} must give the editor the
    // deleted account itself.
    QCOMPARE(editor->item(), gone);

    // Choosing the add row as a whole works like pressing its button. The recorder keeps earlier
    // screens, so the count goes to 2 and the editor looked at is the later one.
    list->didSelectRowAtIndexPath(list->tableView(), {1, 0});
    QCOMPARE(f.modal->presentedScreens().size(), 2);
    QVERIFY(presentedEditor(*f.modal)->isNew());
}

void BalanceListEditingTest::editingRulesForDeletedAccounts()
{
    EditingFixture f;
    QVERIFY(f.isValid());
    f.account(Balance::kCash, QStringLiteral("Cash"));
    f.deletedAccount(Balance::kCash, QStringLiteral("Gone"));
    auto list = shownList();
    // Asked before edit mode starts, when no row may be edited.
    QVERIFY(!list->canEditRowAtIndexPath({1, 0}));
    list->editDoneButtonClick();
    settleList(*list);

    // The add row counts as editable yet has no editing style and cannot be moved. These are three
    // separate answers, and changing one must not change the others.
    QVERIFY(list->canEditRowAtIndexPath({1, 0}));
    QVERIFY(!list->canMoveRowAtIndexPath({1, 0}));
    QCOMPARE(list->editingStyleForRowAtIndexPath({1, 0}),
             BalanceListViewController::EditingStyle::None);
    QVERIFY(list->canEditRowAtIndexPath({1, 1}));
    QCOMPARE(list->editingStyleForRowAtIndexPath({1, 1}),
             BalanceListViewController::EditingStyle::Delete);
    QVERIFY(!list->canEditRowAtIndexPath({1, 2}));
    // Nothing to delete on a deleted account.
    QVERIFY(!list->showDeleteMenuForRowAtIndexPath({1, 2}));
}

void BalanceListEditingTest::moveTargets_data()
{
    QTest::addColumn<IndexPath>("source");
    QTest::addColumn<IndexPath>("proposed");
    QTest::addColumn<IndexPath>("target");

    // Assets in edit mode: section 1 cash (add, A, B, C, deleted D), section 2 other assets.
    QTest::newRow("within the kind") << IndexPath{1, 3} << IndexPath{1, 1} << IndexPath{1, 1};
    // Row 0 belongs to the add row, so a proposal of {1, 0} is moved down to {1, 1}, the first
    // place an account can take.
    QTest::newRow("onto the add row: first")
        << IndexPath{1, 3} << IndexPath{1, 0} << IndexPath{1, 1};
    // A place the account cannot take gives back the source, not the nearest allowed row. From {1,
    // 1}, the proposals {2, 1}, {1, 4} and {1, 9} all give {1, 1}, although {1, 3} is the last
    // live row.
    QTest::newRow("another kind's section")
        << IndexPath{1, 1} << IndexPath{2, 1} << IndexPath{1, 1};
    QTest::newRow("onto a deleted account's place")
        << IndexPath{1, 1} << IndexPath{1, 4} << IndexPath{1, 1};
    QTest::newRow("past the list") << IndexPath{1, 1} << IndexPath{1, 9} << IndexPath{1, 1};
}

void BalanceListEditingTest::moveTargets()
{
    QFETCH(IndexPath, source);
    QFETCH(IndexPath, proposed);
    QFETCH(IndexPath, target);

    EditingFixture f;
    QVERIFY(f.isValid());
    for (const char* name : {"A", "B", "C"})
        f.account(Balance::kCash, QString::fromLatin1(name));
    f.deletedAccount(Balance::kCash, QStringLiteral("D"));
    f.account(Balance::kOtherAsset, QStringLiteral("House"));
    auto list = shownList();
    list->editDoneButtonClick();
    settleList(*list);
    // All four cash accounts must be listed, the deleted one included. Without D, row {1, 4} would
    // lie past the end and its data row would test a different case.
    QCOMPARE(list->cashFlowAssetsArray().size(), 4);

    QCOMPARE(list->targetIndexPathForMoveFromRowAtIndexPath(source, proposed), target);
}

void BalanceListEditingTest::moveNumbersWholeKindDeletedIncluded()
{
    EditingFixture f;
    QVERIFY(f.isValid());
    BalancePtr a = f.account(Balance::kCash, QStringLiteral("A"));
    BalancePtr b = f.account(Balance::kCash, QStringLiteral("B"));
    BalancePtr c = f.account(Balance::kCash, QStringLiteral("C"));
    BalancePtr gone = f.deletedAccount(Balance::kCash, QStringLiteral("D"));
    auto list = shownList();
    list->editDoneButtonClick();
    settleList(*list);
    // Choosing A beforehand lets the test see the selection follow the account and not the row:
    // its index goes from 0 to 1 once C is put in front.
    list->setCurrentBalance(a);

    // Asked directly, a move still keeps the deleted account last and in place.
    QVERIFY(!list->moveRowAtIndexPath({1, 4}, {1, 1}));
    QVERIFY(!list->moveRowAtIndexPath({1, 1}, {1, 4}));
    QCOMPARE(list->cashFlowAssetsArray(), QList<BalancePtr>({a, b, c, gone}));
    // The refused moves must leave the deleted account's stored position in step with the one in
    // memory.
    QCOMPARE(f.storedIndex(gone), gone->indexNumber());

    // Rows are one ahead of the array because of the add row. Moving {1, 3} to {1, 1} takes C from
    // index 2 to index 0, which turns A, B, C, D into C, A, B, D.
    QVERIFY(list->moveRowAtIndexPath({1, 3}, {1, 1}));
    const QList<BalancePtr> expected{c, a, b, gone};
    QCOMPARE(list->cashFlowAssetsArray(), expected);
    // The whole kind is numbered again from 0: C 0, A 1, B 2, D 3. The deleted account gets a
    // number too, so its position cannot clash with a live one. Memory and storage are both
    // checked, since either could be updated without the other.
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(expected[i]->indexNumber(), i);
        QCOMPARE(f.storedIndex(expected[i]), i);
    }
    // The chosen account stays chosen at its new place.
    QCOMPARE(list->selectedRowIndex(), 1);

    // Leaving edit mode and coming back reads the stored order.
    list->editDoneButtonClick();
    settleList(*list);
    list->editDoneButtonClick();
    settleList(*list);
    QCOMPARE(list->cashFlowAssetsArray(), expected);
}

void BalanceListEditingTest::dragAndDropMovesRow()
{
    EditingFixture f;
    QVERIFY(f.isValid());
    BalancePtr a = f.account(Balance::kCash, QStringLiteral("A"));
    BalancePtr b = f.account(Balance::kCash, QStringLiteral("B"));
    f.account(Balance::kOtherAsset, QStringLiteral("House"));
    auto list = shownList();
    list->editDoneButtonClick();
    settleList(*list);
    UIBaseTableView* table = list->tableView();
    // Pressed on the row, moved and released over the target row, as a hand does.
    const auto drag = [&](const IndexPath& from, const IndexPath& to) {
        // Both cells are looked up before the press, while the rows are still in their starting
        // places.
        UIBaseTableViewCell* source = table->cellForRowAtIndexPath(from);
        UIBaseTableViewCell* target = table->cellForRowAtIndexPath(to);
        QVERIFY(source && target);
        QTest::mousePress(source, Qt::LeftButton, {}, source->rect().center());
        // The two moves end at different points, so the second is a real movement within the
        // target row after the pointer has reached it.
        QTest::mouseMove(target, target->rect().center());
        QTest::mouseMove(target, target->rect().center() + QPoint(1, 1));
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->rect().center());
        settleList(*list);
    };

    // Onto the other assets: nothing moves.
    drag({1, 2}, {2, 1});
    QCOMPARE(list->cashFlowAssetsArray(), QList<BalancePtr>({a, b}));
    // Onto the add row: first.
    drag({1, 2}, {1, 0});
    // B was at {1, 2}. Dropping it on the add row puts it first, as the corresponding row of
    // moveTargets_data() expects.
    QCOMPARE(list->cashFlowAssetsArray(), QList<BalancePtr>({b, a}));
    QCOMPARE(f.storedIndex(b), 0);
    QCOMPARE(f.storedIndex(a), 1);
}

void BalanceListEditingTest::refusedMoveShowsStoredOrder()
{
    EditingFixture f;
    QVERIFY(f.isValid());
    BalancePtr a = f.account(Balance::kCash, QStringLiteral("A"));
    BalancePtr b = f.account(Balance::kCash, QStringLiteral("B"));
    auto list = shownList();
    list->editDoneButtonClick();
    settleList(*list);
    // Read before the trigger is installed, so these are the positions the refused move has to
    // fall back to.
    const int storedA = f.storedIndex(a);
    const int storedB = f.storedIndex(b);
    // The trigger aborts every update of the balance table while reads still work. The move thus
    // passes the list's own rules and fails only when it is stored.
    QVERIFY(f.profile->exec(QStringLiteral(
        "CREATE TRIGGER f BEFORE UPDATE ON `balance` BEGIN SELECT RAISE(ABORT, 'x'); END")));

    QVERIFY(!list->moveRowAtIndexPath({1, 2}, {1, 1}));
    QCOMPARE(list->cashFlowAssetsArray(), QList<BalancePtr>({a, b}));
    // The new numbers may not linger in the objects, or a later save would write an order the user
    // was told had failed. The user is told with exactly one alert.
    QCOMPARE(a->indexNumber(), storedA);
    QCOMPARE(b->indexNumber(), storedB);
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
    // The row shown is the stored one.
    auto* cell =
        qobject_cast<BalanceTableViewCell*>(list->tableView()->cellForRowAtIndexPath({1, 1}));
    QVERIFY(cell);
    QCOMPARE(cell->currentBalance(), a);
}

void BalanceListEditingTest::deleteThroughMenuSelectsGroupingHeader()
{
    EditingFixture f;
    QVERIFY(f.isValid());
    BalancePtr card = f.account(Balance::kCreditCard, QStringLiteral("Card"));
    BalancePtr loan = f.account(Balance::kOtherLiability, QStringLiteral("Loan"));
    // Declared before the list, which is given a pointer to it, so that it is destroyed after the
    // list.
    TransactionsListViewController reg;
    auto list = shownList();
    list->setTransactionListViewController(&reg);
    list->showLiabilities();
    list->setCurrentBalance(card);
    list->editDoneButtonClick();
    settleList(*list);

    // Under liabilities, section 1 holds the credit cards, so {1, 1} is Card. The menu is returned
    // without waiting for a choice, which lets the test trigger its single command itself.
    QMenu* menu = list->showDeleteMenuForRowAtIndexPath({1, 1});
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    menu->actions().first()->trigger();
    f.settle();
    settleList(*list);

    QVERIFY(!f.balances->getArrayByBalanceType(Balance::kCreditCard, false).contains(card));
    // The chosen account is gone, so the selection moves to the header of the whole grouping and
    // the register follows it. An index of -1 means that no account row is selected.
    QVERIFY(list->sectionHeaderAllLiabilities()->isSelected());
    QCOMPARE(list->selectedRowIndex(), -1);
    QCOMPARE(reg.contentType(), TransactionsListViewController::kContentAllLiabilities);
    QVERIFY(!loan->isDeleted());
}

void BalanceListEditingTest::deleteKeyOpensSameMenu()
{
    EditingFixture f;
    QVERIFY(f.isValid());
    f.account(Balance::kCash, QStringLiteral("Cash"));
    auto list = shownList();
    list->editDoneButtonClick();
    settleList(*list);

    // Outside a chosen row the key does nothing.
    QTest::keyClick(list.get(), Qt::Key_Delete);
    QVERIFY(!list->deleteMenu());
    list->tableView()->selectRowAtIndexPath({1, 1});
    QTest::keyClick(list.get(), Qt::Key_Delete);
    // The key opens the menu only now that a row is selected, and it offers the same single
    // command as the menu opened directly.
    QVERIFY(list->deleteMenu());
    QCOMPARE(list->deleteMenu()->actions().size(), 1);
    // Nothing is deleted before the menu's command is chosen.
    QCOMPARE(list->cashFlowAssetsArray().size(), 1);
    QVERIFY(!list->cashFlowAssetsArray().first()->isDeleted());
    // Closed by hand so that the open menu does not outlast the test.
    list->deleteMenu()->close();
}

void BalanceListEditingTest::helpFadesInAndOut()
{
    EditingFixture f;
    QVERIFY(f.isValid());
    f.account(Balance::kCash, QStringLiteral("Cash"));
    auto list = shownList();
    list->editDoneButtonClick();
    settleList(*list);

    // The help button is visible only in edit mode, which is why the mode is entered first.
    QTest::mouseClick(list->sectionHeaderCashFlowAssets()->helpButton(), Qt::LeftButton);
    QVERIFY(list->isHelpShown());
    QVERIFY(list->helpAnimation());
    // The animation's length and end value are checked instead of its progress, which keeps the
    // result independent of the machine's speed.
    QCOMPARE(list->helpAnimation()->duration(), BalanceListViewController::kHelpFadeInMs);
    QCOMPARE(list->helpAnimation()->endValue().toDouble(), 1.0);

    // Leaving edit mode closes it over half a second.
    list->editDoneButtonClick();
    QVERIFY(list->helpAnimation());
    QCOMPARE(list->helpAnimation()->duration(), BalanceListViewController::kHelpFadeOutMs);
    QCOMPARE(list->helpAnimation()->endValue().toDouble(), 0.0);
    // Help still counts as shown while it fades, so its end has to be waited for. The wait returns
    // as soon as the condition holds, and the 60 seconds are only an upper limit.
    QTRY_VERIFY_WITH_TIMEOUT(!list->isHelpShown(), 60000);
}

void BalanceListEditingTest::updateButtonOffersSetupWithoutLiveAccount()
{
    EditingFixture f;
    QVERIFY(f.isValid());
    f.account(Balance::kCash, QStringLiteral("Cash"));
    // Once used, direct connect stays reachable even after its account went.
    BalancePtr gone = f.deletedAccount(Balance::kCreditCard, QStringLiteral("Bank"));
    // The flag is set on an account already marked deleted, so it needs an edit of its own to
    // reach the store before the list is opened.
    gone->setUseDirectConnect(true);
    QVERIFY(f.balances->editObject(gone, true, SyncPtr(), false, false));
    f.settle();
    auto list = shownList();
    QVERIFY(!list->updateButton()->isHidden());

    // With no live direct connect account there is nothing to download, so the tap leads to an
    // offer to set one up. The wheel stays still and the tap is not counted.
    QTest::mouseClick(list->updateButton(), Qt::LeftButton);
    QCOMPARE(f.shell->offers().size(), 1);
    const AlertOffer offer = f.shell->offers().first();
    QCOMPARE(offer.title, Strings::text("DirectConnectTitle"));
    QCOMPARE(offer.message, Strings::text("DirectConnectOfferMessage"));
    QCOMPARE(offer.cancelButtonTitle, Strings::text("CancelButtonTitle"));
    QCOMPARE(offer.otherButtonTitles, QStringList{Strings::text("SetupTitle")});
    QVERIFY(!list->updateButton()->isAnimating());
    QCOMPARE(f.profile->provider().settingsHandler()->countDirectConnectButtonTap(), 0);

    // The first argument is the offer's index and the second the button: 0 cancels, 1 is the first
    // of the other buttons, here the setup one.
    QVERIFY(f.shell->answerOffer(0, 1));
    QCOMPARE(f.eventNames(),
             QStringList({QStringLiteral("BalanceTabTap"),
                          QStringLiteral("Direct Connect UpdateButton And Show Proposal"),
                          QStringLiteral("Direct Connect UpdateButton And Agree Proposal")}));
    QCOMPARE(f.modal->presentedScreens().size(), 1);
    auto* settings =
        f.modal->presentedScreens().first()->findChild<DirectConnectSettingsViewController*>();
    QVERIFY(settings);
    QVERIFY(settings->withChangeCash());
    QVERIFY(!settings->cashFlow());

    // The second tap makes a second offer, with index 1. Cancelling it is recorded as an event but
    // presents nothing, so the screen count stays at 1.
    QTest::mouseClick(list->updateButton(), Qt::LeftButton);
    QVERIFY(f.shell->answerOffer(1, 0));
    QCOMPARE(f.eventNames().last(),
             QStringLiteral("Direct Connect UpdateButton And Cancel Proposal"));
    QCOMPARE(f.modal->presentedScreens().size(), 1);
}

void BalanceListEditingTest::updateButtonFollowsDirectConnectSupport_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("shown");

    QTest::newRow("none, US") << QStringLiteral("en_US") << QStringLiteral("none") << true;
    QTest::newRow("none, CA") << QStringLiteral("en_CA") << QStringLiteral("none") << true;
    // US and CA show the button without any direct connect account, while DE needs one. A deleted
    // one is enough, because having used direct connect keeps the button there.
    QTest::newRow("none, DE") << QStringLiteral("de_DE") << QStringLiteral("none") << false;
    QTest::newRow("live, DE") << QStringLiteral("de_DE") << QStringLiteral("live") << true;
    QTest::newRow("deleted, DE") << QStringLiteral("de_DE") << QStringLiteral("deleted") << true;
    QTest::newRow("deleted, US") << QStringLiteral("en_US") << QStringLiteral("deleted") << true;
}

void BalanceListEditingTest::updateButtonFollowsDirectConnectSupport()
{
    QFETCH(QString, region);
    QFETCH(QString, account);
    QFETCH(bool, shown);

    // The system region is read once per process: another one runs this row in a process of its
    // own.
    if (QLocale::system().name() != region) {
        // Stops a chain of processes: if the region still differs in a process started for this
        // purpose, the row fails there and does not start another.
        QVERIFY2(!qEnvironmentVariableIsSet(kRegionRunVariable), "the region did not take");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL takes precedence over LANG and the other LC_ variables, so the row's region wins
        // whatever the machine is set to. For de_DE the value becomes de_DE.UTF-8.
        environment.insert(QStringLiteral("LC_ALL"), region + QStringLiteral(".UTF-8"));
        environment.insert(QString::fromLatin1(kRegionRunVariable), QStringLiteral("1"));
        QProcess run;
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        // Runs this same program with the function name and data tag joined by a colon, which Qt
        // Test takes as a request for that one row. It is a single argument, so the comma and
        // space in a tag such as "none, DE" survive.
        run.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char(':') +
                   QString::fromLatin1(QTest::currentDataTag())});
        QVERIFY(run.waitForFinished(240000));
        const QByteArray output = run.readAll();
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
                 output.constData());
        QVERIFY2(output.contains("PASS   : BalanceListEditingTest::"), output.constData());
        // The other process has made the check for this row, and repeating it here would use the
        // wrong region.
        return;
    }

    EditingFixture f;
    QVERIFY(f.isValid());
    f.account(Balance::kCash, QStringLiteral("Cash"));
    if (account != QStringLiteral("none")) {
        // No password is given: what matters for the button is that the account uses direct
        // connect, not that it could download.
        BalancePtr bank = f.directAccount(Balance::kCash, QStringLiteral("Bank"), {});
        QVERIFY(bank);
        if (account == QStringLiteral("deleted"))
            QVERIFY(f.markDeleted(bank));
    }
    auto list = shownList();
    QCOMPARE(!list->updateButton()->isHidden(), shown);
}

void BalanceListEditingTest::updateButtonDownloadsEveryDirectConnectAccount()
{
    test::FakeNetworkReachability network;
    BankSeams bank;
    EditingFixture f;
    QVERIFY(f.isValid());
    // The five accounts cover one case each. Wallet does not use direct connect, Checking and Card
    // are ready to download, No password has to be asked for one, and Closed is deleted and must
    // be left out despite its password.
    f.account(Balance::kCash, QStringLiteral("Wallet"));
    QVERIFY(f.directAccount(Balance::kCash, QStringLiteral("Checking"), QStringLiteral("pw1")));
    BalancePtr card =
        f.directAccount(Balance::kCreditCard, QStringLiteral("Card"), QStringLiteral("pw2"));
    QVERIFY(card);
    QVERIFY(f.directAccount(Balance::kCash, QStringLiteral("No password"), {}));
    BalancePtr closed =
        f.directAccount(Balance::kCash, QStringLiteral("Closed"), QStringLiteral("pw3"));
    QVERIFY(closed && f.markDeleted(closed));
    // Set before the click, because the loaders read it on the download queue.
    bank.importingAccount = card->name();
    TransactionsListViewController reg;
    auto list = shownList();
    list->setTransactionListViewController(&reg);

    QTest::mouseClick(list->updateButton(), Qt::LeftButton);
    QVERIFY(f.shell->offers().isEmpty());
    QVERIFY(f.eventNames().contains(QStringLiteral("Use Direct Connect")));
    QCOMPARE(f.profile->provider().settingsHandler()->countDirectConnectButtonTap(), 1);
    // Counts the timers that were made instead of asking whether the wheel is turning, since the
    // answer then holds even if the downloads are already over.
    QVERIFY(list->updateButton()->timersMade() > 0);
    QVERIFY(!list->statusLabel()->isHidden());

    // Only the card got new transactions: its row is marked and the register shows its import.
    QTRY_COMPARE_WITH_TIMEOUT(reg.contentType(),
                              TransactionsListViewController::kContentLastImported, 60000);
    f.settle();
    QCOMPARE(bank.downloadedNames(),
             QStringList({QStringLiteral("Card"), QStringLiteral("Checking")}));
    // A single request for the one account without a password. Wallet and Closed must appear
    // neither here nor among the downloads.
    QCOMPARE(bank.askedFor, QList<QStringList>{QStringList{QStringLiteral("No password")}});
    QCOMPARE(reg.object(), card);
    // The list started on the assets, where Card has no row, so it must change the grouping before
    // it can select it.
    QCOMPARE(list->cashflow_selection(), BalanceListViewController::kGroupingLiabilities);
    QCOMPARE(list->getCurrentBalance(), card);
    QCOMPARE(list->statusAnimation()->endValue().toDouble(), 0.0);
    // The wheel finishes its turn before it stops.
    QTRY_VERIFY_WITH_TIMEOUT(!list->updateButton()->isAnimating(), 60000);
}

// Calls the download callbacks directly, without a bank or network, so each stage of the status
// line can be checked on its own.
void BalanceListEditingTest::downloadCallbacksDriveStatusLine()
{
    EditingFixture f;
    QVERIFY(f.isValid());
    BalancePtr cash = f.account(Balance::kCash, QStringLiteral("Cash"));
    BalancePtr card = f.account(Balance::kCreditCard, QStringLiteral("Card"));
    TransactionsListViewController reg;
    auto list = shownList();
    list->setTransactionListViewController(&reg);

    list->directConnectSyncBegin();
    QVERIFY(list->updateButton()->isAnimating());
    QCOMPARE(list->statusLabel()->text(), Strings::text("DirectConnectShortDownloadMessage"));
    QCOMPARE(list->statusAnimation()->duration(), BalanceListViewController::kStatusFadeInMs);

    list->directConnectSyncCompleteAndShowItem(card);
    QCOMPARE(list->cashflow_selection(), BalanceListViewController::kGroupingLiabilities);
    QCOMPARE(list->getCurrentBalance(), card);
    QCOMPARE(reg.object(), card);
    QCOMPARE(reg.contentType(), TransactionsListViewController::kContentLastImported);
    QCOMPARE(list->statusAnimation()->duration(), BalanceListViewController::kStatusFadeOutMs);
    QCOMPARE(list->statusAnimation()->endValue().toDouble(), 0.0);
    // Waits for the first message to be fully gone, so the visibility checked below can only come
    // from the summary text.
    QTRY_VERIFY_WITH_TIMEOUT(list->statusLabel()->isHidden(), 60000);

    list->directConnectSyncCompleteAndShowText(QStringLiteral("3 accounts updated"));
    QCOMPARE(list->statusLabel()->text(), QStringLiteral("3 accounts updated"));
    QVERIFY(!list->statusLabel()->isHidden());
    // A summary fades with a duration of its own, separate from the one used when an account is
    // shown.
    QCOMPARE(list->statusAnimation()->duration(),
             BalanceListViewController::kStatusSummaryFadeOutMs);
}

void BalanceListEditingTest::statusButtonOpensPopoverAndTurningClosesIt()
{
    EditingFixture f;
    QVERIFY(f.isValid());
    f.account(Balance::kCash, QStringLiteral("Cash"));
    BalancePtr second = f.account(Balance::kCash, QStringLiteral("Second"));
    // The list is placed inside a real window here, because turning is a change of the window's
    // shape. The window is the list's parent and deletes it, which is why the list is a plain
    // pointer.
    QWidget window;
    window.resize(1024, 768);
    auto* list = new BalanceListViewController(&window);
    list->setGeometry(QRect(QPoint(), BalanceListViewController::kContentSize));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    list->loadViewIfNeeded();
    list->viewDidAppear();
    settleList(*list);

    // Outside edit mode there is no add row, so {1, 1} is the second account and not the first.
    auto* cell =
        qobject_cast<BalanceTableViewCell*>(list->tableView()->cellForRowAtIndexPath({1, 1}));
    QVERIFY(cell);
    QCOMPARE(cell->currentBalance(), second);
    list->ofxInfoButtonClick(cell);
    PopoverController* popover = list->currentPopover();
    QVERIFY(popover);
    auto* content = qobject_cast<BalanceStatusViewController*>(popover->contentViewController());
    QVERIFY(content);
    QCOMPARE(content->item(), second);
    QCOMPARE(content->balanceListViewController(), list);
    // Opening the status also selects its row, here the account at index 1.
    QCOMPARE(list->selectedRowIndex(), 1);

    // A second tap replaces the popover.
    list->ofxInfoButtonClick(cell);
    QVERIFY(list->currentPopover() && list->currentPopover() != popover);

    // Wider than high, then the other way: the popover goes.
    window.resize(1000, 760);
    QCoreApplication::processEvents();
    QVERIFY(list->currentPopover());
    // At 1000 by 760 the window was still wider than high and the popover stayed. Now the height
    // exceeds the width, so this counts as a turn and not as a mere resize.
    window.resize(768, 1024);
    QTRY_VERIFY_WITH_TIMEOUT(!list->currentPopover(), 60000);
}

// Supplies main() with a widget application and Qt Test's command line, which the region test
// depends on when it runs this program again for one row.
QTEST_MAIN(BalanceListEditingTest)
#include "tst_balancelistediting.moc"
