#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace dorvask {

// Everything the program logs goes to this category at info level. It is silent
// unless switched on, e.g. QT_LOGGING_RULES="dorvask.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcDorvask)

void logMessage(const QString& message);

// Logs "CRASH <operation> <description>" for an exception caught at a boundary.
void logCrash(const QString& operation, const QString& description);
// logCrash() for the exception being handled; call it only inside a catch block.
void logCaughtException(const char* operation);

// Runs fn at a boundary where something it calls may throw (allocation, Qt, ICU): an exception
// is logged as a crash of the operation and neutral answered in place of fn's result.
template <class T, class Fn>
T guarded(const char* operation, T neutral, Fn&& fn)
{
    try {
        return fn();
    } catch (...) {
        logCaughtException(operation);
    }
    return neutral;
}

// guarded() for work that answers nothing.
template <class Fn>
void guardedCall(const char* operation, Fn&& fn)
{
    try {
        fn();
    } catch (...) {
        logCaughtException(operation);
    }
}

// SQL failure texts: each returns the formatted text and logs it.
QString sqlUpdateFailed(const QString& message);
QString sqlInsertFailed(const QString& message);
QString sqlDeleteFailed(const QString& message);

// Records every message logged, from any thread, while it lives, whether or not
// the category is switched on. Captures may nest; each sees every message.
class ScopedLogCapture
{
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    [[nodiscard]] QStringList messages() const;
    // True when some message contains the text.
    [[nodiscard]] bool contains(const QString& text) const;

private:
    friend void logMessage(const QString& message);
    void record(const QString& message);

    mutable QMutex m_mutex;
    QStringList m_messages;
};

} // namespace dorvask
