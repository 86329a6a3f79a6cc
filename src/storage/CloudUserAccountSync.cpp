/*
 * Holds the process-wide hooks through which cloud support plugs in: a maker of sync objects and
 * two availability questions. Each setter stores its function under one shared mutex. Each use
 * copies the function under that mutex and calls the copy after releasing it. Without a hook,
 * make() falls back to a do-nothing object and the availability questions answer false.
 */
#include "storage/CloudUserAccountSync.h"

#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace dorvask {

namespace {

class QuietCloudUserAccountSync : public CloudUserAccountSync
{
public:
    void stopiCloud() override {}
    void sendAccountToiCloud(const std::shared_ptr<UserAccount>&) override {}
    void deleteAccountFromiCloud(const std::shared_ptr<UserAccount>&) override {}
};

struct Registry
{
    QMutex mutex;
    CloudUserAccountSync::Maker maker;
    std::function<bool()> availability;
    std::function<bool()> deviceAvailability;
};

Registry& registry()
{
    // Built on the first call, which C++ guarantees to happen once even when several threads
    // arrive together, so hooks may be set during start-up in any order.
    static Registry r;
    return r;
}

} // namespace

std::unique_ptr<CloudUserAccountSync> CloudUserAccountSync::make()
{
    // The copy lets the maker run unlocked. QMutex is not recursive by default, so a maker that
    // called hasMaker() or setMaker() under the lock would deadlock.
    Maker maker;
    {
        QMutexLocker lock(&registry().mutex);
        maker = registry().maker;
    }
    if (maker) {
        // A maker may answer null; the do-nothing object is then used, so callers get an object
        // either way.
        if (auto made = maker())
            return made;
    }
    return std::make_unique<QuietCloudUserAccountSync>();
}

void CloudUserAccountSync::setMaker(Maker maker)
{
    QMutexLocker lock(&registry().mutex);
    registry().maker = std::move(maker);
}

bool CloudUserAccountSync::hasMaker()
{
    QMutexLocker lock(&registry().mutex);
    return static_cast<bool>(registry().maker);
}

bool CloudUserAccountSync::iCloudAvalibleAndOn()
{
    std::function<bool()> availability;
    {
        QMutexLocker lock(&registry().mutex);
        availability = registry().availability;
    }
    return availability ? availability() : false;
}

void CloudUserAccountSync::setAvailability(std::function<bool()> availability)
{
    QMutexLocker lock(&registry().mutex);
    registry().availability = std::move(availability);
}

bool CloudUserAccountSync::iCloudAvalible()
{
    std::function<bool()> availability;
    {
        QMutexLocker lock(&registry().mutex);
        availability = registry().deviceAvailability;
    }
    return availability ? availability() : false;
}

void CloudUserAccountSync::setDeviceAvailability(std::function<bool()> availability)
{
    QMutexLocker lock(&registry().mutex);
    registry().deviceAvailability = std::move(availability);
}

} // namespace dorvask
