#pragma once

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

struct sqlite3;

namespace dorvask {

class BalanceLogic;
class DatabaseProvider;
class TransactionLogic;

namespace bench {

// A working copy of a generated documents folder: the benchmarks that write get a profile of
// their own, and the folder handed in stays as the generator left it.
class BenchProfile
{
public:
    // Copies the documents folder next to itself, so the copy sits on the same disk.
    explicit BenchProfile(const QString& sourceDocuments);
    ~BenchProfile();
    BenchProfile(const BenchProfile&) = delete;
    BenchProfile& operator=(const BenchProfile&) = delete;

    [[nodiscard]] bool isValid() const { return m_valid; }
    [[nodiscard]] QString documents() const;
    [[nodiscard]] QString databasePath() const;
    // Puts the database back as it was copied; false when the copy failed.
    [[nodiscard]] bool restore();

    // Opens the profile as the program does and makes it the open profile; null on failure.
    [[nodiscard]] std::shared_ptr<DatabaseProvider> open();
    // Lets the provider go the way the program does when the profile closes.
    static void close(std::shared_ptr<DatabaseProvider>& provider);

private:
    QString m_source;
    QTemporaryDir m_folder;
    QString m_pristine;
    bool m_valid = false;
};

// Every account read and its sums computed: what the account screen waits for after an open.
void loadAccountSums(DatabaseProvider& provider);
// Lets the logics' queues and the background pool run dry, and what they post run too.
void settle(DatabaseProvider& provider);

// A plain connection for the floors, read-only unless asked; null on failure.
[[nodiscard]] sqlite3* openRaw(const QString& path, bool writable = false);
// Runs the statement to its end and answers how many rows it gave; -1 on failure.
qint64 stepAll(sqlite3* db, const char* sql);

// Time of the path and of its floor over all iterations, reported as the floor's time per
// iteration (`floor_ms`) and the ratio of the two (`ratio`).
void reportFloor(benchmark::State& state, double pathSeconds, double floorSeconds);

// Resident set now and its peak so far, in MiB, from /proc/self/status.
[[nodiscard]] double residentMiB();
[[nodiscard]] double peakResidentMiB();
// The part of the resident set that is pages of mapped files.
[[nodiscard]] double fileResidentMiB();

// Seconds of a steady clock, for benchmarks that time a path and its floor separately.
class Stopwatch
{
public:
    Stopwatch()
        : m_start(std::chrono::steady_clock::now())
    {}
    [[nodiscard]] double seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

} // namespace bench
} // namespace dorvask
