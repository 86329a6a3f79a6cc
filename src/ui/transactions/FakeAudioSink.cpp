/*
 * Imitates playback with a stored sound and a position that advances only through
 * setPlayedFrames() and finish(). start() and stop() both return the position to zero, and only
 * finish() emits finished().
 */
#include "ui/transactions/FakeAudioSink.h"

#include <algorithm>

namespace dorvask {

FakeAudioSink::FakeAudioSink(QObject* parent)
    : AudioSink(parent)
{}

bool FakeAudioSink::start(const PcmSound& sound)
{
    // Counted even when the sound is empty and start() returns false.
    ++m_startCount;
    m_sound = sound;
    m_playedFrames = 0;
    m_playing = sound.frames() > 0;
    return m_playing;
}

void FakeAudioSink::stop()
{
    m_playing = false;
    m_playedFrames = 0;
}

qint64 FakeAudioSink::playedFrames() const
{
    return m_playedFrames;
}

bool FakeAudioSink::isPlaying() const
{
    return m_playing;
}

PcmSound FakeAudioSink::sound() const
{
    return m_sound;
}

int FakeAudioSink::startCount() const
{
    return m_startCount;
}

void FakeAudioSink::setPlayedFrames(qint64 frames)
{
    m_playedFrames = std::clamp<qint64>(frames, 0, m_sound.frames());
}

void FakeAudioSink::finish()
{
    if (!m_playing)
        return;
    m_playedFrames = m_sound.frames();
    m_playing = false;
    // Emitted last, so a slot that calls start() again does not have its new state overwritten.
    emit finished();
}

} // namespace dorvask
