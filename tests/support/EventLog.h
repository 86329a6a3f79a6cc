/*
 * Keeps a list of event strings behind one mutex and hands readers copies of it, so a test can
 * inspect the log while other threads still append.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

namespace dorvask::test {

// What fakes were asked, in order, written from any thread.
class EventLog
{
public:
    void add(const QString& event)
    {
        QMutexLocker lock(&m_mutex);
        m_events.append(event);
    }
    QStringList events() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    QStringList endingWith(const QString& suffix) const
    {
        QStringList found;
        // events() takes the lock itself and QMutex is not recursive, so holding it here would
        // deadlock.
        for (const QString& event : events()) {
            if (event.endsWith(suffix))
                found.append(event);
        }
        return found;
    }
    int count(const QString& event) const { return int(events().count(event)); }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_events.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_events;
};

} // namespace dorvask::test
