#include "foundation/DocumentsFolder.h"
#include "foundation/DurableFile.h"
#include "foundation/Log.h"
#include "platform/KeychainItem.h"
#include "platform/KeychainItemWrapper.h"
#include "storage/AccountDataProvider.h"
#include "storage/ProviderTransaction.h"
#include "storage/SqliteFunctions.h"

#include <QFile>
#include <QUuid>

#include <sqlite3.h>

namespace dorvask {

namespace {

// A spare copy of the folder's identifier beside the list: a list that is lost or rebuilt from
// the profile folders would otherwise take a new identifier, and every PIN of the folder would
// stay behind under the old one.
const QString kFolderIdentifierFileName = QStringLiteral(".documentsFolderIdentifier");
// An identifier is a UUID; anything longer in that file is not ours.
constexpr qint64 kMaxFolderIdentifierFileSize = 64;

bool isFolderIdentifier(const QString& text)
{
    return text.size() == 36 && !QUuid::fromString(text).isNull();
}

QString folderIdentifierFilePath()
{
    return DocumentsFolder::filePath(kFolderIdentifierFileName);
}

QString readSpareFolderIdentifier()
{
    QFile file(folderIdentifierFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLatin1(file.read(kMaxFolderIdentifierFileSize)).trimmed();
    return isFolderIdentifier(text) ? text : QString();
}

void writeSpareFolderIdentifier(const QString& identifier)
{
    if (readSpareFolderIdentifier() == identifier)
        return;
    if (!writeFileDurably(folderIdentifierFilePath(), identifier.toLatin1()))
        logMessage(QStringLiteral("The documents folder's identifier has no spare copy"));
}

} // namespace

std::optional<QString> AccountDataProvider::storedFolderIdentifier()
{
    if (!isOpen() ||
        !executeUpgrade(
            "CREATE TABLE IF NOT EXISTS `documentsFolder` (`identifier` TEXT NOT NULL)") ||
        !executeUpgrade("CREATE TABLE IF NOT EXISTS `pinEntryToMove` (`primaryKey` TEXT PRIMARY "
                        "KEY NOT NULL)"))
        return std::nullopt;
    Statement statement = prepareStatement("SELECT `identifier` FROM `documentsFolder` LIMIT 1");
    if (!statement)
        return std::nullopt;
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE)
        return QString();
    if (rc != SQLITE_ROW)
        return std::nullopt;
    const QString identifier = sqliteColumnString(statement.get(), 0, database());
    return isFolderIdentifier(identifier) ? identifier : QString();
}

bool AccountDataProvider::storeFolderIdentifier(const QString& identifier,
                                                const QStringList& pinsToMove)
{
    ProviderTransaction transaction(*this);
    if (!transaction || !executeUpgrade("DELETE FROM `documentsFolder`"))
        return false;
    {
        Statement insert =
            prepareStatement("INSERT INTO `documentsFolder` (`identifier`) VALUES (?)");
        if (!insert)
            return false;
        const QByteArray text = identifier.toLatin1();
        sqliteBindText(insert.get(), 1, text.constData(), int(text.size()));
        if (!stepDone(insert, WriteKind::Insert))
            return false;
    }
    for (const QString& key : pinsToMove) {
        Statement insert =
            prepareStatement("INSERT OR IGNORE INTO `pinEntryToMove` (`primaryKey`) VALUES (?)");
        if (!insert)
            return false;
        const QByteArray text = key.toUtf8();
        sqliteBindText(insert.get(), 1, text.constData(), int(text.size()));
        if (!stepDone(insert, WriteKind::Insert))
            return false;
    }
    return transaction.commit();
}

void AccountDataProvider::keepPinsPerDocumentsFolder()
{
    const std::optional<QString> stored = storedFolderIdentifier();
    const QString spare = readSpareFolderIdentifier();
    QString identifier = stored.value_or(QString());
    if (stored && identifier.isEmpty()) {
        // First use in this folder. The profiles the list holds now kept their PINs under the
        // bare profile key, the name older versions gave them; each may claim that item once.
        // With a spare identifier the list was only lost, and its PINs already carry it.
        identifier = spare;
        std::optional<QStringList> pinsToMove = QStringList();
        if (identifier.isEmpty()) {
            identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
            pinsToMove = readProfileKeys();
        }
        if (!pinsToMove || !storeFolderIdentifier(identifier, *pinsToMove)) {
            logMessage(QStringLiteral("The profile list could not keep its folder's identifier"));
            identifier = spare;
        }
    } else if (!stored) {
        identifier = spare;
    }
    if (identifier.isEmpty()) {
        // Nothing could be kept: a PIN written under an identifier that the next start no longer
        // knows would be lost, so the items keep their older names for now.
        logMessage(QStringLiteral("The documents folder has no identifier; PINs keep their "
                                  "older item names"));
        return;
    }
    writeSpareFolderIdentifier(identifier);
    KeychainItemWrapper::setDocumentsFolderIdentifier(DocumentsFolder::path(), identifier);
    moveOlderPinItems();
}

void AccountDataProvider::moveOlderPinItems()
{
    QStringList keys;
    {
        Statement statement = prepareStatement("SELECT `primaryKey` FROM `pinEntryToMove`");
        if (!statement)
            return;
        while (sqlite3_step(statement) == SQLITE_ROW)
            keys.append(sqliteColumnString(statement.get(), 0, database()));
    }
    for (const QString& key : std::as_const(keys)) {
        KeychainItem older(KeychainItem::defaultIdentifier(), key);
        KeychainItemWrapper current(key, KeychainItemWrapper::ProfilePin{});
        // A keychain that does not answer just now may hold either; the next start asks again.
        if (older.loadStatus() == KeychainStatus::Failed ||
            current.loadStatus() == KeychainStatus::Failed)
            continue;
        if (older.loadStatus() == KeychainStatus::Ok) {
            // A PIN set since under the new name is the newer one.
            if (current.loadStatus() == KeychainStatus::NotFound &&
                !current.setPassword(older.password())) {
                logMessage(QStringLiteral("The PIN of profile %1 could not take its new item "
                                          "name: %2")
                               .arg(key, current.lastError()));
                continue;
            }
            if (!older.resetKeychainItem()) {
                logMessage(QStringLiteral("The older PIN item of profile %1 could not be "
                                          "removed: %2")
                               .arg(key, older.lastError()));
                continue;
            }
            logMessage(QStringLiteral("The PIN of profile %1 moved to its item of this documents "
                                      "folder")
                           .arg(key));
        }
        Statement done = prepareStatement("DELETE FROM `pinEntryToMove` WHERE `primaryKey` = ?");
        if (!done)
            return;
        const QByteArray text = key.toUtf8();
        sqliteBindText(done.get(), 1, text.constData(), int(text.size()));
        if (!stepDone(done, WriteKind::Delete))
            return;
    }
}

} // namespace dorvask
