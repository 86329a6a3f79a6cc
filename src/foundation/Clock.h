#pragma once

#include <QDateTime>

#include <optional>

namespace dorvask {

// The one source of "now". Nothing else in the program asks the system for the
// time, so tests can fix or move it. Safe to use from any thread.
class Clock
{
public:
    Clock() = delete;

    // Local time.
    [[nodiscard]] static QDateTime now();
    [[nodiscard]] static double nowSecondsSince1970();

    // Test controls.
    static void fix(const QDateTime& moment);
    // Moves a fixed clock, or offsets the real one.
    static void advance(qint64 seconds);
    // Back to the system time with no offset.
    static void reset();

private:
    friend class ScopedFixedClock;

    struct State
    {
        std::optional<qint64> fixedMSecs;
        qint64 offsetMSecs = 0;
    };
    static State state();
    static void restore(const State& state);
};

// Fixes the clock for its lifetime and then puts back whatever was there before,
// so fixtures can nest.
class ScopedFixedClock
{
public:
    explicit ScopedFixedClock(const QDateTime& moment);
    ~ScopedFixedClock();
    ScopedFixedClock(const ScopedFixedClock&) = delete;
    ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;

private:
    Clock::State m_previous;
};

} // namespace dorvask
