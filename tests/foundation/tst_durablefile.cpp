/*
 * Checks two file operations: a write that replaces the whole content and a copy that refuses an
 * existing target. Each row works in its own temporary folder, prepares files with plain QFile
 * writes, and then compares both the content and the list of files left behind.
 */
#include "foundation/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace dorvask;

namespace {

// The marker text keeps a file that cannot be opened apart from an empty one, which matters for
// the row that empties the file.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writePlain(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class DurableFileTest : public QObject
{
    Q_OBJECT

private slots:
    void writeReplacesTheFileWhole_data();
    void writeReplacesTheFileWhole();
    void copyNeverReplacesAFile_data();
    void copyNeverReplacesAFile();
};

void DurableFileTest::writeReplacesTheFileWhole_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("new file") << QByteArray() << QByteArray("fresh");
    // The new text is shorter than the old, so an overwrite in place without truncation would
    // leave the old tail behind.
    QTest::newRow("longer file replaced")
        << QByteArray("an old and longer text") << QByteArray("short");
    QTest::newRow("emptied") << QByteArray("old") << QByteArray("");
}

void DurableFileTest::writeReplacesTheFileWhole()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, bytes);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("data.plist"));
    // An empty value stands for no earlier file at all, so the first row tests creation.
    if (!before.isEmpty())
        QVERIFY(writePlain(path, before));

    QVERIFY(writeFileDurably(path, bytes));

    QCOMPARE(contents(path), bytes);
    // The target must be the only file left, so a helper file used during the write may not remain
    // beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"data.plist"});
}

void DurableFileTest::copyNeverReplacesAFile_data()
{
    QTest::addColumn<bool>("targetTaken");
    QTest::addColumn<bool>("copied");

    QTest::newRow("free name") << false << true;
    QTest::newRow("name taken") << true << false;
}

void DurableFileTest::copyNeverReplacesAFile()
{
    QFETCH(bool, targetTaken);
    QFETCH(bool, copied);
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source"));
    const QString target = folder.filePath(QStringLiteral("target"));
    // 3 << 20 is 3145728 bytes, and "end" makes 3145731. The size is no round multiple of a block,
    // so a copy that loses its last partial block is noticed.
    QVERIFY(writePlain(source, QByteArray(3 << 20, 'x') + "end"));
    if (targetTaken)
        QVERIFY(writePlain(target, "kept"));

    QCOMPARE(copyFileDurably(source, target), copied);

    // A refused copy must also leave the existing target's bytes alone.
    QCOMPARE(contents(target), copied ? contents(source) : QByteArray("kept"));
    // entryList sorts by name by default, so the expected order is fixed.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList({"source", "target"}));
}

QTEST_GUILESS_MAIN(DurableFileTest)

#include "tst_durablefile.moc"
