/*
 * Keeps each shared key as one prefixed dictionary in the process-wide cloud key-value store.
 * Writes get their name from cloudKey(), and the bulk read picks out the same prefix and strips it
 * again. Without an available cloud folder, reads come back empty and synchronize() returns false.
 */
#include "sync/CloudSharedKeyValueStore.h"

#include "foundation/Log.h"
#include "platform/CloudContainer.h"
#include "sync/CloudSyncLogic.h"

namespace dorvask {

namespace {

const QString kSharedKeyPrefix = QStringLiteral("shared-");

// The cloud store's names: letters, digits and "-", at most 64 characters.
bool isSharedStoreName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name) {
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-'))
            return false;
    }
    return true;
}

} // namespace

QString CloudSharedKeyValueStore::cloudKey(const QString& key)
{
    // The 64-character limit covers the prefix too, leaving 57 for the key.
    const QString name = kSharedKeyPrefix + key;
    // An empty key is refused separately, since the bare prefix would pass as a valid name.
    return !key.isEmpty() && isSharedStoreName(name) ? name : QString();
}

bool CloudSharedKeyValueStore::isAvailable() const
{
    return CloudSyncLogic::iCloudAvalibleAndOn();
}

bool CloudSharedKeyValueStore::synchronize()
{
    return isAvailable() && CloudKeyValueStore::shared().synchronize();
}

QVariantMap CloudSharedKeyValueStore::dictionaryRepresentation() const
{
    QVariantMap all;
    if (!isAvailable())
        return all;
    const QHash<QString, QVariantMap> dictionaries = CloudKeyValueStore::shared().dictionaries();
    for (auto it = dictionaries.cbegin(); it != dictionaries.cend(); ++it) {
        // "shared-abc" is returned as "abc", the key setObject() was given.
        if (it.key().startsWith(kSharedKeyPrefix))
            all.insert(it.key().mid(kSharedKeyPrefix.size()), it.value());
    }
    return all;
}

void CloudSharedKeyValueStore::setObject(const QVariant& value, const QString& key)
{
    // The value is dropped here without a log line, not queued for later.
    if (!isAvailable())
        return;
    const QString name = cloudKey(key);
    // The type is checked before toMap(), which would turn a string or number into an empty map.
    if (name.isEmpty() || value.typeId() != QMetaType::QVariantMap) {
        logMessage(QStringLiteral("A shared value of a kind the cloud folder does not keep was "
                                  "left out"));
        return;
    }
    if (!CloudKeyValueStore::shared().setDictionary(value.toMap(), name))
        logMessage(QStringLiteral("A shared value could not be written to the cloud folder"));
}

} // namespace dorvask
