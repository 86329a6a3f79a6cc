#include "storage/SharedKeyValueStore.h"

#include <mutex>
#include <utility>

namespace dorvask {

namespace {

class UnavailableKeyValueStore final : public SharedKeyValueStore
{
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    bool synchronize() override { return false; }
    [[nodiscard]] QVariantMap dictionaryRepresentation() const override { return {}; }
    void setObject(const QVariant& /*value*/, const QString& /*key*/) override {}
};

std::mutex& storeMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<SharedKeyValueStore>& installedStore()
{
    static std::shared_ptr<SharedKeyValueStore> store;
    return store;
}

} // namespace

std::shared_ptr<SharedKeyValueStore> SharedKeyValueStore::current()
{
    std::lock_guard lock(storeMutex());
    std::shared_ptr<SharedKeyValueStore>& store = installedStore();
    // Filled under the same lock that reads it, so two threads asking first get the same object.
    // After a null was installed, this branch runs again.
    if (!store)
        store = std::make_shared<UnavailableKeyValueStore>();
    return store;
}

void SharedKeyValueStore::setCurrent(std::shared_ptr<SharedKeyValueStore> store)
{
    std::lock_guard lock(storeMutex());
    installedStore() = std::move(store);
}

bool InMemorySharedKeyValueStore::isAvailable() const
{
    std::lock_guard lock(m_mutex);
    return m_available;
}

bool InMemorySharedKeyValueStore::synchronize()
{
    std::lock_guard lock(m_mutex);
    return m_available;
}

QVariantMap InMemorySharedKeyValueStore::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    // Being unavailable hides the values without dropping them: they show again after
    // setAvailable(true), along with what setObject wrote meanwhile.
    return m_available ? m_values : QVariantMap();
}

void InMemorySharedKeyValueStore::setObject(const QVariant& value, const QString& key)
{
    std::lock_guard lock(m_mutex);
    if (!value.isValid())
        m_values.remove(key);
    else
        m_values.insert(key, value);
}

void InMemorySharedKeyValueStore::setAvailable(bool available)
{
    std::lock_guard lock(m_mutex);
    m_available = available;
}

} // namespace dorvask
