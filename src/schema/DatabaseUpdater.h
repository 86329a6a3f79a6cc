#pragma once

#include "storage/Statement.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dorvask {

class BaseProvider;
class SettingsHandler;
class SystemInfo;

// Brings a profile database up to the current schema and reads and writes its service row.
//
// The chain: from the stored version each due step runs in turn, each together with the
// version it leads to in one transaction, so the stored version always names the first step
// not yet done. A step that fails rolls back and stops the chain; so does damage met on the way,
// which stops it at once without writing anything more. Before the first write the runner makes
// sure every due step is known; when one is missing nothing is written at all. Between the old
// and the new generation of steps, and on every run, the one-off repair stage is set up.
//
// The runner borrows its provider's connection for one open and runs on the opening thread;
// nothing else may use the connection meanwhile.
class DatabaseUpdater
{
public:
    // One migration step; false when it failed (its changes are then rolled back).
    using Step = std::function<bool(DatabaseUpdater&)>;
    // The steps by the version they start from.
    using StepTable = std::map<int, Step>;

    // Why checkDatabaseVersion() answered no record, or None.
    enum class Failure
    {
        None,
        NoServiceRow,
        StepFailed,
        StepMissing,
        ProbeFailed,
        Corrupt,
    };

    // The version the last step leads to.
    static constexpr int kLatestVersion = 54;
    // The first step of the newer generation; the stage check runs before it.
    static constexpr int kStageCheckBeforeVersion = 48;

    explicit DatabaseUpdater(BaseProvider* provider);

    [[nodiscard]] BaseProvider* provider() const { return m_provider; }
    void setProvider(BaseProvider* provider) { m_provider = provider; }
    [[nodiscard]] std::shared_ptr<SettingsHandler> settingsHandler() const;
    void setSettingsHandler(std::shared_ptr<SettingsHandler> settings);
    [[nodiscard]] QString databasePath() const { return m_databasePath; }
    void setDatabasePath(const QString& path) { m_databasePath = path; }

    // 53: a stored version above currentVersion() + 1 is newer than this program.
    [[nodiscard]] static int currentVersion();

    // The chain and the stage check, then the service row. Null when the row is missing or the
    // chain was stopped; failure() tells which.
    [[nodiscard]] std::shared_ptr<SystemInfo> checkDatabaseVersion();
    [[nodiscard]] Failure failure() const { return m_failure; }
    // Whether the stored version has steps due (1 to 53). Reads the version.
    [[nodiscard]] bool hasStepsDue();

    // 0 when there is no row or it cannot be read.
    [[nodiscard]] int version();
    [[nodiscard]] bool setVersion(int version);
    // 0 without the column or a row.
    [[nodiscard]] int versionNumberNotRelativeiCloud();
    [[nodiscard]] bool setVersionNumberNotRelativeiCloud(int stage);
    // Null without a row.
    [[nodiscard]] std::shared_ptr<SystemInfo> getSystemInfo();
    [[nodiscard]] bool updateSystemInfo(const SystemInfo& info);

    // Probes by catalogue look-up with the name bound; nullopt when the look-up itself failed.
    [[nodiscard]] std::optional<bool> existTable(const QString& table);
    [[nodiscard]] std::optional<bool> existColumn(const QString& column, const QString& table);

    // Prepares on the provider's connection. Damage marks the runner corrupt, so the chain
    // stops after the current step; other failures are logged. Empty on failure.
    [[nodiscard]] Statement prepareStatement(const char* sql);
    // Steps through the provider; damage marks the runner corrupt.
    [[nodiscard]] int step(Statement& statement);
    // Prepares, steps once and finalizes; true only when the step ended done.
    [[nodiscard]] bool execute(const char* sql);
    [[nodiscard]] bool isCorrupt() const { return m_corrupt; }

    struct LookupIndex
    {
        const char* name;
        // The table it belongs to: a file without that table gets no such index.
        const char* table;
        const char* statement;
    };
    // The indexes the lookups need: transactions found by account, by series and by date, and
    // statement records by merchant code and payee, instead of by reading them all. They change
    // no row and no column, so they are no version of the file: the template holds them, and the
    // runner adds whichever are missing to a file that has reached the latest version, so that
    // upgraded, repaired and new files end alike.
    [[nodiscard]] static const std::vector<LookupIndex>& lookupIndexes();
    // Names of lookup indexes that earlier files carry and newer ones replaced; the runner drops
    // them where it adds the missing ones.
    [[nodiscard]] static const std::vector<const char*>& retiredLookupIndexes();

    // The steps of the shipped program.
    [[nodiscard]] static StepTable shippedSteps();
    // Tests run their own steps; nullopt puts the shipped ones back.
    static void setStepsForTesting(std::optional<StepTable> steps);

    // For tests and benchmarks: the chain ends after the step from this version, so the file is
    // left at the next one. Nothing later runs (neither the stage check nor the lookup indexes),
    // only the steps up to it need to be known, and checkDatabaseVersion() answers no record
    // with failure() None and stopped() true. nullopt runs the whole chain again.
    static void setStopAfterStepForTesting(std::optional<int> version);
    [[nodiscard]] bool stopped() const { return m_stopped; }

    // For tests and benchmarks: the occurrence-th statement (counted from 1) that the step from
    // `step` prepares fails to prepare. With `containing` set only statements whose text
    // contains it are counted.
    struct StatementFault
    {
        int step = 0;
        int occurrence = 1;
        QByteArray containing;
    };
    static void setStatementFaultForTesting(std::optional<StatementFault> fault);

    // The steps of the oldest generation. Each answers false when something it needed failed;
    // the runner then rolls it back with its version.
    [[nodiscard]] bool updateDatabaseFromVersion_1();
    [[nodiscard]] bool updateDatabaseFromVersion_2();
    [[nodiscard]] bool updateDatabaseFromVersion_3();
    [[nodiscard]] bool updateDatabaseFromVersion_4();
    [[nodiscard]] bool updateDatabaseFromVersion_5();
    [[nodiscard]] bool updateDatabaseFromVersion_6();
    [[nodiscard]] bool updateDatabaseFromVersion_7();
    [[nodiscard]] bool updateDatabaseFromVersion_8();
    [[nodiscard]] bool updateDatabaseFromVersion_9();
    [[nodiscard]] bool updateDatabaseFromVersion_10();
    [[nodiscard]] bool updateDatabaseFromVersion_11();
    [[nodiscard]] bool updateDatabaseFromVersion_12();
    [[nodiscard]] bool updateDatabaseFromVersion_13();
    [[nodiscard]] bool updateDatabaseFromVersion_14();
    [[nodiscard]] bool updateDatabaseFromVersion_15();
    [[nodiscard]] bool updateDatabaseFromVersion_16();
    [[nodiscard]] bool updateDatabaseFromVersion_17();
    [[nodiscard]] bool updateDatabaseFromVersion_18();
    [[nodiscard]] bool updateDatabaseFromVersion_19();
    [[nodiscard]] bool updateDatabaseFromVersion_20();
    [[nodiscard]] bool updateDatabaseFromVersion_21();
    [[nodiscard]] bool updateDatabaseFromVersion_22();
    [[nodiscard]] bool updateDatabaseFromVersion_23();
    [[nodiscard]] bool updateDatabaseFromVersion_24();
    [[nodiscard]] bool updateDatabaseFromVersion_25();
    [[nodiscard]] bool updateDatabaseFromVersion_26();
    [[nodiscard]] bool updateDatabaseFromVersion_27();
    [[nodiscard]] bool updateDatabaseFromVersion_28();
    [[nodiscard]] bool updateDatabaseFromVersion_29();
    [[nodiscard]] bool updateDatabaseFromVersion_30();

    // The steps of the balance model: one opening per account, one account table, dates as
    // seconds.
    [[nodiscard]] bool updateDatabaseFromVersion_31();
    [[nodiscard]] bool updateDatabaseFromVersion_32();
    [[nodiscard]] bool updateDatabaseFromVersion_33();
    [[nodiscard]] bool updateDatabaseFromVersion_34();
    [[nodiscard]] bool updateDatabaseFromVersion_35();
    [[nodiscard]] bool updateDatabaseFromVersion_36();
    [[nodiscard]] bool updateDatabaseFromVersion_37();
    [[nodiscard]] bool updateDatabaseFromVersion_38();
    [[nodiscard]] bool updateDatabaseFromVersion_39();
    // The steps of the newest generation: every date as seconds, the change journal, the fixed
    // keys of the default categories, reconciliation, bank and import tables.
    [[nodiscard]] bool updateDatabaseFromVersion_41();
    [[nodiscard]] bool updateDatabaseFromVersion_42();
    [[nodiscard]] bool updateDatabaseFromVersion_43();
    [[nodiscard]] bool updateDatabaseFromVersion_44();
    [[nodiscard]] bool updateDatabaseFromVersion_45();
    [[nodiscard]] bool updateDatabaseFromVersion_46();
    [[nodiscard]] bool updateDatabaseFromVersion_47();
    [[nodiscard]] bool updateDatabaseFromVersion_48();
    [[nodiscard]] bool updateDatabaseFromVersion_49();
    [[nodiscard]] bool updateDatabaseFromVersion_50();
    [[nodiscard]] bool updateDatabaseFromVersion_51();
    [[nodiscard]] bool updateDatabaseFromVersion_52();
    [[nodiscard]] bool updateDatabaseFromVersion_53();

    // The SQL expression that reads a stored text date of the column as whole seconds since
    // 1970, in every form the date reader knows (a number is taken as it is). With allowNull
    // set, a date that is empty, absent or unreadable gives 0; otherwise it gives NULL. Only
    // column names written into the program may be passed.
    [[nodiscard]] static QByteArray queryConvertDateToDouble(const char* column, bool allowNull);
    // Whole seconds since 1970 of a stored date in any form the date reader knows; nullopt for
    // an empty or unreadable text. The common forms are read without building a formatter.
    [[nodiscard]] static std::optional<qint64> secondsOfStoredDate(const QString& text);
    // The functions the expressions above and the rounding of amounts call, registered on the
    // runner's connection. False when SQLite refused them.
    [[nodiscard]] bool registerMigrationFunctions();
    // Moves every reference to the category oldKey over to newKey; with withCategory set the
    // category row and its journal record take the new key too.
    [[nodiscard]] bool replaceCategory(const QString& oldKey, const QString& newKey,
                                       bool withCategory);
    // A copy of the category oldKey with the flow type, under a copy of its parent, taking the
    // transactions and plan items that meet the fixed conditions.
    [[nodiscard]] bool createCategoryWithFlowType(int flowType, const char* typeString,
                                                  const char* planString,
                                                  const QString& oldPrimaryKey,
                                                  const QString& oldParentPriaryKey);
    // One `category` row with the key and parent from the eight columns of a read row (name,
    // imageName, defaultCashFlowPrimaryKey, description, hidden, currencyKey, isDeleted,
    // checkForGeneralCategoryPK, in this order, from column 0).
    [[nodiscard]] bool createCategoryWithFlowType(int flowType, const QString& primaryKey,
                                                  const QString& parentPrimaryKey,
                                                  sqlite3_stmt* statement);

    // One row of `category` in its first shape; a null parent is a top-level category.
    [[nodiscard]] bool addCategory(const QString& primaryKey, const QString& name,
                                   const QString& imageName, int flowType,
                                   const QString& parentPrimaryKey);
    // A planned occurrence of the old budget as a transaction with a one-off rule of its own.
    [[nodiscard]] bool addTransactionForUpdateDatabaseFromVersion_24(
        const QString& primaryKey, double sum, const QDateTime& date,
        const QString& transactionTypePrimaryKey, const QString& cashFlowPrimaryKey,
        const QString& categoryPrimaryKey, const QString& classTypePrimaryKey,
        int transactionClassType);
    // One row of `category` with its nine columns; a null text is stored as NULL.
    [[nodiscard]] bool addCategoryForUpdateDatabaseFromVersion_29(
        const QString& primaryKey, const QString& name, const QString& imageName, int flowType,
        const QString& defaultCashFlowPrimaryKey, const QString& parentPrimaryKey,
        const QString& description, int hidden, const QString& currencyKey);

private:
    [[nodiscard]] bool runStep(int version, const Step& step);
    [[nodiscard]] bool stageCheck();
    [[nodiscard]] bool updateDatabaseWithouChangeStructure_0();
    // Adds the missing lookup indexes in one transaction. Only damage stops the open: without an
    // index the program is slower, not wrong.
    [[nodiscard]] bool addLookupIndexes();
    // The journal's `device` column: which installation made each change, so that two changes of
    // one second are ordered alike everywhere. Like the lookup indexes it is no version of the
    // file: older programs read and write the journal by its other columns and pass over it.
    [[nodiscard]] bool addJournalDeviceColumn();
    [[nodiscard]] StepTable steps() const;

    BaseProvider* m_provider = nullptr;
    std::shared_ptr<SettingsHandler> m_settings;
    QString m_databasePath;
    Failure m_failure = Failure::None;
    bool m_corrupt = false;
    // A probe could not look; the current step's answer is not to be trusted.
    bool m_probeFailed = false;
    bool m_stopped = false;
    // The version whose step is running (0 between steps) and the statements it prepared that
    // the test fault counts.
    int m_runningStep = 0;
    int m_faultCount = 0;
};

} // namespace dorvask
