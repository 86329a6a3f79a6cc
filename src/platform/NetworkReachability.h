#pragma once

namespace dorvask {

// Whether the internet can be reached before a bank download is started, so that the user gets
// one clear message instead of a failed exchange per account.
//
// One probe serves the whole process: the system probe asks the network information backend of
// the platform, and tests install a fake. When the platform offers no backend, or the backend
// does not know, the internet counts as reachable and the download itself tells what went wrong.
class NetworkReachability
{
public:
    virtual ~NetworkReachability() = default;

    // Ask on the main thread: the system probe loads the platform's backend on first use, and
    // that backend lives on the thread that loaded it.
    [[nodiscard]] virtual bool isInternetReachable() const = 0;

    // The installed probe, or the system probe.
    [[nodiscard]] static NetworkReachability& current();
    // Null puts the system probe back. The caller keeps the probe alive until it was replaced.
    static void setCurrent(NetworkReachability* probe);

protected:
    NetworkReachability() = default;
    NetworkReachability(const NetworkReachability&) = default;
    NetworkReachability& operator=(const NetworkReachability&) = default;
};

} // namespace dorvask
