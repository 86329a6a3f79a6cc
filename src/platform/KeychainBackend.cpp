#include "platform/KeychainBackend.h"

#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <functional>
#include <future>

namespace dorvask {

// ---------------------------------------------------------------------------
// InMemoryKeychainBackend

KeychainReadResult InMemoryKeychainBackend::read(const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    KeychainReadResult result;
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
    ++m_changeCount;
    if (m_refusingChanges)
        return {KeychainStatus::Failed, QStringLiteral("the keychain is locked")};
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).service == service && m_items.at(i).account == account) {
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

bool InMemoryKeychainBackend::isRefusingChanges() const
{
    std::lock_guard lock(m_mutex);
    return m_refusingChanges;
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

// ---------------------------------------------------------------------------
// QtKeychainBackend

namespace {

// QtKeychain queues its jobs through one executor object that lives in the thread
// of the first job, and its jobs report back through queued signals. Running every
// job on one long-lived thread keeps the executor, the jobs and their signals
// together, whichever thread asked.
class KeychainThread
{
public:
    ~KeychainThread()
    {
        if (!m_thread)
            return;
        m_thread->quit();
        if (!m_thread->wait(5000)) {
            // A store that never answers must not take the process down at exit.
            m_context.release();
            m_thread.release();
            return;
        }
        m_context.reset();
    }

    static KeychainThread& instance()
    {
        static KeychainThread thread;
        return thread;
    }

    // Runs the task on the keychain thread and waits for its answer. One task at a
    // time: a task that waits in a local event loop must not start the next one.
    template <typename Result>
    Result run(const std::function<Result()>& task)
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread) {
            m_thread = std::make_unique<QThread>();
            m_thread->setObjectName(QStringLiteral("keychain"));
            m_context = std::make_unique<QObject>();
            m_context->moveToThread(m_thread.get());
            m_thread->start();
        }
        std::promise<Result> promise;
        std::future<Result> answer = promise.get_future();
        QMetaObject::invokeMethod(
            m_context.get(), [&promise, &task] { promise.set_value(task()); },
            Qt::QueuedConnection);
        return answer.get();
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_context;
};

KeychainStatus statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return KeychainStatus::Ok;
    case QKeychain::EntryNotFound:
        return KeychainStatus::NotFound;
    default:
        return KeychainStatus::Failed;
    }
}

// Starts the job and waits in a local event loop until it reports. The job never
// falls back to a plain-text file.
KeychainResult runJob(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished)
        loop.exec();

    KeychainResult result;
    result.status = statusOf(job.error());
    if (result.status == KeychainStatus::Failed) {
        result.error = QStringLiteral("keychain error %1: %2")
                           .arg(static_cast<int>(job.error()))
                           .arg(job.errorString());
    }
    return result;
}

} // namespace

KeychainReadResult QtKeychainBackend::read(const QString& service, const QString& account)
{
    return KeychainThread::instance().run<KeychainReadResult>([&service, &account] {
        QKeychain::ReadPasswordJob job(service);
        job.setKey(account);
        KeychainReadResult result;
        static_cast<KeychainResult&>(result) = runJob(job);
        if (result.ok()) {
            result.password = job.textData();
            result.account = account;
        }
        return result;
    });
}

KeychainResult QtKeychainBackend::write(const QString& service, const QString& account,
                                        const QString& password)
{
    return KeychainThread::instance().run<KeychainResult>([&service, &account, &password] {
        QKeychain::WritePasswordJob job(service);
        job.setKey(account);
        job.setTextData(password);
        KeychainResult result = runJob(job);
        // A write has no "missing item": anything but success is a failure.
        if (result.status == KeychainStatus::NotFound) {
            result.status = KeychainStatus::Failed;
            result.error = QStringLiteral("keychain error: entry not found on write");
        }
        return result;
    });
}

KeychainResult QtKeychainBackend::remove(const QString& service, const QString& account)
{
    return KeychainThread::instance().run<KeychainResult>([&service, &account] {
        QKeychain::DeletePasswordJob job(service);
        job.setKey(account);
        return runJob(job);
    });
}

KeychainReadResult QtKeychainBackend::readFirst(const QString& service)
{
    Q_UNUSED(service)
    KeychainReadResult result;
    result.status = KeychainStatus::Failed;
    result.error = QStringLiteral("the secret store cannot list items by service");
    return result;
}

} // namespace dorvask
