#pragma once

// This installation with its profile open and the profile query running, and what another
// installation leaves in the shared cloud folder: profile records "<KEY>.data" and the mirrored
// profile folders below "Dorvask/.accounts/<KEY>/", written the way its uploads write them.

#include "CloudInstallation.h"
#include "foundation/HashFunctions.h"
#include "foundation/SerialQueue.h"
#include "logic/UserAccountSyncLogic.h"
#include "storage/Backuper.h"
#include "support/TestDocuments.h"
#include "sync/CloudUserAccountSyncLogic.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

namespace dorvask::test {

// Scans the folder as the plain scanner does; a test adds items that only a hostile sync tool
// would report, or holds items back as not downloaded yet.
class FakeProfileScanner : public CloudScanner
{
public:
    QList<CloudMetadataItem> scan(const QString& folder, const QString& suffix) override
    {
        QList<CloudMetadataItem> items = m_plain->scan(folder, suffix);
        for (CloudMetadataItem& item : items) {
            if (notDownloaded.contains(item.path))
                item.downloaded = false;
        }
        if (folder.endsWith(QLatin1String("/.accounts")))
            items.append(extra);
        return items;
    }
    void startDownloading(const CloudMetadataItem& item) override
    {
        downloadRequests.append(item.path);
    }

    QList<CloudMetadataItem> extra;
    QStringList notDownloaded;
    QStringList downloadRequests;

private:
    std::shared_ptr<CloudScanner> m_plain = CloudContainer::scanner();
};

struct CloudProfileFixture
{
    TestDocuments docs;
    QTemporaryDir container;
    QTemporaryDir scratch;
    std::shared_ptr<RecordingShellHooks> shell = std::make_shared<RecordingShellHooks>();
    std::unique_ptr<CloudInstallation> b;

    explicit CloudProfileFixture(int state = 2)
    {
        ShellHooks::setCurrent(shell);
        b = std::make_unique<CloudInstallation>(container.path(), state);
    }
    ~CloudProfileFixture()
    {
        if (b) {
            logic().stopiCloud();
            logic().waitForIdle();
            b->closeAll();
        }
        b.reset();
        CloudContainer::setScanner(nullptr);
        Backuper::setCreateBackupForTesting({});
        Backuper::setRepairForTesting({});
        SyncTransport::setMaker(nullptr);
        BaseSettingsHandler::setUseiCloud(false);
        ShellHooks::setCurrent(nullptr);
    }
    CloudProfileFixture(const CloudProfileFixture&) = delete;
    CloudProfileFixture& operator=(const CloudProfileFixture&) = delete;

    [[nodiscard]] CloudUserAccountSyncLogic& logic() const
    {
        return *dynamic_cast<CloudUserAccountSyncLogic*>(b->list->syncAccountLogic());
    }
    [[nodiscard]] UserAccountSyncLogic& profiles() const
    {
        return *dynamic_cast<UserAccountSyncLogic*>(b->list->accountLogic());
    }
    [[nodiscard]] QString profilesFolder() const
    {
        return QDir(container.path()).filePath(QStringLiteral("Dorvask/.accounts"));
    }
    [[nodiscard]] QString cloudFile(const QString& key, const QString& relative) const
    {
        return QDir(profilesFolder()).filePath(key + QLatin1Char('/') + relative);
    }
    [[nodiscard]] QString localFile(const QString& key, const QString& relative) const
    {
        return docs.filePath(QLatin1Char('.') + key + QLatin1Char('/') + relative);
    }

    bool start()
    {
        logic().startiCloud();
        QCoreApplication::processEvents();
        logic().waitForIdle();
        return logic().isProfileQueryRunning();
    }
    void pass()
    {
        logic().runPassNow();
        QCoreApplication::processEvents();
        logic().waitForIdle();
        if (b->provider)
            b->provider->q_loadData().waitUntilIdle();
        QCoreApplication::processEvents();
    }

    // A profile of this machine beside the open one, with its database, sent nowhere.
    bool addLocalProfile(const std::shared_ptr<UserAccount>& account)
    {
        if (!profiles().addAccount(account, false))
            return false;
        return DatabaseProvider::createForDatabase(account->primaryKey()) != nullptr &&
               QFileInfo::exists(localFile(account->primaryKey(), QStringLiteral("database.sql")));
    }

    // A record as another installation writes it: the file's date is the profile's change
    // date.
    static std::shared_ptr<UserAccount> record(const QString& key, const QString& name,
                                               const QDateTime& changed, int action = 2)
    {
        auto account = std::make_shared<UserAccount>(UserAccount::blank);
        account->setPrimaryKey(key);
        account->setName(name);
        account->setDateLastChangeAccount(changed);
        account->setAction(action);
        return account;
    }
    bool writeRecord(const std::shared_ptr<UserAccount>& account, const QString& fileKey = {})
    {
        const QString path = QDir(profilesFolder())
                                 .filePath((fileKey.isEmpty() ? account->primaryKey() : fileKey) +
                                           QStringLiteral(".data"));
        if (!QDir().mkpath(profilesFolder()) || !SyncLogic::writeObject(account, path))
            return false;
        QFile file(path);
        return file.open(QIODevice::ReadWrite) &&
               file.setFileTime(account->dateLastChangeAccount(),
                                QFileDevice::FileModificationTime);
    }
    bool putFile(const QString& target, const QByteArray& bytes)
    {
        QFile::remove(target);
        QFile file(target);
        return QDir().mkpath(QFileInfo(target).absolutePath()) && file.open(QIODevice::WriteOnly) &&
               file.write(bytes) == bytes.size();
    }
    bool putCopy(const QString& target, const QString& source)
    {
        QFile::remove(target);
        return QDir().mkpath(QFileInfo(target).absolutePath()) && QFile::copy(source, target);
    }

    // A whole database of this installation's profile holding a payee named `payee`, which the
    // profile itself then loses again: another machine's version of the same book.
    QString databaseWithPayee(const QString& payee)
    {
        const auto added = b->addPayee(payee);
        if (!added)
            return {};
        const QString path =
            QDir(scratch.path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QString error;
        if (!Backuper::copyDatabaseFrom(b->provider->databasePath(), path, &error))
            return {};
        if (!b->payees().deleteObject(added))
            return {};
        return path;
    }
    [[nodiscard]] bool hasPayee(const QString& name) const
    {
        for (const auto& object : b->payees().arrayObject()) {
            if (const auto payee = std::dynamic_pointer_cast<Payee>(object);
                payee && payee->name() == name)
                return true;
        }
        return false;
    }
    [[nodiscard]] QStringList backupsOf(const QString& name) const
    {
        QStringList files;
        for (const auto& backup : Backuper::getBackupFileInfoList()) {
            if (backup->accountName == name)
                files.append(backup->fileName);
        }
        return files;
    }
    [[nodiscard]] std::shared_ptr<UserAccount> cloudOnly(const QString& key) const
    {
        for (const auto& account : profiles().arrayOnlyCloudAccount()) {
            if (account->primaryKey() == key)
                return account;
        }
        return nullptr;
    }
    [[nodiscard]] int cloudOnlyCount() const
    {
        return int(profiles().arrayOnlyCloudAccount().size());
    }
};

inline QString newProfileKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace dorvask::test
