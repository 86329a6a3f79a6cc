#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace dorvask {

class AudioSink;
class AudioSource;

// Loudness of a stretch of sound in decibels below full scale (0 is full scale).
struct AudioLevels
{
    double averageDb = -160;
    double peakDb = -160;
};

// The sound card as voice notes see it: where recorders and players get their source and sink,
// the one recording format, and level measurement. Tests replace the source and sink with fakes.
// Main thread only.
class AudioIo
{
public:
    AudioIo() = delete;

    // Voice notes are linear PCM, 16-bit, 44,100 Hz, mono.
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 1;
    // Twelve minutes: a longer note would no longer fit the 64 MiB an archive carries.
    static constexpr qint64 kMaxRecordingFrames = 12LL * 60 * kSampleRate;
    // What silence measures.
    static constexpr double kSilenceDb = -160;

    using SourceFactory = std::function<std::unique_ptr<AudioSource>()>;
    using SinkFactory = std::function<std::unique_ptr<AudioSink>()>;

    // The installed factory's product, else one on the default input (or output) device.
    [[nodiscard]] static std::unique_ptr<AudioSource> makeSource();
    [[nodiscard]] static std::unique_ptr<AudioSink> makeSink();
    // An empty factory goes back to the devices.
    static void setSourceFactory(SourceFactory factory);
    static void setSinkFactory(SinkFactory factory);

    // Average (root mean square) and peak of channel 0 of `frames` interleaved frames, against a
    // full scale of 32768; silence and an empty stretch give kSilenceDb.
    [[nodiscard]] static AudioLevels measureLevels(const qint16* samples, qsizetype frames,
                                                   int channels = 1);
    // The 0 … 1 meter position of a level: 10^(dB / 20).
    [[nodiscard]] static float levelFromDb(double db);
};

} // namespace dorvask
