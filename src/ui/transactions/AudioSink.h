#pragma once

#include "ui/transactions/PcmSound.h"

#include <QObject>

namespace dorvask {

// Where a voice note is played: takes a whole sound and reports how far it got. Players take one
// from AudioIo::makeSink(), so tests can put a fake in place of the sound card.
class AudioSink : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~AudioSink() override = default;

    // Plays `sound` from its start, ending whatever played before; false when nothing could be
    // started.
    [[nodiscard]] virtual bool start(const PcmSound& sound) = 0;
    // Ends playing without `finished`. Safe to call when nothing plays.
    virtual void stop() = 0;
    // How many frames of the current sound have been played; 0 when nothing was started.
    [[nodiscard]] virtual qint64 playedFrames() const = 0;

signals:
    // The sound played to its end.
    void finished();
};

} // namespace dorvask
