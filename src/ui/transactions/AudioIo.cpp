/*
 * Connects voice notes to the default sound devices and measures loudness. makeSource() and
 * makeSink() ask an installed factory first and otherwise build the device classes below. The
 * source gathers captured bytes and emits whole 16-bit samples; the sink plays a sound from a
 * memory buffer and emits finished(). Both take their Qt object out of its member before stopping
 * it and delete it later, since stop() can be reached from that object's own signal.
 * measureLevels() turns samples into decibels and levelFromDb() turns those into meter positions.
 */
#include "ui/transactions/AudioIo.h"

#include "foundation/Log.h"
#include "ui/transactions/AudioSink.h"
#include "ui/transactions/AudioSource.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace dorvask {

namespace {

// The magnitude of the lowest qint16, so a sample of -32768 measures exactly 0 dB and none can
// exceed it.
constexpr double kFullScale = 32768.0;

// A local static is built on first use, so a factory can be installed at any point of start-up.
AudioIo::SourceFactory& sourceFactory()
{
    static AudioIo::SourceFactory factory;
    return factory;
}

AudioIo::SinkFactory& sinkFactory()
{
    static AudioIo::SinkFactory factory;
    return factory;
}

QAudioFormat pcm16Format(int sampleRate, int channels)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

double toDb(double fraction)
{
    // Written as a negation so that NaN is caught along with zero.
    if (!(fraction > 0))
        return AudioIo::kSilenceDb;
    return std::clamp(20.0 * std::log10(fraction), AudioIo::kSilenceDb, 0.0);
}

class DeviceAudioSource : public AudioSource
{
public:
    ~DeviceAudioSource() override
    {
        // Nobody listens to a source on its way out.
        QObject::disconnect(this, nullptr, nullptr, nullptr);
        stop();
    }

    bool start() override
    {
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        const QAudioFormat format = pcm16Format(AudioIo::kSampleRate, AudioIo::kChannels);
        // Samples are passed on unconverted, so an input that lacks this exact format is refused.
        if (device.isNull() || !device.isFormatSupported(format)) {
            logMessage(QStringLiteral("Audio input: no device takes 16-bit mono at 44100 Hz"));
            return false;
        }
        m_source = std::make_unique<QAudioSource>(device, format);
        m_device = m_source->start();
        if (!m_device || m_source->error() != QAudio::NoError) {
            logMessage(QStringLiteral("Audio input: capture did not start (%1)")
                           .arg(int(m_source->error())));
            m_source.reset();
            m_device = nullptr;
            return false;
        }
        QObject::connect(m_device, &QIODevice::readyRead, this, [this] { readCaptured(); });
        // Connected only after start() succeeded, so a failed start is reported by the return
        // value alone. stop() cuts this connection before stopping, which keeps a requested stop
        // from being reported as failed().
        QObject::connect(m_source.get(), &QAudioSource::stateChanged, this,
                         [this](QAudio::State state) {
                             if (state == QAudio::StoppedState && m_source &&
                                 m_source->error() != QAudio::NoError)
                                 emit failed();
                         });
        return true;
    }

    void stop() override
    {
        if (!m_source)
            return;
        // Taken out first: a receiver of the last samples may stop the source again.
        std::unique_ptr<QAudioSource> source = std::move(m_source);
        QIODevice* device = std::exchange(m_device, nullptr);
        QObject::disconnect(source.get(), nullptr, this, nullptr);
        QObject::disconnect(device, nullptr, this, nullptr);
        // Whatever the device still holds belongs to the recording.
        QByteArray rest = std::exchange(m_pending, QByteArray()) + device->readAll();
        source->stop();
        // Later, because this may run inside the source's own signal.
        source.release()->deleteLater();
        // Half a sample at the very end can no longer be completed, so 7 bytes are cut to 6.
        rest.chop(rest.size() % qsizetype(sizeof(qint16)));
        if (!rest.isEmpty())
            emit samplesCaptured(rest);
    }

private:
    // Emits only whole samples: with 5 bytes pending, 4 go out and 1 stays in m_pending. They
    // leave m_pending before the signal, so a receiver that calls stop() does not get them a
    // second time.
    void readCaptured()
    {
        if (!m_device)
            return;
        m_pending += m_device->readAll();
        // A buffer may end inside a sample; its first byte waits for the next buffer.
        const qsizetype whole = m_pending.size() - m_pending.size() % qsizetype(sizeof(qint16));
        if (whole == 0)
            return;
        const QByteArray samples = m_pending.left(whole);
        m_pending.remove(0, whole);
        emit samplesCaptured(samples);
    }

    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_device = nullptr;
    QByteArray m_pending;
};

class DeviceAudioSink : public AudioSink
{
public:
    ~DeviceAudioSink() override { stop(); }

    bool start(const PcmSound& sound) override
    {
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        // The sound's own rate and channel count are used here, not the recording format.
        const QAudioFormat format = pcm16Format(sound.sampleRate, sound.channels);
        if (device.isNull() || sound.frames() == 0) {
            logMessage(QStringLiteral("Audio output: nothing to play on"));
            return false;
        }
        m_sampleRate = sound.sampleRate;
        m_frames = sound.frames();
        m_sink = std::make_unique<QAudioSink>(device, format);
        // The buffer goes with its sink, which may outlive this object by a turn of the loop.
        m_buffer = new QBuffer(m_sink.get());
        m_buffer->setData(sound.samples);
        if (!m_buffer->open(QIODevice::ReadOnly)) {
            stop();
            return false;
        }
        QObject::connect(m_sink.get(), &QAudioSink::stateChanged, this,
                         [this](QAudio::State state) {
                             // Idle means the buffer ran dry: the whole note went out.
                             if (state == QAudio::IdleState && m_buffer && m_buffer->atEnd()) {
                                 // stop() comes first, so a receiver of finished() finds the sink
                                 // released and playedFrames() back at 0.
                                 stop();
                                 emit finished();
                             }
                         });
        m_sink->start(m_buffer);
        if (m_sink->error() != QAudio::NoError) {
            logMessage(QStringLiteral("Audio output: playing did not start (%1)")
                           .arg(int(m_sink->error())));
            stop();
            return false;
        }
        return true;
    }

    void stop() override
    {
        if (!m_sink)
            return;
        std::unique_ptr<QAudioSink> sink = std::move(m_sink);
        m_buffer = nullptr;
        // Cut before stopping, so the state change that follows cannot reach the handler set up in
        // start().
        QObject::disconnect(sink.get(), nullptr, this, nullptr);
        sink->stop();
        // Later, because this may run inside the sink's own signal.
        sink.release()->deleteLater();
    }

    qint64 playedFrames() const override
    {
        if (!m_sink)
            return 0;
        // Half a second, 500,000 µs at 44100 Hz, gives 22050 frames. The result is capped at the
        // sound's length so that a position never passes its end.
        const qint64 frames = m_sink->processedUSecs() * m_sampleRate / 1'000'000;
        return std::min(frames, m_frames);
    }

private:
    std::unique_ptr<QAudioSink> m_sink;
    QBuffer* m_buffer = nullptr;
    int m_sampleRate = AudioIo::kSampleRate;
    qint64 m_frames = 0;
};

} // namespace

std::unique_ptr<AudioSource> AudioIo::makeSource()
{
    // The first call returns the stored factory, the second pair of brackets runs it. An empty
    // std::function tests false and leads to the device.
    if (sourceFactory())
        return sourceFactory()();
    return std::make_unique<DeviceAudioSource>();
}

std::unique_ptr<AudioSink> AudioIo::makeSink()
{
    if (sinkFactory())
        return sinkFactory()();
    return std::make_unique<DeviceAudioSink>();
}

void AudioIo::setSourceFactory(SourceFactory factory)
{
    sourceFactory() = std::move(factory);
}

void AudioIo::setSinkFactory(SinkFactory factory)
{
    sinkFactory() = std::move(factory);
}

// Returns the default -160 dB for a null pointer or a count that is not positive, which also keeps
// the division by `frames` away from zero.
AudioLevels AudioIo::measureLevels(const qint16* samples, qsizetype frames, int channels)
{
    AudioLevels levels;
    if (!samples || frames <= 0 || channels <= 0)
        return levels;
    double sumOfSquares = 0;
    int peak = 0;
    for (qsizetype frame = 0; frame < frames; ++frame) {
        // The step of `channels` lands on the first channel of each interleaved frame. Widening to
        // int lets std::abs(-32768) give 32768 without overflow.
        const int sample = samples[frame * channels];
        sumOfSquares += double(sample) * sample;
        peak = std::max(peak, std::abs(sample));
    }
    // Samples alternating between 16384 and -16384 have a root mean square of 16384, half of full
    // scale, so average and peak both come to about -6.02 dB.
    levels.averageDb = toDb(std::sqrt(sumOfSquares / double(frames)) / kFullScale);
    levels.peakDb = toDb(peak / kFullScale);
    return levels;
}

float AudioIo::levelFromDb(double db)
{
    return float(std::pow(10.0, 0.05 * db));
}

} // namespace dorvask
