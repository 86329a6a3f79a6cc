/*
 * Tests how bank descriptions are stored, listed and refreshed from a separate SQLite presets
 * database. Each test gets a fresh profile from init and loses it in cleanup. Stored rows are put
 * in by raw SQL, or through the logic where the write itself is under test. A merge test builds a
 * presets file, points the logic at it and then updates or refreshes. In the stored rows an
 * institutionId of -1 marks a user's own bank, while presets carry a positive number.
 */
#include "LogicTestProfile.h"
#include "logic/OfxBankInfoLogic.h"
#include "storage/SettingsHandler.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using namespace dorvask;

namespace {

// A presets database made from SQL, the way the build makes the program's own.
bool makePresets(const QString& path, const QString& rowsSql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        // SQLite may hand back a handle even when opening fails, so it is closed here too; closing
        // a null handle does nothing.
        sqlite3_close(db);
        return false;
    }
    // Callers insert without naming columns, so the order here fixes the order of their values.
    // The table must not exist yet: a second call on the same path would fail at CREATE TABLE and
    // answer false.
    const QString sql = QStringLiteral("CREATE TABLE `bankinfo` (`institutionId` INTEGER, "
                                       "`bankName` TEXT, `fiId` TEXT, `fiOrg` TEXT, `fiUrl` TEXT, "
                                       "`fiBrokerId` TEXT);") +
                        rowsSql;
    const bool ok =
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Keeps the order of the list, so comparing names also checks the sorting.
QStringList names(const QList<OfxBankInfo>& banks)
{
    QStringList list;
    for (const OfxBankInfo& bank : banks)
        list << bank.bankName;
    return list;
}

// Returns a copy of the first bank with the number; an empty optional lets a test assert that a
// preset is gone.
std::optional<OfxBankInfo> byNumber(const QList<OfxBankInfo>& banks, qint32 number)
{
    for (const OfxBankInfo& bank : banks) {
        if (bank.institutionId == number)
            return bank;
    }
    return std::nullopt;
}

} // namespace

class OfxBankInfoLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void checkPrefix_data();
    void checkPrefix();
    void mergeKeepsWhatAccountsUse();
    void anUnreadablePresetsDatabaseChangesNothing();
    void listsAndNames();
    void aFailedWriteAnswersFalse();
    void theProgramsOwnPresetsRead();

private:
    // Looked up on each call, because the provider belongs to m_profile, which is replaced for
    // each test.
    [[nodiscard]] OfxBankInfoLogic* logic() const
    {
        return m_profile->provider().logicFor<OfxBankInfoLogic, OfxBankInfo>();
    }
    bool addStored(const QString& key, const QString& name, const QString& fiId, qint32 number)
    {
        return m_profile->exec(QStringLiteral("INSERT INTO ofxBankInfo VALUES ('%1', '%2', '', "
                                              "'%3', 'ORG', 'https://old.example/%3', %4)")
                                   .arg(key, name, fiId)
                                   .arg(number));
    }

    std::unique_ptr<test::LogicTestProfile> m_profile;
    // One folder serves the whole run, so the files made by different tests need different names.
    QTemporaryDir m_folder;
};

void OfxBankInfoLogicTest::initTestCase()
{
    // A successful refresh records this version as the last one that updated the banks, and the
    // tests compare against it.
    QCoreApplication::setApplicationVersion(QStringLiteral("9.1"));
}

void OfxBankInfoLogicTest::init()
{
    m_profile = std::make_unique<test::LogicTestProfile>([] { OfxBankInfoLogic::registerLogic(); });
    QVERIFY(m_profile->isValid());
    // A failed check in init makes Qt Test skip the test function, so the tests can use logic()
    // without a null check.
    QVERIFY(logic());
}

void OfxBankInfoLogicTest::cleanup()
{
    m_profile.reset();
    // The path is set through a static function and outlives the profile; without this reset one
    // test's file would reach the next test.
    OfxBankInfoLogic::setPresetsDatabasePath(QString());
}

void OfxBankInfoLogicTest::checkPrefix_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("stored");
    QTest::newRow("no scheme") << "ofx.example.com/bank"
                               << "https://ofx.example.com/bank";
    QTest::newRow("capital scheme kept") << "HTTP://X/y"
                                         << "HTTP://X/y";
    QTest::newRow("https kept") << "https://ofx.example.com"
                                << "https://ofx.example.com";
    QTest::newRow("empty") << ""
                           << "https://";
}

void OfxBankInfoLogicTest::checkPrefix()
{
    QFETCH(QString, address);
    QFETCH(QString, stored);
    OfxBankInfo bank = OfxBankInfo::make();
    bank.bankName = QStringLiteral("Mine");
    bank.fiUrl = address;
    OfxBankInfoLogic::checkPrefix(bank);
    QCOMPARE(bank.fiUrl, stored);

    // Storing applies the rule too.
    bank.fiUrl = address;
    // The raw address was put back first, so the result cannot come from the direct call above.
    QVERIFY(logic()->addObject(bank));
    // A second object that shares only the key, so its values must come from the table.
    OfxBankInfo read = OfxBankInfo::make();
    read.primaryKey = bank.primaryKey;
    logic()->reloadObject(read);
    QCOMPARE(read.fiUrl, stored);
    // A bank that was given no number is stored with -1 and so counts as the user's own.
    QCOMPARE(read.institutionId, -1);
}

void OfxBankInfoLogicTest::mergeKeepsWhatAccountsUse()
{
    QVERIFY(addStored("K-UNUSED", "Unused", "111", 1));
    QVERIFY(addStored("K-USED", "Used", "222", 2));
    QVERIFY(addStored("K-MOVED", "Moved", "333", 3));
    // Shares FI id 111 with K-UNUSED, so a merge that deleted by FI id would wrongly take this
    // bank as well.
    QVERIFY(addStored("K-MINE", "Mine", "111", -1));
    // A soft-deleted account still counts as a user.
    QVERIFY(m_profile->exec("INSERT INTO balance (primaryKey, ofxFIId, isDeleted) VALUES "
                            "('A1', '222', 1), ('A2', '333', 0)"));

    const QString presets = m_folder.filePath(QStringLiteral("merge.sql"));
    // Numbers 1 and 2 are absent from the presets, 3 has a new address and broker id, and 4 is new
    // with NULL in its other columns.
    QVERIFY(makePresets(presets, "INSERT INTO bankinfo VALUES (3, 'Moved', '333', 'ORG', "
                                 "'ofx.moved.example/new', 'BRK');"
                                 "INSERT INTO bankinfo VALUES (4, NULL, NULL, NULL, NULL, NULL);"));
    OfxBankInfoLogic::setPresetsDatabasePath(presets);
    QVERIFY(logic()->updateDatabase());

    const QList<OfxBankInfo> stored = logic()->getPresetBankInfoArray();
    // Number 2 stays because an account uses 222, 3 is updated and 4 is added; 1 goes, being
    // neither used nor listed.
    QCOMPARE(stored.size(), 3);
    QVERIFY(!byNumber(stored, 1));
    const std::optional<OfxBankInfo> used = byNumber(stored, 2);
    QVERIFY(used);
    QCOMPARE(used->primaryKey, QStringLiteral("K-USED"));
    QCOMPARE(used->fiUrl, QStringLiteral("https://old.example/222"));
    const std::optional<OfxBankInfo> moved = byNumber(stored, 3);
    QVERIFY(moved);
    // The old key shows that the row was updated in place and not deleted and added again.
    QCOMPARE(moved->primaryKey, QStringLiteral("K-MOVED"));
    QCOMPARE(moved->fiUrl, QStringLiteral("https://ofx.moved.example/new"));
    QCOMPARE(moved->fiBrokerId, QStringLiteral("BRK"));
    const std::optional<OfxBankInfo> added = byNumber(stored, 4);
    QVERIFY(added);
    // The presets table has no key column, so the merge must make a key for a new row.
    QVERIFY(!added->primaryKey.isEmpty());
    QCOMPARE(added->bankName, QString(""));
    QCOMPARE(added->fiId, QString(""));
    QCOMPARE(added->fiUrl, QStringLiteral("https://"));
    // The user's own bank is no preset, whatever its FI id.
    QCOMPARE(names(logic()->getUserBankInfoArray()), QStringList{"Mine"});
}

void OfxBankInfoLogicTest::anUnreadablePresetsDatabaseChangesNothing()
{
    QVERIFY(addStored("K-UNUSED", "Unused", "111", 1));
    const QString broken = m_folder.filePath(QStringLiteral("broken.sql"));
    // SQLite normally reads the file header only at the first statement, so opening this file can
    // succeed and the failure comes later, while reading.
    QVERIFY(test::writeFile(broken, QByteArray(8192, 'x')));
    OfxBankInfoLogic::setPresetsDatabasePath(broken);

    DatabaseProvider& provider = m_profile->provider();
    // The loading queue is waited for twice, in case the background work has put more on it.
    const auto refresh = [&provider] {
        provider.updateDataAfterBackgroundOrStartApplication();
        return test::waitForIdle(provider.q_loadData()) && test::waitForBackgroundIdle() &&
               test::waitForIdle(provider.q_loadData());
    };
    QVERIFY(refresh());
    QCOMPARE(names(logic()->getPresetBankInfoArray()), QStringList{"Unused"});
    // The version may be recorded only after a merge that worked.
    QVERIFY(provider.settingsHandler()->lastUpdateBankInfoAppVersion() != QStringLiteral("9.1"));

    // The next refresh merges once the database reads.
    const QString good = m_folder.filePath(QStringLiteral("good.sql"));
    QVERIFY(makePresets(good, "INSERT INTO bankinfo VALUES (7, 'Seven', '777', 'O', "
                              "'https://seven.example', '');"));
    OfxBankInfoLogic::setPresetsDatabasePath(good);
    QVERIFY(refresh());
    // "Unused" is gone now: the good file does not list number 1 and no account uses it.
    QCOMPARE(names(logic()->getPresetBankInfoArray()), QStringList{"Seven"});
    QCOMPARE(provider.settingsHandler()->lastUpdateBankInfoAppVersion(), QStringLiteral("9.1"));
}

void OfxBankInfoLogicTest::listsAndNames()
{
    QVERIFY(addStored("P1", "delta", "1", 5));
    QVERIFY(addStored("P2", "Zenith", "2", 6));
    QVERIFY(addStored("U1", "beta", "3", -1));
    QVERIFY(addStored("U2", "Alpha", "4", -1));

    // Sorting is case-sensitive, so "Zenith" comes before "delta". The display list puts the
    // user's own banks in front, sorted the same way.
    const QStringList banks{"Demo Bank", "Zenith", "delta"};
    QCOMPARE(names(logic()->getBankInfoArray()), banks);
    QCOMPARE(names(logic()->getDisplayArray()), QStringList({"Alpha", "beta"}) + banks);
    const OfxBankInfo demo = logic()->getBankInfoArray().first();
    QVERIFY(demo.isDemoBankInfo());
    QVERIFY(demo.isPreset());

    // The name must match whole and in case.
    QVERIFY(logic()->isExistBankInfoWithBankName(QStringLiteral("Zenith")));
    QVERIFY(!logic()->isExistBankInfoWithBankName(QStringLiteral("zenith")));
    QVERIFY(!logic()->isExistBankInfoWithBankName(QStringLiteral("Zenit")));
    // The demo bank is never stored.
    QVERIFY(!logic()->isExistBankInfoWithBankName(QStringLiteral("Demo Bank")));
}

void OfxBankInfoLogicTest::aFailedWriteAnswersFalse()
{
    // The trigger aborts each insert into the table, which gives addObject a real database error
    // to report.
    QVERIFY(m_profile->exec("CREATE TRIGGER refuse BEFORE INSERT ON ofxBankInfo "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    OfxBankInfo bank = OfxBankInfo::make();
    bank.bankName = QStringLiteral("New");
    QVERIFY(!logic()->addObject(bank));
    // A refused bank may show up neither in the list nor in the name check.
    QVERIFY(logic()->getUserBankInfoArray().isEmpty());
    QVERIFY(!logic()->isExistBankInfoWithBankName(QStringLiteral("New")));
}

// No presets path is set in this test. A readable database without rows is a success, unlike a
// broken one, so updateDatabase answers true and the unused stored preset is removed.
void OfxBankInfoLogicTest::theProgramsOwnPresetsRead()
{
    QVERIFY(addStored("K-UNUSED", "Unused", "111", 1));
    QVERIFY(logic()->updateDatabase());
    // The program ships its presets database without rows.
    QVERIFY(logic()->getPresetBankInfoArray().isEmpty());
}

QTEST_GUILESS_MAIN(OfxBankInfoLogicTest)
#include "tst_ofxbankinfologic.moc"
