/*
 * Runs credential-store requests on one dedicated thread while the asking thread blocks for a
 * bounded time. call() posts the store's start() to that thread and waits on a state shared with a
 * KeychainAnswer; the first answer fills the state and wakes the caller. The in-memory store
 * answers through perform(), which picks a blocking operation. The QtKeychain store works the
 * other way round: start() launches jobs, and its blocking operations go through call(), so they
 * must not be used on the keychain thread, which would then wait for itself.
 */
#include "platform/KeychainBackend.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <optional>

namespace dorvask {

namespace {

constexpr std::chrono::milliseconds kDefaultAnswerBound = std::chrono::minutes(2);

// Atomic because setAnswerBound() and call() may run on different threads without a common lock.
std::atomic<qint64> s_answerBoundMs{kDefaultAnswerBound.count()};

KeychainReadResult failure(const QString& why)
{
    KeychainReadResult result;
    result.status = KeychainStatus::Failed;
    result.error = why;
    return result;
}

// QtKeychain queues its jobs through one executor object that lives in the thread
// of the first job, and its jobs report back through queued signals. Starting every
// job on one long-lived thread with its own event loop keeps the executor, the jobs
// and their signals together, whichever thread asked. Nothing on that thread waits:
// a store that never answers leaves only an unanswered request behind.
class KeychainThread
{
public:
    static KeychainThread& instance()
    {
        static KeychainThread thread;
        return thread;
    }

    // False when the task could not be handed over (no application object).
    bool post(std::function<void()> task)
    {
        // Held until the task is queued, so stop() cannot delete m_context between the check and
        // the post.
        std::lock_guard lock(m_mutex);
        if (QCoreApplication::instance() == nullptr)
            return false;
        if (!m_thread) {
            m_thread = std::make_unique<QThread>();
            m_thread->setObjectName(QStringLiteral("keychain"));
            m_context = std::make_unique<QObject>();
            // Queued calls run in the thread their context object belongs to. Without the move,
            // tasks would land on the creating thread, which is about to block in call().
            m_context->moveToThread(m_thread.get());
            m_thread->start();
            // The thread ends with the application object, while Qt can still stop it.
            qAddPostRoutine([] { instance().stop(); });
        }
        // True means queued, not run. Tasks run one after another, so a start() that blocks delays
        // those behind it.
        return QMetaObject::invokeMethod(m_context.get(), std::move(task), Qt::QueuedConnection);
    }

private:
    KeychainThread() = default;
    ~KeychainThread() { stop(); }

    // With the application object gone no event loop may run; a later call starts
    // the thread again.
    void stop()
    {
        std::lock_guard lock(m_mutex);
        // The exit routine and the destructor can both get here; the second finds no thread and
        // leaves.
        if (!m_thread)
            return;
        m_thread->quit();
        // The mutex stays held for these five seconds at most, so a post() made meanwhile waits
        // too. After a timeout both objects are given up undeleted, because destroying a running
        // QThread aborts the process.
        if (!m_thread->wait(5000)) {
            // A store stuck inside a call must not take the process down at exit.
            (void)m_context.release();
            (void)m_thread.release();
            return;
        }
        // The thread has ended, so its object may be deleted from here. Tasks still queued for it
        // are discarded, and their callers wait out their bound.
        m_context.reset();
        m_thread.reset();
    }

    std::mutex m_mutex;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_context;
};

} // namespace

// ---------------------------------------------------------------------------
// KeychainAnswer

struct KeychainAnswer::State
{
    std::mutex mutex;
    std::condition_variable answered;
    // Empty until the first answer arrives; later answers leave it unchanged.
    std::optional<KeychainReadResult> result;
};

KeychainAnswer::KeychainAnswer(std::shared_ptr<State> state)
    : m_state(std::move(state))
{}

void KeychainAnswer::operator()(const KeychainReadResult& result) const
{
    if (!m_state)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        // With an Ok followed by a Failed, the caller gets the Ok; the second answer returns here
        // without waking anyone.
        if (m_state->result)
            return;
        m_state->result = result;
    }
    // Notified after the lock is released, so the woken caller does not run straight into a held
    // mutex.
    m_state->answered.notify_all();
}

// ---------------------------------------------------------------------------
// KeychainBackend

KeychainReadResult KeychainBackend::call(const std::shared_ptr<KeychainBackend>& store,
                                         const KeychainRequest& request)
{
    if (!store)
        return failure(QStringLiteral("no keychain"));
    auto state = std::make_shared<KeychainAnswer::State>();
    const KeychainAnswer answer(state);
    // The task holds the store and the answer, so neither depends on this caller still
    // waiting when the keychain thread gets to it.
    const bool posted = KeychainThread::instance().post([store, request, answer] {
        // An exception must not escape into the thread's event loop. Turning it into an answer
        // also spares the caller the full wait; if the store had answered before it threw, this
        // answer is ignored.
        try {
            store->start(request, answer);
        } catch (const std::exception& e) {
            answer(failure(
                QStringLiteral("the keychain failed: %1").arg(QString::fromUtf8(e.what()))));
        } catch (...) {
            answer(failure(QStringLiteral("the keychain failed")));
        }
    });
    if (!posted)
        return failure(QStringLiteral("the keychain thread is not running"));

    // Read once, so the wait and the error text agree even if the bound is changed meanwhile.
    const std::chrono::milliseconds bound = answerBound();
    std::unique_lock lock(state->mutex);
    // The predicate is checked before sleeping, so an answer given between the post and this line
    // is not missed, and a spurious wake-up goes back to waiting. Running out of time cancels
    // nothing: a write reported as Failed here may still take effect later.
    if (!state->answered.wait_for(lock, bound, [&state] { return state->result.has_value(); })) {
        return failure(
            QStringLiteral("the keychain did not answer within %1 ms").arg(qint64(bound.count())));
    }
    return *state->result;
}

void KeychainBackend::setAnswerBound(std::chrono::milliseconds bound)
{
    // 250 ms is stored as 250, while 0 or -5 stores 120000, the two-minute default. Calls already
    // waiting keep the bound they read.
    s_answerBoundMs = bound.count() > 0 ? bound.count() : kDefaultAnswerBound.count();
}

std::chrono::milliseconds KeychainBackend::answerBound()
{
    return std::chrono::milliseconds(s_answerBoundMs.load());
}

void KeychainBackend::start(const KeychainRequest& request, const KeychainAnswer& answer)
{
    // perform() runs to its end on the keychain thread, so a slow operation holds up the requests
    // queued after it.
    answer(perform(request));
}

KeychainReadResult KeychainBackend::perform(const KeychainRequest& request)
{
    // Starts as Failed by the field's default, so an operation value outside the enum is reported
    // as a failure with no text.
    KeychainReadResult result;
    switch (request.operation) {
    case KeychainRequest::Operation::Read:
        result = read(request.service, request.account);
        break;
    case KeychainRequest::Operation::ReadFirst:
        result = readFirst(request.service);
        break;
    case KeychainRequest::Operation::Write:
        // Writes and removes return the smaller base type. Assigning to that part fills status and
        // error and leaves password and account empty.
        static_cast<KeychainResult&>(result) =
            write(request.service, request.account, request.password);
        break;
    case KeychainRequest::Operation::Remove:
        static_cast<KeychainResult&>(result) = remove(request.service, request.account);
        break;
    }
    return result;
}

// ---------------------------------------------------------------------------
// InMemoryKeychainBackend

KeychainReadResult InMemoryKeychainBackend::read(const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    KeychainReadResult result;
    // Set before the search because a fresh result says Failed, which would make a missing item
    // look like a broken keychain.
    result.status = KeychainStatus::NotFound;
    for (const Item& item : std::as_const(m_items)) {
        if (item.service == service && item.account == account) {
            result.status = KeychainStatus::Ok;
            result.password = item.password;
            result.account = item.account;
            break;
        }
    }
    return result;
}

KeychainResult InMemoryKeychainBackend::write(const QString& service, const QString& account,
                                              const QString& password)
{
    std::lock_guard lock(m_mutex);
    ++m_changeCount;
    if (m_refusingChanges)
        return {KeychainStatus::Failed, QStringLiteral("the keychain is locked")};
    for (Item& item : m_items) {
        if (item.service == service && item.account == account) {
            // Replaced in place, so the item keeps its position in the list, which is what
            // readFirst() goes by.
            item.password = password;
            return {KeychainStatus::Ok, {}};
        }
    }
    m_items.append({service, account, password});
    return {KeychainStatus::Ok, {}};
}

KeychainResult InMemoryKeychainBackend::remove(const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    // Counted before the lookup, so a remove that finds no item counts as a change too.
    ++m_changeCount;
    if (m_refusingChanges)
        return {KeychainStatus::Failed, QStringLiteral("the keychain is locked")};
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).service == service && m_items.at(i).account == account) {
            // write() keeps one item per service and account, so the first match is the only one,
            // and the shifted indexes do not matter after the return.
            m_items.removeAt(i);
            return {KeychainStatus::Ok, {}};
        }
    }
    return {KeychainStatus::NotFound, {}};
}

KeychainReadResult InMemoryKeychainBackend::readFirst(const QString& service)
{
    std::lock_guard lock(m_mutex);
    KeychainReadResult result;
    result.status = KeychainStatus::NotFound;
    // With accounts a and then b added under one service, this finds a; once a is removed, it
    // finds b.
    for (const Item& item : std::as_const(m_items)) {
        if (item.service == service) {
            result.status = KeychainStatus::Ok;
            result.password = item.password;
            result.account = item.account;
            break;
        }
    }
    return result;
}

void InMemoryKeychainBackend::setRefusingChanges(bool refusing)
{
    std::lock_guard lock(m_mutex);
    m_refusingChanges = refusing;
}

int InMemoryKeychainBackend::changeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_changeCount;
}

int InMemoryKeychainBackend::itemCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_items.size());
}

void InMemoryKeychainBackend::start(const KeychainRequest& request, const KeychainAnswer& answer)
{
    std::chrono::milliseconds delay{0};
    Answering answering = Answering::Once;
    {
        // The settings are copied and the lock dropped before perform(), whose operations take the
        // same non-recursive mutex and would deadlock otherwise.
        std::lock_guard lock(m_mutex);
        delay = m_answerDelay;
        answering = m_answering;
    }
    // The store changes now; only its answer is late, doubled or lost.
    const KeychainReadResult result = perform(request);
    // The change has been made by now, yet the caller runs into its bound and is told Failed.
    if (answering == Answering::Never)
        return;
    // Captures copies and the shared counter but not the store itself, so a delayed delivery still
    // works after the store is gone.
    const auto deliver = [answer, result, answering, given = m_answersGiven] {
        // Counted before the caller may wake up and look.
        given->fetch_add(answering == Answering::Twice ? 2 : 1);
        answer(result);
        if (answering == Answering::Twice) {
            // The contrary answer is a failure after an Ok, and an Ok with an empty password after
            // anything else.
            answer(result.ok() ? failure(QStringLiteral("a second answer"))
                               : KeychainReadResult{{KeychainStatus::Ok, {}}, {}, {}});
        }
    };
    if (delay.count() <= 0) {
        deliver();
        return;
    }
    // Runs on this (the keychain) thread's event loop once the delay has passed.
    QTimer::singleShot(delay, deliver);
}

void InMemoryKeychainBackend::setAnswerDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_answerDelay = delay;
}

void InMemoryKeychainBackend::setAnswering(Answering answering)
{
    std::lock_guard lock(m_mutex);
    m_answering = answering;
}

int InMemoryKeychainBackend::answersGiven() const
{
    // Needs no m_mutex: the count is atomic, and the pointer to it is not replaced after
    // construction.
    return m_answersGiven->load();
}

// ---------------------------------------------------------------------------
// QtKeychainBackend

namespace {

KeychainStatus statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return KeychainStatus::Ok;
    case QKeychain::EntryNotFound:
        return KeychainStatus::NotFound;
    // Every other error, a denied access included, becomes Failed; resultOf() keeps the original
    // number in its text.
    default:
        return KeychainStatus::Failed;
    }
}

KeychainReadResult resultOf(const QKeychain::Job& job)
{
    KeychainReadResult result;
    result.status = statusOf(job.error());
    // A missing item is an ordinary answer, so NotFound leaves the error text empty.
    if (result.status == KeychainStatus::Failed) {
        result.error = QStringLiteral("keychain error %1: %2")
                           .arg(static_cast<int>(job.error()))
                           .arg(job.errorString());
    }
    return result;
}

} // namespace

void QtKeychainBackend::start(const KeychainRequest& request, const KeychainAnswer& answer)
{
    QKeychain::Job* job = nullptr;
    switch (request.operation) {
    case KeychainRequest::Operation::Read: {
        auto* reading = new QKeychain::ReadPasswordJob(request.service);
        // The job is also the connection's context, so the handler runs in the job's thread and
        // the connection goes away with the job. That keeps the captured raw pointer valid
        // whenever the handler runs.
        QObject::connect(reading, &QKeychain::Job::finished, reading,
                         [reading, answer, account = request.account] {
                             KeychainReadResult result = resultOf(*reading);
                             if (result.ok()) {
                                 result.password = reading->textData();
                                 result.account = account;
                             }
                             answer(result);
                         });
        job = reading;
        break;
    }
    case KeychainRequest::Operation::Write: {
        auto* writing = new QKeychain::WritePasswordJob(request.service);
        writing->setTextData(request.password);
        QObject::connect(writing, &QKeychain::Job::finished, writing, [writing, answer] {
            KeychainReadResult result = resultOf(*writing);
            // A write has no "missing item": anything but success is a failure.
            if (result.status == KeychainStatus::NotFound) {
                result.status = KeychainStatus::Failed;
                result.error = QStringLiteral("keychain error: entry not found on write");
            }
            answer(result);
        });
        job = writing;
        break;
    }
    case KeychainRequest::Operation::Remove: {
        auto* removing = new QKeychain::DeletePasswordJob(request.service);
        // Unlike a write, a remove passes NotFound through, so the caller can tell that nothing
        // was there.
        QObject::connect(removing, &QKeychain::Job::finished, removing,
                         [removing, answer] { answer(resultOf(*removing)); });
        job = removing;
        break;
    }
    case KeychainRequest::Operation::ReadFirst:
        // Answered and returned at once: no job exists in this case, and the lines after the
        // switch use one.
        answer(failure(QStringLiteral("the secret store cannot list items by service")));
        return;
    }
    // The job deletes itself once it has reported; it never falls back to a plain-text
    // file.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(request.account);
    // Comes last because the handler, key and options must be in place before the job runs. The
    // answer arrives through the finished signal.
    job->start();
}

namespace {

KeychainReadResult callOn(QtKeychainBackend& store, const KeychainRequest& request)
{
    // A store owned by a shared pointer becomes co-owned by the queued task and so outlives a
    // caller that timed out. For one on the stack this gives null, and the pointer made below
    // refers to the store without owning it, which still passes the null check in call().
    std::shared_ptr<KeychainBackend> owner = store.weak_from_this().lock();
    // A store that no shared pointer owns must outlive its calls itself.
    if (!owner)
        owner = std::shared_ptr<KeychainBackend>(std::shared_ptr<KeychainBackend>(), &store);
    return KeychainBackend::call(owner, request);
}

} // namespace

KeychainReadResult QtKeychainBackend::read(const QString& service, const QString& account)
{
    return callOn(*this, {KeychainRequest::Operation::Read, service, account, {}});
}

KeychainResult QtKeychainBackend::write(const QString& service, const QString& account,
                                        const QString& password)
{
    // The conversion to the base type keeps status and error and drops the unused password and
    // account. The same happens in remove().
    return callOn(*this, {KeychainRequest::Operation::Write, service, account, password});
}

KeychainResult QtKeychainBackend::remove(const QString& service, const QString& account)
{
    return callOn(*this, {KeychainRequest::Operation::Remove, service, account, {}});
}

KeychainReadResult QtKeychainBackend::readFirst(const QString& service)
{
    // Makes the full trip through the keychain thread to fetch the refusal start() gives; the
    // account is left empty because it plays no part.
    return callOn(*this, {KeychainRequest::Operation::ReadFirst, service, {}, {}});
}

} // namespace dorvask
