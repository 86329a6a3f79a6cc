/*
 * Checks a reader that hands out a file line by line and searches its lines for a list of texts.
 * Each test writes its content to a fresh temporary folder and opens it through initWithFilePath,
 * which gives no reader for a path it cannot read. readLine returns an empty optional at the end,
 * and containString returns the list index of the text it found, or kNotFound. The last table
 * shrinks the file after the reader has opened it.
 */
#include "foundation/ArrayRemove.h"
#include "foundation/FileReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace dorvask;

class FileReaderTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before every test function and every data row. Assigning the new folder
    // destroys the previous QTemporaryDir, which removes its files.
    void init();

    void readsEveryLineWithItsLineFeed();
    void unreadablePathsGiveNoReader();
    void containStringTestsTheTextsInListOrder_data();
    void containStringTestsTheTextsInListOrder();
    void fileShrunkUnderTheReaderEndsTheLine_data();
    void fileShrunkUnderTheReaderEndsTheLine();

private:
    QString writeFile(const QByteArray& content);

    std::unique_ptr<QTemporaryDir> m_folder;
};

void FileReaderTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

// Returns a null path when writing fails. No reader is made from that, so the caller's check of
// the reader reports it.
QString FileReaderTest::writeFile(const QByteArray& content)
{
    const QString path = m_folder->filePath(QStringLiteral("statement.ofx"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) < 0)
        return {};
    return path;
}

void FileReaderTest::readsEveryLineWithItsLineFeed()
{
    // "ü" straddles the first 10-byte chunk; the last line has no line feed.
    const QString path = writeFile("123456789\xC3\xBC-and more than one chunk\nx\n\nlast");
    auto reader = FileReader::initWithFilePath(path);
    QVERIFY(reader);
    // Counts bytes, not characters: the first line has 36 because "ü" takes two, then follow 2, 1
    // and 4, together 43.
    QCOMPARE(reader->totalFileLength(), quint64(43));

    QStringList lines;
    // A blank line arrives as "\n" and does not end the loop. The end is signalled by the missing
    // value, never by an empty text.
    while (const std::optional<QString> line = reader->readLine())
        lines.append(*line);
    QCOMPARE(lines,
             (QStringList{QStringLiteral("123456789ü-and more than one chunk\n"),
                          QStringLiteral("x\n"), QStringLiteral("\n"), QStringLiteral("last")}));
    QCOMPARE(reader->currentOffset(), reader->totalFileLength());
    QCOMPARE(reader->readLine(), std::nullopt);
}

void FileReaderTest::unreadablePathsGiveNoReader()
{
    QVERIFY(!FileReader::initWithFilePath(m_folder->filePath(QStringLiteral("missing.ofx"))));
    // The path of a folder exists but is not a readable file, so it gives no reader either.
    QVERIFY(!FileReader::initWithFilePath(m_folder->path()));
    QVERIFY(!FileReader::initWithFilePath(QString()));

    // An empty file is a valid one: the reader is made and simply has no line to give.
    auto empty = FileReader::initWithFilePath(writeFile(QByteArray()));
    QVERIFY(empty);
    QCOMPARE(empty->readLine(), std::nullopt);
}

void FileReaderTest::containStringTestsTheTextsInListOrder_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<qsizetype>("expected");

    const QStringList markers{QStringLiteral("AA"), QStringLiteral("A")};
    QTest::newRow("only the shorter text fits") << QByteArray("xA\n") << markers << qsizetype(1);
    // The line holds both "AA" and "A". The result is the index in the list, so 0 for "AA" wins.
    QTest::newRow("first in list order wins") << QByteArray("xAAx\n") << markers << qsizetype(0);
    // Lines are the outer loop and texts the inner one. "xA" on the second line gives 1, although
    // "AA" with index 0 follows on the third.
    QTest::newRow("earlier line decides") << QByteArray("no\nxA\nAA\n") << markers << qsizetype(1);
    QTest::newRow("last line without line feed")
        << QByteArray("header line\nmore\n<OFX>") << QStringList{QStringLiteral("<OFX>")}
        << qsizetype(0);
    QTest::newRow("case matters") << QByteArray("<ofx>\n") << QStringList{QStringLiteral("<OFX>")}
                                  << arrayremove::kNotFound;
    // The bytes FF and FE do not occur in UTF-8, so the second line cannot be decoded. The search
    // stops there and does not reach the match on the third line.
    QTest::newRow("invalid line ends the search")
        << QByteArray("abc\n\xFF\xFE\n<OFX>\n") << QStringList{QStringLiteral("<OFX>")}
        << arrayremove::kNotFound;
    QTest::newRow("empty list") << QByteArray("A\n") << QStringList() << arrayremove::kNotFound;
    QTest::newRow("empty file") << QByteArray() << markers << arrayremove::kNotFound;
}

void FileReaderTest::containStringTestsTheTextsInListOrder()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, texts);
    QFETCH(qsizetype, expected);

    auto reader = FileReader::initWithFilePath(writeFile(content));
    QVERIFY(reader);
    QCOMPARE(reader->containString(texts), expected);
}

void FileReaderTest::fileShrunkUnderTheReaderEndsTheLine_data()
{
    QTest::addColumn<qint64>("newSize");
    QTest::addColumn<QStringList>("lines");

    // The file has 42 bytes before the cut: lines of 27, 11 and 4. Cutting at 15 leaves the
    // letters up to "o"; cutting at 30 leaves the first line and "123".
    QTest::newRow("emptied") << qint64(0) << QStringList();
    QTest::newRow("cut inside the first line")
        << qint64(15) << QStringList{QStringLiteral("abcdefghijklmno")};
    QTest::newRow("cut inside the second line")
        << qint64(30)
        << QStringList{QStringLiteral("abcdefghijklmnopqrstuvwxyz\n"), QStringLiteral("123")};
}

void FileReaderTest::fileShrunkUnderTheReaderEndsTheLine()
{
    QFETCH(qint64, newSize);
    QFETCH(QStringList, lines);

    const QString path = writeFile("abcdefghijklmnopqrstuvwxyz\n1234567890\nend\n");
    auto reader = FileReader::initWithFilePath(path);
    QVERIFY(reader);
    // The cut comes after opening, so a length taken at that time no longer holds.
    QVERIFY(QFile::resize(path, newSize));

    QStringList read;
    // A fixed number of calls, more than the lines expected, keeps a reader that never reports the
    // end from hanging the test. It also shows that calls after the end add nothing.
    for (int call = 0; call < 10; ++call) {
        if (const std::optional<QString> line = reader->readLine())
            read.append(*line);
    }
    QCOMPARE(read, lines);
    // "end" lay beyond the cut in every row, so finding it would mean the reader had returned
    // bytes no longer in the file.
    QCOMPARE(reader->containString({QStringLiteral("end")}), arrayremove::kNotFound);
}

QTEST_GUILESS_MAIN(FileReaderTest)
#include "tst_filereader.moc"
