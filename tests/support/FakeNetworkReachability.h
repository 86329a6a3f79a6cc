#pragma once

#include "platform/NetworkReachability.h"

#include <atomic>

namespace dorvask::test {

// A reachability probe that answers what the test says (reachable at first), installed as the
// process's probe for its lifetime.
class FakeNetworkReachability final : public NetworkReachability
{
public:
    FakeNetworkReachability() { NetworkReachability::setCurrent(this); }
    ~FakeNetworkReachability() override { NetworkReachability::setCurrent(nullptr); }
    FakeNetworkReachability(const FakeNetworkReachability&) = delete;
    FakeNetworkReachability& operator=(const FakeNetworkReachability&) = delete;

    [[nodiscard]] bool isInternetReachable() const override { return m_reachable.load(); }
    void setReachable(bool reachable) { m_reachable.store(reachable); }

private:
    std::atomic<bool> m_reachable{true};
};

} // namespace dorvask::test
