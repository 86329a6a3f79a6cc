#include "foundation/DeviceGetId.h"

#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

#include <QUuid>

#include <mutex>

namespace dorvask {

QString DeviceGetId::uniqueIdentifierKey()
{
    return QStringLiteral("uniqueIdentifierKey");
}

QString DeviceGetId::getDeviceId()
{
    // Two first calls at once must not each make an identifier and leave the other's behind.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    UserDefaults& defaults = UserDefaults::standard();
    const QString stored = defaults.stringForKey(uniqueIdentifierKey());
    if (!stored.isEmpty())
        return stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults.setObject(made, uniqueIdentifierKey());
    if (!defaults.synchronize())
        logMessage(
            QStringLiteral("The device identifier could not be saved to the user defaults."));
    return made;
}

} // namespace dorvask
