/*
 * Checks when opening a profile reads its whole database and when it relies on the record that a
 * clean close leaves behind. ClosedProfile builds a profile with rows, closes it and opens it
 * again, and the tests alter the file, the record or the clock in between. A changed file, or a
 * record that is missing, damaged or made for another file, must lead to the full check, while an
 * untouched pair must not. A check that has become due by age runs in the background after the
 * open. Damage found either way must end in a repaired database with the damaged file kept aside.
 */
#include "BalanceTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/ShellHooks.h"
#include "logic/BalanceLogic.h"
#include "model/Balance.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"
#include "storage/CleanCloseRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <QUuid>
#include <QtTest>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>

using namespace dorvask;
using test::day;

namespace {

using T = TransactionType::Identifier;

// Answers -1 on failure or without a row. The connection is read-only because a write from here
// would itself count as an outside change.
qint64 firstNumber(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    qint64 answer = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            answer = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    // Needed after a failed open too, since SQLite usually hands out a handle even then. The
    // statement is finalized before this, as sqlite3_close() refuses while one is pending.
    sqlite3_close(db);
    return answer;
}

// Writes past the provider, as another program would, so the clean-close record goes on describing
// the file as it was before.
bool executeOutside(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    const bool done = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE,
                                      nullptr) == SQLITE_OK &&
                      sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// Flips one byte of the key stored last in a page of an index of the transactions that is
// neither the file's first page nor its last, leaving the file's size alone. With keepTime the
// file's modification time is put back too, as a tool that hides its write would.
bool damageOneIndexByte(const QString& path, bool keepTime)
{
    const qint64 pageSize = firstNumber(path, "PRAGMA page_size");
    const qint64 pages = firstNumber(path, "PRAGMA page_count");
    // The bounds on the root page keep the damage off the first and last page of the file. Without
    // such an index firstNumber() gives -1 and the function stops with false.
    const QByteArray sql = "SELECT `rootpage` FROM `sqlite_master` WHERE `type` = 'index' AND "
                           "`tbl_name` = 'transactions' AND `rootpage` > 1 AND `rootpage` < " +
                           QByteArray::number(pages) + " LIMIT 1";
    const qint64 page = firstNumber(path, sql.constData());
    if (pageSize <= 0 || page <= 1)
        return false;
    // Read before the write, because these are the times that keepTime puts back.
    struct stat before = {};
    if (::stat(QFile::encodeName(path).constData(), &before) != 0)
        return false;
    QFile file(path);
    // Pages count from 1, so page * pageSize is the end of the page: for page 5 of 4096 bytes the
    // offset is 20480 - 3 = 20477. SQLite lays cells down from the end of a page, so content lies
    // there rather than free space.
    const qint64 offset = page * pageSize - 3;
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset))
        return false;
    char byte = 0;
    // Reading moved the position on by one, hence the second seek. XOR with a value other than
    // zero is certain to change the byte.
    if (!file.getChar(&byte) || !file.seek(offset) || !file.putChar(char(byte ^ 0x5a)))
        return false;
    // Closed before the times are set, since a buffered write flushed later would move the
    // modification time again.
    file.close();
    if (!keepTime)
        return true;
    // Puts back both access and modification time. The change time kept by the file system still
    // moves on.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool hasDamagedCopyBeside(const QString& path)
{
    const QFileInfo info(path);
    return !info.dir()
                .entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files)
                .isEmpty();
}

// A profile with a few accounts and rows, closed cleanly; the fixture opens it again on demand.
struct ClosedProfile
{
    // Any failure on the way leaves valid false, which the tests check before anything else.
    ClosedProfile()
    {
        if (!f.isValid())
            return;
        const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Checking"));
        // Every third row is an income, and the days stop at 28 so that each month has them. For i
        // = 39 this adds an income of 49 on 12 April 2024.
        for (int i = 0; i < 40; ++i)
            (void)f.addTransaction(i % 3 == 0 ? T::Income : T::Expense, cash, 10.0 + i,
                                   day(2024, 1 + i % 12, 1 + i % 28));
        f.settle();
        path = f.profile->provider().databasePath();
        rows = firstNumber(path, "SELECT COUNT(*) FROM `transactions`");
        close();
        // At least 40 rather than exactly 40, so rows the profile already had do no harm. A failed
        // count is -1 and leaves the profile invalid.
        valid = rows >= 40;
    }
    // The order matters: work is settled while the logics are still there, then the pointers to
    // them are cleared, and the provider is let go last. The tests expect the clean-close record
    // to exist once this returns.
    void close()
    {
        if (f.balances != nullptr)
            f.settle();
        f.balances = nullptr;
        f.logic = nullptr;
        std::shared_ptr<DatabaseProvider> closing = f.profile->takeProvider();
        closing.reset();
    }
    // close() cleared the logic pointers, so they are fetched from the new provider. When the open
    // fails they stay null.
    [[nodiscard]] bool reopen()
    {
        if (!f.profile->reopen())
            return false;
        f.balances = provider().logicFor<BalanceLogic, Balance>();
        f.logic = provider().logicFor<TransactionLogic, Transaction>();
        return true;
    }
    [[nodiscard]] DatabaseProvider& provider() { return f.profile->provider(); }

    test::BalanceFixture f;
    bool valid = false;
    QString path;
    qint64 rows = 0;
};

// What is done to a closed profile behind the program's back, one case for each data row.
enum class Outside
{
    RowInserted,
    RecordRemoved,
    RecordDamaged,
    FileCopiedOverItself,
};

} // namespace

// Lets QVariant carry the enum through the test's data column. It must stand outside any namespace
// and after the enum's definition.
Q_DECLARE_METATYPE(Outside)

class ProfileOpenCheck : public QObject
{
    Q_OBJECT

private slots:
    void cleanCloseOpensWithoutTheFullCheck();
    void changedFileOrUntrustedRecordMeansTheFullCheck_data();
    void changedFileOrUntrustedRecordMeansTheFullCheck();
    void checkRunsBesideTheWindowAndGivesTheCleanTotals();
    void recordOfAnotherFileMeansTheFullCheck();
    void damagedPageIsFoundAtTheNextOpenAndRepaired();
    void killBeforeTheCleanCloseRecordMeansTheFullCheck();
    void fullCheckRunsInTheBackgroundAWeekAfterTheLast_data();
    void fullCheckRunsInTheBackgroundAWeekAfterTheLast();
};

void ProfileOpenCheck::cleanCloseOpensWithoutTheFullCheck()
{
    ClosedProfile closed;
    QVERIFY(closed.valid);
    QVERIFY(QFileInfo::exists(CleanCloseRecord::recordPathFor(closed.path)));
    QVERIFY(closed.reopen());
    QVERIFY(!closed.provider().openCheckedInFull());
    // Open again, the file counts as open until its next clean close.
    QVERIFY(!QFileInfo::exists(CleanCloseRecord::recordPathFor(closed.path)));
    // A second round shows that the close after an open without the full check leaves a usable
    // record as well.
    closed.close();
    QVERIFY(closed.reopen());
    QVERIFY(!closed.provider().openCheckedInFull());
}

void ProfileOpenCheck::changedFileOrUntrustedRecordMeansTheFullCheck_data()
{
    QTest::addColumn<Outside>("outside");
    QTest::newRow("row inserted with sqlite3") << Outside::RowInserted;
    QTest::newRow("record missing") << Outside::RecordRemoved;
    QTest::newRow("record damaged") << Outside::RecordDamaged;
    QTest::newRow("file copied over itself") << Outside::FileCopiedOverItself;
}

void ProfileOpenCheck::changedFileOrUntrustedRecordMeansTheFullCheck()
{
    QFETCH(Outside, outside);
    ClosedProfile closed;
    QVERIFY(closed.valid);
    const QString record = CleanCloseRecord::recordPathFor(closed.path);
    switch (outside) {
    case Outside::RowInserted:
        QVERIFY(executeOutside(closed.path,
                               "INSERT INTO `transactions` (`primaryKey`, `sum`, `isDeleted`) "
                               "VALUES ('OUTSIDE-1', 5, 0)"));
        break;
    case Outside::RecordRemoved:
        QVERIFY(QFile::remove(record));
        break;
    case Outside::RecordDamaged: {
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Flips a single bit in the middle, so the record keeps its length and only its content is
        // wrong.
        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01);
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
        break;
    }
    case Outside::FileCopiedOverItself: {
        // The bytes and the name end up the same, but the file is another one: the copy exists
        // beside the original before that is removed, so the two cannot share an inode.
        const QString copy = closed.path + QStringLiteral(".copy");
        QVERIFY(QFile::copy(closed.path, copy));
        QVERIFY(QFile::remove(closed.path));
        QVERIFY(QFile::rename(copy, closed.path));
        break;
    }
    }
    QVERIFY(closed.reopen());
    QVERIFY(closed.provider().openCheckedInFull());
    // Checked and closed cleanly, the next open trusts the file again.
    closed.close();
    QVERIFY(closed.reopen());
    QVERIFY(!closed.provider().openCheckedInFull());
}

// A file changed by another program is read in full under the checking window while the event
// loop goes on, and the account totals come out as after a clean open.
void ProfileOpenCheck::checkRunsBesideTheWindowAndGivesTheCleanTotals()
{
    ClosedProfile closed;
    QVERIFY(closed.valid);
    // Recalculates account by account and settles before reading, so that a sum still being worked
    // out is not picked up. The order of the list is part of the later comparison.
    const auto totalsNow = [&] {
        QList<double> totals;
        for (const auto& account : closed.f.balances->arrayAllCashAssets()) {
            closed.f.balances->calcSum(account);
            closed.f.settle();
            totals << account->sum() << account->clearedSum();
        }
        return totals;
    };
    QVERIFY(closed.reopen());
    QVERIFY(!closed.provider().openCheckedInFull());
    // The baseline comes from an open that skipped the full check.
    const QList<double> clean = totalsNow();
    QVERIFY(!clean.isEmpty());
    closed.close();

    // A change made and taken back, as another tool leaves the file.
    QVERIFY(executeOutside(closed.path, "UPDATE `service` SET `notifiedSettings` = "
                                        "`notifiedSettings` + 1"));
    // Adding and taking away 1 cancel out, so the data is as before although the file has been
    // written twice.
    QVERIFY(executeOutside(closed.path, "UPDATE `service` SET `notifiedSettings` = "
                                        "`notifiedSettings` - 1"));
    // A timer with interval 0 fires whenever the event loop comes round, so ticks can grow during
    // reopen() only if a loop runs in this thread meanwhile.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    // Windows shown earlier are skipped by this count, so the comparison below covers this open
    // alone: exactly one window, of type 18.
    const qsizetype shownBefore = closed.f.shell->waitWindowTypes().size();
    QVERIFY(closed.reopen());
    // Nothing here ran the event loop: only the open's own loop beside the check did.
    QVERIFY(ticks > 0);
    timer.stop();
    QVERIFY(closed.provider().openCheckedInFull());
    QCOMPARE(closed.f.shell->waitWindowTypes().mid(shownBefore), QList<int>{18});
    QVERIFY(!closed.f.shell->isWaitWindowShown());
    QCOMPARE(totalsNow(), clean);
}

void ProfileOpenCheck::recordOfAnotherFileMeansTheFullCheck()
{
    ClosedProfile closed;
    QVERIFY(closed.valid);
    // The whole folder copied under another profile's key: the record names the first file.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString folder = QFileInfo(closed.path).absolutePath();
    const QString other = QFileInfo(folder).absoluteDir().filePath(QLatin1Char('.') + key);
    QVERIFY(QDir().mkpath(other));
    // QDir::Hidden is needed for names that begin with a dot, which entryList() otherwise leaves
    // out.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        QVERIFY(QFile::copy(QDir(folder).filePath(name), QDir(other).filePath(name)));
    const std::shared_ptr<DatabaseProvider> copy = DatabaseProvider::open(key);
    QVERIFY(copy);
    QVERIFY(copy->openCheckedInFull());
}

void ProfileOpenCheck::damagedPageIsFoundAtTheNextOpenAndRepaired()
{
    ClosedProfile closed;
    QVERIFY(closed.valid);
    QVERIFY(damageOneIndexByte(closed.path, false));
    // Makes sure the flipped byte is something the full check can detect; otherwise the rest would
    // prove nothing.
    QVERIFY(!BaseProvider::checkDatabaseInFull(closed.path));

    QVERIFY(closed.reopen());
    QVERIFY(closed.provider().openCheckedInFull());
    QVERIFY(hasDamagedCopyBeside(closed.path));
    QVERIFY(closed.f.shell->waitWindowTypes().contains(17));
    // Closed first, so that the repaired file is examined as the provider leaves it.
    closed.close();
    QVERIFY(BaseProvider::checkDatabaseInFull(closed.path));
    // The damage hit an index and not the table, so the repair must bring back every row.
    QCOMPARE(firstNumber(closed.path, "SELECT COUNT(*) FROM `transactions`"), closed.rows);
}

void ProfileOpenCheck::killBeforeTheCleanCloseRecordMeansTheFullCheck()
{
    ClosedProfile closed;
    QVERIFY(closed.valid);
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The helper opens the same profile and dies at this place. The record of the earlier clean
    // close must be gone by then, or the next open would rely on it.
    environment.insert(QStringLiteral("DORVASK_KILL_AT"), QStringLiteral("clean-close-record"));
    helper.setProcessEnvironment(environment);
    helper.start(
        QStringLiteral(PROFILE_CRASH_HELPER),
        {QStringLiteral("open"), closed.f.profile->documents().path(), closed.f.profile->key()});
    QVERIFY(helper.waitForFinished(120000));
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
    QVERIFY(!QFileInfo::exists(CleanCloseRecord::recordPathFor(closed.path)));

    QVERIFY(closed.reopen());
    QVERIFY(closed.provider().openCheckedInFull());
}

void ProfileOpenCheck::fullCheckRunsInTheBackgroundAWeekAfterTheLast_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("whole file") << false;
    QTest::newRow("page damaged behind an unchanged time") << true;
}

void ProfileOpenCheck::fullCheckRunsInTheBackgroundAWeekAfterTheLast()
{
    QFETCH(bool, damaged);
    // Set before the profile is made, so that the times stored while making it count from 1 May
    // 2024.
    ScopedFixedClock clock(day(2024, 5, 1));
    ClosedProfile closed;
    QVERIFY(closed.valid);
    if (damaged)
        QVERIFY(damageOneIndexByte(closed.path, true));

    // Six days on, the open trusts the record and checks nothing.
    Clock::advance(6 * 24 * 3600);
    QVERIFY(closed.reopen());
    QVERIFY(!closed.provider().openCheckedInFull());
    QVERIFY(!closed.provider().scheduledCheckDue());
    closed.close();

    // Eight days in all since the profile was made. The close on day six must have carried the
    // time of the last full check over; had it been renewed, only two days would seem to have
    // passed and no check would be due.
    Clock::advance(2 * 24 * 3600);
    QVERIFY(closed.reopen());
    QVERIFY(!closed.provider().openCheckedInFull());
    closed.provider().waitForScheduledCheck();
    if (!damaged) {
        // The fixed clock stands still during the check, so the times can be compared to the
        // millisecond.
        QCOMPARE(closed.provider().lastFullCheckMs(), Clock::now().toMSecsSinceEpoch());
        QVERIFY(!closed.provider().scheduledCheckDue());
        return;
    }
    // The same repair as at an open.
    QTRY_VERIFY_WITH_TIMEOUT(hasDamagedCopyBeside(closed.path), 60000);
    QVERIFY(closed.f.shell->waitWindowTypes().contains(17));
    QTRY_VERIFY_WITH_TIMEOUT(BaseProvider::checkDatabaseInFull(closed.path), 60000);
}

QTEST_GUILESS_MAIN(ProfileOpenCheck)
#include "tst_profileopencheck.moc"
