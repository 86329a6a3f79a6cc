#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace dorvask {

// Sound held in memory as signed 16-bit samples in native byte order, channels interleaved.
struct PcmSound
{
    QByteArray samples;
    int sampleRate = 44100;
    int channels = 1;

    [[nodiscard]] qint64 frames() const
    {
        return channels > 0 ? samples.size() / qsizetype(sizeof(qint16) * channels) : 0;
    }
    [[nodiscard]] double duration() const
    {
        return sampleRate > 0 ? double(frames()) / sampleRate : 0.0;
    }
};

} // namespace dorvask
