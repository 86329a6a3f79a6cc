#pragma once

#include "platform/MailComposer.h"

#include <QList>

#include <memory>

namespace dorvask::test {

// A mail program that keeps the mails it is given and answers with the result the test chose;
// installed as the program's composer for its lifetime.
class FakeMailComposer final : public MailComposer
{
public:
    FakeMailComposer() = default;
    [[nodiscard]] bool canSendMail() const override { return m_canSend; }
    void send(const MailMessage& message, QObject* /*parent*/, Finished finished) override
    {
        m_mails.append(message);
        finished(m_result);
    }

    void setCanSendMail(bool can) { m_canSend = can; }
    void setResult(const MailResult& result) { m_result = result; }
    [[nodiscard]] QList<MailMessage> mails() const { return m_mails; }

private:
    bool m_canSend = true;
    MailResult m_result{MailResult::Status::Sent, {}, {}};
    QList<MailMessage> m_mails;
};

// Installs a fake composer and puts the desktop one back afterwards.
struct ScopedFakeMailComposer
{
    ScopedFakeMailComposer()
        : composer(std::make_shared<FakeMailComposer>())
    {
        MailComposer::setCurrent(composer);
    }
    ~ScopedFakeMailComposer() { MailComposer::setCurrent(nullptr); }
    ScopedFakeMailComposer(const ScopedFakeMailComposer&) = delete;
    ScopedFakeMailComposer& operator=(const ScopedFakeMailComposer&) = delete;

    std::shared_ptr<FakeMailComposer> composer;
};

} // namespace dorvask::test
