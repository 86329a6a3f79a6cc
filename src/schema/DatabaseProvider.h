#pragma once

#include "schema/SystemInfo.h"
#include "storage/BaseProvider.h"
#include "storage/ProfileDefaultsLogic.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace dorvask {

class ClassType;
class Currency;
class Formatters;
class ReportProvider;
class SettingsHandler;

// The provider of the open profile: from a profile key to a usable database "database.sql" in
// the profile's hidden folder, and the profile-wide objects (service row, default currency and
// class, report selection, settings store, formatters) and the user's icon pictures.
//
// Opening makes a new database from the template, or backs an existing one up once per program
// version and brings it up to the current schema; a database written by a newer program, one
// whose upgrade failed and one whose safety backup failed with steps due are refused and left
// as they are. Damage met during the upgrade is repaired after the failed open, on the main
// thread; damage met later is repaired through repearedDatabase().
//
// Each start and each return to the foreground refreshes the open profile: the main thread
// takes the rate download and the what's-new decision, the loading queue the heavier upkeep.
//
// Opened, repaired, refreshed and released on the main thread; reopenDatabase() runs on its
// caller's thread. The fields are read from every thread afterwards.
class DatabaseProvider : public BaseProvider,
                         public CurrencyLogicDelegate,
                         public std::enable_shared_from_this<DatabaseProvider>
{
public:
    // The provider with the profile open; null when the open failed (the user was told).
    [[nodiscard]] static std::shared_ptr<DatabaseProvider> open(const QString& accountPrimaryKey);
    // A provider on which createDatabaseIfNeedAndUpdate() ran, whatever its outcome: what the
    // profile list uses to make a new profile's database. Null for a key not of the
    // profile-key form.
    [[nodiscard]] static std::shared_ptr<DatabaseProvider>
    createForDatabase(const QString& accountPrimaryKey);

    ~DatabaseProvider() override;
    DatabaseProvider(const DatabaseProvider&) = delete;
    DatabaseProvider& operator=(const DatabaseProvider&) = delete;

    static QString databaseFileName();
    // The memory of imported statement files, one for all profiles.
    static QString mainOfxPreferensePath();

    QString accountPrimaryKey() const override { return m_accountPrimaryKey; }

    // Documents/.<key>, made when missing.
    [[nodiscard]] QString accountPath() const;
    QString databasePath() const override;
    // The profile's name from the profile list, when it is the profile being opened.
    [[nodiscard]] QString checkedName() const override;
    [[nodiscard]] QString localArchivePath() const;
    QString getObjectsDataPath() const override;
    // Made when missing.
    [[nodiscard]] QString getGuideImagesPath() const;
    // Empty for a name that is not a key of ours.
    [[nodiscard]] QString getFullGuideImagePath(const QString& fileName) const;

    enum class CopyOutcome
    {
        Existed,
        Created,
        Failed,
    };
    [[nodiscard]] bool createDatabaseIfNeedAndUpdate();
    [[nodiscard]] CopyOutcome createEditableCopyOfDatabaseIfNeeded();
    // True when the program version stored in the database changed.
    bool checkVersion();
    // After the file was replaced under the closed connection; true when open and current.
    [[nodiscard]] bool reopenDatabase() override;
    // Starts the repair of the open database; a second call while one runs does nothing.
    void repearedDatabase() override;

    // The service record. Read it through systemInfoSnapshot() and change it through
    // changeSystemInfo() wherever another thread may be at work; the object itself is for the
    // open and for tests.
    [[nodiscard]] std::shared_ptr<SystemInfo> systemInfo() const;
    void setSystemInfo(std::shared_ptr<SystemInfo> info);
    // A copy taken under the record's lock; nullopt while there is no record.
    [[nodiscard]] std::optional<SystemInfo> systemInfoSnapshot() const;
    // Applies the change and writes the whole record into the service row, both under the
    // record's lock. False when there is no record or the write failed; the record is then as
    // it was.
    [[nodiscard]] bool changeSystemInfo(const std::function<void(SystemInfo&)>& change);
    // Writes systemInfo(), as changed in place, back into the service row under the record's
    // lock. False when the write failed; the record then holds what the row holds.
    [[nodiscard]] bool updateSystemInfo();
    [[nodiscard]] QString getVersionName();
    void updateVersionName(const QString& name);

    std::shared_ptr<Currency> defaultCurrency() override;
    void setDefaultCurrency(std::shared_ptr<Currency> currency);
    std::shared_ptr<ClassType> defaultClassType() const override;
    void setDefaultClassType(std::shared_ptr<ClassType> classType);
    [[nodiscard]] std::shared_ptr<ReportProvider> reportProvider() const;
    std::shared_ptr<SettingsHandler> settingsHandler() override;
    std::shared_ptr<Formatters> formatters() override;

    // Names of at most five characters are the program's pictures, longer ones the user's.
    QImage getImageByName(const QString& name) override;
    [[nodiscard]] QStringList getGuideImageNameArray() const;
    // The new picture's name; empty when the picture could not be encoded.
    [[nodiscard]] QString addGuideImage(const QImage& image);
    void deleteGuideImage(const QString& name);
    [[nodiscard]] bool checkGuideImageForUse(const QString& name);

    // The program version compared with the stored ones: the application's version.
    [[nodiscard]] static QString bundleVersion();

    // Brings the profile up to date after a start or a return to the foreground; main thread.
    // Returns at once: the work is queued on the main thread and the loading queue, and holds
    // the provider weakly, so a provider released meanwhile has nothing run against it. Only a
    // provider made by open() or createForDatabase() is refreshed.
    void updateDataAfterBackgroundOrStartApplication();
    // Starts a rate download when automatic rates are on and none is under way; main thread.
    void updateCurrency();
    // Decides between the first-run page, the what's-new page and nothing; main thread.
    void showWhatsNewIfNeed();
    // Asks the profile list to start the cloud synchronisation when the profile needs it.
    void startiCloud();

    // The end of the rate download this provider asked for; each lets the next refresh start
    // another one. Main thread.
    void currencyRatesUpdateDidDidFinish() override;
    void currencyRatesUpdateDidFailWithError(const QString& error) override;

private:
    explicit DatabaseProvider(const QString& accountPrimaryKey);

    [[nodiscard]] bool openProfile();
    void endRepairDatabase();
    // Fills a new profile's file under its temporary name in one transaction and puts it in
    // place only once that is committed; false leaves no profile file.
    [[nodiscard]] bool fillNewDatabaseBeforeItIsVisible(const QString& stagingPath);
    // Mends a file whose service record or tables do not fit the schema; false when the open
    // cannot go on.
    [[nodiscard]] bool mendServiceRecord();
    [[nodiscard]] bool repairAgainstSchema();

    QString m_accountPrimaryKey;
    mutable std::mutex m_fieldsMutex;
    // Held across a change of the service record and its write.
    mutable std::recursive_mutex m_systemInfoMutex;
    std::shared_ptr<SystemInfo> m_systemInfo;
    std::shared_ptr<Currency> m_defaultCurrency;
    std::shared_ptr<ClassType> m_defaultClassType;
    std::shared_ptr<ReportProvider> m_reportProvider;
    std::shared_ptr<SettingsHandler> m_settingsHandler;
    std::shared_ptr<Formatters> m_formatters;
    bool m_repairing = false;
};

} // namespace dorvask
