#pragma once

#include "ui/transactions/AudioSink.h"

namespace dorvask {

// A sink that plays nothing and moves only when told, for tests of playing screens without a
// sound card.
class FakeAudioSink : public AudioSink
{
    Q_OBJECT

public:
    explicit FakeAudioSink(QObject* parent = nullptr);

    bool start(const PcmSound& sound) override;
    void stop() override;
    qint64 playedFrames() const override;

    [[nodiscard]] bool isPlaying() const;
    // The sound of the latest start().
    [[nodiscard]] PcmSound sound() const;
    [[nodiscard]] int startCount() const;

    // Moves the position, within the sound.
    void setPlayedFrames(qint64 frames);
    // Plays to the end and says so.
    void finish();

private:
    PcmSound m_sound;
    qint64 m_playedFrames = 0;
    bool m_playing = false;
    int m_startCount = 0;
};

} // namespace dorvask
