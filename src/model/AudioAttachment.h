#pragma once

#include "model/Attachment.h"

#include <QByteArray>

namespace dorvask {

// A recorded sound note.
class AudioAttachment : public Attachment
{
public:
    AudioAttachment();
    explicit AudioAttachment(Blank);
    ~AudioAttachment() override;

    static QString staticClassName();

    // The recording's bytes an archived attachment carries; null otherwise.
    QByteArray soundData() const;
    void setSoundData(const QByteArray& soundData);

    // The preview every sound note shows in lists, 65 × 65.
    static QImage soundPicture();

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    // The base keys, then "soundData" (the file's bytes, or soundData() when there is no file).
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    QByteArray m_soundData;
};

} // namespace dorvask
