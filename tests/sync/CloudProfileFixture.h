#pragma once

// This installation with its profile open and the profile query running, and what another
// installation leaves in the shared cloud folder: profile records "<KEY>.data" and the mirrored
// profile folders below "Dorvask/accounts/<KEY>/", written the way its uploads write them.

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

#include <sqlite3.h>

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
        if (folder.endsWith(QLatin1String("/accounts")))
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

// Renames the payee `key` in the database at `path` as an edit on another machine leaves
// it: the row and its journal entry, dated a minute after this machine's own. A copy with
// the row changed and the journal not would tie with this machine's change file of that
// payee, and the change-file sync would settle the tie either way.
inline bool renamePayeeAsEditedElsewhere(const QString& path, const QString& key,
                                         const QString& name)
{
    sqlite3* db = nullptr;
    bool renamed = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK;
    const QByteArray nameBytes = name.toUtf8();
    const QByteArray keyBytes = key.toUtf8();
    const auto run = [&](const char* sql, bool withName) {
        sqlite3_stmt* statement = nullptr;
        int at = 1;
        bool done = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK;
        done = done && (!withName || sqlite3_bind_text(statement, at++, nameBytes.constData(), -1,
                                                       SQLITE_TRANSIENT) == SQLITE_OK);
        done = done && sqlite3_bind_text(statement, at, keyBytes.constData(), -1,
                                         SQLITE_TRANSIENT) == SQLITE_OK;
        done = done && sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(db) == 1;
        sqlite3_finalize(statement);
        return done;
    };
    renamed = renamed && run("UPDATE `payee` SET `name` = ? WHERE `primaryKey` = ?", true) &&
              run("UPDATE `sync` SET `action` = 2, `systemDate` = `systemDate` + 60 "
                  "WHERE `itemId` = ?",
                  false);
    sqlite3_close(db);
    return renamed;
}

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
        // The open of a new profile saves it once; the tests count only the backups made later.
        const QDir documents(docs.path());
        for (const QString& name : documents.entryList({QStringLiteral("*.back")}, QDir::Files))
            QFile::remove(documents.filePath(name));
    }
    ~CloudProfileFixture()
    {
        if (b) {
            logic().stopiCloud();
            logic().waitForPasses();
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
        return QDir(container.path()).filePath(QStringLiteral("Dorvask/accounts"));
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
        logic().waitForPasses();
        return logic().isProfileQueryRunning();
    }
    void pass()
    {
        logic().runPassNow();
        if (b->provider)
            drain(b->provider->q_loadData());
    }

    // A profile of this machine beside the open one, with its database, sent nowhere.
    bool addLocalProfile(const std::shared_ptr<UserAccount>& account)
    {
        if (!profiles().addAccount(account, false))
            return false;
        return DatabaseProvider::createForDatabase(account->primaryKey()) != nullptr &&
               QFileInfo::exists(localFile(account->primaryKey(), QStringLiteral("database.sql")));
    }

    // Waits until the queue ran everything posted to it so far, running the main thread's
    // events meanwhile: the profile list's saves wait for the main thread to tell observers.
    static void drain(SerialQueue& queue)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        queue.async([done] { onMain([done] { done->store(true); }); });
        QTRY_VERIFY_WITH_TIMEOUT(done->load(), 120000);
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

    // Another machine's version of this installation's book: a whole copy of its database in
    // which a payee both have was renamed `payee` there later.
    QString databaseWithPayee(const QString& payee)
    {
        const auto shared = b->addPayee(QStringLiteral("Before ") + payee);
        if (!shared)
            return {};
        const QString path =
            QDir(scratch.path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QString error;
        if (!Backuper::copyDatabaseFrom(b->provider->databasePath(), path, &error))
            return {};
        return renamePayeeAsEditedElsewhere(path, shared->primaryKey(), payee) ? path : QString();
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
