/*
 * Keeps one process-wide weak reference to the open profile's services behind a mutex;
 * setCurrent() replaces it, and current() turns it into a strong one, or null once the owner is
 * gone.
 */
#include "model/ProfileServices.h"

#include <QMutex>
#include <QMutexLocker>

namespace dorvask {

namespace {

struct ServicesSlot
{
    QMutex mutex;
    std::weak_ptr<ProfileServices> services;
};

ServicesSlot& servicesSlot()
{
    static ServicesSlot slot;
    return slot;
}

} // namespace

std::shared_ptr<ProfileServices> ProfileServices::current()
{
    QMutexLocker lock(&servicesSlot().mutex);
    return servicesSlot().services.lock();
}

void ProfileServices::setCurrent(const std::shared_ptr<ProfileServices>& services)
{
    QMutexLocker lock(&servicesSlot().mutex);
    servicesSlot().services = services;
}

} // namespace dorvask
