#pragma once

#include "storage/BaseProvider.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace dorvask {

class ClassType;
class Currency;
class Formatters;
class ReportProvider;
class SettingsHandler;
class SystemInfo;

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
// Opened, repaired and released on the main thread; reopenDatabase() runs on its caller's
// thread. The fields are read from every thread afterwards.
class DatabaseProvider : public BaseProvider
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
    [[nodiscard]] bool reopenDatabase();
    // Starts the repair of the open database; a second call while one runs does nothing.
    void repearedDatabase() override;

    [[nodiscard]] std::shared_ptr<SystemInfo> systemInfo() const;
    void setSystemInfo(std::shared_ptr<SystemInfo> info);
    // Writes systemInfo() back into the service row.
    void updateSystemInfo();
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

private:
    explicit DatabaseProvider(const QString& accountPrimaryKey);

    [[nodiscard]] bool openProfile();
    void endRepairDatabase();

    QString m_accountPrimaryKey;
    mutable std::mutex m_fieldsMutex;
    std::shared_ptr<SystemInfo> m_systemInfo;
    std::shared_ptr<Currency> m_defaultCurrency;
    std::shared_ptr<ClassType> m_defaultClassType;
    std::shared_ptr<ReportProvider> m_reportProvider;
    std::shared_ptr<SettingsHandler> m_settingsHandler;
    std::shared_ptr<Formatters> m_formatters;
    bool m_repairing = false;
};

} // namespace dorvask
