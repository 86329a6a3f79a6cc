/*
 * Tests a replaceable clock, the capture of log messages and the texts made for failed SQL
 * statements. Clock state is shared by all threads and survives a single call, so a fixed or
 * advanced time stays in force until it is reset or its scope ends. Log tests open a
 * ScopedLogCapture before the call under test and afterwards compare the messages it collected.
 */
#include "foundation/Clock.h"
#include "foundation/Log.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <thread>

using namespace dorvask;

class ClockTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void fixedClockAnswersThatMomentOnEveryThread();
    void advanceMovesAFixedClock();
    void advanceOffsetsTheRealClock();
    void resetReturnsToTheSystemTime();
    void scopedFixedClockRestoresWhatWasBefore();

    void sqlFailureTexts_data();
    void sqlFailureTexts();
    void captureSeesCrashTextsFromAnyThread();
    void captureStopsRecordingWhenItEnds();
};

void ClockTest::cleanup()
{
    // QTest runs this after each test function, failed ones included, so a fixed or shifted time
    // does not leak into the next.
    Clock::reset();
}

void ClockTest::fixedClockAnswersThatMomentOnEveryThread()
{
    const QDateTime moment(QDate(2013, 3, 31), QTime(1, 30), QTimeZone::utc());
    Clock::fix(moment);

    QCOMPARE(Clock::now(), moment);
    // QDateTime equality compares instants and ignores the time spec, so only this check shows
    // that a moment fixed in UTC is answered in local time.
    QCOMPARE(Clock::now().timeSpec(), Qt::LocalTime);
    QCOMPARE(Clock::nowSecondsSince1970(), double(moment.toSecsSinceEpoch()));

    QDateTime seenByWorker;
    std::thread worker([&] { seenByWorker = Clock::now(); });
    // The join must come before the read: it ends the write to seenByWorker and keeps the two
    // threads from racing.
    worker.join();
    QCOMPARE(seenByWorker, moment);
}

void ClockTest::advanceMovesAFixedClock()
{
    const QDateTime moment(QDate(2020, 2, 28), QTime(23, 59, 30), QTimeZone::utc());
    Clock::fix(moment);
    Clock::advance(60);
    QCOMPARE(Clock::now(), moment.addSecs(60));
    // Steps add up. The first moved 23:59:30 on 28 February to 00:00:30 on the 29th, as 2020 is a
    // leap year; this one leads to 00:00:30 on the 28th.
    Clock::advance(-86400);
    QCOMPARE(Clock::now(), moment.addSecs(60 - 86400));
}

void ClockTest::advanceOffsetsTheRealClock()
{
    constexpr qint64 kTenDays = 10 * 86400;
    // Nothing is fixed here, so the 864000 seconds shift a clock that keeps running.
    Clock::advance(kTenDays);
    const qint64 ahead = QDateTime::currentSecsSinceEpoch() + kTenDays;
    // A generous margin: only the offset is under test, not the speed of the machine.
    QVERIFY(qAbs(Clock::now().toSecsSinceEpoch() - ahead) < 60);
    QVERIFY(qAbs(Clock::nowSecondsSince1970() - double(ahead)) < 60);
}

void ClockTest::resetReturnsToTheSystemTime()
{
    // Without this, a reset that did nothing would pass; a clock left in 2001 misses the margin by
    // years.
    Clock::fix(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    Clock::reset();
    QVERIFY(qAbs(Clock::now().secsTo(QDateTime::currentDateTime())) < 60);
}

void ClockTest::scopedFixedClockRestoresWhatWasBefore()
{
    const QDateTime outer(QDate(2015, 6, 1), QTime(12, 0));
    const QDateTime inner(QDate(1999, 12, 31), QTime(23, 59, 59));
    {
        ScopedFixedClock outerClock(outer);
        {
            // Ending this scope must bring back the outer moment, not the system time; only the
            // end of the outer scope does that.
            ScopedFixedClock innerClock(inner);
            QCOMPARE(Clock::now(), inner);
        }
        QCOMPARE(Clock::now(), outer);
    }
    QVERIFY(qAbs(Clock::now().secsTo(QDateTime::currentDateTime())) < 60);
}

void ClockTest::sqlFailureTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("update") << 0
                            << QStringLiteral(
                                   "Error: failed to update the database with message 'locked'.");
    QTest::newRow("insert") << 1
                            << QStringLiteral(
                                   "Error: failed to insert into the database with message "
                                   "'locked'.");
    QTest::newRow("delete") << 2
                            << QStringLiteral(
                                   "Error: failed to delete from database with message 'locked'.");
}

void ClockTest::sqlFailureTexts()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    ScopedLogCapture log;
    const QString message = QStringLiteral("locked");
    // The kinds match the data rows: 0 updates, 1 inserts, any other value deletes.
    const QString text = kind == 0   ? sqlUpdateFailed(message)
                         : kind == 1 ? sqlInsertFailed(message)
                                     : sqlDeleteFailed(message);
    QCOMPARE(text, expected);
    // Making the text also logs it, exactly once and unchanged.
    QCOMPARE(log.messages(), QStringList{expected});
}

void ClockTest::captureSeesCrashTextsFromAnyThread()
{
    ScopedLogCapture outer;
    ScopedLogCapture log;
    std::thread worker([] { logCrash(QStringLiteral("saveTransaction"), QStringLiteral("boom")); });
    // Joining before the next message fixes the order in which the two are recorded.
    worker.join();
    logMessage(QStringLiteral("plain"));
    QCOMPARE(log.messages(),
             (QStringList{QStringLiteral("CRASH saveTransaction boom"), QStringLiteral("plain")}));
    QVERIFY(outer.contains(QStringLiteral("CRASH saveTransaction boom")));
}

void ClockTest::captureStopsRecordingWhenItEnds()
{
    ScopedLogCapture kept;
    {
        // Were it still registered, the message below would be written into a
        // destroyed capture, which the sanitizers report.
        ScopedLogCapture brief;
    }
    logMessage(QStringLiteral("after"));
    QCOMPARE(kept.messages(), QStringList{QStringLiteral("after")});
    // Silent unless switched on by a logging rule.
    QVERIFY(!lcDorvask().isInfoEnabled() || qEnvironmentVariableIsSet("QT_LOGGING_RULES"));
}

QTEST_GUILESS_MAIN(ClockTest)
#include "tst_clock.moc"
