/*
 * Takes the transaction editor through its endings, namely save, cancel, back, delete and plain
 * closing, and checks what each leaves behind. A test presents an editor through a recording
 * presenter, fills in rows, presses a button and waits for the loading queue and the main thread.
 * It then compares four witnesses: the alerts recorded by the shell, the presenter's calls, the
 * close notifications and the rows in the database. Failures are provoked with SQL triggers that
 * abort writes or with a folder that refuses them. The fixture is declared before the presenter
 * scope, so editors go before the profile they use.
 */
#include "TransactionEditorFixture.h"
#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Strings.h"
#include "logic/AttachmentLogic.h"
#include "logic/ClassTypeLogic.h"
#include "model/ClassType.h"
#include "model/ImageAttachment.h"
#include "platform/Analytics.h"
#include "support/FaultyFolder.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/UICustomSwitch.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UISwitchTableViewCell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

using namespace dorvask;
using test::day;

namespace {

// Editors opened here are presented the way the openers present them, through a recording
// presenter, so a test sees the stack taken down. The presenter owns them.
struct PresenterScope
{
    // The member is initialised before this body runs, although it is declared at the end of the
    // struct.
    PresenterScope() { ModalPresenter::setCurrent(presenter); }
    ~PresenterScope()
    {
        // The presenter is taken out of service before it is released, so code running during the
        // teardown can't present through it any more.
        ModalPresenter::setCurrent(nullptr);
        presenter.reset();
        // Carries out pending deleteLater calls now. No event loop may come round to them before
        // the fixture is destroyed, and the editors must not outlive it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A copy would take the current presenter away when it is destroyed, while the original is
    // still in use.
    PresenterScope(const PresenterScope&) = delete;
    PresenterScope& operator=(const PresenterScope&) = delete;

    // Works from the recorded calls: one that starts with "dismiss " counts, unless it goes on
    // with "refused", which records an attempt that left the stack up.
    [[nodiscard]] bool dismissed() const
    {
        for (const QString& call : presenter->calls()) {
            if (call.startsWith(QLatin1String("dismiss ")) &&
                !call.startsWith(QLatin1String("dismiss refused")))
                return true;
        }
        return false;
    }

    std::shared_ptr<RecordingModalPresenter> presenter =
        std::make_shared<RecordingModalPresenter>();
};

// The userInfo of every "TransactionViewModalControllerClose" posted while it lives.
struct CloseNotifications
{
    CloseNotifications()
    {
        (void)NotificationCenter::defaultCenter().addObserver(
            QString(notifications::kTransactionViewModalControllerClose), &context,
            [this](const Notification& n) { posted.append(n.userInfo); });
    }

    // The transaction the n-th notification carried; null when it carried none.
    [[nodiscard]] KeyedObjectPtr object(int n) const
    {
        // QList::value gives an empty map for an index past the end, so asking for a notification
        // that didn't come is harmless and ends in the same null as one without a transaction.
        return keyedobject::fromVariant(posted.value(n).value(
            QString(TransactionViewModalController::kCloseNotificationObjectKey)));
    }

    QList<QVariantMap> posted;
    // Declared after the list and therefore destroyed before it, so the list the observer appends
    // to is still there when its context goes.
    QObject context;
};

// The navigation stack takes the editor and the presenter takes the stack, so callers don't delete
// what they get back. adopt comes last and makes this editor the one that the fixture's rowNamed,
// rowObject, reload and editor refer to.
TransactionViewModalController* present(test::TransactionEditorFixture& f, PresenterScope& scope,
                                        const test::TransactionEditorFixture::TransactionPtr& t,
                                        bool isEditing)
{
    auto* editor = new TransactionViewModalController(t, isEditing);
    editor->setShowClassTypeSegmentControll(true);
    auto* stack = new NavigationController(editor);
    stack->resize(540, 620);
    scope.presenter->presentModal(stack, nullptr, false);
    stack->show();
    // Runs the events that showing the stack has queued, so the rows can be used as soon as this
    // returns.
    QCoreApplication::processEvents();
    return f.adopt(editor);
}

// Null when the adopted editor has no such row or the row is of another kind. Tests check this
// first, since which amount rows exist depends on the transaction type.
UIDigitsDisplayTableViewCell* amountRow(const test::TransactionEditorFixture& f, const char* key)
{
    return qobject_cast<UIDigitsDisplayTableViewCell*>(f.rowNamed(QLatin1String(key)));
}

// Goes by the translated caption and returns the first match, or null. Hidden buttons are found
// too, which the test of the paid switch needs in order to see the button hidden.
QAbstractButton* deleteButton(const TransactionViewModalController* editor)
{
    for (QAbstractButton* button : editor->findChildren<QAbstractButton*>()) {
        if (button->text() == Strings::text("DeleteItemButtonTitle"))
            return button;
    }
    return nullptr;
}

// The save stores on the profile's loading queue and answers on the main thread.
void waitForSave(test::TransactionEditorFixture& f)
{
    // The order matters: the queue has to finish first, because only then has its answer been sent
    // to the main thread, where settle lets it arrive.
    f.profile->provider().q_loadData().waitUntilIdle();
    f.settle();
}

int storedRows(const test::TransactionEditorFixture& f)
{
    // Counts every row of the table, including any that are merely marked as deleted.
    return f.profile->firstText(QStringLiteral("SELECT COUNT(*) FROM `transactions`")).toInt();
}

QString storedSum(const test::TransactionEditorFixture& f, const QString& key)
{
    // The result is text as SQLite writes it, so a sum of 20 reads "20.0". A key without a row
    // gives an empty string, which tests use to show that nothing was stored.
    return f.profile->firstText(
        QStringLiteral("SELECT `sum` FROM `transactions` WHERE `primaryKey` = '%1'").arg(key));
}

int databaseAlerts(const test::TransactionEditorFixture& f)
{
    // Counts exact matches only; other alerts are caught by comparing the size of shellAlerts as
    // well.
    return int(f.shell->errorAlerts().count(Strings::text("ErrorWorkDatabaseMessage")));
}

// The alerts the logic showed through the shell, as "error: <text>" or "alert: <text>".
QStringList shellAlerts(const test::TransactionEditorFixture& f)
{
    QStringList shown;
    for (const QString& call : f.shell->calls()) {
        // The prefixes stay in the text and the order is kept, so comparing the whole list checks
        // the kind of alert, its wording and that there was no other.
        if (call.startsWith(QLatin1String("error: ")) || call.startsWith(QLatin1String("alert: ")))
            shown.append(call);
    }
    return shown;
}

// A registered expense of 30 on the account with the profile's default class, stored.
test::TransactionEditorFixture::TransactionPtr
storedExpense(test::TransactionEditorFixture& f, const std::shared_ptr<Categories>& category)
{
    auto t = std::make_shared<Transaction>();
    t->setTransactionType(f.types->getTransactionTypeByIdentifier(TransactionType::Expense));
    t->setTransactionClassType(Transaction::Registered);
    t->setCashFlow(f.cash);
    t->setCategory(category);
    t->setSum(30);
    t->setDate(day(2024, 3, 5));
    // Without a periodicity it is a single expense, in contrast to the fixture's monthly plan.
    t->setPeriodicity(nullptr);
    if (auto* classes = f.profile->provider().logicFor<ClassTypeLogic, ClassType>())
        t->setClassType(classes->getDefaultClassType());
    // A failed store is reported as null; callers check for that before they open an editor on the
    // result.
    if (!f.logic->addObject(t, true, SyncPtr(), false, false))
        return nullptr;
    // Finishes what the store has set off, so a balance or row count read by the caller afterwards
    // already includes this expense.
    f.settle();
    return t;
}

// The open dates of the fixture's monthly series from March to May 2024, as "MM-dd".
QStringList openPlanDates(test::TransactionEditorFixture& f)
{
    QStringList dates;
    // An untouched series gives 03-15, 04-15 and 05-15; deleting only the April occurrence leaves
    // 03-15 and 05-15.
    for (const QDateTime& date :
         f.logic->onlyPlanDateArray(f.plan, day(2024, 3, 1, 0), day(2024, 5, 31, 23), false))
        dates.append(date.toString(QStringLiteral("MM-dd")));
    return dates;
}

bool isGone(test::TransactionEditorFixture& f, const QString& key)
{
    // A transaction counts as gone both when its row no longer exists and when the row is still
    // there but marked as deleted.
    const auto stored = f.logic->getObjectFromBase(key);
    return !stored || stored->isDeleted();
}

// The editor's own folder for new attachments ("tmpData/<token>"), read from the path of its first
// picture ("<folder>/images/<name>.png").
QString pictureFolder(const TransactionViewModalController* editor)
{
    // Needs at least one picture in the editor. From "tmpData/<token>/images/<name>.png" the inner
    // absolutePath gives the images folder and the outer one the folder above it, whose name is
    // the token.
    return QFileInfo(QFileInfo(editor->imageArray().first()->path()).absolutePath()).absolutePath();
}

QStringList texts(const QStringList& keys)
{
    QStringList out;
    // Keeps the order of the keys, because the captions are compared with an alert's buttons from
    // left to right.
    for (const QString& key : keys)
        out.append(Strings::text(key.toUtf8().constData()));
    return out;
}

// Flips the paid switch the way a tap does: the switch moves, then says so.
void flipPaid(UISwitchTableViewCell* cell)
{
    // The cell moves before the signal is sent, so the value sent is the new state and a listener
    // that looks at the cell finds the same one.
    cell->setOn(!cell->isOn());
    emit cell->customSwitch()->valueChanged(cell->isOn());
}

} // namespace

// Each run creates its own profile, presenter and recorders, so a trigger or a changed series in
// one doesn't reach the next.
class TransactionEditorSaveTest : public QObject
{
    Q_OBJECT

private slots:
    void refusedSaveKeepsTheFormOpenWithItsValues_data();
    void refusedSaveKeepsTheFormOpenWithItsValues();
    void liabilityPaymentStoresTheTotalOfItsParts();
    void savedNewTransactionClosesAndHandsOverItsDate();
    void cancelPostsThePreparedTransactionOrNothing_data();
    void cancelPostsThePreparedTransactionOrNothing();
    void failingStoreIsToldAndKeepsTheFormOpen_data();
    void failingStoreIsToldAndKeepsTheFormOpen();
    void failedSaveKeepsTheEditorOpenAndSaysWhy_data();
    void failedSaveKeepsTheEditorOpenAndSaysWhy();
    void deleteAsksWhatToDeleteAndDeletesIt_data();
    void deleteAsksWhatToDeleteAndDeletesIt();
    void failingDeleteShowsTheDatabaseAlertOnceAndKeepsTheTransaction_data();
    void failingDeleteShowsTheDatabaseAlertOnceAndKeepsTheTransaction();
    void attachmentTokenIsGivenBackHoweverTheEditorEnds_data();
    void attachmentTokenIsGivenBackHoweverTheEditorEnds();
    void paidSwitchHidesAndShowsTheDeleteButton();
    void changedAmountOfOneMonthChangesItAndTheLaterMonths();
};

// The first column selects how the test is set up. The second holds the whole recorded line, since
// one refusal is shown as an error and the other as a plain alert.
void TransactionEditorSaveTest::refusedSaveKeepsTheFormOpenWithItsValues_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("shown");

    QTest::newRow("liability payment without liability")
        << "liability"
        << QStringLiteral("error: ") + Strings::text("TransactionErrorLiabilitiesText");
    QTest::newRow("category that got a subcategory since it was saved")
        << "parent" << QStringLiteral("alert: ") + Strings::text("ParentCategoryUseError");
}

// Notes the type, category, account, date and amount before the save and compares them afterwards,
// so a refusal may neither close the form, nor write a row, nor reset what the user has entered.
void TransactionEditorSaveTest::refusedSaveKeepsTheFormOpenWithItsValues()
{
    QFETCH(QString, refusal);
    QFETCH(QString, shown);
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    PresenterScope scope;
    CloseNotifications closes;

    TransactionViewModalController* editor = nullptr;
    const char* amountKey = "SumCellTitle";
    double amount = 30;
    if (refusal == QLatin1String("liability")) {
        editor = present(f, scope, f.prepared(day(2024, 3, 5), f.cash), false);
        editor->changeTransactionType(
            f.types->getTransactionTypeByIdentifier(TransactionType::Repayment));
        // The amount rows of a repayment are there only once the table is rebuilt for the new
        // type.
        f.reload();
        amountKey = "InterestTitle";
        amount = 12.5;
        QVERIFY(amountRow(f, amountKey));
        amountRow(f, amountKey)->setValue(amount);
    } else {
        // The expense is stored while its category has no child yet, so it is valid at that time
        // and becomes unacceptable only through the row inserted below.
        const auto home = f.addCategory(QStringLiteral("Home"), 2);
        QVERIFY(home);
        const auto t = storedExpense(f, home);
        QVERIFY(t);
        // The subcategory arrives from another device: adding one here would move the
        // category's transactions under it instead.
        QVERIFY(f.profile->exec(QStringLiteral("INSERT INTO `category` (`primaryKey`, `name`, "
                                               "`flowType`, `parentPrimaryKey`) VALUES ('%1', "
                                               "'Rent', 2, '%2')")
                                    .arg(BaseObject::generateNewPrimaryKey(), home->primaryKey())));
        editor = present(f, scope, t, true);
    }
    QVERIFY(editor);
    // Counted after the setup, so the expense stored for the second case is already included.
    const int rows = storedRows(f);
    const int type = editor->shownTypeIdentifier();
    const auto category = f.rowObject<Categories>(QStringLiteral("CategoryTypeName"));
    const QDateTime date = f.rowNamed(QStringLiteral("DateItem"))->item().toDateTime();
    // Without this the later comparison of categories could pass with null on both sides.
    QVERIFY(refusal != QLatin1String("parent") || category);

    editor->saveButtonClick();
    waitForSave(f);

    // Exactly one message: a second one, or the same one shown twice, fails as well.
    QCOMPARE(shellAlerts(f), QStringList{shown});
    QVERIFY(!scope.dismissed());
    QVERIFY(closes.posted.isEmpty());
    QVERIFY(f.editor());
    QCOMPARE(storedRows(f), rows);
    QVERIFY(amountRow(f, amountKey));
    QCOMPARE(amountRow(f, amountKey)->value(), amount);
    QCOMPARE(editor->shownTypeIdentifier(), type);
    QCOMPARE(f.rowObject<Categories>(QStringLiteral("CategoryTypeName")), category);
    QCOMPARE(f.rowObject<Balance>(QStringLiteral("CashFlowCellName")), f.cash);
    QCOMPARE(f.rowNamed(QStringLiteral("DateItem"))->item().toDateTime(), date);
}

// A repayment's sum isn't typed in but added up from its parts: 12.5 interest, 300 principal and
// 50 extra payment give 362.5.
void TransactionEditorSaveTest::liabilityPaymentStoresTheTotalOfItsParts()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    PresenterScope scope;
    TransactionViewModalController* editor =
        present(f, scope, f.prepared(day(2024, 3, 5), f.cash), false);
    editor->changeTransactionType(
        f.types->getTransactionTypeByIdentifier(TransactionType::Repayment));
    // Without a liability the save would be refused, as refusedSaveKeepsTheFormOpenWithItsValues
    // shows.
    editor->setLiability(f.liability, false);
    f.reload();
    const QList<std::pair<const char*, double>> parts{
        {"InterestTitle", 12.5}, {"PrincipalTitle", 300}, {"ExtraPaymentTitle", 50}};
    for (const auto& [key, value] : parts) {
        QVERIFY2(amountRow(f, key), key);
        amountRow(f, key)->setValue(value);
    }
    // Read before the save because a successful one closes the editor, which may be gone by the
    // time the key is needed.
    const QString key = editor->item()->primaryKey();

    editor->saveButtonClick();
    waitForSave(f);

    QCOMPARE(shellAlerts(f), QStringList());
    QCOMPARE(storedSum(f, key), QStringLiteral("362.5"));
}

void TransactionEditorSaveTest::savedNewTransactionClosesAndHandsOverItsDate()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    PresenterScope scope;
    CloseNotifications closes;
    // Carries a time of day, so the comparison with the date handed back would also notice lost
    // hours or minutes.
    const QDateTime date = day(2024, 3, 5, 9, 30);
    TransactionViewModalController* editor = present(f, scope, f.prepared(date, f.cash), false);
    QVERIFY(amountRow(f, "SumCellTitle"));
    amountRow(f, "SumCellTitle")->setValue(20);
    QList<QVariant> handedBack;
    connect(editor, &UIBaseViewController::itemSelected, editor,
            [&handedBack](UIBaseViewController*, const QVariant& v) { handedBack.append(v); });
    // Holds the transaction beyond the life of the editor, which is deleted before the last checks
    // use its key.
    const auto item = editor->item();

    editor->saveButtonClick();
    // Up until the store has answered.
    QVERIFY(editor->isSaving());
    QVERIFY(!scope.dismissed());
    waitForSave(f);

    // One date and one notification are expected, so a save that reports itself twice fails here.
    QCOMPARE(handedBack, QList<QVariant>{QVariant(date)});
    QCOMPARE(closes.posted.size(), 1);
    QCOMPARE(closes.object(0), item);
    QVERIFY(scope.dismissed());
    // The dismissed stack is deleted later and not at once; this carries the deletion out so that
    // the fixture's pointer to the editor can be seen to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f.editor());
    QCOMPARE(storedSum(f, item->primaryKey()), QStringLiteral("20.0"));
    QCOMPARE(shellAlerts(f), QStringList());
}

// The cases differ in what the close notification carries: a new transaction is passed along, an
// edited one isn't.
void TransactionEditorSaveTest::cancelPostsThePreparedTransactionOrNothing_data()
{
    QTest::addColumn<bool>("editing");
    QTest::newRow("new transaction") << false;
    QTest::newRow("edited transaction") << true;
}

// Whichever transaction was open, the 55 typed into the form must not reach the database.
void TransactionEditorSaveTest::cancelPostsThePreparedTransactionOrNothing()
{
    QFETCH(bool, editing);
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    PresenterScope scope;
    CloseNotifications closes;
    // Stored in both cases, so there is a row with a known sum of 30 to compare even when the form
    // shows a new transaction.
    const auto stored = storedExpense(f, f.food);
    QVERIFY(stored);
    const auto opened = editing ? stored : f.prepared(day(2024, 3, 5), f.cash);
    TransactionViewModalController* editor = present(f, scope, opened, editing);
    QVERIFY(amountRow(f, "SumCellTitle"));
    amountRow(f, "SumCellTitle")->setValue(55);
    const int rows = storedRows(f);

    editor->cancelButtonClick();

    QCOMPARE(closes.posted.size(), 1);
    if (editing)
        QVERIFY(closes.posted.first().isEmpty());
    else
        QCOMPARE(closes.object(0), KeyedObjectPtr(opened));
    QVERIFY(scope.dismissed());
    // No save is expected, but one started by mistake would still be under way; waiting gives it
    // the time to show up in the counts.
    waitForSave(f);
    QCOMPARE(storedRows(f), rows);
    QCOMPARE(storedSum(f, stored->primaryKey()), QStringLiteral("30.0"));
}

// A new transaction is stored with an INSERT and an edited one with an UPDATE, so each case blocks
// the statement its own save needs.
void TransactionEditorSaveTest::failingStoreIsToldAndKeepsTheFormOpen_data()
{
    QTest::addColumn<bool>("editing");
    QTest::newRow("new transaction, insert refused") << false;
    QTest::newRow("edited transaction, update refused") << true;
}

// A failed store has to leave no trace in the table, in the transaction object, in the account's
// balance or in the form, and the attachment folder must remain reserved for another attempt.
void TransactionEditorSaveTest::failingStoreIsToldAndKeepsTheFormOpen()
{
    QFETCH(bool, editing);
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    PresenterScope scope;
    CloseNotifications closes;
    const auto stored = storedExpense(f, f.food);
    QVERIFY(stored);
    TransactionViewModalController* editor =
        present(f, scope, editing ? stored : f.prepared(day(2024, 3, 5), f.cash), editing);
    QVERIFY(amountRow(f, "SumCellTitle"));
    amountRow(f, "SumCellTitle")->setValue(77);
    // Adding a picture creates the editor's folder and reserves its token, which gives the test
    // something that the failed save could lose.
    QVERIFY(editor->addImage(QImage(8, 8, QImage::Format_RGB32)));
    const QString picture = editor->imageArray().first()->path();
    const QString token = QDir(pictureFolder(editor)).dirName();
    QVERIFY(AttachmentLogic::isTokenOwned(token));
    const QString key = editor->item()->primaryKey();
    const int rows = storedRows(f);
    const double balance = f.cash->sum();
    // RAISE(ABORT) undoes the statement and makes it fail. The trigger is created only after the
    // setup, which itself has to write to the same table.
    QVERIFY(f.profile->exec(QStringLiteral("CREATE TRIGGER f BEFORE %1 ON `transactions` BEGIN "
                                           "SELECT RAISE(ABORT, 'x'); END")
                                .arg(editing ? QLatin1String("UPDATE") : QLatin1String("INSERT"))));

    editor->saveButtonClick();
    waitForSave(f);

    // The user is told, and the form stays up as it was filled in, to save again or cancel.
    QCOMPARE(databaseAlerts(f), 1);
    // Together with the line above: the database alert came once and nothing else was shown beside
    // it.
    QCOMPARE(shellAlerts(f).size(), 1);
    QVERIFY(closes.posted.isEmpty());
    QVERIFY(!scope.dismissed());
    QVERIFY(!editor->isSaving());
    QCOMPARE(amountRow(f, "SumCellTitle")->value(), 77.0);
    QCOMPARE(editor->imageArray().size(), 1);
    QCOMPARE(storedRows(f), rows);
    QCOMPARE(storedSum(f, stored->primaryKey()), QStringLiteral("30.0"));
    // The object in memory is checked as well as the row, since the 77 from the form must not stay
    // in a transaction that couldn't be stored.
    QCOMPARE(stored->sum(), 30.0);
    QCOMPARE(f.cash->sum(), balance);
    // Empty text means that no row with the new key exists.
    if (!editing)
        QVERIFY(storedSum(f, key).isEmpty());
    // The picture and its folder stay the editor's until it goes.
    QVERIFY(QFile::exists(picture));
    QVERIFY(AttachmentLogic::isTokenOwned(token));
    // Cancelling ends the editor, and only with that is the token given back.
    editor->cancelButtonClick();
    QVERIFY(scope.dismissed());
    QVERIFY(!AttachmentLogic::isTokenOwned(token));
}

// The word must occur in the message itself, so the test needs the English texts. The fault
// travels as an int and is cast back where it is used.
void TransactionEditorSaveTest::failedSaveKeepsTheEditorOpenAndSaysWhy_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("word");
    QTest::newRow("disk full") << int(test::FaultyFolder::Fault::Full) << "ErrorDatabaseFullMessage"
                               << "full";
    QTest::newRow("read-only folder")
        << int(test::FaultyFolder::Fault::ReadOnly) << "ErrorDatabaseReadOnlyMessage"
        << "read-only";
}

// Sends the same form through three failed saves and a fourth that succeeds. An alert that is
// still open absorbs the next failure, a closed one doesn't, and the failures must leave neither
// rows nor damage behind.
void TransactionEditorSaveTest::failedSaveKeepsTheEditorOpenAndSaysWhy()
{
    QFETCH(int, fault);
    QFETCH(QString, key);
    QFETCH(QString, word);
    // Before the profile opens, so that its connection meets the faults.
    test::FaultyFolder folder;
    QVERIFY(folder.isInstalled());
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    // The path is known only once the fixture has created its profile, so the folder is named here
    // although the fault layer had to be installed earlier.
    folder.setFolder(f.profile->documents().path());
    PresenterScope scope;
    CloseNotifications closes;
    TransactionViewModalController* editor =
        present(f, scope, f.prepared(day(2024, 3, 5), f.cash), false);
    QVERIFY(amountRow(f, "SumCellTitle"));
    amountRow(f, "SumCellTitle")->setValue(77);
    const int rows = storedRows(f);
    const QString text = Strings::text(key.toUtf8().constData());
    QVERIFY(text.contains(word));
    // Switched on only now, so that opening the profile and filling in the form still work.
    folder.setFault(test::FaultyFolder::Fault(fault));

    editor->saveButtonClick();
    waitForSave(f);
    // Shows that writes really were refused by the folder and that the save didn't fail for some
    // other reason.
    QVERIFY(folder.refusals() > 0);
    QCOMPARE(f.shell->errorAlerts(), QStringList{text});
    QVERIFY(!scope.dismissed());
    QCOMPARE(amountRow(f, "SumCellTitle")->value(), 77.0);

    // Failing again while the alert is still up: folded into it.
    const int foldedBefore = f.profile->provider().foldedDatabaseFailures();
    editor->saveButtonClick();
    waitForSave(f);
    // The list still has one entry; the second failure shows only in the counter of folded ones,
    // which must have grown.
    QCOMPARE(f.shell->errorAlerts(), QStringList{text});
    QVERIFY(f.profile->provider().foldedDatabaseFailures() > foldedBefore);

    // Once the user closed it, the next failure is told again.
    f.shell->dismissErrorAlerts();
    editor->saveButtonClick();
    waitForSave(f);
    // The record also keeps alerts that were closed, so being told again shows as a second,
    // identical entry.
    QCOMPARE(f.shell->errorAlerts(), (QStringList{text, text}));
    QVERIFY(closes.posted.isEmpty());
    QCOMPARE(storedRows(f), rows);

    // With the fault gone the same form saves, and the file is whole.
    folder.setFault(test::FaultyFolder::Fault::None);
    editor->saveButtonClick();
    waitForSave(f);
    QVERIFY(scope.dismissed());
    // One more row and not four: the three failed attempts have left nothing that the successful
    // save adds to.
    QCOMPARE(storedRows(f), rows + 1);
    // SQLite answers this check with the single row "ok" when it finds no damage in the file.
    QCOMPARE(f.profile->firstText(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

// A series offers to delete everything or just the month that is open; any other transaction
// offers a plain OK. The keys are listed in the order of the buttons, which is part of what is
// checked.
void TransactionEditorSaveTest::deleteAsksWhatToDeleteAndDeletesIt_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("answer");

    const QStringList series{QStringLiteral("CancelButtonTitle"),
                             QStringLiteral("DeleteAllPlanButtonTitle"),
                             QStringLiteral("DeleteCurrentPlanButtonTitle")};
    const QStringList single{QStringLiteral("CancelButtonTitle"), QStringLiteral("OkButtonTitle")};
    QTest::newRow("monthly series, this month")
        << "series" << series << "DeleteCurrentPlanButtonTitle";
    QTest::newRow("monthly series, all of it") << "series" << series << "DeleteAllPlanButtonTitle";
    QTest::newRow("monthly series, cancelled") << "series" << series << "CancelButtonTitle";
    QTest::newRow("one-off planned") << "one-off" << single << "OkButtonTitle";
    QTest::newRow("registered") << "registered" << single << "OkButtonTitle";
}

// Opens one of three kinds of transaction, presses the delete button, checks the question word for
// word and follows the chosen answer through to the database and to the folder of collected
// pictures.
void TransactionEditorSaveTest::deleteAsksWhatToDeleteAndDeletesIt()
{
    QFETCH(QString, opened);
    QFETCH(QStringList, buttons);
    QFETCH(QString, answer);
    // Every date of the series lies ahead, so the lists offer it as planned.
    const ScopedFixedClock clock(day(2024, 1, 1, 0));
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    PresenterScope scope;
    CloseNotifications closes;

    test::TransactionEditorFixture::TransactionPtr t;
    QString storedKey;
    if (opened == QLatin1String("series")) {
        t = TransactionLogic::childTransaction(f.plan, day(2024, 4, 15));
        // What is watched is the stored plan behind the series, because the editor is opened on a
        // child made from it for 15 April.
        storedKey = f.plan->primaryKey();
    } else if (opened == QLatin1String("one-off")) {
        const auto once = f.make(Transaction::Planned, day(2024, 4, 20), 0, 1, f.cash);
        QVERIFY(f.logic->addObject(once, true, SyncPtr(), false, false));
        t = TransactionLogic::childTransaction(once, once->date());
        storedKey = once->primaryKey();
    } else {
        t = storedExpense(f, f.food);
        // A failed setup is reported by the check that follows the branches, so null has to be
        // survived here.
        storedKey = t ? t->primaryKey() : QString();
    }
    QVERIFY(t);
    f.settle();
    TransactionViewModalController* editor = present(f, scope, t, true);
    // Pictures collected in this editor wait in its own folder.
    QString folder;
    // The editor may decline a picture. Then the folder name stays empty and the checks on the
    // folder are skipped, except that a registered transaction has to accept one.
    if (editor->addImage(QImage(8, 8, QImage::Format_RGB32))) {
        folder = pictureFolder(editor);
        QVERIFY(QDir(folder).exists());
    }
    QVERIFY(opened != QLatin1String("registered") || !folder.isEmpty());

    QVERIFY(deleteButton(editor));
    deleteButton(editor)->click();
    // The text before the first bar is the title, empty here. Passing both arguments to one arg
    // call replaces them in a single pass, so a percent sign in a translation isn't taken for a
    // placeholder.
    QCOMPARE(f.alertTexts(),
             QStringList{QStringLiteral("|%1|%2").arg(Strings::text("DeleteItemButtonTitle"),
                                                      texts(buttons).join(QLatin1Char(',')))});
    QVERIFY(f.answerAlert(Strings::text(answer.toUtf8().constData())));
    f.settle();

    // Cancelling leaves the editor, the series and the pictures as they were and posts no
    // notification, so the checks for a completed deletion don't apply.
    if (answer == QLatin1String("CancelButtonTitle")) {
        QVERIFY(closes.posted.isEmpty());
        QVERIFY(f.editor());
        QCOMPARE(openPlanDates(f), (QStringList{QStringLiteral("03-15"), QStringLiteral("04-15"),
                                                QStringLiteral("05-15")}));
        QVERIFY(folder.isEmpty() || QDir(folder).exists());
        return;
    }
    QCOMPARE(closes.posted.size(), 1);
    // As after cancelling an edited transaction, the notification names no object.
    QVERIFY(closes.posted.first().isEmpty());
    QVERIFY(scope.dismissed());
    QVERIFY(folder.isEmpty() || !QDir(folder).exists());
    QCOMPARE(databaseAlerts(f), 0);
    // Only April drops out of the series, and the plan's own row has to survive because the other
    // months still come from it. Any other answer removes the stored transaction itself.
    if (answer == QLatin1String("DeleteCurrentPlanButtonTitle")) {
        QCOMPARE(openPlanDates(f), (QStringList{QStringLiteral("03-15"), QStringLiteral("05-15")}));
        QVERIFY(!isGone(f, storedKey));
    } else {
        QVERIFY(isGone(f, storedKey));
    }
}

void TransactionEditorSaveTest::failingDeleteShowsTheDatabaseAlertOnceAndKeepsTheTransaction_data()
{
    QTest::addColumn<bool>("series");
    QTest::addColumn<QString>("answer");
    QTest::newRow("registered") << false << "OkButtonTitle";
    QTest::newRow("whole series") << true << "DeleteAllPlanButtonTitle";
    QTest::newRow("one occurrence") << true << "DeleteCurrentPlanButtonTitle";
}

// A failed delete differs from a failed save in one respect: the close notification is still
// posted. The user is told once, and the transaction, the balance and the dates of the series stay
// as they were.
void TransactionEditorSaveTest::failingDeleteShowsTheDatabaseAlertOnceAndKeepsTheTransaction()
{
    QFETCH(bool, series);
    QFETCH(QString, answer);
    // Every date of the series lies ahead, so the lists offer it as planned.
    const ScopedFixedClock clock(day(2024, 1, 1, 0));
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    PresenterScope scope;
    CloseNotifications closes;
    // Stored for the series cases too, so they also show that an unrelated transaction and its
    // account aren't touched.
    const auto registered = storedExpense(f, f.food);
    QVERIFY(registered);
    const double balance = f.cash->sum();
    TransactionViewModalController* editor = present(
        f, scope,
        series ? TransactionLogic::childTransaction(f.plan, day(2024, 4, 15)) : registered, true);
    const int rows = storedRows(f);
    // All three kinds of write are blocked, so the delete fails whether it removes a row, marks it
    // or records an exception to a series.
    for (const char* statement : {"INSERT", "UPDATE", "DELETE"}) {
        // arg replaces both places marked %1, giving for example "CREATE TRIGGER fINSERT BEFORE
        // INSERT", so each trigger has a name of its own.
        QVERIFY(f.profile->exec(QStringLiteral("CREATE TRIGGER f%1 BEFORE %1 ON `transactions` "
                                               "BEGIN SELECT RAISE(ABORT, 'x'); END")
                                    .arg(QLatin1String(statement))));
    }

    QVERIFY(deleteButton(editor));
    deleteButton(editor)->click();
    QVERIFY(f.answerAlert(Strings::text(answer.toUtf8().constData())));
    f.settle();

    QCOMPARE(closes.posted.size(), 1);
    QCOMPARE(databaseAlerts(f), 1);
    // With the line above this proves that the one alert shown is the database message and that
    // nothing was added to it.
    QCOMPARE(shellAlerts(f).size(), 1);
    QCOMPARE(storedRows(f), rows);
    QVERIFY(!isGone(f, registered->primaryKey()));
    QCOMPARE(f.cash->sum(), balance);
    QVERIFY(!isGone(f, f.plan->primaryKey()));
    QCOMPARE(openPlanDates(f), (QStringList{QStringLiteral("03-15"), QStringLiteral("04-15"),
                                            QStringLiteral("05-15")}));
}

// The second column tells whether the picture folder is still on disk once the editor has ended.
// Delete and save deal with it themselves; the other ways leave it for the general clearing.
void TransactionEditorSaveTest::attachmentTokenIsGivenBackHoweverTheEditorEnds_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("folderLeftToTheClear");

    QTest::newRow("cancel") << "cancel" << true;
    QTest::newRow("back") << "back" << true;
    QTest::newRow("window closed without a button") << "closed" << true;
    QTest::newRow("delete") << "delete" << false;
    QTest::newRow("save moves the picture in") << "save" << false;
}

// Holds for each ending: the token is no longer owned afterwards, and after the clearing no folder
// remains. A token that stayed reserved would mark its folder as being in use although its editor
// is gone.
void TransactionEditorSaveTest::attachmentTokenIsGivenBackHoweverTheEditorEnds()
{
    QFETCH(QString, way);
    QFETCH(bool, folderLeftToTheClear);
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    PresenterScope scope;
    const auto stored = storedExpense(f, f.food);
    QVERIFY(stored);
    TransactionViewModalController* editor = present(f, scope, stored, true);
    QVERIFY(editor->addImage(QImage(8, 8, QImage::Format_RGB32)));
    const QString folder = pictureFolder(editor);
    const QString token = QDir(folder).dirName();
    QVERIFY(AttachmentLogic::isTokenOwned(token));

    if (way == QLatin1String("cancel")) {
        editor->cancelButtonClick();
    } else if (way == QLatin1String("back")) {
        editor->backButtonClick();
    } else if (way == QLatin1String("closed")) {
        // Deleting the stack takes the editor with it and runs none of the button handlers, so the
        // token has to be released by the destruction itself.
        delete editor->navigationController();
    } else if (way == QLatin1String("delete")) {
        QVERIFY(deleteButton(editor));
        deleteButton(editor)->click();
        QVERIFY(f.answerAlert(Strings::text("OkButtonTitle")));
    } else {
        editor->saveButtonClick();
    }
    // Needed for the save, which answers later; the other ways go through it as well so that they
    // are compared in the same settled state.
    waitForSave(f);
    // A dismissed stack is only marked for deletion, and the editor has to be gone before the
    // check that its token is free.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f.editor());

    QVERIFY(!AttachmentLogic::isTokenOwned(token));
    // Tested before the clearing below, since after it the folder is gone in every case and the
    // difference could no longer be seen.
    QCOMPARE(QDir(folder).exists(), folderLeftToTheClear);
    AttachmentLogic::clearTempAttachmentDirectory();
    QVERIFY(!QDir(folder).exists());
    if (way == QLatin1String("save")) {
        // Read afresh into the transaction: one picture shows that the folder vanished because its
        // content was taken over and not because it was lost.
        stored->loadImageArray();
        QCOMPARE(stored->imageArray().size(), 1);
    }
}

// Switching to paid turns the planned occurrence into a registered transaction and hides its
// delete button; switching back restores both. Each flip reports one analytics event.
void TransactionEditorSaveTest::paidSwitchHidesAndShowsTheDeleteButton()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    PresenterScope scope;
    const auto events = std::make_shared<RecordingAnalyticsSink>();
    // Set before the editor opens, so an event sent during opening would be recorded too and upset
    // the final comparison.
    Analytics::instance().setSink(events);
    TransactionViewModalController* editor =
        present(f, scope, TransactionLogic::childTransaction(f.plan, day(2024, 4, 15)), true);
    auto* paid = qobject_cast<UISwitchTableViewCell*>(f.rowNamed(QStringLiteral("PaidTitle")));
    QVERIFY(paid);
    QVERIFY(!paid->isOn());
    QVERIFY(deleteButton(editor));
    QVERIFY(!deleteButton(editor)->isHidden());

    flipPaid(paid);
    QCOMPARE(editor->transactionClassType(), TransactionViewModalController::kClassRegistered);
    QVERIFY(deleteButton(editor)->isHidden());

    flipPaid(paid);
    QCOMPARE(editor->transactionClassType(), TransactionViewModalController::kClassPlanned);
    QVERIFY(!deleteButton(editor)->isHidden());

    QStringList names;
    for (const AnalyticsEvent& event : events->events())
        names.append(event.name);
    // Taken off before the comparison, because a failing QCOMPARE returns at once and would leave
    // the recorder in the shared Analytics instance.
    Analytics::instance().setSink(nullptr);
    QCOMPARE(names, (QStringList{QStringLiteral("ConductTransactionFromTransactionForm"),
                                 QStringLiteral("RollbackTransactionFromTransactionForm")}));
}

// Saving one occurrence of a series with a new amount applies from that month on. April is changed
// from 25 to 40, so February and March must stay at 25 while May and June follow with 40.
void TransactionEditorSaveTest::changedAmountOfOneMonthChangesItAndTheLaterMonths()
{
    // Every date of the series lies ahead, so the lists offer it as planned.
    const ScopedFixedClock clock(day(2024, 1, 1, 0));
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    PresenterScope scope;
    TransactionViewModalController* editor =
        present(f, scope, TransactionLogic::childTransaction(f.plan, day(2024, 4, 15)), true);
    QVERIFY(amountRow(f, "SumCellTitle"));
    amountRow(f, "SumCellTitle")->setValue(40);

    editor->saveButtonClick();
    waitForSave(f);

    QCOMPARE(shellAlerts(f), QStringList());
    QStringList months;
    // The range reaches two months to either side of April, so that both the untouched and the
    // changed part of the series can be seen. A sum of 25 is printed as "25" here, since arg
    // writes a double without needless decimals.
    for (const auto& t : f.logic->arrayPlannedTransaction(day(2024, 2, 1, 0), day(2024, 6, 30, 23)))
        months.append(
            QStringLiteral("%1 %2").arg(t->date().toString(QStringLiteral("MM-dd"))).arg(t->sum()));
    QCOMPARE(months, (QStringList{QStringLiteral("02-15 25"), QStringLiteral("03-15 25"),
                                  QStringLiteral("04-15 40"), QStringLiteral("05-15 40"),
                                  QStringLiteral("06-15 40")}));
}

QTEST_MAIN(TransactionEditorSaveTest)
#include "tst_transactioneditor_save.moc"
