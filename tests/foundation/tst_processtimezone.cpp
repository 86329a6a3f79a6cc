#include "foundation/ProcessTimeZone.h"
#include "support/ScopedTimeZone.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace dorvask;

namespace {

const QString kZoneInfo = QStringLiteral("/usr/share/zoneinfo");

// The local dates a program sees over the two days of the given clock change: each half hour as
// an instant read back, and each half hour of the wall clock as the instant it stands for.
QStringList localDatesAround(const QDate& changeDay)
{
    QStringList seen;
    // Counting from a UTC midnight keeps the instants the same under both zone settings, so the
    // two lists can be compared entry by entry.
    const QDateTime start(changeDay.addDays(-1), QTime(0, 0), Qt::UTC);
    for (int step = 0; step < 4 * 48; ++step) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(start.toMSecsSinceEpoch() +
                                                            qint64(step) * 30 * 60 * 1000);
        // The offset tells the repeated autumn hour apart: on 27 October 2024 in Berlin, 00:30 and
        // 01:30 UTC both read 02:30, first with 7200 and then with 3600.
        seen.append(at.toString(Qt::ISODate) + QLatin1Char(' ') +
                    QString::number(at.offsetFromUtc()));
    }
    for (int day = -1; day <= 1; ++day) {
        for (int half = 0; half < 48; ++half) {
            // Each day has 48 steps: half = 5 gives QTime(2, 30). On 31 March 2024 that wall time
            // is skipped in Berlin, which makes it a case worth recording.
            const QDateTime wall(changeDay.addDays(day), QTime(half / 2, (half % 2) * 30));
            // An invalid time still adds an entry, so later entries keep their places in the list.
            seen.append(wall.isValid() ? QString::number(wall.toMSecsSinceEpoch())
                                       : QStringLiteral("invalid"));
        }
    }
    return seen;
}

} // namespace

class TestProcessTimeZone : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, and a failed check here keeps them from
    // running on half-made files.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(kZoneInfo + QStringLiteral("/Europe/Berlin")),
                 "the zone data (tzdata) is missing");
        QVERIFY(m_folder.isValid());
        // A zone folder of our own and, beside it, the stand-ins of the system's own zone file.
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("zones/Europe")));
        // QFile::copy does not create folders, so zones/Europe has to exist by now.
        for (const char* zone : {"Europe/Berlin", "Europe/London"})
            QVERIFY(QFile::copy(kZoneInfo + QLatin1Char('/') + QLatin1String(zone),
                                zones() + QLatin1Char('/') + QLatin1String(zone)));
        QVERIFY(QFile::link(zones() + QStringLiteral("/Europe/Berlin"), path("linkToBerlin")));
        // A plain copy has no link target to give the zone's name away, so only its contents can
        // tie it to Berlin.
        QVERIFY(QFile::copy(zones() + QStringLiteral("/Europe/Berlin"), path("copyOfBerlin")));
        QVERIFY(QFile::copy(zones() + QStringLiteral("/Europe/London"), path("copyOfLondon")));
    }

    void pinsOnlyTheZoneTheSystemFileHolds_data()
    {
        QTest::addColumn<bool>("zoneVariableSet");
        QTest::addColumn<QByteArray>("systemZoneId");
        QTest::addColumn<QString>("localtime");
        // An empty value in this column means that no zone is to be pinned.
        QTest::addColumn<QByteArray>("pinned");
        QTest::newRow("a link to the zone's file") << false << QByteArray("Europe/Berlin")
                                                   << "linkToBerlin" << QByteArray("Europe/Berlin");
        QTest::newRow("a copy of the zone's file") << false << QByteArray("Europe/Berlin")
                                                   << "copyOfBerlin" << QByteArray("Europe/Berlin");
        // The id names a file that exists, but the system file holds London's data, so the two
        // disagree.
        QTest::newRow("another zone's data")
            << false << QByteArray("Europe/Berlin") << "copyOfLondon" << QByteArray();
        QTest::newRow("TZ already set")
            << true << QByteArray("Europe/Berlin") << "linkToBerlin" << QByteArray();
        QTest::newRow("no id") << false << QByteArray() << "linkToBerlin" << QByteArray();
        QTest::newRow("an id naming no file")
            << false << QByteArray("Europe/Atlantis") << "linkToBerlin" << QByteArray();
        // This path does lead to Berlin's file with matching data, so the refusal has to come from
        // the form of the id, not from a failed lookup.
        QTest::newRow("an id leaving the folder")
            << false << QByteArray("Europe/../Europe/Berlin") << "linkToBerlin" << QByteArray();
        QTest::newRow("an id that is a path")
            << false << QByteArray("/usr/share/zoneinfo/Europe/Berlin") << "linkToBerlin"
            << QByteArray();
        QTest::newRow("a rule, not an id")
            << false << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << "linkToBerlin" << QByteArray();
        // No file called "missing" is made in the setup, so there is nothing to compare Berlin's
        // data with.
        QTest::newRow("no system zone file")
            << false << QByteArray("Europe/Berlin") << "missing" << QByteArray();
    }

    void pinsOnlyTheZoneTheSystemFileHolds()
    {
        QFETCH(bool, zoneVariableSet);
        QFETCH(QByteArray, systemZoneId);
        QFETCH(QString, localtime);
        QFETCH(QByteArray, pinned);
        QCOMPARE(
            processtimezone::zoneToPin(zoneVariableSet, systemZoneId, path(localtime), zones()),
            pinned);
    }

    void pinnedZoneGivesTheSameLocalDatesAcrossClockChanges()
    {
        // The installed zone data is searched here, not the small folder. The link still matches,
        // because its target was copied from there.
        const QByteArray pinned = processtimezone::zoneToPin(false, QByteArray("Europe/Berlin"),
                                                             path("linkToBerlin"), kZoneInfo);
        QCOMPARE(pinned, QByteArray("Europe/Berlin"));
        for (const QDate& changeDay : {QDate(2024, 3, 31), QDate(2024, 10, 27)}) {
            QStringList fromSystemFile;
            {
                // What the C library reads without TZ: the file the system names.
                test::ScopedTimeZone system(':' + path("linkToBerlin").toLocal8Bit());
                fromSystemFile = localDatesAround(changeDay);
            }
            QStringList fromPinned;
            {
                // The earlier block has ended by now, so its zone object is gone before this one
                // is made and the two settings never overlap.
                test::ScopedTimeZone zone(pinned);
                fromPinned = localDatesAround(changeDay);
            }
            QCOMPARE(fromPinned, fromSystemFile);
            // The days really hold a change: winter and summer time both show.
            QVERIFY(!fromPinned.filter(QStringLiteral(" 3600")).isEmpty());
            // The leading space ties the match to the offset at the end of an instant's entry, as
            // in "2024-03-31T03:00:00 7200". Wall clock entries contain no space and cannot match.
            QVERIFY(!fromPinned.filter(QStringLiteral(" 7200")).isEmpty());
        }
    }

private:
    QString zones() const { return m_folder.filePath(QStringLiteral("zones")); }
    QString path(const QString& name) const { return m_folder.filePath(name); }
    QString path(const char* name) const { return path(QString::fromLatin1(name)); }

    // Owns the files that the setup makes and removes them when the test object is destroyed.
    QTemporaryDir m_folder;
};

QTEST_GUILESS_MAIN(TestProcessTimeZone)
#include "tst_processtimezone.moc"
