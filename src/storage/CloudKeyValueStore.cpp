/*
 * Keeps one process-wide key-value store behind a mutex, and implements an in-memory store whose
 * availability can be switched. Callers fetch the store through current(), which installs a
 * do-nothing one when none is set, so the pointer they get is never null. That pointer shares
 * ownership: a store replaced by setCurrent() lives on until its last holder lets go.
 */
#include "storage/CloudKeyValueStore.h"

#include <mutex>
#include <utility>

namespace dorvask {

namespace {

class UnavailableKeyValueStore final : public CloudKeyValueStore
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

std::shared_ptr<CloudKeyValueStore>& installedStore()
{
    static std::shared_ptr<CloudKeyValueStore> store;
    return store;
}

} // namespace

std::shared_ptr<CloudKeyValueStore> CloudKeyValueStore::current()
{
    std::lock_guard lock(storeMutex());
    std::shared_ptr<CloudKeyValueStore>& store = installedStore();
    // Also true after setCurrent() was given null; later calls then answer the same do-nothing
    // object made here.
    if (!store)
        store = std::make_shared<UnavailableKeyValueStore>();
    return store;
}

void CloudKeyValueStore::setCurrent(std::shared_ptr<CloudKeyValueStore> store)
{
    std::lock_guard lock(storeMutex());
    installedStore() = std::move(store);
}

bool InMemoryCloudKeyValueStore::isAvailable() const
{
    std::lock_guard lock(m_mutex);
    return m_available;
}

bool InMemoryCloudKeyValueStore::synchronize()
{
    std::lock_guard lock(m_mutex);
    // Counts attempts, not successes: two calls while unavailable both answer false, yet raise the
    // count by 2.
    ++m_synchronizeCount;
    return m_available;
}

QVariantMap InMemoryCloudKeyValueStore::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    // Being unavailable hides the values without dropping them; setObject() still changes them
    // meanwhile, and they show again after setAvailable(true).
    return m_available ? m_values : QVariantMap();
}

void InMemoryCloudKeyValueStore::setObject(const QVariant& value, const QString& key)
{
    std::lock_guard lock(m_mutex);
    if (!value.isValid())
        m_values.remove(key);
    else
        m_values.insert(key, value);
}

void InMemoryCloudKeyValueStore::setAvailable(bool available)
{
    std::lock_guard lock(m_mutex);
    m_available = available;
}

int InMemoryCloudKeyValueStore::synchronizeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_synchronizeCount;
}

} // namespace dorvask
