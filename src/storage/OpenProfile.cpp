#include "storage/OpenProfile.h"

#include "foundation/Formatters.h"
#include "model/ProfileServices.h"
#include "storage/Backuper.h"
#include "storage/BaseProvider.h"
#include "storage/ProfileListAccess.h"
#include "storage/SettingsHandler.h"

#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace dorvask {

namespace {

struct ProfileSlots
{
    QMutex mutex;
    std::shared_ptr<BaseProvider> dataProvider;
    std::shared_ptr<ProfileListAccess> accountProvider;
};

ProfileSlots& profileSlots()
{
    static ProfileSlots s;
    return s;
}

// Swaps under the lock and lets the previous value go after it, since releasing a provider
// closes its database and may take a while.
template <class T>
void replace(std::shared_ptr<T>& slot, std::shared_ptr<T> value)
{
    std::shared_ptr<T> previous;
    {
        QMutexLocker lock(&profileSlots().mutex);
        previous = std::exchange(slot, std::move(value));
    }
}

template <class T>
std::shared_ptr<T> read(const std::shared_ptr<T>& slot)
{
    QMutexLocker lock(&profileSlots().mutex);
    return slot;
}

} // namespace

std::shared_ptr<BaseProvider> OpenProfile::dataProvider()
{
    return read(profileSlots().dataProvider);
}

void OpenProfile::setDataProvider(std::shared_ptr<BaseProvider> provider)
{
    // Entities and the text helpers reach the profile through their own slots, which hold it
    // weakly; they follow this one, so all of them name the same profile.
    std::shared_ptr<Formatters> formatters = provider ? provider->formatters() : nullptr;
    std::shared_ptr<BaseProvider> previous;
    {
        QMutexLocker lock(&profileSlots().mutex);
        ProfileServices::setCurrent(provider);
        Formatters::setOpenProfileFormatters(formatters);
        previous = std::exchange(profileSlots().dataProvider, std::move(provider));
    }
    // A profile that opened after a restore no longer needs the folder the restore replaced.
    if (const std::shared_ptr<BaseProvider> opened = dataProvider(); opened && opened != previous)
        Backuper::profileOpened(opened->databasePath());
    // The profile that closes keeps every choice made in it, even while something still holds
    // its settings store.
    if (previous && previous != dataProvider()) {
        if (const std::shared_ptr<SettingsHandler> settings = previous->settingsHandler())
            (void)settings->flush();
    }
}

std::shared_ptr<ProfileListAccess> OpenProfile::accountProvider()
{
    return read(profileSlots().accountProvider);
}

void OpenProfile::setAccountProvider(std::shared_ptr<ProfileListAccess> provider)
{
    replace(profileSlots().accountProvider, std::move(provider));
}

} // namespace dorvask
