#pragma once

#include <QByteArray>
#include <QObject>

namespace dorvask {

// Where a recording's sound comes from: signed 16-bit mono samples at 44,100 Hz in native byte
// order, handed over in buffers as they arrive. Recorders take one from AudioIo::makeSource(),
// so tests can put a fake in place of the sound card.
class AudioSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~AudioSource() override = default;

    // Starts capturing; false when nothing could be started (no input, format refused).
    [[nodiscard]] virtual bool start() = 0;
    // Stops capturing; no buffer arrives afterwards. Safe to call when not started.
    virtual void stop() = 0;

signals:
    // Whole samples only.
    void samplesCaptured(const QByteArray& samples);
    // Capturing broke off by itself (the device went away).
    void failed();
};

} // namespace dorvask
