/*
 * Checks the digests and the device identifier against known answers. MD5 is compared as lowercase
 * hex text for strings and files, SHA-256 as raw bytes turned to hex, fed whole, in pieces and
 * from a device. The identifier test follows one value through the user defaults: made on first
 * use, found again in the file, and replaced when the defaults are others. Tests that touch the
 * disk create a TestDocuments first and work around its folder.
 */
#include "foundation/DeviceGetId.h"
#include "foundation/HashFunctions.h"
#include "foundation/Sha256.h"
#include "foundation/UserDefaults.h"
#include "support/TestDocuments.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace dorvask;

class HashFunctionsTest : public QObject
{
    Q_OBJECT

private slots:
    void textDigestIsOfItsUtf8Bytes_data();
    void textDigestIsOfItsUtf8Bytes();
    void fileDigestIsOfItsBytesOrNone_data();
    void fileDigestIsOfItsBytesOrNone();
    void deviceIdIsMadeOnceAndSurvivesRestarts();
    void sha256IsTheStandardDigest_data();
    void sha256IsTheStandardDigest();
};

void HashFunctionsTest::textDigestIsOfItsUtf8Bytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    // Empty text has a real digest, unlike the empty answer that fileMD5 gives when there is
    // nothing to read.
    QTest::newRow("empty text") << ""
                                << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("PIN 2468") << "2468"
                              << "e82c4b19b8151ddc25d4d93baf7b908f";
    QTest::newRow("PIN 1234") << "1234"
                              << "81dc9bdb52d04dc20036dbd8313ed055";
    QTest::newRow("letters keep their case") << "abc"
                                             << "900150983cd24fb0d6963f7d28e17f72";
    // The two characters are five bytes in UTF-8, three for the euro sign and two for the umlaut;
    // hashing UTF-16 or Latin-1 would give another digest.
    QTest::newRow("non-Latin text")
        << QString::fromUtf8("€ü") << "976652ed8c931a567094c0f22c45143a";
}

void HashFunctionsTest::textDigestIsOfItsUtf8Bytes()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    QCOMPARE(HashFunctions::md5(text), digest);
}

void HashFunctionsTest::fileDigestIsOfItsBytesOrNone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty file") << "empty.ofx" << QByteArray()
                                << "d41d8cd98f00b204e9800998ecf8427e";
    // 8193 is 8192 + 1, so reading in chunks of 4096 or 8192 bytes leaves a final chunk of one
    // byte, which must still be hashed.
    QTest::newRow("across chunk boundaries")
        << "long.ofx" << QByteArray(8193, 'a') << "b7652d9bca37038c342cc0c492dd70f9";
    // Each row below leaves no file of that name, or a folder in its place.
    QTest::newRow("missing file") << "missing.ofx" << QByteArray() << "";
    QTest::newRow("folder") << "folder" << QByteArray() << "";
    QTest::newRow("no path") << "" << QByteArray() << "";
}

void HashFunctionsTest::fileDigestIsOfItsBytesOrNone()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, digest);

    test::TestDocuments documents;
    QDir folder(documents.path());
    QVERIFY(folder.mkdir(QStringLiteral("folder")));
    // filePath() with an empty name would return the folder itself and repeat the folder row, so
    // "no path" is passed as a null string.
    const QString path = name.isEmpty() ? QString() : folder.filePath(name);
    // An expected digest also means that the file must exist; rows without one skip the writing.
    // The block closes the file, which flushes it before fileMD5 opens it.
    if (!digest.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    const QString answer = HashFunctions::fileMD5(path);
    QCOMPARE(answer, digest);
    // "No digest" is the empty text, never a text that could pass for a digest.
    QCOMPARE(answer.isEmpty(), digest.isEmpty());
}

// The first call makes the identifier and stores it, later calls must return that same text. The
// steps build on each other, so their order cannot change.
void HashFunctionsTest::deviceIdIsMadeOnceAndSurvivesRestarts()
{
    test::TestDocuments documents;
    const QString defaultsFile =
        QDir(documents.path()).filePath(QStringLiteral("../UserDefaults.ini"));

    const QString id = DeviceGetId::getDeviceId();
    static const QRegularExpression upperUuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QVERIFY2(upperUuid.match(id).hasMatch(), qPrintable(id));
    QCOMPARE(DeviceGetId::getDeviceId(), id);

    // What another process starting later finds in the file.
    QCOMPARE(UserDefaults(defaultsFile).stringForKey(QStringLiteral("uniqueIdentifierKey")), id);

    UserDefaults::useFileForTesting(defaultsFile);
    QCOMPARE(DeviceGetId::getDeviceId(), id);

    // Another installation (other defaults) gets an identifier of its own.
    test::TestDocuments otherInstallation;
    QVERIFY(DeviceGetId::getDeviceId() != id);
}

void HashFunctionsTest::sha256IsTheStandardDigest_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("digest");
    QTest::newRow("empty") << QByteArray()
                           << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b"
                                         "7852b855");
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61"
                                       "f20015ad");
    // The 17 extra bytes leave the last 64-byte block of SHA-256 incomplete. The shift by 9
    // changes the pattern every 512 bytes, so skipped or swapped stretches alter the digest; the
    // product stays near 412 million at most, well within an int.
    QByteArray large(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (int i = 0; i < large.size(); ++i)
        large[i] = char((i * 131) ^ (i >> 9));
    QTest::newRow("three mebibytes and a bit")
        << large << QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex();
}

void HashFunctionsTest::sha256IsTheStandardDigest()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, digest);
    QCOMPARE(Sha256::hash(bytes).toHex(), digest);

    // Fed in uneven pieces; asked twice, as callers do, it answers the same.
    Sha256 pieces;
    // For the large row the first piece has 1048581 bytes, 5 more than a multiple of 64, so an
    // unfinished block has to carry over into the second piece. For "abc" the split is 1 and 2
    // bytes, and for the empty row both pieces are empty.
    pieces.addData(QByteArrayView(bytes).first(bytes.size() / 3));
    pieces.addData(QByteArrayView(bytes).sliced(bytes.size() / 3));
    QCOMPARE(pieces.result().toHex(), digest);
    // Asking for the result must not use up or pad the running state, or this second answer would
    // differ.
    QCOMPARE(pieces.result().toHex(), digest);

    Sha256 file;
    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QVERIFY(file.addData(device));
    QCOMPARE(file.result().toHex(), digest);
}

QTEST_GUILESS_MAIN(HashFunctionsTest)
#include "tst_hashfunctions.moc"
