/*
 * Imitates a microphone: start() begins capturing if the constructor allowed it, and feed() and
 * fail() emit signals only while capturing.
 */
#include "ui/transactions/FakeAudioSource.h"

namespace dorvask {

FakeAudioSource::FakeAudioSource(bool startSucceeds, QObject* parent)
    : AudioSource(parent)
    , m_startSucceeds(startSucceeds)
{}

bool FakeAudioSource::start()
{
    m_capturing = m_startSucceeds;
    return m_capturing;
}

void FakeAudioSource::stop()
{
    m_capturing = false;
}

bool FakeAudioSource::isCapturing() const
{
    return m_capturing;
}

void FakeAudioSource::feed(const QList<qint16>& samples)
{
    if (!m_capturing || samples.isEmpty())
        return;
    // The byte array copies the samples, so it outlives the list; three samples become six bytes.
    emit samplesCaptured(QByteArray(reinterpret_cast<const char*>(samples.constData()),
                                    samples.size() * qsizetype(sizeof(qint16))));
}

void FakeAudioSource::fail()
{
    if (!m_capturing)
        return;
    // Cleared first, so slots of failed() already see capturing ended.
    m_capturing = false;
    emit failed();
}

} // namespace dorvask
