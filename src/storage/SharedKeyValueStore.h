#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace dorvask {

// The small key-value store the user's devices share through the cloud: each device keeps its
// review entry there under its own identifier and reads the others'. Values are whatever other
// devices wrote, so readers check the type of everything they take out.
//
// Until a cloud folder provides one, the installed store is one that is never available, and
// every review decision then answers NO. Safe to use from any thread.
class SharedKeyValueStore
{
public:
    virtual ~SharedKeyValueStore() = default;

    // False without a shared store (no cloud set up).
    [[nodiscard]] virtual bool isAvailable() const = 0;
    // Exchanges changes with the shared copy; false when that failed.
    virtual bool synchronize() = 0;
    // Every entry, as last synchronised.
    [[nodiscard]] virtual QVariantMap dictionaryRepresentation() const = 0;
    // An invalid value removes the key.
    virtual void setObject(const QVariant& value, const QString& key) = 0;

    // Never null: a store that is never available when none was installed.
    [[nodiscard]] static std::shared_ptr<SharedKeyValueStore> current();
    // Null puts the unavailable store back.
    static void setCurrent(std::shared_ptr<SharedKeyValueStore> store);

protected:
    SharedKeyValueStore() = default;
    SharedKeyValueStore(const SharedKeyValueStore&) = default;
    SharedKeyValueStore& operator=(const SharedKeyValueStore&) = default;
};

// Kept in memory only; available unless told otherwise. Stands for the shared store in tests.
class InMemorySharedKeyValueStore : public SharedKeyValueStore
{
public:
    [[nodiscard]] bool isAvailable() const override;
    bool synchronize() override;
    [[nodiscard]] QVariantMap dictionaryRepresentation() const override;
    void setObject(const QVariant& value, const QString& key) override;

    void setAvailable(bool available);

private:
    mutable std::mutex m_mutex;
    QVariantMap m_values;
    bool m_available = true;
};

} // namespace dorvask
