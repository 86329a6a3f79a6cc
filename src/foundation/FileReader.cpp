#include "foundation/FileReader.h"

#include "foundation/ArrayRemove.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace dorvask {

FileReader::FileReader(const QString& filePath)
    : m_filePath(filePath)
    , m_fileHandle(filePath)
{}

std::unique_ptr<FileReader> FileReader::initWithFilePath(const QString& filePath)
{
    // Only regular files: opening a pipe for reading would wait for a writer that never comes.
    if (filePath.isEmpty() || !QFileInfo(filePath).isFile())
        return nullptr;
    std::unique_ptr<FileReader> reader(new FileReader(filePath));
    if (!reader->m_fileHandle.open(QIODevice::ReadOnly))
        return nullptr;
    const qint64 size = reader->m_fileHandle.size();
    reader->m_totalFileLength = size > 0 ? quint64(size) : 0;
    return reader;
}

std::optional<QString> FileReader::readLine()
{
    if (m_currentOffset >= m_totalFileLength)
        return std::nullopt;
    if (!m_fileHandle.seek(qint64(m_currentOffset)))
        return std::nullopt;

    QByteArray line;
    while (m_currentOffset < m_totalFileLength) {
        const quint64 wanted = std::min<quint64>(chunkSize, m_totalFileLength - m_currentOffset);
        QByteArray chunk = m_fileHandle.read(qint64(wanted));
        // Nothing read before the length we measured: the file shrank, so the line ends here.
        // The offset stays short of the length, and the next call reads nothing again.
        if (chunk.isEmpty())
            break;
        const qsizetype delimiter = chunk.indexOf(lineDelimiter);
        const bool endsLine = delimiter >= 0;
        if (endsLine)
            chunk.truncate(delimiter + 1);
        line.append(chunk);
        m_currentOffset += quint64(chunk.size());
        if (endsLine)
            break;
    }
    if (line.isEmpty())
        return std::nullopt;

    // Stateless, so a character cut off at the end of the line counts as invalid too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(line);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

qsizetype FileReader::containString(const QStringList& strings)
{
    if (strings.isEmpty())
        return arrayremove::kNotFound;
    while (const std::optional<QString> line = readLine()) {
        for (qsizetype i = 0; i < strings.size(); ++i) {
            const QString& text = strings.at(i);
            if (text.size() <= line->size() && line->contains(text))
                return i;
        }
    }
    return arrayremove::kNotFound;
}

} // namespace dorvask
