#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QObject;

namespace dorvask {

struct Notification
{
    QString name;
    QVariantMap userInfo;
};

// Names one registration; a default-constructed token names none.
class ObserverToken
{
public:
    ObserverToken() = default;
    [[nodiscard]] bool isValid() const { return m_id != 0; }
    friend bool operator==(const ObserverToken&, const ObserverToken&) = default;

private:
    friend class NotificationCenter;
    explicit ObserverToken(quint64 id)
        : m_id(id)
    {}
    quint64 m_id = 0;
};

// Notifications by name between parts that do not know each other.
//
// Observers are always called on the main thread. A post on the main thread
// delivers before post() returns, so "saved, then observers told" holds; a post
// from any other thread is queued to the main thread. An observer whose context
// object is gone is never called and its registration is dropped. Observers may
// add or remove observers and post from inside a delivery; one added during a
// delivery first hears the next notification.
class NotificationCenter
{
public:
    using Observer = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    void post(const QString& name, const QVariantMap& userInfo = {});

    // The registration lives until it is removed or context is destroyed. A null
    // context ties it to nothing: only removal by token ends it.
    [[nodiscard]] ObserverToken addObserver(const QString& name, QObject* context,
                                            Observer observer);
    void removeObserver(const ObserverToken& token);
    // Removes every registration made with this context.
    void removeObserver(QObject* context);

private:
    struct Registry;
    static void deliver(const std::shared_ptr<Registry>& registry,
                        const Notification& notification);

    std::shared_ptr<Registry> m_registry;
};

} // namespace dorvask
