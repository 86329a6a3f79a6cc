#pragma once

#include "ui/transactions/AudioSource.h"

#include <QList>

namespace dorvask {

// A source that captures what it is fed, for tests of recording screens without a sound card.
class FakeAudioSource : public AudioSource
{
    Q_OBJECT

public:
    explicit FakeAudioSource(bool startSucceeds = true, QObject* parent = nullptr);

    bool start() override;
    void stop() override;

    [[nodiscard]] bool isCapturing() const;

    // Hands the samples on as one captured buffer while capturing; ignored otherwise.
    void feed(const QList<qint16>& samples);
    // The device went away.
    void fail();

private:
    bool m_startSucceeds = true;
    bool m_capturing = false;
};

} // namespace dorvask
