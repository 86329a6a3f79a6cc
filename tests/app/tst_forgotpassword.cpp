/*
 * Tests the sheet that takes the PIN off a profile once its user can name one transaction from it
 * by account, amount and day. The Fixture protects the last profile with a PIN, writes known
 * transactions into its database and presents the sheet; a test then fills in the rows, clicks and
 * reads the outcome. That outcome shows in the keychain digest, the recorded alerts, the
 * dismissals and the values the sheet reported. Clock, shell, presenter and open profile are
 * global, so they are set before the sheet is made and put back afterwards.
 */
#include "app/ForgotPasswordViewController.h"
#include "foundation/Clock.h"
#include "foundation/KeyedObject.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/LogicRegistry.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/TransactionType.h"
#include "model/UserAccount.h"
#include "platform/KeychainItem.h"
#include "platform/KeychainItemWrapper.h"
#include "storage/AccountDataProvider.h"
#include "storage/OpenProfile.h"
#include "support/Screenshots.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIDateTimeEditViewController.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UINumberInputViewController.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QPointer>
#include <QTest>

#include <sqlite3.h>

#include <memory>

using namespace dorvask;

namespace {

// The expected digests are literals, so the checks do not run through a hash computed by the test
// itself.
const QString kDigestOf2468 = QStringLiteral("e82c4b19b8151ddc25d4d93baf7b908f");
// Taking the PIN away does not remove the keychain item: this value is expected in it afterwards.
const QString kDigestOfNothing = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
// Six days after kDay, which leaves the remembered day in the past and gives the date editor a
// fixed present to stop at.
const QDateTime kNow(QDate(2024, 3, 20), QTime(12, 0));
// The day of the transaction the user remembers.
const QDate kDay(2024, 3, 14);

// Keys of the calculator keypad.
constexpr int kSeparatorKey = 10;
constexpr int kDoneKey = 11;

// Seconds since the epoch, with day and time taken as local time; a double because the date column
// is one.
double storedDate(const QDate& day, const QTime& time)
{
    return double(QDateTime(day, time).toSecsSinceEpoch());
}

// Rows in the last profile's database, which may already be there with the full schema; only
// the columns the proof reads are written. Three accounts and, in "Travel Card", an income of
// 75.40 on the day at 18:45, a transfer of 33.00 and an occurrence of a planned expense of 44.00
// on the same day.
bool writeProfileDatabase(const QString& folder)
{
    // sqlite3_open can create the file but not the folders above it. mkpath also succeeds when
    // they are already there.
    if (!QDir().mkpath(folder))
        return false;
    sqlite3* db = nullptr;
    const QByteArray path = (folder + QStringLiteral("/database.sql")).toUtf8();
    // From the first failure on, written stays false and the later steps are skipped, while the
    // statements are still finalized and the connection is still closed.
    bool written =
        sqlite3_open(path.constData(), &db) == SQLITE_OK &&
        sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS balance (primaryKey TEXT, name TEXT);"
                     "CREATE TABLE IF NOT EXISTS transactions (primaryKey TEXT, sum DOUBLE, "
                     "date DOUBLE, planPrimaryKey TEXT, transactionTypePrimaryKey TEXT, "
                     "cashFlowPrimaryKey TEXT);"
                     "INSERT INTO balance (primaryKey, name) VALUES ('B0', 'Cash'), "
                     "('B1', 'Travel Card'), ('B2', 'Savings');",
                     nullptr, nullptr, nullptr) == SQLITE_OK;
    struct Row
    {
        const char* key;
        double sum;
        QTime time;
        const char* plan;
        TransactionType::Identifier type;
    };
    // T1 is the one that may prove anything. T2 is ruled out by its type and T3 by its plan key,
    // although both lie on the same account and day; each has its own amount, so a test can ask
    // for exactly one of them.
    const Row rows[] = {
        {"T1", 75.40, QTime(18, 45), "", TransactionType::Income},
        {"T2", 33.00, QTime(10, 0), "", TransactionType::Transfer},
        {"T3", 44.00, QTime(9, 0), "PLAN-1", TransactionType::Expense},
    };
    for (const Row& row : rows) {
        sqlite3_stmt* insert = nullptr;
        // Testing written first means nothing is prepared after a failure. insert is then still
        // null, which sqlite3_finalize accepts.
        written = written && sqlite3_prepare_v2(db,
                                                "INSERT INTO transactions (primaryKey, sum, date, "
                                                "planPrimaryKey, transactionTypePrimaryKey, "
                                                "cashFlowPrimaryKey) VALUES (?, ?, ?, ?, ?, 'B1')",
                                                -1, &insert, nullptr) == SQLITE_OK;
        if (written) {
            const QByteArray type = TransactionType::primaryKeyForIndentifier(row.type).toUtf8();
            sqlite3_bind_text(insert, 1, row.key, -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 2, row.sum);
            sqlite3_bind_double(insert, 3, storedDate(kDay, row.time));
            sqlite3_bind_text(insert, 4, row.plan, -1, SQLITE_TRANSIENT);
            // type ends with this block but the statement is finalized after it; SQLITE_TRANSIENT
            // makes SQLite take its own copy of the bytes.
            sqlite3_bind_text(insert, 5, type.constData(), -1, SQLITE_TRANSIENT);
            written = sqlite3_step(insert) == SQLITE_DONE;
        }
        sqlite3_finalize(insert);
    }
    // The message belongs to the connection, so it is read before the close. The close is needed
    // after a failed open too.
    if (!written)
        qWarning("%s: %s", path.constData(), sqlite3_errmsg(db));
    sqlite3_close(db);
    return written;
}

// Notes whether each dismissal was animated.
class AnimationRecordingPresenter : public RecordingModalPresenter
{
public:
    bool dismissModal(QWidget* screen, bool animated) override
    {
        // Noted before the call is passed on, so the flag is kept whatever the base class answers.
        dismissals.append(animated);
        return RecordingModalPresenter::dismissModal(screen, animated);
    }
    QList<bool> dismissals;
};

// The last profile of a profile list, protected by 2468 and allowing recovery, with the
// database above, and the sheet presented for it.
struct Fixture
{
    // Declared first, so it is destroyed last, after the list and the profile that work on its
    // files.
    test::TestDocuments docs;
    std::shared_ptr<RecordingShellHooks> shell = std::make_shared<RecordingShellHooks>();
    std::shared_ptr<AnimationRecordingPresenter> presenter =
        std::make_shared<AnimationRecordingPresenter>();
    // Left empty here and made in the constructor body, once the shell, the presenter and the
    // clock are set.
    std::shared_ptr<AccountDataProvider> list;
    std::shared_ptr<UserAccount> profile;
    // Turns null when the sheet is deleted, which is how a test sees that it is really gone.
    QPointer<ForgotPasswordViewController> sheet;
    QList<QVariant> reports;
    // Context of the connection to the sheet. As the last member it is destroyed first, which cuts
    // the connection before reports, written by its lambda, goes away.
    QObject reportContext;

    Fixture()
    {
        ShellHooks::setCurrent(shell);
        ModalPresenter::setCurrent(presenter);
        Clock::fix(kNow);
        list = std::make_shared<AccountDataProvider>();
        OpenProfile::setAccountProvider(list);
        profile = list->lastAccount();
        profile->setPassword(QStringLiteral("2468"));
        profile->setEnableResetPassword(true);
        // The two setters above change the object; this call stores the profile, and it has to
        // succeed before the sheet is tried.
        if (!dynamic_cast<UserAccountSyncLogic*>(list->accountLogic())->editAccount(profile, false))
            qWarning("the PIN was not stored");
        if (!writeProfileDatabase(profile->accountPath()))
            qWarning("the profile database was not written");

        // Made once the profile, its PIN and its database are ready. It is connected before it is
        // presented, so that no report is missed.
        sheet = new ForgotPasswordViewController;
        QObject::connect(
            sheet, &UIBaseViewController::itemSelected, &reportContext,
            [this](UIBaseViewController*, const QVariant& item) { reports.append(item); });
        presenter->presentModal(sheet, nullptr, true);
        sheet->show();
        if (!QTest::qWaitForWindowExposed(sheet.data()))
            qWarning("the sheet did not show");
    }

    // The order matters: the presenter is taken out of use and released first, and the list stays
    // open until background work has ended, because that work may still use it. The clock and the
    // shell are put back last.
    ~Fixture()
    {
        ModalPresenter::setCurrent(nullptr);
        presenter.reset();
        if (!test::waitForBackgroundIdle())
            qWarning("the background pool did not go idle");
        OpenProfile::setAccountProvider(nullptr);
        list.reset();
        Clock::reset();
        ShellHooks::setCurrent(nullptr);
    }

    [[nodiscard]] QString storedDigest() const
    {
        // Reads the keychain afresh on each call instead of asking the profile object, so it shows
        // what was really stored.
        return KeychainItem(KeychainItemWrapper::profilePinAccount(profile->primaryKey()))
            .password();
    }
};

} // namespace

class ForgotPasswordTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void recoveryNeedsOneKnownTransaction_data();
    void recoveryNeedsOneKnownTransaction();
    void closeReportsNothing();
    void keypadKeysMirrorIntoTheAmountRow();
    void dateEditorStopsAtTodayAndFillsTheDayRow();
};

void ForgotPasswordTest::initTestCase()
{
    registerLogics();
}

void ForgotPasswordTest::recoveryNeedsOneKnownTransaction_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<double>("sum");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("found");

    // The account is stored as "Travel Card"; blanks and letter case do not count, and the next
    // row shows that a part of the name is enough.
    QTest::newRow("account without blanks") << "travelcard" << 75.40 << kDay << true;
    QTest::newRow("part of the account") << "card" << 75.40 << kDay << true;
    QTest::newRow("other letter case, blank kept") << "TRAVEL Card" << 75.40 << kDay << true;
    // From here on each row has one thing wrong and the rest right, so a recovery would point to
    // the check that let it through.
    QTest::newRow("the day before") << "travelcard" << 75.40 << kDay.addDays(-1) << false;
    // One hundredth off the stored 75.40, so the comparison may not be looser than that.
    QTest::newRow("another amount") << "travelcard" << 75.41 << kDay << false;
    QTest::newRow("amount of a transfer") << "travelcard" << 33.00 << kDay << false;
    QTest::newRow("amount of a planned occurrence") << "travelcard" << 44.00 << kDay << false;
    // In an SQL LIKE pattern % stands for any run of characters, so taken as a pattern "Tr%Card"
    // would find "Travel Card".
    QTest::newRow("percent is no wildcard") << "Tr%Card" << 75.40 << kDay << false;
    // Without blanks the name reads TravelCard; as a pattern, _ would stand for the "l" and find
    // it.
    QTest::newRow("underscore is no wildcard") << "Trave_Card" << 75.40 << kDay << false;
    QTest::newRow("no day chosen") << "travelcard" << 75.40 << QDate() << false;
    // An empty text is part of any name, so a search for parts alone would accept it; it has to be
    // refused by itself.
    QTest::newRow("no account typed") << "" << 75.40 << kDay << false;
}

void ForgotPasswordTest::recoveryNeedsOneKnownTransaction()
{
    QFETCH(QString, account);
    QFETCH(double, sum);
    QFETCH(QDate, day);
    QFETCH(bool, found);

    Fixture f;
    QVERIFY(f.sheet);
    f.sheet->accountCell()->textField()->setText(account);
    f.sheet->sumCell()->setValue(sum);
    // An invalid day leaves the row untouched, as if the editor had not been opened. Noon differs
    // from the stored 18:45, so a match has to go by the day and not by the time.
    if (day.isValid())
        f.sheet->dateCell()->setItem(QDateTime(day, QTime(12, 0)));

    f.sheet->resetButton()->click();

    if (found) {
        QCOMPARE(f.storedDigest(), kDigestOfNothing);
        QVERIFY(!f.profile->hasPassword());
        QCOMPARE(f.shell->alerts(), QStringList{Strings::text("ForgotPasswordSuccessful")});
        QCOMPARE(f.reports.size(), 1);
        // The report carries the profile object itself, so whoever opened the sheet knows which
        // profile lost its PIN.
        QCOMPARE(keyedobject::fromVariant(f.reports.first()), f.profile);
        // Closed at once, so the login screen can go on by itself.
        QCOMPARE(f.presenter->dismissals, QList<bool>{false});
        // Deletion may wait for the event loop, so the pointer is polled until it turns null.
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet, 60000);
        return;
    }
    // After a refusal the PIN is kept and the sheet stays open with its input. The message is the
    // same for each failing row and does not tell which detail was wrong.
    QCOMPARE(f.storedDigest(), kDigestOf2468);
    QCOMPARE(f.shell->alerts(), QStringList{Strings::text("ForgotMessageTransactionNotFound")});
    QVERIFY(f.reports.isEmpty());
    QVERIFY(f.presenter->dismissals.isEmpty());
    QCOMPARE(f.sheet->accountCell()->textField()->text(), account);
    QCOMPARE(f.sheet->sumCell()->value(), sum);
}

void ForgotPasswordTest::closeReportsNothing()
{
    Fixture f;
    QVERIFY(f.sheet);
    test::saveScreenshot(f.sheet, QStringLiteral("forgotpassword"));
    f.sheet->closeButton()->click();
    // One report does arrive, but with an empty QVariant in it. The dismissal is animated here,
    // unlike the one after a recovery.
    QCOMPARE(f.reports, QList<QVariant>{QVariant()});
    QCOMPARE(f.presenter->dismissals, QList<bool>{true});
    QCOMPARE(f.storedDigest(), kDigestOf2468);
}

void ForgotPasswordTest::keypadKeysMirrorIntoTheAmountRow()
{
    Fixture f;
    QVERIFY(f.sheet);
    QTest::mouseClick(f.sheet->sumCell(), Qt::LeftButton);
    PopoverController* popover = f.sheet->amountPopover();
    QVERIFY(popover);
    QVERIFY(popover->isPopoverVisible());
    auto* input = qobject_cast<UINumberInputViewController*>(popover->contentViewController());
    QVERIFY(input);

    // Typing 75.40 key by key: 7, then 75; the separator alone leaves 75, the 4 makes it 75.4, and
    // the closing 0 adds a digit without changing the value.
    const QList<int> keys = {7, 5, kSeparatorKey, 4, 0};
    const QList<double> shown = {7, 75, 75, 75.4, 75.4};
    for (int i = 0; i < keys.size(); ++i) {
        input->customKeyboardItemClick(nullptr, keys.at(i));
        QCOMPARE(f.sheet->sumCell()->value(), shown.at(i));
    }
    input->customKeyboardItemClick(nullptr, kDoneKey);
    QCOMPARE(f.sheet->sumCell()->value(), 75.40);
    // The Done key closes the popover, while the amount stays in the row.
    QVERIFY(!f.sheet->amountPopover());

    // Opened again, the keypad goes on from the amount shown.
    QTest::mouseClick(f.sheet->sumCell(), Qt::LeftButton);
    QVERIFY(f.sheet->amountPopover());
    // Fetched again from the new popover, since the earlier pointer belongs to the one that was
    // closed.
    input = qobject_cast<UINumberInputViewController*>(
        f.sheet->amountPopover()->contentViewController());
    QVERIFY(input);
    QCOMPARE(input->currentValue(), 75.40);
}

void ForgotPasswordTest::dateEditorStopsAtTodayAndFillsTheDayRow()
{
    Fixture f;
    QVERIFY(f.sheet);
    QVERIFY(!f.sheet->dateCell()->item().isValid());
    QTest::mouseClick(f.sheet->dateCell(), Qt::LeftButton);
    PopoverController* popover = f.sheet->datePopover();
    QVERIFY(popover);
    QVERIFY(popover->isPopoverVisible());
    auto* editor = qobject_cast<UIDateTimeEditViewController*>(popover->contentViewController());
    QVERIFY(editor);

    // Asks for 22 March while the clock stands at 20 March, noon. The picker has to stay within
    // the present, and the row must show 20 March and not the day asked for.
    editor->datePicker()->setDateTime(kNow.addDays(2));
    QVERIFY(editor->datePicker()->dateTime() <= kNow);
    QCOMPARE(f.sheet->dateCell()->item().toDateTime().date(), kNow.date());

    editor->datePicker()->setDateTime(QDateTime(kDay, QTime(8, 0)));
    QCOMPARE(f.sheet->dateCell()->item().toDateTime().date(), kDay);
    const QString shown = f.sheet->dateCell()->textField()->text();
    // Looks for the year and the day number only, so the check does not depend on the order or the
    // separators of the date format.
    QVERIFY2(shown.contains(QLatin1String("2024")) && shown.contains(QLatin1String("14")),
             qPrintable(shown));

    // The day found its way into the proof.
    f.sheet->accountCell()->textField()->setText(QStringLiteral("travel card"));
    f.sheet->sumCell()->setValue(75.40);
    f.sheet->resetButton()->click();
    // The editor was set to 8:00 and the transaction is from 18:45; the recovery succeeds because
    // the day is what counts.
    QCOMPARE(f.storedDigest(), kDigestOfNothing);
}

QTEST_MAIN(ForgotPasswordTest)
#include "tst_forgotpassword.moc"
