#pragma once

#include "logic/Sync.h"
#include "logic/SyncTransport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace dorvask::test {

// What the journal handed to the cloud transport, in order. A sent record is kept as a copy
// made when it was sent, because the caller owns the record and may change it afterwards.
struct SyncTransportLog
{
    QList<SyncPtr> sent;
    QStringList removedKeys;
    int sendDefaultCurrencyCalls = 0;
    int startCalls = 0;
    int stopCalls = 0;

    bool isEmpty() const
    {
        return sent.isEmpty() && removedKeys.isEmpty() && sendDefaultCurrencyCalls == 0 &&
               startCalls == 0 && stopCalls == 0;
    }
    void clear() { *this = SyncTransportLog(); }
};

// A cloud transport that only records. The log is shared, so it outlives the transport that the
// journal logic owns and drops with the profile.
class RecordingSyncTransport : public SyncTransport
{
public:
    explicit RecordingSyncTransport(std::shared_ptr<SyncTransportLog> log, bool startAnswer = true)
        : m_log(std::move(log))
        , m_startAnswer(startAnswer)
    {}

    void sendToiCloud(const std::shared_ptr<Sync>& sync) override
    {
        m_log->sent.append(sync ? std::make_shared<Sync>(*sync) : nullptr);
    }
    void removeFromiCloudByPrimaryKey(const QString& key) override
    {
        m_log->removedKeys.append(key);
    }
    void sendDefaultCurrency() override { ++m_log->sendDefaultCurrencyCalls; }
    bool startiCloud() override
    {
        ++m_log->startCalls;
        return m_startAnswer;
    }
    void stopiCloud() override { ++m_log->stopCalls; }

private:
    std::shared_ptr<SyncTransportLog> m_log;
    bool m_startAnswer;
};

// Every journal logic made during its lifetime gets a recording transport writing into `log`;
// the do-nothing transport comes back afterwards. Install it before the profile opens.
class ScopedRecordingSyncTransport
{
public:
    explicit ScopedRecordingSyncTransport(bool startAnswer = true)
    {
        SyncTransport::setMaker([log = log, startAnswer](SyncLogic&) {
            return std::make_unique<RecordingSyncTransport>(log, startAnswer);
        });
    }
    ~ScopedRecordingSyncTransport() { SyncTransport::setMaker(nullptr); }
    ScopedRecordingSyncTransport(const ScopedRecordingSyncTransport&) = delete;
    ScopedRecordingSyncTransport& operator=(const ScopedRecordingSyncTransport&) = delete;

    const std::shared_ptr<SyncTransportLog> log = std::make_shared<SyncTransportLog>();
};

} // namespace dorvask::test
