/*
 * Answers the screens' questions about the cloud by combining the stored switch with the check for
 * a cloud folder, and keeps one replaceable status source behind a mutex.
 */
#include "app/CloudSyncLogic.h"

#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"

#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace dorvask {

namespace {

struct StatusSource
{
    QMutex mutex;
    std::function<QString()> source;
};

StatusSource& statusSource()
{
    static StatusSource s;
    return s;
}

} // namespace

bool CloudSyncLogic::iCloudAvalible()
{
    // One answer for the whole program: the profile list's cloud work asks the same question.
    return CloudUserAccountSync::iCloudAvalible();
}

bool CloudSyncLogic::iCloudAvalibleAndOn()
{
    return BaseSettingsHandler::useiCloud() && iCloudAvalible();
}

QString CloudSyncLogic::iCloudStatusText()
{
    std::function<QString()> source;
    {
        // Only the copy is made under the lock. The source runs after the lock is released, so a
        // source that itself calls setStatusTextSource() does not block on this mutex.
        QMutexLocker lock(&statusSource().mutex);
        source = statusSource().source;
    }
    return source ? source() : QString();
}

void CloudSyncLogic::setStatusTextSource(std::function<QString()> source)
{
    QMutexLocker lock(&statusSource().mutex);
    statusSource().source = std::move(source);
}

} // namespace dorvask
