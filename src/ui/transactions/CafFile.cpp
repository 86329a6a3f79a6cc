/*
 * Writes recordings through libsndfile and reads sound files into memory as 16-bit samples. Both
 * openForWriting() forms pass their handle to startWriting(), append() adds samples and counts
 * them, and close() finishes the file and gives up the handle. read() uses no instance state and
 * closes its own handle.
 */
#include "ui/transactions/CafFile.h"

#include "foundation/Log.h"
#include "ui/transactions/AudioIo.h"

#include <QFile>

#include <sndfile.h>

#include <utility>

namespace dorvask {

namespace {

constexpr int kMaxChannels = 8;
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 384000;

SF_INFO recordingFormat()
{
    SF_INFO info{};
    info.samplerate = AudioIo::kSampleRate;
    info.channels = AudioIo::kChannels;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    return info;
}

} // namespace

CafFile::CafFile() = default;

// The result of close() is lost here, so a caller who must know whether the file was finished
// calls close() first.
CafFile::~CafFile()
{
    close();
}

bool CafFile::openForWriting(int fileDescriptor)
{
    // Opening over an open file would overwrite m_file and lose its handle.
    if (isOpen() || fileDescriptor < 0)
        return false;
    SF_INFO info = recordingFormat();
    // SF_FALSE keeps sf_close() from closing the caller's descriptor.
    return startWriting(sf_open_fd(fileDescriptor, SFM_WRITE, &info, SF_FALSE));
}

bool CafFile::openForWriting(const QString& path)
{
    if (isOpen() || path.isEmpty())
        return false;
    SF_INFO info = recordingFormat();
    return startWriting(sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info));
}

bool CafFile::startWriting(SNDFILE* file)
{
    if (!file) {
        // There is no handle after a failed open, so the library's error is asked for with null.
        logMessage(QStringLiteral("Voice note: cannot write the file (%1)")
                       .arg(QString::fromUtf8(sf_strerror(nullptr))));
        return false;
    }
    m_file = file;
    m_frames = 0;
    return true;
}

bool CafFile::isOpen() const
{
    return m_file != nullptr;
}

bool CafFile::append(const qint16* samples, qint64 count)
{
    if (!m_file || !samples || count < 0)
        return false;
    if (count == 0)
        return true;
    // sf_write_short() counts single samples, which equal frames only for mono. A short write
    // still adds to m_frames what was stored, though the call returns false.
    const sf_count_t written = sf_write_short(m_file, samples, sf_count_t(count));
    if (written > 0)
        m_frames += written;
    return written == sf_count_t(count);
}

qint64 CafFile::frames() const
{
    return m_frames;
}

bool CafFile::close()
{
    if (!m_file)
        return true;
    // Cleared before closing, so a later close(), such as the destructor's, finds nothing to free
    // twice.
    SNDFILE* file = std::exchange(m_file, nullptr);
    sf_write_sync(file);
    return sf_close(file) == 0;
}

std::optional<PcmSound> CafFile::read(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        logMessage(QStringLiteral("Voice note: cannot read the file (%1)")
                       .arg(QString::fromUtf8(sf_strerror(nullptr))));
        return std::nullopt;
    }
    std::optional<PcmSound> sound;
    // The channel count is tested first because the size check divides by it. Dividing the limit
    // avoids overflow from a huge frame count; for mono it allows 67,108,864 / 2 = 33,554,432
    // frames.
    const bool plausible = info.frames > 0 && info.channels >= 1 && info.channels <= kMaxChannels &&
                           info.samplerate >= kMinSampleRate && info.samplerate <= kMaxSampleRate;
    // The header's frame count is checked before anything is allocated for it.
    if (plausible && info.frames <= kMaxReadBytes / qint64(sizeof(qint16) * info.channels)) {
        PcmSound read;
        read.sampleRate = info.samplerate;
        read.channels = info.channels;
        read.samples.resize(qsizetype(info.frames * info.channels * qint64(sizeof(qint16))));
        const sf_count_t got =
            sf_readf_short(file, reinterpret_cast<short*>(read.samples.data()), info.frames);
        if (got > 0) {
            // A file may hold less than its header says: 600 of 1000 stereo frames leave 2400 of
            // 4000 bytes.
            read.samples.truncate(qsizetype(got * info.channels * qint64(sizeof(qint16))));
            sound = std::move(read);
        }
    } else {
        logMessage(QStringLiteral("Voice note: refused a sound of %1 frames, %2 channels, %3 Hz")
                       .arg(info.frames)
                       .arg(info.channels)
                       .arg(info.samplerate));
    }
    sf_close(file);
    return sound;
}

} // namespace dorvask
