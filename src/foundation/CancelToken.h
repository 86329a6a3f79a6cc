#pragma once

#include <atomic>
#include <memory>

namespace dorvask {

// Whether a piece of work that nobody waits for any more was called off. The work sets its token
// as its thread's while it runs; the long loops of what it calls ask between their steps and end
// early, and the work drops whatever they answered. Either side may call any member.
class CancelToken
{
public:
    void cancel() { m_cancelled.store(true); }
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(); }

    // Makes the token this thread's while it lives; the one before comes back after it.
    class Scope
    {
    public:
        explicit Scope(std::shared_ptr<const CancelToken> token);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<const CancelToken> m_token;
        const CancelToken* m_previous;
    };

    // Whether this thread's work was called off; false when it has no token.
    [[nodiscard]] static bool currentIsCancelled();

private:
    std::atomic<bool> m_cancelled{false};
};

} // namespace dorvask
