/*
 * Checks how the statement files in a profile's documents folder are listed, read in the
 * background, recorded, split and removed. A typical test writes files through its own fixture,
 * asks the list for its objects and gets them at once, then spins the event loop until the
 * completion is called with null, which marks the end of the fill. Only after that are accounts,
 * periods and call order compared. The digest recorder and digest cache are reached through static
 * calls and so are shared between tests, which is why hooks are removed again and the cache is
 * cleared for each fixture.
 */
#include "StatementTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/PropertyList.h"
#include "model/OfxFile.h"
#include "schema/DatabaseProvider.h"
#include "storage/ProfileRefreshLogic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace dorvask;
using test::sgmlStatement;
using test::statementRow;

namespace {

// Every file the list hashes, and whether that was on the main thread.
class HashLog
{
public:
    // The recorder keeps a pointer to this object, so the log must stay at one address for as long
    // as it is hooked in. That is also why copying is deleted: a copy's destructor would unhook
    // the recorder of the original.
    HashLog()
    {
        OfxFileParser::setDigestRecorder([this](const QString& path) {
            // Hashing is expected on worker threads while the test reads the log from the main
            // thread, so both fields are touched only under the mutex.
            QMutexLocker lock(&m_mutex);
            m_paths.append(QFileInfo(path).fileName());
            if (isMainThread())
                ++m_onMain;
        });
    }
    // Without the unhooking, a file hashed later would call into a destroyed log.
    ~HashLog() { OfxFileParser::setDigestRecorder({}); }
    HashLog(const HashLog&) = delete;
    HashLog& operator=(const HashLog&) = delete;

    // Empties the log as it reads it, so each call reports just the files hashed since the one
    // before. The names are sorted because a comparison should not depend on which file was hashed
    // first.
    QStringList take()
    {
        QMutexLocker lock(&m_mutex);
        QStringList paths = std::exchange(m_paths, {});
        paths.sort();
        return paths;
    }
    // Unlike the paths, this count is not reset by take(), so one check at the end of a test
    // covers all of it.
    int onMain()
    {
        QMutexLocker lock(&m_mutex);
        return m_onMain;
    }

private:
    QMutex m_mutex;
    QStringList m_paths;
    int m_onMain = 0;
};

// What the completion of one background fill was called with, in order; "-" for the end.
struct Completions
{
    // Written without a lock: the calls are expected on the main thread, and offMain shows it if
    // one was not.
    QStringList calls;
    int offMain = 0;
    OfxFileLogic::OfxFileList files;

    // The returned function points back to this object, which therefore has to outlive the fill it
    // is handed to. A null file adds "-" to the calls but nothing to files, so files can be
    // compared directly with the list.
    OfxFileLogic::FileCompletion completion()
    {
        return [this](const OfxFileLogic::OfxFilePtr& file) {
            if (!isMainThread())
                ++offMain;
            calls.append(file ? file->fileName() : QStringLiteral("-"));
            if (file)
                files.append(file);
        };
    }
    // The end mark stays in calls, so this remains true once reached. It does not show a second
    // end; for that a test compares the whole of calls.
    bool ended() const { return calls.contains(QStringLiteral("-")); }
};

// Adds the file list to the statement fixture. The pointer stays null when the profile is not
// valid or its logic is of another type, so tests that use it check both before going on.
struct FileListFixture : test::StatementFixture
{
    FileListFixture()
    {
        // The cache does not belong to the fixture. Digests left by an earlier test could make a
        // file count as already read, and the tests on hashing would then see too few calls.
        OfxFileParser::clearDigestCache();
        if (isValid())
            files = dynamic_cast<OfxFileLogic*>(profile->provider().getLogicForType(
                OfxFile::staticClassName(), OfxFile::staticGetClassLogic()));
    }

    QString documentsPath(const QString& name) const { return profile->documents().filePath(name); }

    // Borrowed from the profile's provider and not deleted here.
    OfxFileLogic* files = nullptr;
};

// The fitid makes the bytes of one file differ from another's, which matters because records are
// found again by content. The default account "77" is the one that resolves to the fixture's
// checking account; "4111" stands for a card in the tests below.
QByteArray statementOf(const QByteArray& fitid, const QByteArray& accountId = "77")
{
    return sgmlStatement(statementRow(fitid, "-10.00"), {}, "CHARSET:1252\n", accountId);
}

// Noon keeps the value far from both midnights, so the day and month it was made for stay clear.
QDateTime localDate(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0));
}

// Builds the object alone, with nothing on disk, because the grouping needs only these fields. An
// invalid QDateTime stands for a missing date.
std::shared_ptr<OfxFile> listedFile(const QString& name, bool imported, const QDateTime& start,
                                    const QDateTime& end)
{
    auto file = std::make_shared<OfxFile>();
    file->setFileName(name);
    file->setImported(imported);
    file->setDateStart(start);
    file->setDateEnd(end);
    return file;
}

// Keeps the order of the list, so comparing names checks the sorting as well.
QStringList namesOf(const OfxFileLogic::OfxFileList& files)
{
    QStringList names;
    for (const auto& file : files)
        names.append(file->fileName());
    return names;
}

} // namespace

// Qt Test runs each private slot as a test of its own. Every one creates a new fixture, so none
// depends on files or records left by another.
class OfxFileListTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyFolderListsNothingAndEndsOnce();
    void unseenFilesAreFilledOneByOneThenEndOnce();
    void secondLoadHashesOnlyChangedFilesAndNeverOnTheMainThread();
    void stoppedReadingsRunNoMoreAndANewFillReadsThem();
    void filesFallIntoThreeGroupsByMonth();
    void deletedFileKeepsItsRecordForTheSameBytes();
    void firstLoadBuildsAMissingMemoryOnly();
    void handedOverFileInsideTheFolderIsTakenAsItIs();
    void severalStatementsBecomeOneFileEach();
    void severalStatementsFoundInTheFolderAreSplitByTheList();
    void legacyPathsStayInsideTheFolder();
    void everyFileThatImportsShowsItsAccountAndPeriod();
    void statementsNoneOfWhichImportsStayOneFile();
};

void OfxFileListTest::emptyFolderListsNothingAndEndsOnce()
{
    FileListFixture f;
    QVERIFY(f.isValid() && f.files);

    Completions done;
    QVERIFY(OfxFileLogic::getArrayOfOfxFiles().isEmpty());
    QVERIFY(f.files->getArray(done.completion()).isEmpty());
    // The macro runs the event loop while it waits, which lets calls queued for the main thread
    // arrive. It returns as soon as the condition holds; the minute is only an upper limit.
    QTRY_VERIFY_WITH_TIMEOUT(done.ended(), 60000);
    // Lets a late extra call arrive, so the exact comparison below would also catch an end that is
    // reported twice.
    QCoreApplication::processEvents();

    QCOMPARE(done.calls, QStringList{QStringLiteral("-")});
    QCOMPARE(done.offMain, 0);
    QVERIFY(!f.files->changedListOfOFXFiles());
    QCOMPARE(OfxFileLogic::countOfOFXFiles(), 0);
    // Three groups come back even for an empty list, so callers can index them without checking
    // the size.
    const auto groups = OfxFileLogic::sortedCurrentMonthArray(f.files->getArray());
    QCOMPARE(groups.size(), 3);
    for (const auto& group : groups)
        QVERIFY(group.isEmpty());
}

void OfxFileListTest::unseenFilesAreFilledOneByOneThenEndOnce()
{
    FileListFixture f;
    QVERIFY(f.isValid() && f.files);
    f.writeFile(QStringLiteral("b.ofx"), statementOf("B"));
    f.writeFile(QStringLiteral("A.QFX"), statementOf("A", "4111"));
    // Other files of the folder are no statements.
    f.writeFile(QStringLiteral("notes.txt"), "text");

    Completions done;
    // The list is complete in names when the call returns, while the contents follow through the
    // completion. "A.QFX" is included, so the extension is matched without regard to case.
    const OfxFileLogic::OfxFileList listed = f.files->getArray(done.completion());
    QCOMPARE(namesOf(listed), (QStringList{QStringLiteral("A.QFX"), QStringLiteral("b.ofx")}));
    QTRY_VERIFY_WITH_TIMEOUT(done.ended(), 60000);
    QCoreApplication::processEvents();

    QCOMPARE(done.calls,
             (QStringList{QStringLiteral("A.QFX"), QStringLiteral("b.ofx"), QStringLiteral("-")}));
    QCOMPARE(done.offMain, 0);
    // The completion is handed the listed objects themselves, filled.
    QCOMPARE(done.files, listed);
    // Index 0 is A.QFX, written second but listed first; the objects follow the order of names and
    // not that of writing.
    QCOMPARE(listed.at(0)->accountId(), QStringLiteral("4111"));
    QCOMPARE(listed.at(1)->accountId(), QStringLiteral("77"));
    QCOMPARE(listed.at(1)->dateStart().date(), QDate(2024, 3, 1));
    QCOMPARE(listed.at(1)->dateEnd().date(), QDate(2024, 3, 15));
    QVERIFY(!listed.at(1)->imported());
    QVERIFY(!f.files->changedListOfOFXFiles());

    // Known now: a second load fills at once and never calls back.
    Completions again;
    // A separate Completions is used here, so a call made by this load cannot be confused with one
    // from the first.
    const OfxFileLogic::OfxFileList second = f.files->getArray(again.completion());
    QCOMPARE(second.at(0)->accountId(), QStringLiteral("4111"));
    QCoreApplication::processEvents();
    QVERIFY(again.calls.isEmpty());
}

void OfxFileListTest::secondLoadHashesOnlyChangedFilesAndNeverOnTheMainThread()
{
    FileListFixture f;
    QVERIFY(f.isValid() && f.files);
    HashLog hashes;
    f.writeFile(QStringLiteral("one.ofx"), statementOf("1"));
    const QString two = f.writeFile(QStringLiteral("two.ofx"), statementOf("2"));

    // On the main thread nothing is hashed: unseen files count as changed.
    QVERIFY(f.files->changedListOfOFXFiles());
    // Without a completion the files are listed but unseen ones are not read, which leaves the
    // period invalid.
    QVERIFY(!f.files->getArray().at(0)->dateStart().isValid());
    QVERIFY(hashes.take().isEmpty());

    Completions first;
    (void)f.files->getArray(first.completion());
    QTRY_VERIFY_WITH_TIMEOUT(first.ended(), 60000);
    // take() above emptied the log, so these two names come from the background fill alone.
    QCOMPARE(hashes.take(), (QStringList{QStringLiteral("one.ofx"), QStringLiteral("two.ofx")}));

    Completions second;
    (void)f.files->getArray(second.completion());
    // Asking for changes, listing with a completion and listing without one must all be answered
    // from what is known. The empty log below covers the three together.
    QVERIFY(!f.files->changedListOfOFXFiles());
    QCOMPARE(f.files->getArray().size(), 2);
    QCoreApplication::processEvents();
    QVERIFY(second.calls.isEmpty());
    QVERIFY(hashes.take().isEmpty());

    // Rewritten: another content, and a time that cannot pass for the old one.
    f.writeFile(QStringLiteral("two.ofx"), statementOf("22", "4111"));
    QFile rewritten(two);
    // Changing the time needs an open file. ReadWrite keeps the content just written, whereas
    // WriteOnly alone would truncate it.
    QVERIFY(rewritten.open(QIODevice::ReadWrite));
    QVERIFY(rewritten.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                  QFileDevice::FileModificationTime));
    rewritten.close();
    QVERIFY(f.files->changedListOfOFXFiles());
    Completions third;
    const auto listed = f.files->getArray(third.completion());
    QTRY_VERIFY_WITH_TIMEOUT(third.ended(), 60000);
    // one.ofx is missing here because it did not change: the completion is called for files that
    // had to be read, not for each file listed.
    QCOMPARE(third.calls, (QStringList{QStringLiteral("two.ofx"), QStringLiteral("-")}));
    QCOMPARE(hashes.take(), QStringList{QStringLiteral("two.ofx")});
    QCOMPARE(listed.at(1)->accountId(), QStringLiteral("4111"));
    // Covers every hash since the log was created, including those whose names were already taken.
    QCOMPARE(hashes.onMain(), 0);
}

void OfxFileListTest::stoppedReadingsRunNoMoreAndANewFillReadsThem()
{
    FileListFixture f;
    QVERIFY(f.isValid() && f.files);
    QStringList names;
    for (int i = 0; i < 8; ++i) {
        names.append(QStringLiteral("s%1.ofx").arg(i));
        f.writeFile(names.last(), statementOf(QByteArray::number(i)));
    }

    // The first reading holds until the stop has let go of the readings still waiting (the last
    // file is then held by the list alone), so the stop always meets readings not started.
    std::mutex mutex;
    std::condition_variable watchSet;
    std::weak_ptr<OfxFile> lastFile;
    // Counts how many readings got as far as hashing. It is atomic because readings and the test
    // use it from different threads.
    std::atomic<int> readings = 0;
    OfxFileParser::setDigestRecorder([&](const QString&) {
        // fetch_add returns the value before the addition, so the first reading sees 0 and goes on
        // to wait, while later ones see 1 or more and return at once.
        if (readings.fetch_add(1) > 0)
            return;
        // One deadline serves both waits, so a failure ends the test after a minute instead of
        // blocking the reading, and the stop that waits for it, forever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::unique_lock lock(mutex);
        // The reading may get here before the test has the list in hand. An unset weak_ptr counts
        // as expired, so this waits until the test has stored the last file.
        watchSet.wait_until(lock, deadline, [&] { return !lastFile.expired(); });
        // While its reading is queued, the last file has more than one owner; when the stop drops
        // that reading, the count falls to 1. Nothing signals this change, so it has to be polled.
        while (lastFile.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    });
    // The recorder refers to local variables, and a failing check returns from the middle of the
    // test. The guard is declared after those variables, so it unhooks the recorder before they
    // are destroyed.
    const auto unhook = qScopeGuard([] { OfxFileParser::setDigestRecorder({}); });

    // As at the program's end: readings not started are dropped, the running one is waited for.
    Completions stopped;
    const OfxFileLogic::OfxFileList listed = f.files->getArray(stopped.completion());
    QCOMPARE(namesOf(listed), names);
    {
        // The waiting reading tests lastFile under the same mutex, so the assignment needs it too.
        // The block releases it before the notification, letting the woken reading go on
        // immediately.
        const std::lock_guard lock(mutex);
        lastFile = listed.last();
    }
    watchSet.notify_all();
    OfxFileLogic::stopReadingStatementFiles();
    // Delivers whatever is still queued, so that a completion arriving after the stop would show
    // in the checks below.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Zero is allowed as well as one, because the stop may come before even the first reading has
    // begun.
    QVERIFY(readings.load() <= 1);
    QVERIFY(!stopped.ended());
    // No reading keeps a file any more.
    for (const auto& file : listed)
        QCOMPARE(file.use_count(), 1L);

    // The next fill reads what was dropped and fills every file.
    OfxFileParser::setDigestRecorder({});
    // The same fixture is used on purpose: stopping must not prevent a later fill from starting
    // new readings.
    Completions again;
    const OfxFileLogic::OfxFileList relisted = f.files->getArray(again.completion());
    QTRY_VERIFY_WITH_TIMEOUT(again.ended(), 60000);
    QCoreApplication::processEvents();
    QCOMPARE(namesOf(relisted), names);
    for (const auto& file : relisted)
        QCOMPARE(file->accountId(), QStringLiteral("77"));
}

void OfxFileListTest::filesFallIntoThreeGroupsByMonth()
{
    // Makes the current month March 2024 for as long as this object lives, so the expected groups
    // do not depend on the day the test runs.
    const ScopedFixedClock clock(localDate(2024, 3, 20));
    const OfxFileLogic::OfxFileList files{
        listedFile(QStringLiteral("new"), false, localDate(2024, 3, 1), localDate(2024, 3, 10)),
        listedFile(QStringLiteral("began last month"), true, localDate(2024, 2, 20),
                   localDate(2024, 3, 5)),
        listedFile(QStringLiteral("this month"), true, localDate(2024, 3, 2),
                   localDate(2024, 3, 18)),
        listedFile(QStringLiteral("no end"), true, localDate(2024, 3, 3), QDateTime()),
        listedFile(QStringLiteral("last year"), true, localDate(2023, 3, 1),
                   localDate(2023, 3, 31)),
        listedFile(QStringLiteral("new, no period"), false, QDateTime(), QDateTime()),
        listedFile(QStringLiteral("newest"), false, localDate(2024, 3, 11), localDate(2024, 3, 19)),
    };

    // Files not yet imported form the first group whatever their dates. Imported ones are divided
    // by their start: 2 March 2024 falls in the current month, while 20 February goes to the last
    // group although that statement ends on 5 March. March 2023 goes there too, so the year counts
    // as well as the month.
    const auto groups = OfxFileLogic::sortedCurrentMonthArray(files);

    QCOMPARE(groups.size(), 3);
    // The later period comes first: "newest" ends on 19 March and "new" on 10 March. A file
    // without dates goes last.
    QCOMPARE(namesOf(groups.at(0)), (QStringList{QStringLiteral("newest"), QStringLiteral("new"),
                                                 QStringLiteral("new, no period")}));
    // "no end" starts on 3 March, a day after "this month", and still follows it. The order is
    // therefore not that of the latest start, and a missing end sorts behind a known one.
    QCOMPARE(namesOf(groups.at(1)),
             (QStringList{QStringLiteral("this month"), QStringLiteral("no end")}));
    QCOMPARE(namesOf(groups.at(2)),
             (QStringList{QStringLiteral("began last month"), QStringLiteral("last year")}));
}

void OfxFileListTest::deletedFileKeepsItsRecordForTheSameBytes()
{
    FileListFixture f;
    QVERIFY(f.isValid() && f.files);
    const QByteArray bytes = statementOf("D");
    auto reader = f.read(bytes, QStringLiteral("paid.ofx"));
    QVERIFY(f.parsed);
    // Stores the record that marks these bytes as imported, which the last part of the test
    // expects to find again.
    QVERIFY(reader->createPreferenceOfOFXFile(true));
    QObject screen;
    int told = 0;
    // Counts the notices sent to a target, to show that one deletion leads to exactly one.
    f.files->addTarget(&screen, [&told] { ++told; });

    const auto listed = f.files->getArray();
    QCOMPARE(listed.size(), 1);
    // No fill was needed for this: the record stored above already gives the listed file its
    // account.
    QCOMPARE(listed.at(0)->balance(), f.checking);
    QVERIFY(f.files->deleteObject(listed.at(0)));
    QVERIFY(!QFileInfo::exists(f.documentsPath(QStringLiteral("paid.ofx"))));
    QCOMPARE(told, 1);
    QVERIFY(f.files->getArray().isEmpty());

    // The same bytes return under another name. The file is shown as imported, so the record is
    // found by content and not by file name.
    f.writeFile(QStringLiteral("again.ofx"), bytes);
    Completions done;
    const auto back = f.files->getArray(done.completion());
    QTRY_VERIFY_WITH_TIMEOUT(done.ended(), 60000);
    QCOMPARE(back.size(), 1);
    QVERIFY(back.at(0)->imported());
    QCOMPARE(back.at(0)->fileName(), QStringLiteral("again.ofx"));
}

void OfxFileListTest::firstLoadBuildsAMissingMemoryOnly()
{
    FileListFixture f;
    QVERIFY(f.isValid() && f.files);
    // The first load is reached through another interface of the same object, so the cast fails if
    // the list does not implement it.
    auto* refresh = dynamic_cast<OfxFilesRefreshLogic*>(f.files);
    QVERIFY(refresh);
    const QString memory = DatabaseProvider::mainOfxPreferensePath();
    f.writeFile(QStringLiteral("march.ofx"), statementOf("M"));
    f.writeFile(QStringLiteral("card.qfx"), statementOf("C", "4111"));

    // Runs once with no memory file and once with one that cannot be read. The null array stands
    // for "no file", which is why the test below asks for isNull() and not isEmpty().
    for (const QByteArray& before : {QByteArray(), QByteArray("garbage")}) {
        // The result is ignored because there may be nothing to remove in the first round.
        QFile::remove(memory);
        if (!before.isNull())
            f.writeFile(QFileInfo(memory).fileName(), before);
        refresh->firstLoadOfOfxFiles();

        // Read straight after the call, with no event loop in between, so the first load has to
        // finish its work before it returns. An unreadable file gives an empty map and fails the
        // size check.
        const QVariantMap records = propertylist::readFile(memory).value_or(QVariant()).toMap();
        QCOMPARE(records.size(), 2);
        const auto card =
            OfxFileParser::getPreferenceForOFXFilePath(f.documentsPath(QStringLiteral("card.qfx")));
        QVERIFY(card);
        QCOMPARE(card->value(QStringLiteral("accountId")).toString(), QStringLiteral("4111"));
        QCOMPARE(card->value(QStringLiteral("imported")), QVariant(false));
    }
    // Of the two rounds only the one with garbage leaves a damaged copy, hence exactly one. The
    // Hidden filter is needed because the name begins with a dot.
    QCOMPARE(QDir(f.profile->documents().path())
                 .entryList({QStringLiteral(".dictionaryOfHashOfxFiles.plist.damaged-*")},
                            QDir::Files | QDir::Hidden)
                 .size(),
             1);

    // With a memory in place nothing changes, even for a new file.
    QFile file(memory);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The whole file is kept for comparison, so any rewriting that alters a byte is noticed, not
    // just an added record.
    const QByteArray kept = file.readAll();
    file.close();
    f.writeFile(QStringLiteral("april.ofx"), statementOf("A"));
    refresh->firstLoadOfOfxFiles();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kept);
}

void OfxFileListTest::handedOverFileInsideTheFolderIsTakenAsItIs()
{
    FileListFixture f;
    QVERIFY(f.isValid());
    const QString path = f.writeFile(QStringLiteral("march.ofx"), statementOf("M"));

    // The file is already where it belongs, so its own name comes back; the list below shows that
    // no second copy was made.
    QCOMPARE(OfxFileLogic::handleDocumentOpenURL(path).value_or(QString()),
             QStringLiteral("march.ofx"));
    QCOMPARE(OfxFileLogic::getArrayOfOfxFiles(), QStringList{QStringLiteral("march.ofx")});
    QVERIFY(OfxFileLogic::checkExist(QStringLiteral("march.ofx")));
    // Names are compared with regard to case, even where the file system would open the same file
    // for both spellings.
    QVERIFY(!OfxFileLogic::checkExist(QStringLiteral("MARCH.ofx")));
}

void OfxFileListTest::severalStatementsBecomeOneFileEach()
{
    FileListFixture f;
    QVERIFY(f.isValid() && f.files);
    // The second statement of the fixture belongs to account "4111". This account has to exist
    // before the parts are parsed, or that part would have no balance to match.
    auto card = std::make_shared<Balance>();
    card->setName(QStringLiteral("Card"));
    card->setBalanceType(1);
    card->setOfxAccountId(QStringLiteral("4111"));
    QVERIFY(f.balances->addObject(card, true, SyncPtr(), false, false));
    // Occupies the name of the file handed over below. It must survive the split, so it appears
    // among the three names expected afterwards.
    f.writeFile(QStringLiteral("both.ofx"), "earlier");
    QTemporaryDir outside;
    const QString original = QDir(outside.path()).filePath(QStringLiteral("both.ofx"));
    const QByteArray bytes = test::fixtureBytes(QStringLiteral("bank_and_card.sgml"));
    QFile file(original);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();

    // Of several parts, the name of the first is returned.
    QCOMPARE(OfxFileLogic::handleDocumentOpenURL(original).value_or(QString()),
             QStringLiteral("both-0.ofx"));

    // The parts are numbered from 0 in the order of the statements. They are listed before
    // both.ofx because "-" sorts before ".".
    QCOMPARE(OfxFileLogic::getArrayOfOfxFiles(),
             (QStringList{QStringLiteral("both-0.ofx"), QStringLiteral("both-1.ofx"),
                          QStringLiteral("both.ofx")}));
    // The user's file stays where it was; the whole of it is listed nowhere.
    QVERIFY(QFileInfo::exists(original));
    for (const QString& name : OfxFileLogic::getArrayOfOfxFiles()) {
        QFile listed(f.documentsPath(name));
        QVERIFY(listed.open(QIODevice::ReadOnly));
        QVERIFY(listed.readAll() != bytes);
    }
    const QList<std::pair<QString, std::shared_ptr<Balance>>> parts{
        {QStringLiteral("both-0.ofx"), f.checking}, {QStringLiteral("both-1.ofx"), card}};
    for (const auto& [name, account] : parts) {
        // Parsing each part by itself shows that it is a complete statement that can be imported,
        // with the right account and with transactions.
        OfxFileParser reader(f.documentsPath(name));
        reader.setFileName(name);
        QVERIFY2(reader.parse(), qPrintable(name));
        QCOMPARE(reader.balance(), account);
        QVERIFY(!reader.transactions().isEmpty());
    }
}

void OfxFileListTest::severalStatementsFoundInTheFolderAreSplitByTheList()
{
    FileListFixture f;
    QVERIFY(f.isValid() && f.files);
    f.writeFile(QStringLiteral("both.ofx"),
                test::fixtureBytes(QStringLiteral("bank_and_card.sgml")));
    QObject screen;
    int told = 0;
    f.files->addTarget(&screen, [&told] { ++told; });

    Completions done;
    // The split happens during the fill, so the list returned at first still names the whole file.
    QCOMPARE(namesOf(f.files->getArray(done.completion())),
             QStringList{QStringLiteral("both.ofx")});
    QTRY_VERIFY_WITH_TIMEOUT(done.ended(), 60000);
    // The notice is waited for separately, as it need not have arrived when the fill reports its
    // end.
    QTRY_COMPARE_WITH_TIMEOUT(told, 1, 60000);

    // In contrast to a file handed over from outside, the whole file is gone from the folder once
    // its parts exist, so its statements are not listed twice.
    QCOMPARE(OfxFileLogic::getArrayOfOfxFiles(),
             (QStringList{QStringLiteral("both-0.ofx"), QStringLiteral("both-1.ofx")}));
    // The list after the split reads each statement alone.
    Completions again;
    const auto listed = f.files->getArray(again.completion());
    QTRY_VERIFY_WITH_TIMEOUT(again.ended(), 60000);
    QCOMPARE(listed.at(0)->accountId(), QStringLiteral("77"));
    QCOMPARE(listed.at(1)->accountId(), QStringLiteral("4111"));
}

void OfxFileListTest::legacyPathsStayInsideTheFolder()
{
    FileListFixture f;
    QVERIFY(f.isValid());
    OfxFile file;
    file.setFileName(QStringLiteral("march.ofx"));
    // The path is built from the base name with a leading dot and another extension: "march.ofx"
    // becomes ".march.plist".
    QCOMPARE(OfxFileLogic::createDopOfxFilePath(file),
             f.documentsPath(QStringLiteral(".march.plist")));
    // A name that leaves the folder, one that enters a subfolder, one with nothing before the
    // extension and an empty one all have to give an empty path.
    for (const QString& name : {QStringLiteral("../march.ofx"), QStringLiteral("a/b.ofx"),
                                QStringLiteral(".ofx"), QString()}) {
        file.setFileName(name);
        QVERIFY2(OfxFileLogic::createDopOfxFilePath(file).isEmpty(), qPrintable(name));
    }
}

// The list reads each file as the import does: whatever imports shows its account and period.
void OfxFileListTest::everyFileThatImportsShowsItsAccountAndPeriod()
{
    FileListFixture f;
    QVERIFY(f.isValid() && f.files);
    const QStringList fixtures{
        QStringLiteral("statement1.sgml"),         QStringLiteral("statement1.xml"),
        QStringLiteral("statement1.qfx"),          QStringLiteral("lowercase.sgml"),
        QStringLiteral("mixedcase.xml"),           QStringLiteral("header_text.sgml"),
        QStringLiteral("empty_balance.sgml"),      QStringLiteral("empty_balance.xml"),
        QStringLiteral("date_forms.sgml"),         QStringLiteral("cdata.xml"),
        QStringLiteral("unclosed_list.sgml"),      QStringLiteral("utf16_declared.xml"),
        QStringLiteral("wrong_end_tag.xml"),       QStringLiteral("card_cycles.sgml"),
        QStringLiteral("two_in_one_wrapper.sgml"), QStringLiteral("bank_and_card.sgml")};
    for (const QString& fixture : fixtures) {
        // Turns "statement1.sgml" into "statement1_sgml.ofx". The old extension stays in the name
        // because three fixtures share the base "statement1" and would otherwise overwrite each
        // other.
        const QString name = QString(fixture).replace(u'.', u'_') + QStringLiteral(".ofx");
        QVERIFY(!f.writeFile(name, test::fixtureBytes(fixture)).isEmpty());
    }

    // The first fill splits the files of several statements; the second lists their parts.
    for (int fill = 0; fill < 2; ++fill) {
        Completions done;
        (void)f.files->getArray(done.completion());
        // The second round must not start before the first has ended, since the parts it should
        // read are written during the first.
        QTRY_VERIFY_WITH_TIMEOUT(done.ended(), 60000);
    }
    QCoreApplication::processEvents();
    // No completion is passed, so everything checked below must already be known from the two
    // fills.
    const OfxFileLogic::OfxFileList listed = f.files->getArray();
    // 13 files of one statement, and 3 + 2 + 2 parts.
    QCOMPARE(listed.size(), 20);
    for (const auto& file : listed) {
        QFile bytes(f.documentsPath(file->fileName()));
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        // Scans the bytes on disk again, independently of the list, so that the values shown are
        // compared with the file and not with a remembered record.
        const auto read = OfxStatementScanner::scan(bytes.readAll());
        QVERIFY2(read.statement, qPrintable(file->fileName()));
        QVERIFY2(!file->accountId().isEmpty(), qPrintable(file->fileName()));
        QCOMPARE(file->accountId(), read.statement->accountId);
        QCOMPARE(file->dateStart(), read.statement->dateStart);
        QCOMPARE(file->dateEnd(), read.statement->dateEnd);
        // Equality alone is not enough: two invalid dates would compare equal, so both ends of the
        // period are also required to be valid.
        QVERIFY(file->dateStart().isValid() && file->dateEnd().isValid());
    }
}

void OfxFileListTest::statementsNoneOfWhichImportsStayOneFile()
{
    FileListFixture f;
    QVERIFY(f.isValid() && f.files);
    const QByteArray bytes = test::fixtureBytes(QStringLiteral("balances_only_two.sgml"));
    QTemporaryDir outside;
    const QString original = QDir(outside.path()).filePath(QStringLiteral("balances.ofx"));
    QFile file(original);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();

    // The fixture is not split, so the file keeps its own name with no "-0" added. The fill below
    // must leave it whole too.
    QCOMPARE(OfxFileLogic::handleDocumentOpenURL(original).value_or(QString()),
             QStringLiteral("balances.ofx"));
    Completions done;
    (void)f.files->getArray(done.completion());
    QTRY_VERIFY_WITH_TIMEOUT(done.ended(), 60000);
    QCOMPARE(OfxFileLogic::getArrayOfOfxFiles(), QStringList{QStringLiteral("balances.ofx")});
    // Parses the same bytes directly to confirm why there was nothing to split: the import refuses
    // them for holding balances only.
    const auto parser = f.read(bytes, QStringLiteral("balances.ofx"));
    QVERIFY(!f.parsed);
    QCOMPARE(parser->refusal().kind, StatementRefusal::BalancesOnly);
}

// Provides a main() with a QCoreApplication, which the queued completions need for their event
// loop, but no GUI. The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(OfxFileListTest)
#include "tst_ofxfilelist.moc"
