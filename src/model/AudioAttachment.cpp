/*
 * Gives a sound attachment its length, its list picture and an archived form that carries the
 * sound bytes besides the name and date. Encoding prefers the bytes of the file at path() and
 * falls back to those held in memory; decoding fills memory only and writes no file. The length is
 * read through libsndfile on request and then kept. Name and date stay with the base class, which
 * calls the extension overrides here when it checks or rebuilds a file name.
 */
#include "model/AudioAttachment.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Log.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

// Lower case and without the dot, because isAttachmentFileName compares the text after the last
// dot case-sensitively.
const QString kAudioExtension = QStringLiteral("caf");

// At least two digits, no fraction; the value is already whole.
QString timePart(double value)
{
    // Precision 0 rounds, so 59.7 would come out as "60"; callers must floor first.
    return QStringLiteral("%1").arg(value, 2, 'f', 0, QLatin1Char('0'));
}

// A speaker with two sound waves on a rounded tile, in the grey of the other list previews.
QImage drawSoundPicture()
{
    QImage picture(65, 65, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which would show around the tile's rounded corners.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xe8, 0xe8, 0xe8));
    painter.drawRoundedRect(QRectF(1.5, 1.5, 62, 62), 9, 9);

    const QColor ink(0x5a, 0x5a, 0x5a);
    QPainterPath speaker;
    speaker.moveTo(14, 26);
    speaker.lineTo(22, 26);
    speaker.lineTo(33, 16);
    speaker.lineTo(33, 49);
    speaker.lineTo(22, 39);
    speaker.lineTo(14, 39);
    speaker.closeSubpath();
    painter.setBrush(ink);
    painter.drawPath(speaker);

    QPen wave(ink, 3.5, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(wave);
    painter.setBrush(Qt::NoBrush);
    // Arcs are in sixteenths of a degree, centred on the speaker's mouth.
    painter.drawArc(QRectF(29, 22.5, 14, 20), -50 * 16, 100 * 16);
    painter.drawArc(QRectF(27, 15.5, 24, 34), -50 * 16, 100 * 16);
    painter.end();
    return picture;
}

} // namespace

AudioAttachment::AudioAttachment() = default;

AudioAttachment::AudioAttachment(Blank)
    : Attachment(blank)
{}

AudioAttachment::~AudioAttachment() = default;

QString AudioAttachment::staticClassName()
{
    return QStringLiteral("AudioAttachment");
}

double AudioAttachment::duration()
{
    // -1 means not read yet. Without a local file it stays -1, so a call made after the file is
    // placed still reads it.
    if (m_duration != -1 || !hasLocalFile())
        return m_duration;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path()).constData(), SFM_READ, &info);
    if (file == nullptr) {
        logMessage(
            QStringLiteral("Error: failed to get sound duration '%1'.").arg(sf_error(nullptr)));
        // Keeping 0 stops later calls from opening and logging the same bad file again.
        m_duration = 0;
        return m_duration;
    }
    // Frames over rate gives seconds: 441000 frames at 44100 make 10.
    m_duration = info.samplerate > 0 && info.frames > 0
                     ? static_cast<double>(info.frames) / info.samplerate
                     : 0;
    sf_close(file);
    return m_duration;
}

QString AudioAttachment::timeToString(double seconds)
{
    // The -1 of an unread duration also ends up here and shows as "00:00:00". For 3725.9, hours
    // are 1, the rest 125.9, minutes 2 and seconds 5, giving "01:02:05".
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    const double hours = std::floor(seconds / 3600);
    // Rounding in the products can leave a hair below zero for huge values.
    const double rest = std::max(0.0, seconds - hours * 3600);
    const double minutes = std::floor(rest / 60);
    const double secs = std::floor(std::max(0.0, rest - minutes * 60));
    return QStringLiteral("%1:%2:%3").arg(timePart(hours), timePart(minutes), timePart(secs));
}

QByteArray AudioAttachment::soundData() const
{
    return m_soundData;
}

void AudioAttachment::setSoundData(const QByteArray& soundData)
{
    m_soundData = soundData;
}

QImage AudioAttachment::soundPicture()
{
    // Drawn on the first call only; callers get implicitly shared copies, so painting on one
    // leaves this image unchanged.
    static const QImage picture = drawSoundPicture();
    return picture;
}

QString AudioAttachment::archiveClassName() const
{
    return staticClassName();
}

QStringList AudioAttachment::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + Attachment::archiveClassHierarchy();
}

void AudioAttachment::encodeWithCoder(KeyedArchiver& coder) const
{
    Attachment::encodeWithCoder(coder);
    QByteArray data = fileDataForArchive();
    // A received note that was never written out still carries its bytes onward.
    if (data.isNull() && m_soundData.size() <= kMaxFileBytes)
        data = m_soundData;
    coder.encodeObject(data, QStringLiteral("soundData"));
}

QStringList AudioAttachment::fileExtensions() const
{
    return {kAudioExtension};
}

QString AudioAttachment::extensionForArchivedName(const QString&) const
{
    // The archived name is ignored: one ending in ".png" is rebuilt as the date text plus ".caf".
    return kAudioExtension;
}

void AudioAttachment::initWithCoder(KeyedUnarchiver& coder)
{
    Attachment::initWithCoder(coder);
    if (coder.hasFailed())
        return;
    QByteArray soundData = coder.decodeData(QStringLiteral("soundData"));
    if (coder.hasFailed())
        return;
    if (soundData.size() > kMaxFileBytes) {
        coder.failWithError(QStringLiteral("a sound attachment larger than we ever make"));
        return;
    }
    // Stored only after every check, so a refused archive leaves the earlier bytes in place,
    // though the base class may already have set path and date.
    m_soundData = std::move(soundData);
}

} // namespace dorvask
