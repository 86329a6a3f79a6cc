#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace dorvask {

enum class KeychainStatus
{
    Ok,       // done; for a read, the item was found
    NotFound, // no item under that service and account
    Failed,   // the keychain could not do it (locked, refused, unavailable)
};

struct KeychainResult
{
    KeychainStatus status = KeychainStatus::Failed;
    // Why it failed, for the diagnostic log. Never holds a secret.
    QString error;

    [[nodiscard]] bool ok() const { return status == KeychainStatus::Ok; }
};

struct KeychainReadResult : KeychainResult
{
    QString password; // meaningful only when ok()
    QString account;  // the account the item was found under
};

// One operation asked of a credential store.
struct KeychainRequest
{
    enum class Operation
    {
        Read,
        Write,
        Remove,
        ReadFirst,
    };

    Operation operation = Operation::Read;
    QString service;
    QString account;
    QString password; // Write only
};

// Where a store hands its answer to one request. It may be called from any thread
// and at any time: only the first answer counts, and an answer after the caller has
// stopped waiting goes nowhere.
class KeychainAnswer
{
public:
    struct State;
    explicit KeychainAnswer(std::shared_ptr<State> state);

    void operator()(const KeychainReadResult& result) const;

private:
    std::shared_ptr<State> m_state;
};

// The credential store behind KeychainItem: generic-password items found by
// service and account. Implementations must be safe to call from any thread.
class KeychainBackend
{
public:
    virtual ~KeychainBackend() = default;

    // Runs the request on the keychain thread and blocks the calling thread until
    // the store answers, without running any of the caller's events meanwhile (a
    // click or a timer must not run half-way through a caller). A store that has not
    // answered within answerBound() has failed.
    [[nodiscard]] static KeychainReadResult call(const std::shared_ptr<KeychainBackend>& store,
                                                 const KeychainRequest& request);
    // Long enough to type a keyring password into the desktop's own prompt. Tests
    // shorten it; a zero or negative bound restores the default.
    static void setAnswerBound(std::chrono::milliseconds bound);
    [[nodiscard]] static std::chrono::milliseconds answerBound();

    // Starts the request; called on the keychain thread. The store answers once,
    // now or later. The default runs the blocking operation below and answers at
    // once.
    virtual void start(const KeychainRequest& request, const KeychainAnswer& answer);

    [[nodiscard]] virtual KeychainReadResult read(const QString& service,
                                                  const QString& account) = 0;
    // Adds the item or replaces its password.
    [[nodiscard]] virtual KeychainResult write(const QString& service, const QString& account,
                                               const QString& password) = 0;
    [[nodiscard]] virtual KeychainResult remove(const QString& service, const QString& account) = 0;
    // The first item stored under the service, whatever its account. Stores that
    // cannot list their items answer Failed.
    [[nodiscard]] virtual KeychainReadResult readFirst(const QString& service) = 0;

protected:
    // The request through the blocking operations above.
    [[nodiscard]] KeychainReadResult perform(const KeychainRequest& request);
};

// Keeps items in memory for tests. It can be told to refuse every change, the way
// a locked keychain does, and to answer late, twice or never, the way a desktop
// keyring waiting for its own prompt does.
class InMemoryKeychainBackend final : public KeychainBackend
{
public:
    enum class Answering
    {
        Once,
        Twice, // a second, contrary answer follows the first
        Never,
    };

    // The operation takes effect when the request starts; the answer comes after
    // the delay, from the keychain thread.
    void start(const KeychainRequest& request, const KeychainAnswer& answer) override;
    void setAnswerDelay(std::chrono::milliseconds delay);
    void setAnswering(Answering answering);
    // Answers handed out so far, late and second ones included.
    [[nodiscard]] int answersGiven() const;

    [[nodiscard]] KeychainReadResult read(const QString& service, const QString& account) override;
    [[nodiscard]] KeychainResult write(const QString& service, const QString& account,
                                       const QString& password) override;
    [[nodiscard]] KeychainResult remove(const QString& service, const QString& account) override;
    [[nodiscard]] KeychainReadResult readFirst(const QString& service) override;

    void setRefusingChanges(bool refusing);
    // Writes and removes that reached the store, refused ones included.
    [[nodiscard]] int changeCount() const;
    [[nodiscard]] int itemCount() const;

private:
    struct Item
    {
        QString service;
        QString account;
        QString password;
    };

    mutable std::mutex m_mutex;
    QList<Item> m_items; // in the order they were added
    bool m_refusingChanges = false;
    std::chrono::milliseconds m_answerDelay{0};
    Answering m_answering = Answering::Once;
    std::shared_ptr<std::atomic<int>> m_answersGiven = std::make_shared<std::atomic<int>>(0);
    int m_changeCount = 0;
};

// The desktop's secret store through QtKeychain. Its jobs start and report on the
// keychain thread; the blocking calls wait for them through call(), so a caller on
// the main thread never re-enters its event loop while it waits.
class QtKeychainBackend final : public KeychainBackend,
                                public std::enable_shared_from_this<QtKeychainBackend>
{
public:
    void start(const KeychainRequest& request, const KeychainAnswer& answer) override;
    [[nodiscard]] KeychainReadResult read(const QString& service, const QString& account) override;
    [[nodiscard]] KeychainResult write(const QString& service, const QString& account,
                                       const QString& password) override;
    [[nodiscard]] KeychainResult remove(const QString& service, const QString& account) override;
    // The secret store cannot list items by service: always Failed.
    [[nodiscard]] KeychainReadResult readFirst(const QString& service) override;
};

} // namespace dorvask
