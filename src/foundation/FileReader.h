#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace dorvask {

// Reads a text file line by line in small chunks, so that a statement file of any size can be
// searched for a marker word while only one line is held in memory. A reader goes through its
// file once; it is never rewound. The file is closed when the reader is destroyed.
class FileReader
{
public:
    // Null when the file cannot be opened for reading (missing, unreadable, a folder).
    [[nodiscard]] static std::unique_ptr<FileReader> initWithFilePath(const QString& filePath);

    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // The next line with its line feed (the last line of a file may have none); nullopt at the
    // end of the file and for a line that is not valid UTF-8. When the file has become shorter
    // than it was when the reader was made, the line ends where the bytes ran out, and the
    // reading after it ends.
    [[nodiscard]] std::optional<QString> readLine();

    // Reads on from the current line and answers, for the first line that holds one of the
    // texts, the index of the first text in list order that it holds. arrayremove::kNotFound
    // when the file ends, or a line is not valid UTF-8, before any is found.
    [[nodiscard]] qsizetype containString(const QStringList& strings);

    QString filePath() const { return m_filePath; }
    quint64 currentOffset() const { return m_currentOffset; }
    quint64 totalFileLength() const { return m_totalFileLength; }

private:
    explicit FileReader(const QString& filePath);

    static constexpr char lineDelimiter = '\n';
    static constexpr quint32 chunkSize = 10;

    QString m_filePath;
    QFile m_fileHandle;
    quint64 m_currentOffset = 0;
    quint64 m_totalFileLength = 0;
};

} // namespace dorvask
