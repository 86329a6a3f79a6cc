#pragma once

#include "ui/transactions/PcmSound.h"

#include <QString>

#include <optional>

struct sf_private_tag;

namespace dorvask {

// A voice note file: Core Audio Format holding linear PCM, 16-bit, 44,100 Hz, mono, the form
// notes are stored and exchanged in. An instance writes one; read() takes any sound file
// libsndfile knows.
class CafFile
{
public:
    // The most sound read() holds in memory; a note that fits an archive is well below it.
    static constexpr qint64 kMaxReadBytes = 64LL * 1024 * 1024;

    CafFile();
    ~CafFile();
    CafFile(const CafFile&) = delete;
    CafFile& operator=(const CafFile&) = delete;

    // Starts a file on an open, writable and seekable descriptor, which stays the caller's to
    // close after close(). False when libsndfile refuses it.
    [[nodiscard]] bool openForWriting(int fileDescriptor);
    // The same on a path, replacing what is there.
    [[nodiscard]] bool openForWriting(const QString& path);
    [[nodiscard]] bool isOpen() const;
    // Appends mono samples; false when not all of them were written.
    [[nodiscard]] bool append(const qint16* samples, qint64 count);
    // Frames written so far.
    [[nodiscard]] qint64 frames() const;
    // Completes the header; false when the file could not be finished. Does nothing when not
    // open.
    bool close();

    // The sound of a file converted to 16-bit samples; nothing when the file is missing or not
    // sound, holds no frames, has an implausible rate or channel count, or is larger than
    // kMaxReadBytes.
    [[nodiscard]] static std::optional<PcmSound> read(const QString& path);

private:
    [[nodiscard]] bool startWriting(sf_private_tag* file);

    sf_private_tag* m_file = nullptr;
    qint64 m_frames = 0;
};

} // namespace dorvask
