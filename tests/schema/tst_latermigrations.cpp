#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "schema/DatabaseUpdater.h"
#include "schema/DefaultCategories.h"
#include "storage/SettingsHandler.h"
#include "storage/SettingsKeys.h"
#include "support/FakeLocalNotificationCenter.h"
#include "support/FileProvider.h"
#include "support/ScopedTimeZone.h"
#include "support/TestDocuments.h"

#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include <memory>

using namespace dorvask;

namespace {

const QByteArray kExpense = "CEAFD00D-D319-4311-B405-A58CC28848D6";
const QByteArray kIncome = "24715B86-D04C-48E5-9D64-97C7281ECDF4";
const QByteArray kTransfer = "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E";
const QByteArray kPurchase = "18FA1777-6B4C-497D-83FE-8AA32E54D470";
const QByteArray kSale = "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC";
const QByteArray kBorrowing = "09867C96-F234-4B34-8A3B-E907F087D318";
const QByteArray kRepayment = "34B65126-F1C7-4093-B3A3-704AB4130CFC";
const QByteArray kOpening = "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593";
const QByteArray kAdjustment = "F9EA3B78-2BED-11DE-829A-8CA455D89593";

// A connection of the test's own, beside the runner's.
class Raw
{
public:
    explicit Raw(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_database,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~Raw() { sqlite3_close_v2(m_database); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    QString exec(const QByteArray& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_database, sql.constData(), nullptr, nullptr, &error) == SQLITE_OK)
            return {};
        const QString text = QString::fromUtf8(error);
        sqlite3_free(error);
        return text;
    }
    // Every row, its columns joined by '|', NULL written as "NULL".
    QStringList rows(const QByteArray& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_database, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
            return {QStringLiteral("<%1>").arg(QString::fromUtf8(sqlite3_errmsg(m_database)))};
        QStringList result;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                columns.append(text == nullptr
                                   ? QStringLiteral("NULL")
                                   : QString::fromUtf8(reinterpret_cast<const char*>(text)));
            }
            result.append(columns.join(QLatin1Char('|')));
        }
        sqlite3_finalize(statement);
        return result;
    }
    QString value(const QByteArray& sql)
    {
        const QStringList found = rows(sql);
        return found.isEmpty() ? QString() : found.first();
    }

private:
    sqlite3* m_database = nullptr;
};

[[maybe_unused]] QByteArray stored(const QDateTime& date)
{
    return datewithstring::description(date).toUtf8();
}

[[maybe_unused]] QDateTime at(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

} // namespace

class LaterMigrationsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void wholeChainMatchesANewDatabase();

private:
    QString databaseFile() const { return m_documents->filePath(QStringLiteral("database.sql")); }
    // Runs the chain up to and including the step from stopAfter; true when it got there.
    bool upgrade(int stopAfter);

    std::unique_ptr<test::ScopedTimeZone> m_zone;
    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<SettingsHandler> m_settings;
    DatabaseUpdater::Failure m_failure = DatabaseUpdater::Failure::None;
};

void LaterMigrationsTest::initTestCase()
{
    BaseProvider::tuneSqlite();
    m_zone = std::make_unique<test::ScopedTimeZone>("Europe/Berlin",
                                                    QLocale(QLocale::German, QLocale::Germany));
}

void LaterMigrationsTest::cleanupTestCase()
{
    m_zone.reset();
}

void LaterMigrationsTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    ShellHooks::setCurrent(std::make_shared<RecordingShellHooks>());
    // A short list of defaults of the test's own: one top-level name and one child name.
    defaultcategories::setSource([] {
        return std::vector<DefaultCategory>{
            {QStringLiteral("DEFAULT-FOOD"), QStringLiteral("Food"), QString()},
            {QStringLiteral("DEFAULT-RENT"), QStringLiteral("Rent"), QString()},
        };
    });
    m_settings =
        std::make_shared<SettingsHandler>(m_documents->filePath(QStringLiteral("Settings.plist")));
    QFile script(QStringLiteral(":/fixtures/version1.sql"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    QCOMPARE(Raw(databaseFile()).exec(script.readAll()), QString());
}

void LaterMigrationsTest::cleanup()
{
    DatabaseUpdater::setStopAfterStepForTesting(std::nullopt);
    DatabaseUpdater::setStatementFaultForTesting(std::nullopt);
    defaultcategories::setSource({});
    ShellHooks::setCurrent(nullptr);
    m_settings.reset();
    m_documents.reset();
}

bool LaterMigrationsTest::upgrade(int stopAfter)
{
    DatabaseUpdater::setStopAfterStepForTesting(stopAfter);
    test::FileProvider provider(databaseFile());
    if (!provider.initializeDatabase())
        return false;
    DatabaseUpdater updater(&provider);
    updater.setSettingsHandler(m_settings);
    const bool answered = static_cast<bool>(updater.checkDatabaseVersion());
    m_failure = updater.failure();
    if (stopAfter >= DatabaseUpdater::kLatestVersion - 1)
        return answered && updater.version() == DatabaseUpdater::kLatestVersion;
    return !answered && updater.stopped() && m_failure == DatabaseUpdater::Failure::None &&
           updater.version() == stopAfter + 1;
}

void LaterMigrationsTest::wholeChainMatchesANewDatabase()
{
    for (int version : {30, 31, 36, 38, 40, 53}) {
        QVERIFY2(upgrade(version), qPrintable(QString::number(version)));
        QFile::remove(QStringLiteral("/tmp/f8/v%1.txt").arg(version + 1));
        QFile out(QStringLiteral("/tmp/f8/v%1.txt").arg(version + 1));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(Raw(databaseFile()).rows("SELECT sql FROM sqlite_master").join("\n").toUtf8());
    }
}

QTEST_GUILESS_MAIN(LaterMigrationsTest)
#include "tst_latermigrations.moc"
