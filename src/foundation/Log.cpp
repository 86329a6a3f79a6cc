/*
 * Delivers each message to the live captures first and then to the Qt logging category. Captures
 * register themselves on construction and leave on destruction. Locks are taken in one order, the
 * list's mutex before a capture's own, and new code must keep it to avoid deadlock.
 */
#include "foundation/Log.h"

#include <QMutexLocker>

#include <algorithm>
#include <exception>
#include <vector>

namespace dorvask {

// Info messages stay hidden unless a logging rule switches them on.
Q_LOGGING_CATEGORY(lcDorvask, "dorvask", QtWarningMsg)

namespace {

QMutex& capturesMutex()
{
    static QMutex mutex;
    return mutex;
}

// Holds plain pointers without owning them; capturesMutex() must be held around every access.
std::vector<ScopedLogCapture*>& activeCaptures()
{
    static std::vector<ScopedLogCapture*> captures;
    return captures;
}

QString logged(const QString& text)
{
    logMessage(text);
    return text;
}

} // namespace

void logMessage(const QString& message)
{
    {
        QMutexLocker locker(&capturesMutex());
        for (ScopedLogCapture* capture : activeCaptures())
            capture->record(message);
    }
    // Runs after the list's lock is released, so a Qt message handler that logs again does not
    // block on it.
    qCInfo(lcDorvask).noquote() << message;
}

void logCrash(const QString& operation, const QString& description)
{
    logMessage(QStringLiteral("CRASH %1 %2").arg(operation, description));
}

void logCaughtException(const char* operation)
{
    try {
        // Rethrows the exception in flight to learn its type; with none being handled, this would
        // end the program.
        throw;
    } catch (const std::exception& e) {
        logCrash(QLatin1String(operation), QString::fromUtf8(e.what()));
    } catch (...) {
        logCrash(QLatin1String(operation), QStringLiteral("unknown exception"));
    }
}

QString sqlUpdateFailed(const QString& message)
{
    return logged(
        QStringLiteral("Error: failed to update the database with message '%1'.").arg(message));
}

QString sqlInsertFailed(const QString& message)
{
    return logged(QStringLiteral("Error: failed to insert into the database with message '%1'.")
                      .arg(message));
}

QString sqlDeleteFailed(const QString& message)
{
    return logged(
        QStringLiteral("Error: failed to delete from database with message '%1'.").arg(message));
}

ScopedLogCapture::ScopedLogCapture()
{
    QMutexLocker locker(&capturesMutex());
    activeCaptures().push_back(this);
}

ScopedLogCapture::~ScopedLogCapture()
{
    // Waits for a logMessage() that is still walking the list, so no message is recorded into a
    // capture whose members are gone.
    QMutexLocker locker(&capturesMutex());
    auto& captures = activeCaptures();
    // Removes by address, so captures may end in any order.
    captures.erase(std::remove(captures.begin(), captures.end(), this), captures.end());
}

QStringList ScopedLogCapture::messages() const
{
    QMutexLocker locker(&m_mutex);
    return m_messages;
}

bool ScopedLogCapture::contains(const QString& text) const
{
    QMutexLocker locker(&m_mutex);
    return std::any_of(m_messages.cbegin(), m_messages.cend(),
                       [&text](const QString& message) { return message.contains(text); });
}

// Called by logMessage() with the list's mutex held, so it must not log anything itself.
void ScopedLogCapture::record(const QString& message)
{
    QMutexLocker locker(&m_mutex);
    m_messages.append(message);
}

} // namespace dorvask
