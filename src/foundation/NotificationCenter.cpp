#include "foundation/NotificationCenter.h"

#include "foundation/Dispatch.h"
#include "foundation/Log.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

namespace dorvask {

namespace {

struct Registration
{
    quint64 id = 0;
    QString name;
    // The raw pointer only identifies the context for removal; it is never used
    // to reach the object.
    const QObject* contextKey = nullptr;
    QPointer<QObject> context;
    NotificationCenter::Observer observer;
    // Set when removed, so that a delivery already holding its snapshot skips it.
    std::atomic<bool> removed{false};
    QMetaObject::Connection destroyedConnection;

    [[nodiscard]] bool contextIsGone() const { return contextKey != nullptr && context.isNull(); }
};

using RegistrationPtr = std::shared_ptr<Registration>;

} // namespace

struct NotificationCenter::Registry
{
    QMutex mutex;
    quint64 lastId = 0;
    std::vector<RegistrationPtr> registrations;

    // Takes out every registration the predicate picks and hands back the
    // connections the caller should cut once the lock is released.
    template <typename Predicate>
    std::vector<QMetaObject::Connection> takeOut(Predicate pick)
    {
        std::vector<QMetaObject::Connection> connections;
        QMutexLocker locker(&mutex);
        auto firstTaken = std::stable_partition(
            registrations.begin(), registrations.end(),
            [&pick](const RegistrationPtr& registration) { return !pick(*registration); });
        for (auto it = firstTaken; it != registrations.end(); ++it) {
            (*it)->removed = true;
            connections.push_back((*it)->destroyedConnection);
        }
        registrations.erase(firstTaken, registrations.end());
        return connections;
    }

    void remove(quint64 id, bool disconnect)
    {
        const auto connections =
            takeOut([id](const Registration& registration) { return registration.id == id; });
        if (disconnect) {
            for (const auto& connection : connections)
                QObject::disconnect(connection);
        }
    }
};

NotificationCenter::NotificationCenter()
    : m_registry(std::make_shared<Registry>())
{}

// Connections left on live context objects hold only a weak reference to the
// registry, so they are harmless once the centre is gone; cutting them here
// could touch objects during program exit.
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo)
{
    Notification notification{name, userInfo};
    if (isMainThread()) {
        deliver(m_registry, notification);
        return;
    }
    onMain(
        [registry = std::weak_ptr<Registry>(m_registry), notification = std::move(notification)] {
            if (const auto alive = registry.lock())
                deliver(alive, notification);
        });
}

ObserverToken NotificationCenter::addObserver(const QString& name, QObject* context,
                                              Observer observer)
{
    auto registration = std::make_shared<Registration>();
    registration->name = name;
    registration->contextKey = context;
    registration->context = context;
    registration->observer = std::move(observer);
    {
        QMutexLocker locker(&m_registry->mutex);
        registration->id = ++m_registry->lastId;
        m_registry->registrations.push_back(registration);
    }
    const quint64 id = registration->id;

    if (context != nullptr) {
        // Drop the registration as soon as its context dies, so that whatever the
        // observer captured is released then and not at some later post.
        const QMetaObject::Connection connection = QObject::connect(
            context, &QObject::destroyed, [registry = std::weak_ptr<Registry>(m_registry), id] {
                if (const auto alive = registry.lock())
                    alive->remove(id, false);
            });
        bool alreadyRemoved = false;
        {
            QMutexLocker locker(&m_registry->mutex);
            alreadyRemoved = registration->removed;
            if (!alreadyRemoved)
                registration->destroyedConnection = connection;
        }
        if (alreadyRemoved)
            QObject::disconnect(connection);
    }
    return ObserverToken(id);
}

void NotificationCenter::removeObserver(const ObserverToken& token)
{
    if (token.isValid())
        m_registry->remove(token.m_id, true);
}

void NotificationCenter::removeObserver(QObject* context)
{
    if (context == nullptr)
        return;
    const auto connections = m_registry->takeOut(
        [context](const Registration& registration) { return registration.contextKey == context; });
    for (const auto& connection : connections)
        QObject::disconnect(connection);
}

void NotificationCenter::deliver(const std::shared_ptr<Registry>& registry,
                                 const Notification& notification)
{
    std::vector<RegistrationPtr> listeners;
    {
        QMutexLocker locker(&registry->mutex);
        for (const auto& registration : registry->registrations) {
            if (registration->name == notification.name)
                listeners.push_back(registration);
        }
    }

    for (const auto& listener : listeners) {
        if (listener->removed)
            continue;
        if (listener->contextIsGone()) {
            registry->remove(listener->id, false);
            continue;
        }
        try {
            listener->observer(notification);
        } catch (const std::exception& e) {
            logCrash(QStringLiteral("NotificationCenter::post %1").arg(notification.name),
                     QString::fromUtf8(e.what()));
        } catch (...) {
            logCrash(QStringLiteral("NotificationCenter::post %1").arg(notification.name),
                     QStringLiteral("unknown exception"));
        }
    }
}

} // namespace dorvask
