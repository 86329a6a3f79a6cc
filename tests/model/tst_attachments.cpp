/*
 * Checks how BaseModelObject stores, lists, archives and deletes its pictures and sounds, working
 * on real files in a temporary folder. Helpers build plain-coloured pictures, silent sound files
 * and forged archives, so a result can be judged by colour, length or bytes. Every test runs
 * between init() and cleanup(), which point a fake profile at a fresh folder and then drop both. A
 * typical test adds or plants files, then compares the folder with the object's lists, often
 * through a second object given the same primary key, which has to read everything back from disk.
 * File names come from the attachment's date, so tests that leave the date to the object freeze
 * the clock first.
 */
#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Log.h"
#include "model/AudioAttachment.h"
#include "model/BaseModelObject.h"
#include "model/ImageAttachment.h"
#include "support/ArchiveForger.h"
#include "support/ArchiveRoundTrip.h"
#include "support/FakeProfileServices.h"
#include "support/ScopedTimeZone.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sndfile.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace dorvask;

namespace {

using test::filesBelow;
using test::readFile;
using test::writeFile;

// Red everywhere but the part that must survive the cut, which is green: a stored picture that
// shows any red kept something it should have cut off.
QImage banded(QSize size, QRect keep)
{
    // The format has an alpha channel, which isColor() also tests, so a transparent result cannot
    // pass for a coloured one.
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QPainter painter(&picture);
    painter.fillRect(keep, Qt::green);
    // The painter has to let go of the picture before it is returned, because locals are destroyed
    // only after the return value has been made.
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
    // The tolerance leaves room for JPEG loss and for smoothing when a picture is scaled. With
    // green wanted (0, 255, 0), a pixel of (10, 230, 5) passes, while (60, 255, 0) fails on red
    // alone.
    const QColor want(color);
    return qAlpha(pixel) > 250 && qAbs(qRed(pixel) - want.red()) < 40 &&
           qAbs(qGreen(pixel) - want.green()) < 40 && qAbs(qBlue(pixel) - want.blue()) < 40;
}

// The four corners and the middle, one pixel in.
bool allColor(const QImage& picture, Qt::GlobalColor color)
{
    // For a 65 × 65 preview right and bottom are 63 and the middle is (31, 31). Staying one pixel
    // in keeps blended border pixels out of the verdict. A null picture gives negative
    // coordinates, but the isNull() test ends the expression before a pixel is read.
    const int right = picture.width() - 2;
    const int bottom = picture.height() - 2;
    const QList<QPoint> samples{
        {1, 1}, {right, 1}, {1, bottom}, {right, bottom}, {right / 2, bottom / 2}};
    return !picture.isNull() && std::all_of(samples.begin(), samples.end(), [&](QPoint p) {
        return isColor(picture.pixel(p), color);
    });
}

// Encodes in memory, so tests can plant the same bytes in a file or an archive and later compare
// them exactly.
QByteArray encoded(const QImage& picture, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return data;
}

// Leaving out the date passes an invalid QDateTime; the object then names the file by the current
// time of Clock.
std::shared_ptr<ImageAttachment> imageAttachment(const QImage& image, const QDateTime& date = {})
{
    auto attachment = std::make_shared<ImageAttachment>();
    attachment->setImage(image);
    attachment->setDate(date);
    return attachment;
}

// The offset of 7200 seconds makes this 10:03:22 UTC. QDateTime compares instants, so a file named
// 14:03:22 +0400 carries an equal date.
const QDateTime kMoment(QDate(2013, 5, 17), QTime(12, 3, 22), QTimeZone(7200));

// Mono 16-bit PCM at 44,100 Hz, as the recorder writes it; frames of silence.
bool writeCaf(const QString& path, sf_count_t frames)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    // With one channel a frame is a single sample, so the buffer needs exactly as many shorts as
    // there are frames.
    const std::vector<short> silence(static_cast<size_t>(frames), 0);
    const bool written = sf_writef_short(file, silence.data(), frames) == frames;
    // sf_close() stands first in the condition so that the file is closed even when the write came
    // up short.
    return sf_close(file) == 0 && written;
}

// Reads an attachment's keys as they stand in the archive, whatever the real reader makes of
// them.
class RawAttachment : public Archivable
{
public:
    QString path;
    QByteArray image;
    QByteArray picture;
    QByteArray soundData;

    QString archiveClassName() const override { return QStringLiteral("RawAttachment"); }
    // Empty because this class is used for reading alone; archives are made by the real
    // attachments or by ArchiveForger.
    void encodeWithCoder(KeyedArchiver&) const override {}
    void initWithCoder(KeyedUnarchiver& coder) override
    {
        path = coder.decodeString(QStringLiteral("path"));
        image = coder.decodeData(QStringLiteral("image"));
        picture = coder.decodeData(QStringLiteral("picture"));
        soundData = coder.decodeData(QStringLiteral("soundData"));
    }
};

std::shared_ptr<RawAttachment> rawKeys(const QByteArray& archive)
{
    // Both attachment class names are mapped to the same factory, so an archive of a picture or of
    // a sound decodes into a RawAttachment. Keys that belong to the other kind are asked for as
    // well and are simply left without content.
    AllowedClasses allowed = AllowedClasses::foundation();
    const auto factory = [] { return std::make_shared<RawAttachment>(); };
    allowed.allow(ImageAttachment::staticClassName(), factory);
    allowed.allow(AudioAttachment::staticClassName(), factory);
    return test::decoded<RawAttachment>(archive, allowed);
}

// An attachment archive as another device or an old backup may bring it.
QByteArray forgedAttachment(const QString& className, const QVariant& path, const QVariant& date,
                            const QString& dataKey, const QVariant& data)
{
    // An invalid QVariant leaves its key out, while a valid one is written whatever its type,
    // which lets a test put a number where bytes belong. An empty QByteArray still makes a valid
    // QVariant, so its key is present with no bytes. The lambda captures by copy, so it does not
    // depend on the lifetime of the arguments.
    return test::archived(
        std::make_shared<test::ArchiveForger>(className, [=](KeyedArchiver& coder) {
            if (path.isValid())
                coder.encodeObject(path, QStringLiteral("path"));
            if (date.isValid())
                coder.encodeObject(date, QStringLiteral("date"));
            if (data.isValid())
                coder.encodeObject(data, dataKey);
        }));
}

} // namespace

// Qt Test calls the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, with init() and cleanup() around each row, so no
// row sees the files of another.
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
    void anArchiveCarriesTheBareNameTheBytesAndAPngPreview();
    void archivedNamesOfOtherFormsAreRebuiltFromTheDate_data();
    void archivedNamesOfOtherFormsAreRebuiltFromTheDate();
    void malformedArchivesGiveNoRecord_data();
    void malformedArchivesGiveNoRecord();
    void removeImageDeletesThePictureWithItsPreviewOnlyInTheObject();
    void timeToStringCutsTowardZero_data();
    void timeToStringCutsTowardZero();
    void everyTypeButPngIsADocument_data();
    void everyTypeButPngIsADocument();
    void nameIsEmptyWithoutADate();
    void durationIsReadFromTheSoundFileOnceItExists();
    void loadingReadersSeeTheHeldImagesWhileAddingRuns_data();
    void loadingReadersSeeTheHeldImagesWhileAddingRuns();

private:
    // The expected layout is the objects folder, then the primary key, then images or sounds. The
    // path is joined here from its parts, so a change of layout in the model shows up as a
    // failure.
    QString imagesFolder(const BaseModelObject& object) const
    {
        return m_objectsData + QLatin1Char('/') + object.primaryKey() + QStringLiteral("/images");
    }
    QString soundsFolder(const BaseModelObject& object) const
    {
        return m_objectsData + QLatin1Char('/') + object.primaryKey() + QStringLiteral("/sounds");
    }

    // The zone lasts for the whole run, while folder and profile are replaced for every test.
    // Members are destroyed in reverse order, so the profile also goes before the folder it points
    // into.
    std::unique_ptr<test::ScopedTimeZone> m_zone;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<test::ScopedFakeProfile> m_profile;
    QString m_objectsData;
    QString m_dateText;
};

void AttachmentsTest::initTestCase()
{
    // The zone is set before a date is turned into text. Berlin in May is at +0200, the same
    // offset as kMoment, so the expected text holds in the date's own zone and in local time.
    m_zone = std::make_unique<test::ScopedTimeZone>("Europe/Berlin");
    m_dateText = datewithstring::description(kMoment);
    QCOMPARE(m_dateText, QStringLiteral("2013-05-17 12:03:22 +0200"));
}

void AttachmentsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only the path is chosen here. The folder itself is left uncreated, which lets tests check
    // that reading or a refused write does not bring it into being.
    m_objectsData = m_dir->filePath(QStringLiteral("profile/ObjectsData"));
    m_profile = std::make_unique<test::ScopedFakeProfile>();
    m_profile->profile->objectsDataPath = m_objectsData;
}

void AttachmentsTest::cleanup()
{
    // The profile goes first, so that it does not point at a folder that has already been deleted.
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
    // Here 0.72 gives 360 × 720, and the 120 rows lost at each end are 167 source rows. Rows 167
    // to 833 stay visible, inside the green band of 150 to 849, which leaves some slack for
    // rounding.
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
    // Storing rewrites the attachment's path, so from here on the record points at the file in the
    // object's folder.
    QCOMPARE(attachment->path(), expectedPath);
    const QImage onDisk(expectedPath);
    QCOMPARE(onDisk.size(), stored);
    QVERIFY(allColor(onDisk, Qt::green));
    QCOMPARE(attachment->picture().size(), QSize(65, 65));
    // The preview lies beside the picture under the same base name. Qt knows no image type called
    // ppng, so the file is recognised by its content.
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
    // Scaled by 1.3, the picture becomes 130 × 65, and cutting 32.5 points a side removes 25
    // source columns. What remains is columns 25 to 74, exactly the green square, so a cut that is
    // off centre shows red near one edge.
    QVERIFY(writeFile(picturePath, encoded(banded({100, 50}, {25, 0, 50, 50}), "PNG")));

    QCOMPARE(object.imageArray().size(), 1);
    // The lists hold entries of a base type, so a test has to cast before it can reach the
    // picture, and a null result means that the wrong kind was listed.
    const auto attachment = std::dynamic_pointer_cast<ImageAttachment>(object.imageArray().at(0));
    QVERIFY(attachment);
    QCOMPARE(attachment->picture().size(), QSize(65, 65));
    QVERIFY(allColor(attachment->picture(), Qt::green));
    // A missing picture gives an empty preview of the same size.
    const QImage empty = BaseModelObject::scaleAndCrop(QImage(), {65, 65});
    QCOMPARE(empty.size(), QSize(65, 65));
    // Pixel 32 is the middle of 0 to 64; an alpha of 0 shows that the preview is transparent and
    // not filled with a colour.
    QCOMPARE(qAlpha(empty.pixel(32, 32)), 0);
}

void AttachmentsTest::loadingTakesThePictureFilesWithTheirPreviews()
{
    BaseModelObject object;
    const QString folder = imagesFolder(object) + QLatin1Char('/');
    QVERIFY(object.imageArray().isEmpty());
    QVERIFY2(!QFileInfo::exists(m_objectsData), "reading must not create the folder");

    // From here the list is held as empty, so the files planted below stay out of imageArray()
    // until loadImageArray() reads the folder again.
    object.setImageArray({});
    // The name gives another offset but the same instant as kMoment, so the date check below
    // passes only if the offset in the name is taken into account.
    QVERIFY(writeFile(folder + QStringLiteral("2013-05-17 14:03:22 +0400.png"),
                      encoded(filled({200, 100}, Qt::red), "PNG")));
    // Preview and picture differ in colour on purpose: blue shows that the stored preview was
    // used, while one cut afresh from the picture would be red.
    QVERIFY(writeFile(folder + QStringLiteral("2013-05-17 14:03:22 +0400.ppng"),
                      encoded(filled({65, 65}, Qt::blue), "PNG")));
    QVERIFY(writeFile(folder + QStringLiteral("notes.txt"), "not a picture"));
    // A picture under a name of no date: a record of it could not travel to another device.
    QVERIFY(writeFile(folder + QStringLiteral("holiday.png"),
                      encoded(filled({20, 20}, Qt::red), "PNG")));
    // These bytes are not audio. The record is still expected, because a sound is listed by its
    // file name and need not be decoded.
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

    // The sound list has not been asked for until now, so this first call reads the folder without
    // an explicit reload.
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

    // A document keeps its type, but the extension is stored in lower case.
    QTest::newRow("upper-case PDF")
        << "scan.PDF" << QByteArray("%PDF-1.4\n%%EOF\n") << "pdf" << false;
    // A photo is stored under png whatever its source name says, although its bytes stay JPEG.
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
    // The preview is looked for under the source's base name, so scan.PDF goes with scan.ppng and
    // photo with photo.ppng.
    QVERIFY(writeFile(editorFolder + QStringLiteral("/") + QFileInfo(source).completeBaseName() +
                          QStringLiteral(".ppng"),
                      previewBytes));

    BaseModelObject object;
    // Reads the list before adding, so the count of 1 further down shows that the add put the
    // record into a list already loaded.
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
    // Both source files are gone: adding from a path moves the file and its preview instead of
    // leaving copies behind.
    QCOMPARE(filesBelow(editorFolder), QStringList());
    QCOMPARE(object.imageArray().size(), 1);

    // A blank object with the same key knows nothing of the attachment above, so whatever it lists
    // has come from the folder.
    BaseModelObject reread(BaseObject::blank);
    reread.setPrimaryKey(object.primaryKey());
    QCOMPARE(reread.imageArray().size(), 1);
    const auto loaded = std::dynamic_pointer_cast<ImageAttachment>(reread.imageArray().at(0));
    QCOMPARE(loaded->path(), stored);
    // A PDF gives no image, while the JPEG stored under png does, so decoding goes by the content
    // and not by the extension.
    QCOMPARE(loaded->image().isNull(), !isPicture);
    if (isPicture)
        QVERIFY(allColor(loaded->image(), Qt::green));
}

void AttachmentsTest::attachmentsOfOneSecondAreAllStoredAndListed()
{
    // With the clock frozen, the undated picture and both sounds fall in the same second as the
    // dated picture, which forces the names to collide.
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
    // In this order '-' sorts before '.', so the counted names come ahead of the plain ones.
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
    // The counter is no part of the date: a name ending in -2 has to give the same moment as the
    // name without it.
    for (const auto& item : reread.imageArray() + reread.soundArray())
        QCOMPARE(std::dynamic_pointer_cast<Attachment>(item)->date(), kMoment);
    // The loaded list puts the plain name first and the counted one second, the reverse of the
    // string order above. The blue preview confirms that the second record did not pick up the
    // first one's preview.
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
        // The preview is given as well, in a colour found in neither picture, so the bytes alone
        // decide whether two records are equal.
        attachment->setPicture(filled({65, 65}, Qt::yellow));
        return attachment;
    };
    QVERIFY(object.writeImageAttachmentData(incoming(first)));
    const auto again = incoming(first);
    QVERIFY(object.writeImageAttachmentData(again));
    // The repeated record is pointed at the file already stored, so it stays usable although
    // nothing new was written for it.
    QCOMPARE(again->path(),
             imagesFolder(object) + QLatin1Char('/') + m_dateText + QStringLiteral(".png"));
    // Same second but different bytes, so this one takes the next free name, ending in -2, and
    // leaves the first file as it was.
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
    // The clock now reads 12:03:27. A second file would have been given a new name without any
    // collision, so the single file left at the end shows that the bytes were compared and not
    // just the names.
    Clock::advance(5);
    // Written again so that the second call finds a source whether or not the first one took it
    // away.
    QVERIFY(writeFile(source, "note"));
    QVERIFY(object.addSound(source));
    QCOMPARE(filesBelow(soundsFolder(object)), QStringList{m_dateText + QStringLiteral(".caf")});
}

void AttachmentsTest::badKeysReadAndWriteNothing_data()
{
    QTest::addColumn<QString>("key");
    // The key becomes a folder name below ObjectsData, so each of these would lead out of that
    // folder, into a folder below another key, or to no folder of the object's own.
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
    // Taken after planting, so that a file added or deleted by the calls below shows as a
    // difference.
    const QStringList before = filesBelow(m_dir->path());

    BaseModelObject object(BaseObject::blank);
    object.setPrimaryKey(key);
    QVERIFY(object.imageArray().isEmpty());
    QVERIFY(object.soundArray().isEmpty());
    QVERIFY(!object.addAttachmentImage(imageAttachment(filled({10, 10}, Qt::red), kMoment)));
    // This record carries a picture and bytes, so a missing payload cannot be the reason for the
    // refusal.
    auto incoming = imageAttachment(filled({10, 10}, Qt::red), kMoment);
    incoming->setImageData(encoded(filled({10, 10}, Qt::red), "PNG"));
    QVERIFY(!object.writeImageAttachmentData(incoming));
    QVERIFY(!object.addSound(soundSource));
    auto stray = std::make_shared<ImageAttachment>();
    // The path is just what joining the key "../x" would give, so for that row a plain prefix
    // check would take the file for one of the object's own.
    stray->setPath(outside);
    QVERIFY(!object.removeSound(stray));
    // Clearing reports success even for such a key: there is nothing of the object's to delete,
    // and the planted file has to stay.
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
    // The second path begins with the text of the sounds folder and yet climbs out of it into
    // ObjectsData, so comparing prefixes without resolving the dots would let it through.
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
    // The record stays listed although its file is gone, so a caller who wants both removed has to
    // use removeImage().
    QCOMPARE(object.imageArray().size(), 1);

    // The shared pointer keeps the record alive while removeSound() takes it out of the list.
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
    // One picture, its preview and one sound.
    QCOMPARE(filesBelow(m_objectsData).size(), 3);

    // A deleted transaction as the logic holds it: same key, lists never read.
    BaseModelObject deleted(BaseObject::blank);
    deleted.setPrimaryKey(key);
    // Setting the key reads nothing, so clearing has to find the files in the folder and cannot
    // rely on the lists.
    QVERIFY(!deleted.isImageArrayLoaded());
    QVERIFY(deleted.clearImageAndSoundArray());

    QCOMPARE(filesBelow(m_objectsData), QStringList());
    // After clearing, both lists count as loaded and empty, so asking for them does not go back to
    // the disk.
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
    // Unlike addSound(), this takes a record with a date of its own, so the file name does not
    // depend on the clock.
    QVERIFY(object.addAudioAttachment(sound));

    // A class can be decoded only if it is allowed here, and its factory supplies the blank record
    // that the archive then fills.
    AllowedClasses allowed = AllowedClasses::foundation();
    allowed.allow(ImageAttachment::staticClassName(),
                  [] { return std::make_shared<ImageAttachment>(ImageAttachment::blank); });
    allowed.allow(AudioAttachment::staticClassName(),
                  [] { return std::make_shared<AudioAttachment>(AudioAttachment::blank); });
    const auto roundTrip = [&](std::shared_ptr<Archivable> attachment) {
        const auto data = KeyedArchiver::archivedData(archivable::toVariant(std::move(attachment)),
                                                      propertylist::Format::Binary);
        // When archiving fails this gives an invalid QVariant, which the checks on the decoded
        // record then report.
        return data ? KeyedUnarchiver::unarchive(*data, allowed) : QVariant();
    };

    const auto image = archivable::fromVariant<ImageAttachment>(roundTrip(picture));
    QVERIFY(image);
    // The folder does not travel: the receiver gets the bare file name and has to place the file
    // itself.
    QCOMPARE(image->path(), m_dateText + QStringLiteral(".png"));
    QCOMPARE(image->date(), kMoment);
    QCOMPARE(image->imageData(), readFile(picture->path()));
    // QImage equality also looks at the pixel format, which may change on the way through PNG, so
    // both sides are brought to one format first.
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

void AttachmentsTest::anArchiveCarriesTheBareNameTheBytesAndAPngPreview()
{
    BaseModelObject object;
    // The offset differs from the local zone, so the comparison below fails if the name is rebuilt
    // in local time instead of being carried as it stands.
    const QString fileName = QStringLiteral("2023-11-30 08:05:00 -0500.png");
    const QByteArray bytes = encoded(filled({40, 30}, Qt::green), "PNG");
    QVERIFY(writeFile(imagesFolder(object) + QLatin1Char('/') + fileName, bytes));
    QCOMPARE(object.imageArray().size(), 1);
    const auto stored = std::dynamic_pointer_cast<ImageAttachment>(object.imageArray().at(0));

    const QByteArray archive = test::archived(stored);
    // Looks at the keys as written, so an error that writer and reader share cannot cancel itself
    // out, as it could in a plain round trip.
    const auto raw = rawKeys(archive);
    QVERIFY(raw);
    QCOMPARE(raw->path, fileName);
    QCOMPARE(raw->image, bytes);
    QCOMPARE(raw->picture, ImageAttachment::pngData(stored->picture()));

    const auto decoded = test::decoded<ImageAttachment>(archive);
    QVERIFY(decoded);
    QCOMPARE(decoded->path(), fileName);
    QCOMPARE(decoded->imageData(), bytes);
    QCOMPARE(decoded->picture().convertToFormat(QImage::Format_ARGB32),
             stored->picture().convertToFormat(QImage::Format_ARGB32));
}

void AttachmentsTest::archivedNamesOfOtherFormsAreRebuiltFromTheDate_data()
{
    QTest::addColumn<bool>("isSound");
    QTest::addColumn<QVariant>("givenPath");
    QTest::addColumn<QString>("expectedName");

    // This is the text of kMoment, the date forged into each archive, so a rebuilt name starts
    // with it.
    const QString date = QStringLiteral("2013-05-17 12:03:22 +0200");
    QTest::newRow("way out of the folder")
        << false << QVariant(QStringLiteral("../../x.png")) << date + QStringLiteral(".png");
    QTest::newRow("full path") << true << QVariant(QStringLiteral("/etc/x.caf"))
                               << date + QStringLiteral(".caf");
    // The last part would be accepted alone; the folder before it is what makes the name one to
    // rebuild.
    QTest::newRow("our name in a folder")
        << false << QVariant(QStringLiteral("sub/") + date + QStringLiteral(".png"))
        << date + QStringLiteral(".png");
    // A rebuilt picture name keeps a document's type in lower case.
    QTest::newRow("foreign document")
        << false << QVariant(QStringLiteral("scan.PDF")) << date + QStringLiteral(".pdf");
    // The kind of record decides the extension when the name disagrees: a sound gets caf, and a
    // picture named caf gets png.
    QTest::newRow("sound under a picture name")
        << true << QVariant(date + QStringLiteral(".png")) << date + QStringLiteral(".caf");
    QTest::newRow("picture under a sound name")
        << false << QVariant(date + QStringLiteral(".caf")) << date + QStringLiteral(".png");
    QTest::newRow("no name") << false << QVariant() << date + QStringLiteral(".png");
    // Names of ours stay, whatever date the record carries.
    QTest::newRow("our counted name")
        << false << QVariant(QStringLiteral("2001-01-01 10:00:00 +0000-2.pdf"))
        << QStringLiteral("2001-01-01 10:00:00 +0000-2.pdf");
    QTest::newRow("our sound name")
        << true << QVariant(QStringLiteral("2001-01-01 10:00:00 +0000.caf"))
        << QStringLiteral("2001-01-01 10:00:00 +0000.caf");
}

void AttachmentsTest::archivedNamesOfOtherFormsAreRebuiltFromTheDate()
{
    QFETCH(bool, isSound);
    QFETCH(QVariant, givenPath);
    QFETCH(QString, expectedName);

    // Files planted where a relative or escaping path would reach from the working folder.
    const QString work = m_dir->filePath(QStringLiteral("a/b"));
    QVERIFY(QDir().mkpath(work));
    const QByteArray planted = encoded(filled({10, 10}, Qt::red), "PNG");
    QVERIFY(writeFile(work + QLatin1Char('/') + expectedName, planted));
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("x.png")), planted));
    const QString previousCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work));
    // Restores the working folder however the test ends, since a failed check returns early, and
    // does so before cleanup() deletes the folder being worked in.
    const auto restoreCurrent = qScopeGuard([&] { QDir::setCurrent(previousCurrent); });

    // Green against the planted red, so the bytes stored at the end show which source they came
    // from.
    const QByteArray carried = encoded(filled({10, 10}, Qt::green), "PNG");
    const QString className =
        isSound ? AudioAttachment::staticClassName() : ImageAttachment::staticClassName();
    // The data key is present but holds no bytes, so content that turns up later can only have
    // come from a file on disk.
    const QByteArray archive = forgedAttachment(
        className, givenPath, kMoment,
        isSound ? QStringLiteral("soundData") : QStringLiteral("image"), QByteArray());
    const auto record = test::decoded<Attachment>(archive);
    QVERIFY(record);
    QCOMPARE(record->path(), expectedName);
    QCOMPARE(record->date(), kMoment);

    // Nothing at the relative name is read: not for the archive, the picture or the length.
    const auto raw = rawKeys(test::archived(record));
    QVERIFY(raw);
    QVERIFY(raw->image.isEmpty() && raw->soundData.isEmpty());
    if (const auto sound = std::dynamic_pointer_cast<AudioAttachment>(record)) {
        // A length of -1 stands for no file, although one of that name lies in the working folder.
        QCOMPARE(sound->duration(), -1.0);
        return;
    }
    const auto image = std::dynamic_pointer_cast<ImageAttachment>(record);
    QVERIFY(image->image().isNull());

    // Placed by its owner, the record lands in the object's folder and nowhere else.
    const QStringList before = filesBelow(m_dir->path());
    image->setImageData(carried);
    BaseModelObject object;
    QVERIFY(object.writeImageAttachmentData(image));
    QVERIFY(image->path().startsWith(imagesFolder(object) + QLatin1Char('/')));
    // Subtracting the earlier listing leaves just the files this write created, which are then
    // held against the object's folder one by one.
    QStringList added = filesBelow(m_dir->path());
    for (const QString& file : before)
        added.removeOne(file);
    for (const QString& file : std::as_const(added))
        QVERIFY2(m_dir->filePath(file).startsWith(imagesFolder(object)), qPrintable(file));
    QCOMPARE(readFile(image->path()), carried);
}

void AttachmentsTest::malformedArchivesGiveNoRecord_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QVariant>("path");
    QTest::addColumn<QVariant>("date");
    QTest::addColumn<QString>("dataKey");
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<bool>("readable");

    const QString image = ImageAttachment::staticClassName();
    const QString sound = AudioAttachment::staticClassName();
    const QVariant name(QStringLiteral("2013-05-17 12:03:22 +0200.png"));
    const QVariant date(kMoment);
    // The control row: the same forging with proper values has to decode, or the refusals below
    // would prove nothing.
    QTest::newRow("well formed") << image << name << date << "picture"
                                 << QVariant(encoded(filled({65, 65}, Qt::blue), "PNG")) << true;
    // The name holds a date itself, so the missing key does no harm.
    QTest::newRow("our name without a date")
        << image << name << QVariant() << "image" << QVariant(QByteArray("x")) << true;
    QTest::newRow("image holding a string")
        << image << name << date << "image" << QVariant(QStringLiteral("bytes")) << false;
    // One byte above the limit, the smallest size that has to be refused.
    QTest::newRow("picture over 256 KiB")
        << image << name << date << "picture"
        << QVariant(QByteArray(ImageAttachment::kMaxPictureBytes + 1, 'p')) << false;
    // A missing path is accepted for a sound with a date, so the wrong type of the data is what
    // spoils this record.
    QTest::newRow("sound data holding a number")
        << sound << QVariant() << date << "soundData" << QVariant(42) << false;
    QTest::newRow("sound data over 64 MiB")
        << sound << QVariant() << date << "soundData"
        << QVariant(QByteArray(Attachment::kMaxFileBytes + 1, 's')) << false;
    // A name of another form has to be rebuilt from the date, and with no date there is nothing to
    // build it from.
    QTest::newRow("foreign name without a date")
        << image << QVariant(QStringLiteral("x.png")) << QVariant() << "image"
        << QVariant(QByteArray("x")) << false;
    QTest::newRow("date holding a string") << sound << QVariant() << QVariant(QStringLiteral("now"))
                                           << "soundData" << QVariant(QByteArray("x")) << false;
    QTest::newRow("path holding data")
        << image << QVariant(QByteArray("x.png")) << date << "image" << QVariant() << false;
}

void AttachmentsTest::malformedArchivesGiveNoRecord()
{
    QFETCH(QString, className);
    QFETCH(QVariant, path);
    QFETCH(QVariant, date);
    QFETCH(QString, dataKey);
    QFETCH(QVariant, data);
    QFETCH(bool, readable);

    const QByteArray archive = forgedAttachment(className, path, date, dataKey, data);
    QVERIFY(!archive.isEmpty());
    // Decoding gives either a whole record or null, so one bad value costs the entire record and
    // not just its own field.
    QCOMPARE(test::decoded<Attachment>(archive) != nullptr, readable);
}

void AttachmentsTest::removeImageDeletesThePictureWithItsPreviewOnlyInTheObject()
{
    BaseModelObject object;
    const QString folder = imagesFolder(object) + QLatin1Char('/');
    const QByteArray bytes = encoded(filled({20, 20}, Qt::red), "PNG");
    // Two entries with their previews, one a picture and one a document. Identical bytes will do,
    // because listing goes by the names, and the count of 2 shows that previews are not listed
    // themselves.
    for (const QString& name :
         {m_dateText + QStringLiteral(".png"), m_dateText + QStringLiteral(".ppng"),
          m_dateText + QStringLiteral("-2.pdf"), m_dateText + QStringLiteral("-2.ppng")})
        QVERIFY(writeFile(folder + name, bytes));
    QCOMPARE(object.imageArray().size(), 2);

    // Paths an archive could bring reach nothing outside the object's pictures.
    const QString elsewhere = m_dir->filePath(QStringLiteral("keep.png"));
    QVERIFY(writeFile(elsewhere, bytes));
    // The second path starts inside the images folder and climbs three levels to the profile
    // folder, so it has to be refused although its beginning matches.
    for (const QString& path :
         {QStringLiteral("keep.png"), folder + QStringLiteral("../../../keep.png"), elsewhere}) {
        auto foreign = std::make_shared<ImageAttachment>();
        foreign->setPath(path);
        QVERIFY2(!object.removeImage(foreign), qPrintable(path));
    }
    QVERIFY(QFileInfo::exists(elsewhere));

    // The same file under another record is not that record: the list keeps the listed one.
    const auto document = std::dynamic_pointer_cast<Attachment>(object.imageArray().at(1));
    auto lookalike = std::make_shared<ImageAttachment>();
    lookalike->setPath(document->path());
    // Files are matched by path but list entries by identity. The document and its preview are
    // deleted, while the listed record stays and now points at a file that is gone.
    QVERIFY(object.removeImage(lookalike));
    QCOMPARE(object.imageArray().size(), 2);
    QCOMPARE(filesBelow(imagesFolder(object)), (QStringList{m_dateText + QStringLiteral(".png"),
                                                            m_dateText + QStringLiteral(".ppng")}));

    const auto picture = std::dynamic_pointer_cast<Attachment>(object.imageArray().at(0));
    QVERIFY(object.removeImage(picture));
    // The entry left is the document whose files went with the lookalike.
    QCOMPARE(object.imageArray().size(), 1);
    QCOMPARE(filesBelow(imagesFolder(object)), QStringList());
}

void AttachmentsTest::timeToStringCutsTowardZero_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");
    // 75.9 is cut to 75, which is 1 minute and 15 seconds; rounding would give 16.
    QTest::newRow("fraction cut") << 75.9 << "00:01:15";
    QTest::newRow("ten hours") << 36000.0 << "10:00:00";
    QTest::newRow("just under an hour") << 3599.999 << "00:59:59";
    QTest::newRow("zero") << 0.0 << "00:00:00";
    // 3725 is 1 × 3600 + 2 × 60 + 5, so each part shows a different digit and a swapped pair would
    // be noticed.
    QTest::newRow("all three parts") << 3725.0 << "01:02:05";
    // Hours are padded to two digits but not limited to them, and they do not roll over into days.
    QTest::newRow("more than 99 hours") << 360000.0 << "100:00:00";
    // This is the value duration() gives for a missing file, so an unknown length is shown as zero
    // and not as a negative time.
    QTest::newRow("unknown length") << -1.0 << "00:00:00";
    QTest::newRow("not a number") << std::nan("") << "00:00:00";
}

void AttachmentsTest::timeToStringCutsTowardZero()
{
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    QCOMPARE(AudioAttachment::timeToString(seconds), expected);
}

void AttachmentsTest::everyTypeButPngIsADocument_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("isPdf");
    // The extension is compared without regard to case; anything else, even no extension, counts
    // as a document.
    QTest::newRow("upper-case png") << "/x/a.PNG" << false;
    QTest::newRow("png") << "/x/a.png" << false;
    QTest::newRow("jpeg") << "/x/a.jpg" << true;
    QTest::newRow("no extension") << "/x/a" << true;
    QTest::newRow("pdf") << "/x/a.pdf" << true;
}

void AttachmentsTest::everyTypeButPngIsADocument()
{
    QFETCH(QString, path);
    QFETCH(bool, isPdf);
    ImageAttachment attachment;
    attachment.setPath(path);
    QCOMPARE(attachment.isPdf(), isPdf);
    // The type follows isPdf() and not the extension, so a path ending in jpg is reported as
    // application/pdf too.
    QCOMPARE(attachment.mimeType(),
             isPdf ? QStringLiteral("application/pdf") : QStringLiteral("image/png"));
}

void AttachmentsTest::nameIsEmptyWithoutADate()
{
    AudioAttachment attachment;
    QCOMPARE(attachment.name(), QStringLiteral(""));
    // QString treats null and empty as equal, so the comparison above would pass for a null name;
    // this check tells them apart.
    QVERIFY(!attachment.name().isNull());
    attachment.setDate(kMoment);
    QVERIFY(!attachment.name().isEmpty());
}

void AttachmentsTest::durationIsReadFromTheSoundFileOnceItExists()
{
    const QString path = m_dir->filePath(QStringLiteral("note.caf"));
    AudioAttachment note;
    note.setPath(path);
    QCOMPARE(note.duration(), -1.0);
    // Asked twice because the answer for a missing file must not be kept as final: the same record
    // has to find the file once it has been written.
    QCOMPARE(note.duration(), -1.0);

    // Half a second at 44,100 Hz.
    QVERIFY(writeCaf(path, 22050));
    QCOMPARE(note.duration(), 0.5);

    const QString broken = m_dir->filePath(QStringLiteral("broken.caf"));
    QVERIFY(writeFile(broken, "not a sound"));
    AudioAttachment unreadable;
    unreadable.setPath(broken);
    // The capture has to be in place before duration() runs, or the message would be missed.
    ScopedLogCapture log;
    // A file that exists but cannot be read gives 0, which keeps it apart from the -1 of a missing
    // file.
    QCOMPARE(unreadable.duration(), 0.0);
    QVERIFY(log.contains(QStringLiteral("Error: failed to get sound duration")));
}

void AttachmentsTest::loadingReadersSeeTheHeldImagesWhileAddingRuns_data()
{
    QTest::addColumn<bool>("loading");
    QTest::addColumn<int>("held");
    QTest::addColumn<QString>("expected");

    QTest::newRow("adding runs") << true << 2 << QStringLiteral("held");
    // While adding runs, an empty held list is shown as empty; it does not fall back to the stored
    // one.
    QTest::newRow("adding runs, nothing held yet") << true << 0 << QString();
    QTest::newRow("no adding") << false << 2 << QStringLiteral("stored");
}

void AttachmentsTest::loadingReadersSeeTheHeldImagesWhileAddingRuns()
{
    QFETCH(bool, loading);
    QFETCH(int, held);
    QFETCH(QString, expected);

    BaseModelObject object;
    const auto image = [](const QString& path) {
        auto attachment = std::make_shared<ImageAttachment>();
        attachment->setPath(path);
        return attachment;
    };
    // The stored and the held records differ in their paths, which is how the loop below tells
    // which list was handed out.
    object.setImageArray({image(QStringLiteral("stored"))});
    BaseModelObject::AttachmentList heldImages;
    for (int i = 0; i < held; ++i)
        heldImages.append(image(QStringLiteral("held")));
    object.setTmpImageArray(heldImages);
    object.setLoadImages(loading);

    QStringList paths;
    for (const auto& entry : object.loadingImageArray()) {
        const auto attachment = std::dynamic_pointer_cast<ImageAttachment>(entry);
        QVERIFY(attachment);
        paths.append(attachment->path());
    }
    // Two held entries shrink to a single "held", so the text names the source and the size check
    // after it covers the count. With nothing held the joined text is empty, which equals the null
    // QString in the table.
    paths.removeDuplicates();
    QCOMPARE(paths.join(QLatin1Char(',')), expected);
    QCOMPARE(object.loadingImageArray().size(), loading ? held : 1);
}

// Runs without a GUI application, which is enough because pictures are drawn and read through
// QImage and no window is opened. The include that follows is needed because a class with Q_OBJECT
// is defined in a source file.
QTEST_GUILESS_MAIN(AttachmentsTest)
#include "tst_attachments.moc"
