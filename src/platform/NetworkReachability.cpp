/*
 * Tells whether the internet can be reached, asking an installed probe or else a system probe
 * built on Qt's network information. current() chooses anew on each call; the installed pointer is
 * atomic and not owned.
 */
#include "platform/NetworkReachability.h"

#include <QNetworkInformation>

#include <atomic>
#include <mutex>

namespace dorvask {

namespace {

class SystemNetworkReachability final : public NetworkReachability
{
public:
    bool isInternetReachable() const override
    {
        // Has to come before instance(), which stays null until a backend is loaded. The flag
        // limits this to one attempt per probe.
        std::call_once(m_loaded, [] { QNetworkInformation::loadDefaultBackend(); });
        const QNetworkInformation* information = QNetworkInformation::instance();
        if (information == nullptr)
            return true;
        switch (information->reachability()) {
        case QNetworkInformation::Reachability::Disconnected:
        case QNetworkInformation::Reachability::Local:
            return false;
        // Only a clear "no" blocks a download; Site passes too, although it promises no more than
        // the organisation's own network.
        case QNetworkInformation::Reachability::Unknown:
        case QNetworkInformation::Reachability::Site:
        case QNetworkInformation::Reachability::Online:
            break;
        }
        return true;
    }

private:
    mutable std::once_flag m_loaded;
};

SystemNetworkReachability& systemProbe()
{
    static SystemNetworkReachability probe;
    return probe;
}

std::atomic<NetworkReachability*>& installedProbe()
{
    static std::atomic<NetworkReachability*> probe{nullptr};
    return probe;
}

} // namespace

NetworkReachability& NetworkReachability::current()
{
    NetworkReachability* probe = installedProbe().load();
    return probe != nullptr ? *probe : systemProbe();
}

void NetworkReachability::setCurrent(NetworkReachability* probe)
{
    installedProbe().store(probe);
}

} // namespace dorvask
