/*
 * Checks the life of attachments in AttachmentLogic: new pictures and voice notes wait in a folder
 * under tmpData named by the editor's token, a save moves them to the object's folder, and a clear
 * or delete removes files. Time zone and clock are fixed once for the whole run, which makes the
 * date-based file names predictable. Each test gets a new profile and analytics sink from init().
 * A test usually takes a token, adds with it, saves or clears, and then compares returned paths
 * with the files on disk.
 */
#include "LogicTestProfile.h"
#include "foundation/Clock.h"
#include "logic/AttachmentLogic.h"
#include "model/AudioAttachment.h"
#include "model/BaseModelObject.h"
#include "model/ImageAttachment.h"
#include "platform/Analytics.h"
#include "support/ScopedTimeZone.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QThread>

#include <memory>
#include <mutex>
#include <thread>

using namespace dorvask;

namespace {

using test::filesBelow;
using test::writeFile;

// The fixed moment as it appears in file names. New York is five hours behind UTC in November,
// hence -0500; the text must change together with the zone and m_moment in initTestCase().
const QString kDateText = QStringLiteral("2023-11-30 08:05:00 -0500");

// A new QImage has undefined pixels, so it is filled; the plain colour also lets a test recognise
// the picture later.
QImage filled(QSize size, Qt::GlobalColor color)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(color);
    return picture;
}

// Each event with whether it arrived on the main thread.
class ThreadRecordingSink final : public AnalyticsSink
{
public:
    void startSession(const QString&) override {}
    // The thread is noted at the moment of the call, and the lock is needed because a worker could
    // be the caller.
    void send(const AnalyticsEvent& event) override
    {
        const std::lock_guard lock(m_mutex);
        m_events.append(
            {event.name, QThread::currentThread() == QCoreApplication::instance()->thread()});
    }
    // Returns a copy taken under the lock, so the caller can loop over it while further events
    // arrive.
    QList<std::pair<QString, bool>> events() const
    {
        const std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    QList<std::pair<QString, bool>> m_events;
};

// Matches the path as exact text and skips list items that are not an Attachment. Null when none
// matches, which the delete test uses to show that an attachment has gone.
std::shared_ptr<Attachment> attachmentAt(const BaseModelObject::AttachmentList& list,
                                         const QString& path)
{
    for (const auto& item : list) {
        auto attachment = std::dynamic_pointer_cast<Attachment>(item);
        if (attachment && attachment->path() == path)
            return attachment;
    }
    return nullptr;
}

} // namespace

// Qt Test runs initTestCase() and cleanupTestCase() once, but init() and cleanup() around each
// test and each of its data rows, so every row starts with its own profile.
class AttachmentLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void aPictureIsStoredUnderItsDateWithAPreview();
    void onlyAFinishedRecordingBecomesANote_data();
    void onlyAFinishedRecordingBecomesANote();
    void eventsAreSentOnTheMainThread();
    void savingMovesOnlyTheEditorsNewAttachments();
    void aSaveTakesFilesOnlyFromItsEditorsFolder();
    void aFailedSaveKeepsWhatCouldNotBeStored();
    void aClearWithoutTokenKeepsTheFoldersStillOwned();
    void aLinkInPlaceOfTmpDataLeadsNowhere();
    void removedStoredAttachmentsLeaveTheStore_data();
    void removedStoredAttachmentsLeaveTheStore();
    void aRemovedTemporaryAttachmentDeletesNothing();
    void storedExactlyWhenThePathLacksTmpData_data();
    void storedExactlyWhenThePathLacksTmpData();

private:
    // Only builds the path; the folder need not exist yet.
    QString objectFolder(const BaseModelObject& object) const
    {
        return m_profile->provider().getObjectsDataPath() + QLatin1Char('/') + object.primaryKey();
    }
    // A finished recording where the recorder leaves it.
    QString recording(const QByteArray& bytes = QByteArray("caff recording")) const
    {
        // Empty when the file could not be written. The bytes are no real audio, and addSound() is
        // expected to accept them all the same.
        const QString path = m_profile->documents().filePath(QStringLiteral("recording.caf"));
        return writeFile(path, bytes) ? path : QString();
    }

    std::unique_ptr<test::ScopedTimeZone> m_zone;
    std::unique_ptr<ScopedFixedClock> m_clock;
    QDateTime m_moment;
    std::unique_ptr<test::LogicTestProfile> m_profile;
    // Shared with Analytics, which gets it in init(); the thread test puts its own sink in its
    // place.
    std::shared_ptr<RecordingAnalyticsSink> m_events;
};

void AttachmentLogicTest::initTestCase()
{
    // The zone has to be set before m_moment is built, because a QDateTime without a zone is read
    // as local time.
    m_zone = std::make_unique<test::ScopedTimeZone>("America/New_York");
    m_moment = QDateTime(QDate(2023, 11, 30), QTime(8, 5, 0));
    // Time stands still from here on, so two adds in one test fall in the same second and compete
    // for one file name.
    m_clock = std::make_unique<ScopedFixedClock>(m_moment);
}

void AttachmentLogicTest::cleanupTestCase()
{
    m_clock.reset();
    m_zone.reset();
}

void AttachmentLogicTest::init()
{
    m_profile = std::make_unique<test::LogicTestProfile>();
    QVERIFY(m_profile->isValid());
    // A new sink for each test, so event counts start at zero.
    m_events = std::make_shared<RecordingAnalyticsSink>();
    Analytics::instance().setSink(m_events);
}

void AttachmentLogicTest::cleanup()
{
    // Taken off before the profile closes, so nothing sent during the close reaches this test's
    // sink.
    Analytics::instance().setSink(nullptr);
    m_profile.reset();
}

// Follows two pictures of the same second through addImage(), then two calls that must be refused.
void AttachmentLogicTest::aPictureIsStoredUnderItsDateWithAPreview()
{
    const QString token = AttachmentLogic::takeToken();
    const QString images = AttachmentLogic::tempFolder(token) + QStringLiteral("/images/");
    // The folder's name follows from the account path and the token alone.
    QCOMPARE(AttachmentLogic::tempFolder(token),
             m_profile->provider().accountPath() + QStringLiteral("/tmpData/") + token);

    const auto first = AttachmentLogic::addImage(filled({800, 600}, Qt::red), token);
    QVERIFY(first);
    QCOMPARE(first->path(), images + kDateText + QStringLiteral(".png"));
    QCOMPARE(first->date(), m_moment);
    // The longer side becomes 480 and the proportions stay: 800 x 600 is scaled by 0.6 to 480 x
    // 360.
    QCOMPARE(QImage(first->path()).size(), QSize(480, 360));
    // The preview lies beside the picture with the suffix .ppng and is 65 x 65, although the
    // picture is not square.
    QCOMPARE(QImage(images + kDateText + QStringLiteral(".ppng")).size(), QSize(65, 65));

    // The same second again: a name of its own, still starting with the date.
    const auto second = AttachmentLogic::addImage(filled({300, 400}, Qt::blue), token);
    QVERIFY(second);
    // The counter goes before the suffix, and the preview takes the same one, so picture and
    // preview still share a base name.
    QCOMPARE(second->path(), images + kDateText + QStringLiteral("-2.png"));
    // Smaller pictures are enlarged: 300 x 400 is scaled by 1.2 to 360 x 480.
    QCOMPARE(QImage(second->path()).size(), QSize(360, 480));
    QCOMPARE(QImage(images + kDateText + QStringLiteral("-2.ppng")).size(), QSize(65, 65));
    // The middle of the first 480 x 360 picture is still red, so the blue one did not overwrite
    // it.
    QCOMPARE(QImage(first->path()).pixelColor(240, 180), QColor(Qt::red));

    // A null image gives no attachment.
    QVERIFY(!AttachmentLogic::addImage(QImage(), token));
    // A token that would lead out of tmpData is refused, even with a valid picture.
    QVERIFY(!AttachmentLogic::addImage(filled({10, 10}, Qt::red), QStringLiteral("../x")));
    // Four calls but two events: the refused ones send nothing.
    QCOMPARE(m_events->events().size(), 2);
    QCOMPARE(m_events->events().at(0).name, QStringLiteral("AddAttachmentImage"));
    AttachmentLogic::clearTempAttachmentDirectory(token);
}

// "source" says how the file is prepared, "owned" whether the editor still holds its token, and
// "isNote" whether addSound() should return a note.
void AttachmentLogicTest::onlyAFinishedRecordingBecomesANote_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("owned");
    QTest::addColumn<bool>("isNote");

    QTest::newRow("recorded") << "recorded" << true << true;
    QTest::newRow("empty file") << "empty" << true << false;
    QTest::newRow("no file") << "missing" << true << false;
    // The recording exists here; it is refused because only its bare file name is passed.
    QTest::newRow("relative path") << "relative" << true << false;
    // A good recording, refused only because its token was released first.
    QTest::newRow("editor cancelled") << "recorded" << false << false;
}

void AttachmentLogicTest::onlyAFinishedRecordingBecomesANote()
{
    QFETCH(QString, source);
    QFETCH(bool, owned);
    QFETCH(bool, isNote);

    QString path = recording(source == QStringLiteral("empty") ? QByteArray() : "caff recording");
    // The path stays absolute and well formed; just the file behind it is gone.
    if (source == QStringLiteral("missing"))
        QFile::remove(path);
    if (source == QStringLiteral("relative"))
        path = QFileInfo(path).fileName();
    const QString token = AttachmentLogic::takeToken();
    // Stands for an editor that closes before the recording is handed over.
    if (!owned)
        AttachmentLogic::releaseToken(token);

    const auto note = AttachmentLogic::addSound(path, token);
    QCOMPARE(note != nullptr, isNote);
    const QString sounds = AttachmentLogic::tempFolder(token) + QStringLiteral("/sounds");
    if (isNote) {
        QCOMPARE(note->path(), sounds + QLatin1Char('/') + kDateText + QStringLiteral(".caf"));
        QCOMPARE(note->date(), m_moment);
        // A voice note has a picture to show although none was passed in.
        QVERIFY(!note->picture().isNull());
        // The recording is moved, not copied: its source is gone once the note exists.
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(m_events->events().size(), 1);
        QCOMPARE(m_events->events().at(0).name, QStringLiteral("AddAttachmentSound"));
    } else {
        // A refusal must leave no partial file in the token's folder and send no event.
        QCOMPARE(filesBelow(sounds), QStringList());
        QVERIFY(m_events->events().isEmpty());
    }
    AttachmentLogic::clearTempAttachmentDirectory(token);
}

// Adds a picture and a note on a worker thread and expects both events to reach the sink on the
// main thread.
void AttachmentLogicTest::eventsAreSentOnTheMainThread()
{
    const auto sink = std::make_shared<ThreadRecordingSink>();
    // Replaces the sink from init(), which does not record threads.
    Analytics::instance().setSink(sink);
    const QString token = AttachmentLogic::takeToken();
    const QString source = recording();

    std::shared_ptr<ImageAttachment> picture;
    std::shared_ptr<AudioAttachment> note;
    std::thread worker([&] {
        picture = AttachmentLogic::addImage(filled({20, 20}, Qt::red), token);
        note = AttachmentLogic::addSound(source, token);
    });
    // The worker writes picture and note through references, so they may be read only after the
    // join.
    worker.join();
    QVERIFY(picture && note);
    // The join does not mean the events have arrived. This check runs the event loop while it
    // waits, up to 60 seconds, so calls queued to the main thread can be delivered.
    QTRY_COMPARE_WITH_TIMEOUT(sink->events().size(), 2, 60000);
    for (const auto& [name, onMain] : sink->events())
        QVERIFY2(onMain, qPrintable(name));
    AttachmentLogic::clearTempAttachmentDirectory(token);
}

// Two editors are open at once and the object already has a picture; saving one editor must leave
// the other's files and the earlier picture where they are.
void AttachmentLogicTest::savingMovesOnlyTheEditorsNewAttachments()
{
    BaseModelObject object;
    // A picture from an earlier save.
    auto stored = std::make_shared<ImageAttachment>();
    stored->setImage(filled({40, 40}, Qt::green));
    // A day earlier, so its file name differs and the new picture can keep its plain name without
    // "-2" in the object's folder.
    stored->setDate(m_moment.addDays(-1));
    QVERIFY(object.addAttachmentImage(stored));
    // Noted now to show after the save that the path has not changed.
    const QString storedPath = stored->path();

    const QString token = AttachmentLogic::takeToken();
    const QString other = AttachmentLogic::takeToken();
    const auto picture = AttachmentLogic::addImage(filled({40, 40}, Qt::red), token);
    const auto note = AttachmentLogic::addSound(recording(), token);
    // Has the same file name as the first editor's picture, but in the folder of its own token, so
    // no counter is needed.
    const auto othersPicture = AttachmentLogic::addImage(filled({40, 40}, Qt::blue), other);
    QVERIFY(picture && note && othersPicture);

    // The earlier picture is passed along with the new one, and the save has to tell them apart by
    // itself.
    QVERIFY(AttachmentLogic::addAttachmentsAtObject(object, {stored, picture}, {note}, token));

    const QString images = objectFolder(object) + QStringLiteral("/images/");
    // The save also updates the attachment: its path now leads to the object's folder.
    QCOMPARE(picture->path(), images + kDateText + QStringLiteral(".png"));
    QVERIFY(AttachmentLogic::checkIsExistingAttachment(picture));
    QVERIFY(QFileInfo::exists(images + kDateText + QStringLiteral(".ppng")));
    QCOMPARE(note->path(), objectFolder(object) + QStringLiteral("/sounds/") + kDateText +
                               QStringLiteral(".caf"));
    QCOMPARE(stored->path(), storedPath);
    QVERIFY(QFileInfo::exists(storedPath));
    // The earlier picture and the new one; a second entry for the earlier one would make three.
    QCOMPARE(object.imageArray().size(), 2);
    QCOMPARE(object.soundArray().size(), 1);
    QVERIFY(!object.loadImages());
    QVERIFY(object.tmpImageArray().isEmpty());

    // A complete save removes the editor's folder and gives up its token.
    QVERIFY(!QFileInfo::exists(AttachmentLogic::tempFolder(token)));
    QVERIFY(!AttachmentLogic::isTokenOwned(token));
    QVERIFY(QFileInfo::exists(othersPicture->path()));
    QVERIFY(AttachmentLogic::isTokenOwned(other));
    AttachmentLogic::clearTempAttachmentDirectory(other);
    // Clearing the last token folder removes tmpData itself.
    QVERIFY(!QFileInfo::exists(m_profile->provider().accountPath() + QStringLiteral("/tmpData")));
}

// Offers a save three pictures of which it may take one: the first lies in another editor's
// folder, the second outside the profile, and the third exists only in memory.
void AttachmentLogicTest::aSaveTakesFilesOnlyFromItsEditorsFolder()
{
    const QString token = AttachmentLogic::takeToken();
    const QString other = AttachmentLogic::takeToken();
    const auto othersPicture = AttachmentLogic::addImage(filled({40, 40}, Qt::blue), other);
    const QString elsewhere = m_profile->documents().filePath(QStringLiteral("photo.png"));
    QVERIFY(writeFile(elsewhere, "not ours"));
    auto foreign = std::make_shared<ImageAttachment>();
    foreign->setPath(elsewhere);
    // Never saved to a file: written from memory.
    auto unsaved = std::make_shared<ImageAttachment>();
    unsaved->setImage(filled({40, 40}, Qt::green));

    BaseModelObject object;
    // False because two pictures were not taken, yet the third is stored: one refusal does not
    // stop the rest.
    QVERIFY(!AttachmentLogic::addAttachmentsAtObject(object, {othersPicture, foreign, unsaved}, {},
                                                     token));
    // The refused files are neither moved nor deleted.
    QVERIFY(QFileInfo::exists(othersPicture->path()));
    QVERIFY(QFileInfo::exists(elsewhere));
    // Just the picture from memory and its preview. No date was set on it, and its name carries
    // the fixed clock's moment.
    QCOMPARE(filesBelow(objectFolder(object)),
             (QStringList{QStringLiteral("images/") + kDateText + QStringLiteral(".png"),
                          QStringLiteral("images/") + kDateText + QStringLiteral(".ppng")}));
    AttachmentLogic::clearTempAttachmentDirectory(other);
}

// A failed save must leave everything needed for a second try, which then succeeds with the same
// attachment and token.
void AttachmentLogicTest::aFailedSaveKeepsWhatCouldNotBeStored()
{
    const QString token = AttachmentLogic::takeToken();
    const auto picture = AttachmentLogic::addImage(filled({40, 40}, Qt::blue), token);
    QVERIFY(picture);
    // Kept apart because a save can change the attachment's path.
    const QString temporaryPath = picture->path();

    // An object without a folder of its own cannot take the picture in.
    BaseModelObject homeless;
    // The slash in the key means it does not name a single folder below the objects' data path.
    homeless.setPrimaryKey(QStringLiteral("no/key"));
    QVERIFY(!AttachmentLogic::addAttachmentsAtObject(homeless, {picture}, {}, token));
    QVERIFY(QFileInfo::exists(temporaryPath));
    // The token stays owned after the failure, so a clear without token would spare the picture.
    QVERIFY(AttachmentLogic::isTokenOwned(token));

    BaseModelObject object;
    QVERIFY(AttachmentLogic::addAttachmentsAtObject(object, {picture}, {}, token));
    QVERIFY(!QFileInfo::exists(AttachmentLogic::tempFolder(token)));
    QVERIFY(!AttachmentLogic::isTokenOwned(token));
    // The picture and its preview.
    QCOMPARE(filesBelow(objectFolder(object)).size(), 2);
}

// Sets up three kinds of leftovers: a folder whose token was released, one whose token is still
// owned, and a file that lies in tmpData without a token folder.
void AttachmentLogicTest::aClearWithoutTokenKeepsTheFoldersStillOwned()
{
    const QString cancelled = AttachmentLogic::takeToken();
    QVERIFY(AttachmentLogic::addImage(filled({20, 20}, Qt::red), cancelled));
    // Without an owner, the folder is free to be removed by the clear below.
    AttachmentLogic::releaseToken(cancelled);
    // Its editor has closed, but the save has not finished yet.
    const QString saving = AttachmentLogic::takeToken();
    const auto saved = AttachmentLogic::addImage(filled({20, 20}, Qt::blue), saving);
    QVERIFY(saved);
    const QString tmpData = m_profile->provider().accountPath() + QStringLiteral("/tmpData");
    QVERIFY(writeFile(tmpData + QStringLiteral("/images/") + kDateText + QStringLiteral(".png"),
                      "left by an earlier run"));

    // Without a token the clear covers the whole of tmpData except folders with an owned token.
    AttachmentLogic::clearTempAttachmentDirectory();
    // Paths are relative to tmpData, so each one left starts with the saving editor's token.
    QCOMPARE(
        filesBelow(tmpData),
        (QStringList{saving + QStringLiteral("/images/") + kDateText + QStringLiteral(".png"),
                     saving + QStringLiteral("/images/") + kDateText + QStringLiteral(".ppng")}));

    // Naming the token removes its folder although it is still owned, and tmpData goes with it as
    // nothing else is left.
    AttachmentLogic::clearTempAttachmentDirectory(saving);
    QVERIFY(!QFileInfo::exists(tmpData));
}

// With a symbolic link where tmpData should be, neither an add nor a clear may touch the folder it
// points to.
void AttachmentLogicTest::aLinkInPlaceOfTmpDataLeadsNowhere()
{
    const QString outside = m_profile->documents().filePath(QStringLiteral("outside"));
    QVERIFY(writeFile(outside + QStringLiteral("/keep.txt"), "not ours"));
    const QString tmpData = m_profile->provider().accountPath() + QStringLiteral("/tmpData");
    // Made before any picture is added, while tmpData does not exist yet and its name is free.
    QVERIFY(QFile::link(outside, tmpData));
    const QString token = AttachmentLogic::takeToken();

    // The token is owned and the picture valid; the link alone is the reason for the refusal.
    QVERIFY(!AttachmentLogic::addImage(filled({20, 20}, Qt::red), token));
    AttachmentLogic::clearTempAttachmentDirectory();
    QCOMPARE(filesBelow(outside), QStringList{QStringLiteral("keep.txt")});
    // The clear removes the link itself and leaves its target, which is what makes the next add
    // possible.
    QVERIFY(!QFileInfo(tmpData).isSymLink());

    // With the link gone the editor's pictures are kept again.
    QVERIFY(AttachmentLogic::addImage(filled({20, 20}, Qt::red), token));
    AttachmentLogic::clearTempAttachmentDirectory(token);
    QCOMPARE(filesBelow(outside), QStringList{QStringLiteral("keep.txt")});
}

// "files" and "left" are relative to the object's folder, before and after the delete; "removed"
// names the one attachment to delete.
void AttachmentLogicTest::removedStoredAttachmentsLeaveTheStore_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QStringList>("left");

    const QString picture = QStringLiteral("images/") + kDateText;
    // The preview is not named in the delete but has to go with its picture.
    QTest::newRow("picture") << QStringList{picture + ".png", picture + ".ppng"} << picture + ".png"
                             << QStringList();
    // A document is listed as an attachment too, and its .ppng preview goes the same way.
    QTest::newRow("document") << QStringList{picture + ".pdf", picture + ".ppng"}
                              << picture + ".pdf" << QStringList();
    // Both pictures start with the same date, so a delete that matched by prefix would take the
    // first one as well.
    QTest::newRow("second picture of a second")
        << QStringList{picture + ".png", picture + ".ppng", picture + "-2.png", picture + "-2.ppng"}
        << picture + "-2.png" << QStringList{picture + ".png", picture + ".ppng"};
    // A voice note has no preview file, so one file is all there is to remove.
    QTest::newRow("voice note") << QStringList{"sounds/" + kDateText + ".caf"}
                                << "sounds/" + kDateText + ".caf" << QStringList();
}

void AttachmentLogicTest::removedStoredAttachmentsLeaveTheStore()
{
    QFETCH(QStringList, files);
    QFETCH(QString, removed);
    QFETCH(QStringList, left);

    // The object is never told about the files: its lists have to find them in its folder, so they
    // are written before the lists are read.
    BaseModelObject object;
    const QString folder = objectFolder(object) + QLatin1Char('/');
    for (const QString& file : files)
        QVERIFY(writeFile(folder + file, "stored"));
    const auto attachment =
        attachmentAt(object.imageArray() + object.soundArray(), folder + removed);
    // Makes sure the file was listed at all; otherwise the check at the end would pass without a
    // delete.
    QVERIFY(attachment);

    QVERIFY(AttachmentLogic::deleteAttachmentsAtObject(object, {attachment}));
    QCOMPARE(filesBelow(folder), left);
    // The object's lists must drop the attachment too, not just the disk.
    QVERIFY(!attachmentAt(object.imageArray() + object.soundArray(), folder + removed));
}

// Attachments still in the editor's folder are not the object's to delete: the call succeeds and
// leaves every file in place.
void AttachmentLogicTest::aRemovedTemporaryAttachmentDeletesNothing()
{
    BaseModelObject object;
    QVERIFY(object.addAttachmentImage(std::make_shared<ImageAttachment>()));
    const QString token = AttachmentLogic::takeToken();
    const auto picture = AttachmentLogic::addImage(filled({20, 20}, Qt::red), token);
    const auto note = AttachmentLogic::addSound(recording(), token);
    QVERIFY(picture && note);
    // Taken after the adds, so it includes the editor's temporary files as well as the object's
    // own.
    const QStringList before = filesBelow(m_profile->provider().accountPath());

    QVERIFY(AttachmentLogic::deleteAttachmentsAtObject(object, {picture, note}));
    QCOMPARE(filesBelow(m_profile->provider().accountPath()), before);
    // The temporary files go here, with their token.
    AttachmentLogic::clearTempAttachmentDirectory(token);
}

// The paths lead to no real files, so the answer can depend only on the text of the path.
void AttachmentLogicTest::storedExactlyWhenThePathLacksTmpData_data()
{
    QTest::addColumn<bool>("hasRecord");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("stored");
    // Here the record itself is null, while the next row has a record with an empty path; neither
    // counts as stored.
    QTest::newRow("no record") << false << QString() << false;
    QTest::newRow("no path") << true << QString() << false;
    QTest::newRow("editor's folder")
        << true << "/p/tmpData/" + kDateText + "/images/" + kDateText + ".png" << false;
    QTest::newRow("object's folder")
        << true << "/p/ObjectsData/K/images/" + kDateText + ".png" << true;
}

void AttachmentLogicTest::storedExactlyWhenThePathLacksTmpData()
{
    QFETCH(bool, hasRecord);
    QFETCH(QString, path);
    QFETCH(bool, stored);
    // Stays null for the row without a record.
    std::shared_ptr<Attachment> record;
    if (hasRecord) {
        record = std::make_shared<AudioAttachment>();
        record->setPath(path);
    }
    QCOMPARE(AttachmentLogic::checkIsExistingAttachment(record), stored);
}

// Starts a QCoreApplication without a GUI: QImage works without one, and the thread test needs the
// application object and its event loop.
QTEST_GUILESS_MAIN(AttachmentLogicTest)
#include "tst_attachmentlogic.moc"
