#pragma once

namespace dorvask {

class BaseProvider;

// One database transaction for the lifetime of the guard: it begins on construction and rolls
// back on destruction unless commit() succeeded or was tried.
//
//     ProviderTransaction tx(provider);
//     if (!tx || !store(a) || !store(b))
//         return false;       // rolled back
//     return tx.commit();
class ProviderTransaction
{
public:
    explicit ProviderTransaction(BaseProvider& provider);
    ~ProviderTransaction();
    ProviderTransaction(const ProviderTransaction&) = delete;
    ProviderTransaction& operator=(const ProviderTransaction&) = delete;

    // False when the transaction could not begin; nothing may be written then.
    explicit operator bool() const { return m_active; }

    // False when the commit failed (the transaction is rolled back) or it never began.
    [[nodiscard]] bool commit();

private:
    BaseProvider& m_provider;
    bool m_active = false;
};

} // namespace dorvask
