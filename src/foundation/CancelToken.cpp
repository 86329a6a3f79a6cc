/*
 * Keeps one current token pointer per thread, which scopes set and put back and
 * currentIsCancelled() polls.
 */
#include "foundation/CancelToken.h"

#include <utility>

namespace dorvask {

namespace {

thread_local const CancelToken* t_threadCancelToken = nullptr;

} // namespace

CancelToken::Scope::Scope(std::shared_ptr<const CancelToken> token)
    : m_token(std::move(token))
    , m_previous(t_threadCancelToken)
{
    t_threadCancelToken = m_token.get();
}

CancelToken::Scope::~Scope()
{
    // Nested scopes must end in reverse order, on their own thread.
    t_threadCancelToken = m_previous;
}

bool CancelToken::currentIsCancelled()
{
    return t_threadCancelToken != nullptr && t_threadCancelToken->isCancelled();
}

} // namespace dorvask
