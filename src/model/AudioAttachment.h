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

    // The length in seconds, read once from the file at path() (a full path only): −1 while
    // there is no such file, so the next call tries again, and 0 when the file cannot be read
    // as sound.
    double duration();

    // "HH:MM:SS", each part cut toward zero ("00:01:15" for 75.9). Negative and undefined
    // lengths show as "00:00:00".
    static QString timeToString(double seconds);

    // The recording's bytes an archived attachment carries; null otherwise.
    QByteArray soundData() const;
    void setSoundData(const QByteArray& soundData);

    // The preview every sound note shows in lists, 65 × 65.
    static QImage soundPicture();

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    // The base keys, then "soundData" (the file's bytes, or soundData() when there is no file).
    void encodeWithCoder(KeyedArchiver& coder) const override;
    // Refuses "soundData" over kMaxFileBytes.
    void initWithCoder(KeyedUnarchiver& coder) override;

protected:
    QStringList fileExtensions() const override;
    QString extensionForArchivedName(const QString& fileName) const override;

private:
    double m_duration = -1;
    QByteArray m_soundData;
};

} // namespace dorvask
