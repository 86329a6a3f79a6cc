/*
 * Runs the audio recorder page on a fake input and checks its meters, its clock and the file it
 * hands over. RecorderPage installs the input factory, pushes the page over a root page and shows
 * it; a test then waits until the input exists, feeds samples by hand and ends the recording by
 * Stop, by a lost input or by its length. Results are read from the delegate's reports, the
 * navigation stack and the .caf files in a temporary folder. The first slot points that folder at
 * a private one, and cleanup empties it after each test or data row, so a count of files concerns
 * one recording.
 */
#include "foundation/Strings.h"
#include "support/Screenshots.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NavigationItem.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/transactions/AudioAttachmentRecorderViewController.h"
#include "ui/transactions/AudioAttachmentRecorderViewControllerDelegate.h"
#include "ui/transactions/AudioIo.h"
#include "ui/transactions/CafFile.h"
#include "ui/transactions/FakeAudioSource.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <sndfile.h>

#include <cmath>
#include <memory>

using namespace dorvask;

namespace {

// A square wave of the given share of full scale; 1 reaches both ends of the sample range.
QList<qint16> square(double amplitude, qsizetype frames)
{
    // Clamped because full scale gives 32768, one more than a qint16 holds; 0.1 gives 3276.8,
    // stored as 3277.
    const auto high = qint16(std::lround(std::min(amplitude * 32768.0, 32767.0)));
    // Needs no clamp for amplitudes up to 1, since -32768 is itself a valid sample.
    const auto low = qint16(std::lround(-amplitude * 32768.0));
    QList<qint16> samples(frames);
    // Fifty samples high, then fifty low. The magnitude hardly differs between the halves, so mean
    // and peak agree wherever the buffer ends.
    for (qsizetype i = 0; i < frames; ++i)
        samples[i] = (i / 50) % 2 == 0 ? high : low;
    return samples;
}

// At 44100 samples a second a 441 Hz period takes 100 samples, so its crest falls on a sample.
// 4410 frames are 44.1 periods; the odd tenth moves the root mean square by about 0.0003 at half
// scale, within the 1e-3 allowed below.
QList<qint16> sine(double amplitude, qsizetype frames)
{
    QList<qint16> samples(frames);
    for (qsizetype i = 0; i < frames; ++i)
        samples[i] = qint16(std::lround(
            amplitude * 32767.0 * std::sin(2 * M_PI * 441.0 * double(i) / AudioIo::kSampleRate)));
    return samples;
}

// The size is taken while the report is being delivered, so it tells whether the file already had
// content at that moment, not later.
struct Report
{
    QString path;
    qint64 size = 0;
};

class RecordingDelegate : public AudioAttachmentRecorderViewControllerDelegate
{
public:
    void audioAttachmentRecorderViewController(AudioAttachmentRecorderViewController*,
                                               const QString& recordCompleteAtPath) override
    {
        reports.append({recordCompleteAtPath, QFileInfo(recordCompleteAtPath).size()});
    }

    QList<Report> reports;
};

// The recorder pushed over an editor's page and shown, as the editor does it, on a fake input.
struct RecorderPage
{
    explicit RecorderPage(bool inputStarts = true)
    {
        // Set before the page is shown, because the page asks for its input once it is on screen.
        // The lambda keeps a pointer to this object.
        AudioIo::setSourceFactory([this, inputStarts] {
            auto made = std::make_unique<FakeAudioSource>(inputStarts);
            // Ownership goes to the caller with the unique_ptr; the QPointer only watches and
            // turns null when the input is deleted.
            source = made.get();
            return made;
        });
        recorder = new AudioAttachmentRecorderViewController;
        recorder->setDelegate(&delegate);
        stack.resize(540, 620);
        stack.pushViewController(recorder, true);
        stack.show();
    }
    // The installed lambda points at this object, so it has to be replaced before the object goes.
    ~RecorderPage() { AudioIo::setSourceFactory({}); }

    // The recording starts once the page is on screen.
    [[nodiscard]] bool waitForStart() const
    {
        // Tells only that the input was made, not that it captures, so it also succeeds for an
        // input that cannot start.
        return QTest::qWaitFor([this] { return !source.isNull(); }, 60000);
    }

    // The one controller left is the root page the stack was built with.
    [[nodiscard]] bool isClosed() const { return stack.viewControllers().size() == 1; }

    void clickStop() const { recorder->stopItem()->button()->click(); }

    NavigationController stack{new UIBaseViewController};
    // A QPointer, so that a test can see the page being deleted after it was closed.
    QPointer<AudioAttachmentRecorderViewController> recorder;
    QPointer<FakeAudioSource> source;
    RecordingDelegate delegate;
};

} // namespace

class TstAudioRecorder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void levelsFollowTheCapturedSound_data();
    void levelsFollowTheCapturedSound();
    void peakMarkerColourFollowsThePeak_data();
    void peakMarkerColourFollowsThePeak();
    void stopReportsTheRecordingOnceAndClosesThePage();
    void aRecordingWithoutSoundBecomesNoNote_data();
    void aRecordingWithoutSoundBecomesNoNote();
    void twoRecordingsUseTwoPrivateFiles();
    void twelveMinutesEndTheRecordingAsStopDoes();

private:
    // Returns bare file names without the folder; cleanup puts the folder in front again.
    QStringList recordingsLeft() const;

    QTemporaryDir m_temp;
};

void TstAudioRecorder::initTestCase()
{
    QVERIFY(m_temp.isValid());
    // Recordings go to the system's temporary folder; here it is one the tests can look into.
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    // A failure here ends the run before any test, since the later file counts would look in the
    // wrong folder. The canonical path is compared because the folder may be reached through
    // symbolic links.
    QCOMPARE(QDir::tempPath(), QDir(m_temp.path()).canonicalPath());
}

void TstAudioRecorder::cleanup()
{
    for (const QString& name : recordingsLeft())
        QFile::remove(QDir(m_temp.path()).filePath(name));
}

QStringList TstAudioRecorder::recordingsLeft() const
{
    return QDir(m_temp.path()).entryList({QStringLiteral("*.caf")}, QDir::Files);
}

void TstAudioRecorder::levelsFollowTheCapturedSound_data()
{
    // Both expected levels are shares of full scale from 0 to 1, not decibels.
    QTest::addColumn<QList<qint16>>("samples");
    QTest::addColumn<double>("average");
    QTest::addColumn<double>("peak");

    QTest::newRow("square at a tenth") << square(0.1, 4410) << 0.1 << 0.1;
    QTest::newRow("square at full scale") << square(1.0, 4410) << 1.0 << 1.0;
    // The bar shows the root mean square, the marker the largest sample.
    QTest::newRow("sine at half scale") << sine(0.5, 4410) << 0.5 / std::sqrt(2.0) << 0.5;
    QTest::newRow("silence") << QList<qint16>(4410, 0) << 0.0 << 0.0;
}

void TstAudioRecorder::levelsFollowTheCapturedSound()
{
    QFETCH(QList<qint16>, samples);
    QFETCH(double, average);
    QFETCH(double, peak);

    RecorderPage page;
    QVERIFY(page.waitForStart());
    // The source is null until the wait above has succeeded, so feeding has to come after it.
    page.source->feed(samples);
    // Called by hand, so the levels are read at a known moment instead of at the timer's next
    // tick.
    page.recorder->levelTimerCallback();

    // The tolerance takes up the rounding to 16 bits and the sine's unfinished period.
    QVERIFY2(std::abs(page.recorder->averageLevel() - average) < 1e-3,
             qPrintable(QString::number(page.recorder->averageLevel())));
    QVERIFY2(std::abs(page.recorder->peakLevel() - peak) < 1e-3,
             qPrintable(QString::number(page.recorder->peakLevel())));
    // The bar is revealed as far as the average reaches; the marker stands at the peak.
    QCOMPARE(page.recorder->levelMeter()->width(), int(std::lround(238 * average)));
    // The sine at half scale gives a bar of 238 * 0.354, rounded to 84, and a marker at 158 + 119
    // = 277. Silence leaves the marker at 158.
    QCOMPARE(page.recorder->peakLevelMeter()->x(), int(std::lround(158 + 238 * peak)));
    // 4410 frames are a tenth of a second, and the clock shows whole seconds.
    QCOMPARE(page.recorder->currentTimeLabel()->text(), QStringLiteral("00:00:00"));
}

void TstAudioRecorder::peakMarkerColourFollowsThePeak_data()
{
    // QtTest wants the fetched type to be the column's own, hence the f on the values in the rows.
    QTest::addColumn<float>("peak");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("0.95 red") << 0.95f << QColor(Qt::red);
    QTest::newRow("0.9 orange") << 0.9f << QColor(255, 128, 0);
    QTest::newRow("0.7 light grey") << 0.7f << QColor(211, 211, 211);
    QTest::newRow("0.5 light grey") << 0.5f << QColor(211, 211, 211);
    QTest::newRow("0.01 clear") << 0.01f << QColor(Qt::transparent);
}

void TstAudioRecorder::peakMarkerColourFollowsThePeak()
{
    QFETCH(float, peak);
    QFETCH(QColor, colour);

    // The view is loaded without showing the page, so the level set by hand is the one that gets
    // drawn.
    AudioAttachmentRecorderViewController recorder;
    recorder.loadViewIfNeeded();
    recorder.setPeakLevel(peak);
    recorder.drawLevels();
    QCOMPARE(recorder.peakMarkerColor(), colour);
}

void TstAudioRecorder::stopReportsTheRecordingOnceAndClosesThePage()
{
    RecorderPage page;
    // The page is left only through Stop.
    QCOMPARE(page.recorder->navigationItem()->leftBarButtonItem(), nullptr);
    QCOMPARE(page.recorder->title(), Strings::text("RecordingTitle"));
    QVERIFY(page.waitForStart());
    QVERIFY(page.recorder->isRecording());
    // Fifteen tenths make 1.5 seconds, which the clock below rounds down to 00:00:01.
    for (int tenth = 0; tenth < 15; ++tenth)
        page.source->feed(square(0.25, 4410));
    page.recorder->levelTimerCallback();
    QCOMPARE(page.recorder->currentTimeLabel()->text(), QStringLiteral("00:00:01"));
    test::saveScreenshot(&page.stack, QStringLiteral("audiorecorder"));

    page.clickStop();
    QVERIFY(!page.source->isCapturing());
    QVERIFY(page.isClosed());
    // The closed page still exists here because the event loop has not run since the click. A
    // second stop must not add a second report.
    page.recorder->stopItemClick();
    QCOMPARE(page.delegate.reports.size(), 1);

    const Report report = page.delegate.reports.first();
    // The size was noted inside the delegate call, so the sound was on disk before the path was
    // handed out.
    QVERIFY(report.size > 0);
    QCOMPARE(report.path, page.recorder->soundFilePath());
    const std::optional<PcmSound> sound = CafFile::read(report.path);
    QVERIFY(sound.has_value());
    // Every frame fed is in the file, 66150 in all: stopping neither drops the last buffer nor
    // pads it.
    QCOMPARE(sound->frames(), 15 * 4410);
    QCOMPARE(sound->sampleRate, 44100);
    QCOMPARE(sound->channels, 1);

    // The page goes once control returns to the loop; the file handed over stays.
    QTRY_VERIFY_WITH_TIMEOUT(page.recorder.isNull(), 60000);
    QVERIFY(QFile::exists(report.path));
}

void TstAudioRecorder::aRecordingWithoutSoundBecomesNoNote_data()
{
    QTest::addColumn<bool>("inputStarts");
    QTest::addColumn<qsizetype>("framesCaptured");
    QTest::addColumn<bool>("inputLost");
    // Doubles as the expected number of files: an unreported recording must leave none behind.
    QTest::addColumn<bool>("reported");

    QTest::newRow("input that cannot start") << false << qsizetype(0) << false << false;
    QTest::newRow("nothing captured") << true << qsizetype(0) << false << false;
    QTest::newRow("input lost before any sound") << true << qsizetype(0) << true << false;
    // What came in before the input went away is a note of its own.
    QTest::newRow("input lost after a second") << true << qsizetype(44100) << true << true;
}

void TstAudioRecorder::aRecordingWithoutSoundBecomesNoNote()
{
    QFETCH(bool, inputStarts);
    QFETCH(qsizetype, framesCaptured);
    QFETCH(bool, inputLost);
    QFETCH(bool, reported);

    RecorderPage page(inputStarts);
    QVERIFY(page.waitForStart());
    if (framesCaptured > 0)
        page.source->feed(square(0.5, framesCaptured));
    // A lost input has to close the page on its own, so Stop is not clicked in that case.
    if (inputLost)
        page.source->fail();
    else
        page.clickStop();

    QVERIFY(page.isClosed());
    QCOMPARE(page.delegate.reports.size(), reported ? 1 : 0);
    // Files are counted only after the page object is gone, so whatever it removes on its way out
    // is included.
    QTRY_VERIFY_WITH_TIMEOUT(page.recorder.isNull(), 60000);
    QCOMPARE(recordingsLeft().size(), reported ? 1 : 0);
}

void TstAudioRecorder::twoRecordingsUseTwoPrivateFiles()
{
    QStringList paths;
    for (int take = 0; take < 2; ++take) {
        // Made inside the loop, so the first page and its factory are gone before the second take
        // begins.
        RecorderPage page;
        QVERIFY(page.waitForStart());
        page.source->feed(square(0.5, 4410));
        page.clickStop();
        QCOMPARE(page.delegate.reports.size(), 1);
        paths.append(page.delegate.reports.first().path);
    }

    QVERIFY(paths.at(0) != paths.at(1));
    for (const QString& path : std::as_const(paths)) {
        QCOMPARE(QFileInfo(path).absolutePath(), QDir::tempPath());
        QVERIFY(CafFile::read(path).has_value());
        const QFile::Permissions others =
            QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        // The owner's bits are masked out; a readable or writable bit for the group or others
        // would be left over and fail.
        QCOMPARE(QFile::permissions(path) & others, QFile::Permissions());
    }
}

void TstAudioRecorder::twelveMinutesEndTheRecordingAsStopDoes()
{
    RecorderPage page;
    QVERIFY(page.waitForStart());
    // Seven seconds a buffer: the 103rd crosses twelve minutes and is cut where they end.
    const QList<qint16> sevenSeconds = square(0.5, 7 * AudioIo::kSampleRate);
    int buffers = 0;
    // The bound of 110 keeps a page that does not close by itself from turning this into an
    // endless loop.
    while (!page.isClosed() && buffers < 110) {
        page.source->feed(sevenSeconds);
        ++buffers;
    }

    // 102 buffers are 714 seconds; the 103rd reaches 721, so only its first six seconds belong to
    // the recording.
    QCOMPARE(buffers, 103);
    QVERIFY(!page.source->isCapturing());
    QCOMPARE(page.delegate.reports.size(), 1);
    page.recorder->stopItemClick();
    QCOMPARE(page.delegate.reports.size(), 1);

    const QString path = page.delegate.reports.first().path;
    SF_INFO info{};
    // Opened with libsndfile rather than CafFile, so the format is judged by an independent
    // reader. It wants the format field zeroed before a read, which the braces above do.
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    QVERIFY(file);
    // Closed before the comparisons, because a failing one returns from the function at once; info
    // was filled in by sf_open and stays usable.
    sf_close(file);
    // 720 seconds at 44100 frames. At two bytes each that is 63,504,000 bytes of sound, under the
    // 67,108,864 checked below.
    QCOMPARE(qint64(info.frames), qint64(31'752'000));
    QCOMPARE(info.format, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
    // The note fits what an archive carries.
    QVERIFY(QFileInfo(path).size() <= 64LL * 1024 * 1024);
}

QTEST_MAIN(TstAudioRecorder)
#include "tst_audiorecorder.moc"
