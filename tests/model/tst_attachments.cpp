#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "model/AudioAttachment.h"
#include "model/BaseModelObject.h"
#include "model/ImageAttachment.h"
#include "support/FakeProfileServices.h"
#include "support/ScopedTimeZone.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace dorvask;

namespace {

// Red everywhere but the part that must survive the cut, which is green: a stored picture that
// shows any red kept something it should have cut off.
QImage banded(QSize size, QRect keep)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QPainter painter(&picture);
    painter.fillRect(keep, Qt::green);
    painter.end();
    return picture;
}

QImage filled(QSize size, Qt::GlobalColor color)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(color);
    return picture;
}

bool isColor(QRgb pixel, Qt::GlobalColor color)
{
    const QColor want(color);
    return qAlpha(pixel) > 250 && qAbs(qRed(pixel) - want.red()) < 40 &&
           qAbs(qGreen(pixel) - want.green()) < 40 && qAbs(qBlue(pixel) - want.blue()) < 40;
}

// The four corners and the middle, one pixel in.
bool allColor(const QImage& picture, Qt::GlobalColor color)
{
    const int right = picture.width() - 2;
    const int bottom = picture.height() - 2;
    const QList<QPoint> samples{
        {1, 1}, {right, 1}, {1, bottom}, {right, bottom}, {right / 2, bottom / 2}};
    return !picture.isNull() && std::all_of(samples.begin(), samples.end(), [&](QPoint p) {
        return isColor(picture.pixel(p), color);
    });
}

QByteArray encoded(const QImage& picture, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return data;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below root, relative to it, sorted.
QStringList filesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

std::shared_ptr<ImageAttachment> imageAttachment(const QImage& image, const QDateTime& date = {})
{
    auto attachment = std::make_shared<ImageAttachment>();
    attachment->setImage(image);
    attachment->setDate(date);
    return attachment;
}

const QDateTime kMoment(QDate(2013, 5, 17), QTime(12, 3, 22), QTimeZone(7200));

} // namespace

class AttachmentsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addedPicturesAreStoredFilledAndCentred_data();
    void addedPicturesAreStoredFilledAndCentred();
    void aPreviewIsTheMiddleSquareOfThePicture();
    void loadingTakesThePictureFilesWithTheirPreviews();
    void addedFilesKeepTheirBytesUnderTheDateName_data();
    void addedFilesKeepTheirBytesUnderTheDateName();
    void attachmentsOfOneSecondAreAllStoredAndListed();
    void incomingDataEqualToAStoredFileIsKeptOnce();
    void badKeysReadAndWriteNothing_data();
    void badKeysReadAndWriteNothing();
    void removeSoundDeletesOnlyFilesOfTheObject();
    void clearingAnUnreadObjectDeletesItsFiles();
    void attachmentsTravelInArchivesWithTheirBytes();

private:
    QString imagesFolder(const BaseModelObject& object) const
    {
        return m_objectsData + QLatin1Char('/') + object.primaryKey() + QStringLiteral("/images");
    }
    QString soundsFolder(const BaseModelObject& object) const
    {
        return m_objectsData + QLatin1Char('/') + object.primaryKey() + QStringLiteral("/sounds");
    }

    std::unique_ptr<test::ScopedTimeZone> m_zone;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<test::ScopedFakeProfile> m_profile;
    QString m_objectsData;
    QString m_dateText;
};

void AttachmentsTest::initTestCase()
{
    m_zone = std::make_unique<test::ScopedTimeZone>("Europe/Berlin");
    m_dateText = datewithstring::description(kMoment);
    QCOMPARE(m_dateText, QStringLiteral("2013-05-17 12:03:22 +0200"));
}

void AttachmentsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_objectsData = m_dir->filePath(QStringLiteral("profile/ObjectsData"));
    m_profile = std::make_unique<test::ScopedFakeProfile>();
    m_profile->profile->objectsDataPath = m_objectsData;
}

void AttachmentsTest::cleanup()
{
    m_profile.reset();
    m_dir.reset();
}

void AttachmentsTest::addedPicturesAreStoredFilledAndCentred_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QRect>("kept");
    QTest::addColumn<QSize>("stored");

    // 1000 × 500 is scaled by 0.72 to 720 × 360, losing 120 points (167 source pixels) a side.
    QTest::newRow("landscape") << QSize(1000, 500) << QRect(150, 0, 700, 500) << QSize(480, 360);
    QTest::newRow("portrait") << QSize(500, 1000) << QRect(0, 150, 500, 700) << QSize(360, 480);
    // 600 × 600 fills 360 × 480 at 0.8, losing 60 points (75 source pixels) a side.
    QTest::newRow("square") << QSize(600, 600) << QRect(60, 0, 480, 600) << QSize(360, 480);
}

void AttachmentsTest::addedPicturesAreStoredFilledAndCentred()
{
    QFETCH(QSize, source);
    QFETCH(QRect, kept);
    QFETCH(QSize, stored);

    BaseModelObject object;
    const auto attachment = imageAttachment(banded(source, kept), kMoment);
    QVERIFY(object.addAttachmentImage(attachment));

    const QString expectedPath =
        imagesFolder(object) + QLatin1Char('/') + m_dateText + QStringLiteral(".png");
    QCOMPARE(attachment->path(), expectedPath);
    const QImage onDisk(expectedPath);
    QCOMPARE(onDisk.size(), stored);
    QVERIFY(allColor(onDisk, Qt::green));
    QCOMPARE(attachment->picture().size(), QSize(65, 65));
    QCOMPARE(QImage(imagesFolder(object) + QLatin1Char('/') + m_dateText + QStringLiteral(".ppng"))
                 .size(),
             QSize(65, 65));
}

void AttachmentsTest::aPreviewIsTheMiddleSquareOfThePicture()
{
    // No preview on disk: the loader cuts one from the picture.
    BaseModelObject object;
    const QString picturePath =
        imagesFolder(object) + QLatin1Char('/') + m_dateText + QStringLiteral(".png");
    QVERIFY(writeFile(picturePath, encoded(banded({100, 50}, {25, 0, 50, 50}), "PNG")));

    QCOMPARE(object.imageArray().size(), 1);
    const auto attachment = std::dynamic_pointer_cast<ImageAttachment>(object.imageArray().at(0));
    QVERIFY(attachment);
    QCOMPARE(attachment->picture().size(), QSize(65, 65));
    QVERIFY(allColor(attachment->picture(), Qt::green));
    // A missing picture gives an empty preview of the same size.
    const QImage empty = BaseModelObject::scaleAndCrop(QImage(), {65, 65});
    QCOMPARE(empty.size(), QSize(65, 65));
    QCOMPARE(qAlpha(empty.pixel(32, 32)), 0);
}

void AttachmentsTest::loadingTakesThePictureFilesWithTheirPreviews()
{
    BaseModelObject object;
    const QString folder = imagesFolder(object) + QLatin1Char('/');
    QVERIFY(object.imageArray().isEmpty());
    QVERIFY2(!QFileInfo::exists(m_objectsData), "reading must not create the folder");

    object.setImageArray({});
    QVERIFY(writeFile(folder + QStringLiteral("2013-05-17 14:03:22 +0400.png"),
                      encoded(filled({200, 100}, Qt::red), "PNG")));
    QVERIFY(writeFile(folder + QStringLiteral("2013-05-17 14:03:22 +0400.ppng"),
                      encoded(filled({65, 65}, Qt::blue), "PNG")));
    QVERIFY(writeFile(folder + QStringLiteral("notes.txt"), "not a picture"));
    QVERIFY(writeFile(soundsFolder(object) + QStringLiteral("/2013-05-17 14:03:22 +0400.caf"),
                      "sound"));
    QVERIFY2(object.imageArray().isEmpty(), "a loaded list is not read again");

    object.loadImageArray();
    QCOMPARE(object.imageArray().size(), 1);
    const auto picture = std::dynamic_pointer_cast<ImageAttachment>(object.imageArray().at(0));
    QVERIFY(picture);
    QCOMPARE(picture->path(), folder + QStringLiteral("2013-05-17 14:03:22 +0400.png"));
    QCOMPARE(picture->date(), kMoment);
    QVERIFY(allColor(picture->picture(), Qt::blue));
    QVERIFY(allColor(picture->image(), Qt::red));

    QCOMPARE(object.soundArray().size(), 1);
    const auto sound = std::dynamic_pointer_cast<AudioAttachment>(object.soundArray().at(0));
    QVERIFY(sound);
    QCOMPARE(sound->date(), kMoment);
    QCOMPARE(sound->picture().size(), QSize(65, 65));
}

void AttachmentsTest::addedFilesKeepTheirBytesUnderTheDateName_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("isPicture");

    QTest::newRow("upper-case PDF")
        << "scan.PDF" << QByteArray("%PDF-1.4\n%%EOF\n") << "pdf" << false;
    QTest::newRow("JPEG photo") << "photo.jpg" << encoded(filled({40, 30}, Qt::green), "JPEG")
                                << "png" << true;
    QTest::newRow("no extension") << "photo" << encoded(filled({40, 30}, Qt::green), "PNG") << "png"
                                  << true;
}

void AttachmentsTest::addedFilesKeepTheirBytesUnderTheDateName()
{
    QFETCH(QString, sourceName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, extension);
    QFETCH(bool, isPicture);

    const QString editorFolder = m_dir->filePath(QStringLiteral("tmpData"));
    const QString source = editorFolder + QLatin1Char('/') + sourceName;
    QVERIFY(writeFile(source, bytes));
    const QByteArray previewBytes = encoded(filled({65, 65}, Qt::blue), "PNG");
    QVERIFY(writeFile(editorFolder + QStringLiteral("/") + QFileInfo(source).completeBaseName() +
                          QStringLiteral(".ppng"),
                      previewBytes));

    BaseModelObject object;
    QVERIFY(object.imageArray().isEmpty());
    auto attachment = std::make_shared<ImageAttachment>();
    attachment->setPath(source);
    attachment->setDate(kMoment);
    QVERIFY(object.addAttachmentImage(attachment));

    const QString stored =
        imagesFolder(object) + QLatin1Char('/') + m_dateText + QLatin1Char('.') + extension;
    QCOMPARE(attachment->path(), stored);
    QCOMPARE(readFile(stored), bytes);
    QCOMPARE(
        readFile(imagesFolder(object) + QLatin1Char('/') + m_dateText + QStringLiteral(".ppng")),
        previewBytes);
    QCOMPARE(filesBelow(editorFolder), QStringList());
    QCOMPARE(object.imageArray().size(), 1);

    BaseModelObject reread(BaseObject::blank);
    reread.setPrimaryKey(object.primaryKey());
    QCOMPARE(reread.imageArray().size(), 1);
    const auto loaded = std::dynamic_pointer_cast<ImageAttachment>(reread.imageArray().at(0));
    QCOMPARE(loaded->path(), stored);
    QCOMPARE(loaded->image().isNull(), !isPicture);
    if (isPicture)
        QVERIFY(allColor(loaded->image(), Qt::green));
}

void AttachmentsTest::attachmentsOfOneSecondAreAllStoredAndListed()
{
    ScopedFixedClock clock(kMoment);
    BaseModelObject object;
    QVERIFY(object.imageArray().isEmpty());
    QVERIFY(object.addAttachmentImage(imageAttachment(filled({20, 20}, Qt::red), kMoment)));
    QVERIFY(object.addAttachmentImage(imageAttachment(filled({20, 20}, Qt::blue))));

    const QString sourceA = m_dir->filePath(QStringLiteral("a.caf"));
    const QString sourceB = m_dir->filePath(QStringLiteral("b.caf"));
    QVERIFY(writeFile(sourceA, "first note"));
    QVERIFY(writeFile(sourceB, "second note"));
    QVERIFY(object.addSound(sourceA));
    QVERIFY(object.addSound(sourceB));

    const QString base = object.primaryKey() + QLatin1Char('/');
    QCOMPARE(filesBelow(m_objectsData),
             (QStringList{base + QStringLiteral("images/") + m_dateText + QStringLiteral("-2.png"),
                          base + QStringLiteral("images/") + m_dateText + QStringLiteral("-2.ppng"),
                          base + QStringLiteral("images/") + m_dateText + QStringLiteral(".png"),
                          base + QStringLiteral("images/") + m_dateText + QStringLiteral(".ppng"),
                          base + QStringLiteral("sounds/") + m_dateText + QStringLiteral("-2.caf"),
                          base + QStringLiteral("sounds/") + m_dateText + QStringLiteral(".caf")}));
    QCOMPARE(object.imageArray().size(), 2);
    QCOMPARE(object.soundArray().size(), 2);

    BaseModelObject reread(BaseObject::blank);
    reread.setPrimaryKey(object.primaryKey());
    QCOMPARE(reread.imageArray().size(), 2);
    QCOMPARE(reread.soundArray().size(), 2);
    for (const auto& item : reread.imageArray() + reread.soundArray())
        QCOMPARE(std::dynamic_pointer_cast<Attachment>(item)->date(), kMoment);
    const auto second = std::dynamic_pointer_cast<ImageAttachment>(reread.imageArray().at(1));
    QVERIFY(second->path().endsWith(QStringLiteral("-2.png")));
    QVERIFY(allColor(second->picture(), Qt::blue));
}

void AttachmentsTest::incomingDataEqualToAStoredFileIsKeptOnce()
{
    ScopedFixedClock clock(kMoment);
    BaseModelObject object;
    const QByteArray first = encoded(filled({30, 20}, Qt::red), "PNG");
    const QByteArray other = encoded(filled({30, 20}, Qt::blue), "PNG");

    const auto incoming = [&](const QByteArray& data) {
        auto attachment = std::make_shared<ImageAttachment>();
        // As an archive brings it: a bare file name and the bytes.
        attachment->setPath(QStringLiteral("photo.png"));
        attachment->setDate(kMoment);
        attachment->setImageData(data);
        attachment->setPicture(filled({65, 65}, Qt::yellow));
        return attachment;
    };
    QVERIFY(object.writeImageAttachmentData(incoming(first)));
    const auto again = incoming(first);
    QVERIFY(object.writeImageAttachmentData(again));
    QCOMPARE(again->path(),
             imagesFolder(object) + QLatin1Char('/') + m_dateText + QStringLiteral(".png"));
    QVERIFY(object.writeImageAttachmentData(incoming(other)));

    const QString images = imagesFolder(object) + QLatin1Char('/') + m_dateText;
    QCOMPARE(
        filesBelow(imagesFolder(object)),
        (QStringList{m_dateText + QStringLiteral("-2.png"), m_dateText + QStringLiteral("-2.ppng"),
                     m_dateText + QStringLiteral(".png"), m_dateText + QStringLiteral(".ppng")}));
    QCOMPARE(readFile(images + QStringLiteral(".png")), first);
    QCOMPARE(readFile(images + QStringLiteral("-2.png")), other);

    // A sound change that arrives twice is stored once, whatever second it arrives in.
    const QString source = m_dir->filePath(QStringLiteral("sound.caf"));
    QVERIFY(writeFile(source, "note"));
    QVERIFY(object.addSound(source));
    Clock::advance(5);
    QVERIFY(writeFile(source, "note"));
    QVERIFY(object.addSound(source));
    QCOMPARE(filesBelow(soundsFolder(object)), QStringList{m_dateText + QStringLiteral(".caf")});
}

void AttachmentsTest::badKeysReadAndWriteNothing_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("parent folder") << "../x";
    QTest::newRow("nested") << "a/b";
    QTest::newRow("dots") << "..";
    QTest::newRow("empty") << "";
    QTest::newRow("too long") << QString(65, QLatin1Char('A'));
}

void AttachmentsTest::badKeysReadAndWriteNothing()
{
    QFETCH(QString, key);

    // What "../x" would reach from ObjectsData, planted to see that nothing reads it either.
    const QString outside =
        m_dir->filePath(QStringLiteral("profile/x/images/")) + m_dateText + QStringLiteral(".png");
    QVERIFY(writeFile(outside, encoded(filled({10, 10}, Qt::red), "PNG")));
    const QString soundSource = m_dir->filePath(QStringLiteral("sound.caf"));
    QVERIFY(writeFile(soundSource, "note"));
    const QStringList before = filesBelow(m_dir->path());

    BaseModelObject object(BaseObject::blank);
    object.setPrimaryKey(key);
    QVERIFY(object.imageArray().isEmpty());
    QVERIFY(object.soundArray().isEmpty());
    QVERIFY(!object.addAttachmentImage(imageAttachment(filled({10, 10}, Qt::red), kMoment)));
    auto incoming = imageAttachment(filled({10, 10}, Qt::red), kMoment);
    incoming->setImageData(encoded(filled({10, 10}, Qt::red), "PNG"));
    QVERIFY(!object.writeImageAttachmentData(incoming));
    QVERIFY(!object.addSound(soundSource));
    auto stray = std::make_shared<ImageAttachment>();
    stray->setPath(outside);
    QVERIFY(!object.removeSound(stray));
    QVERIFY(object.clearImageAndSoundArray());

    QCOMPARE(filesBelow(m_dir->path()), before);
    QVERIFY(!QFileInfo::exists(m_objectsData));
}

void AttachmentsTest::removeSoundDeletesOnlyFilesOfTheObject()
{
    ScopedFixedClock clock(kMoment);
    BaseModelObject object;
    const auto picture = imageAttachment(filled({20, 20}, Qt::red), kMoment);
    QVERIFY(object.addAttachmentImage(picture));
    const QString source = m_dir->filePath(QStringLiteral("a.caf"));
    QVERIFY(writeFile(source, "note"));
    QVERIFY(object.addSound(source));
    QCOMPARE(object.imageArray().size(), 1);
    QCOMPARE(object.soundArray().size(), 1);

    // Paths an archive could bring: a bare name (relative to wherever we run) and a way out.
    const QString elsewhere = m_dir->filePath(QStringLiteral("keep.txt"));
    QVERIFY(writeFile(elsewhere, "keep"));
    for (const QString& path :
         {QStringLiteral("keep.txt"), soundsFolder(object) + QStringLiteral("/../../keep.txt"),
          elsewhere}) {
        auto foreign = std::make_shared<AudioAttachment>();
        foreign->setPath(path);
        QVERIFY2(!object.removeSound(foreign), qPrintable(path));
    }
    QVERIFY(QFileInfo::exists(elsewhere));

    // A picture goes through here too; its preview and the picture list stay.
    QVERIFY(object.removeSound(picture));
    QVERIFY(!QFileInfo::exists(picture->path()));
    QVERIFY(QFileInfo::exists(imagesFolder(object) + QLatin1Char('/') + m_dateText +
                              QStringLiteral(".ppng")));
    QCOMPARE(object.imageArray().size(), 1);

    const auto sound = std::dynamic_pointer_cast<Attachment>(object.soundArray().at(0));
    QVERIFY(object.removeSound(sound));
    QVERIFY(object.soundArray().isEmpty());
    QCOMPARE(filesBelow(soundsFolder(object)), QStringList());
}

void AttachmentsTest::clearingAnUnreadObjectDeletesItsFiles()
{
    ScopedFixedClock clock(kMoment);
    QString key;
    {
        BaseModelObject writer;
        key = writer.primaryKey();
        QVERIFY(writer.addAttachmentImage(imageAttachment(filled({20, 20}, Qt::red))));
        const QString source = m_dir->filePath(QStringLiteral("a.caf"));
        QVERIFY(writeFile(source, "note"));
        QVERIFY(writer.addSound(source));
    }
    QCOMPARE(filesBelow(m_objectsData).size(), 3);

    // A deleted transaction as the logic holds it: same key, lists never read.
    BaseModelObject deleted(BaseObject::blank);
    deleted.setPrimaryKey(key);
    QVERIFY(!deleted.isImageArrayLoaded());
    QVERIFY(deleted.clearImageAndSoundArray());

    QCOMPARE(filesBelow(m_objectsData), QStringList());
    QVERIFY(deleted.isImageArrayLoaded() && deleted.isSoundArrayLoaded());
    QVERIFY(deleted.imageArray().isEmpty() && deleted.soundArray().isEmpty());
}

void AttachmentsTest::attachmentsTravelInArchivesWithTheirBytes()
{
    BaseModelObject object;
    const auto picture = imageAttachment(filled({40, 30}, Qt::green), kMoment);
    QVERIFY(object.addAttachmentImage(picture));
    const QString source = m_dir->filePath(QStringLiteral("a.caf"));
    QVERIFY(writeFile(source, "recorded"));
    auto sound = std::make_shared<AudioAttachment>();
    sound->setPath(source);
    sound->setDate(kMoment);
    QVERIFY(object.addAudioAttachment(sound));

    AllowedClasses allowed = AllowedClasses::foundation();
    allowed.allow(ImageAttachment::staticClassName(),
                  [] { return std::make_shared<ImageAttachment>(ImageAttachment::blank); });
    allowed.allow(AudioAttachment::staticClassName(),
                  [] { return std::make_shared<AudioAttachment>(AudioAttachment::blank); });
    const auto roundTrip = [&](std::shared_ptr<Archivable> attachment) {
        const auto data = KeyedArchiver::archivedData(archivable::toVariant(std::move(attachment)),
                                                      propertylist::Format::Binary);
        return data ? KeyedUnarchiver::unarchive(*data, allowed) : QVariant();
    };

    const auto image = archivable::fromVariant<ImageAttachment>(roundTrip(picture));
    QVERIFY(image);
    QCOMPARE(image->path(), m_dateText + QStringLiteral(".png"));
    QCOMPARE(image->date(), kMoment);
    QCOMPARE(image->imageData(), readFile(picture->path()));
    QCOMPARE(image->picture().convertToFormat(QImage::Format_ARGB32),
             picture->picture().convertToFormat(QImage::Format_ARGB32));
    QVERIFY(allColor(image->image(), Qt::green));

    const auto note = archivable::fromVariant<AudioAttachment>(roundTrip(sound));
    QVERIFY(note);
    QCOMPARE(note->path(), m_dateText + QStringLiteral(".caf"));
    QCOMPARE(note->soundData(), QByteArray("recorded"));

    // A file gone by archiving time travels as no data at all.
    QFile::remove(sound->path());
    const auto gone = archivable::fromVariant<AudioAttachment>(roundTrip(sound));
    QVERIFY(gone);
    QVERIFY(gone->soundData().isNull());
}

QTEST_GUILESS_MAIN(AttachmentsTest)
#include "tst_attachments.moc"
