#include "model/AudioAttachment.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

#include <QPainter>
#include <QPainterPath>

namespace dorvask {

namespace {

// A speaker with two sound waves on a rounded tile, in the grey of the other list previews.
QImage drawSoundPicture()
{
    QImage picture(65, 65, QImage::Format_ARGB32_Premultiplied);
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
    if (data.isNull())
        data = m_soundData;
    coder.encodeObject(data, QStringLiteral("soundData"));
}

void AudioAttachment::initWithCoder(KeyedUnarchiver& coder)
{
    Attachment::initWithCoder(coder);
    m_soundData = coder.decodeData(QStringLiteral("soundData"));
}

} // namespace dorvask
