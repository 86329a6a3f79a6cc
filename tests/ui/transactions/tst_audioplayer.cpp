/*
 * Runs the audio player page on real CAF files in a temporary folder while a fake sink takes the
 * place of the sound output. PlayerPage installs the sink, pushes the player onto a navigation
 * stack and shows it; playing then starts from the event loop, so tests wait for it before they
 * act. Toolbar buttons drive the page, and the tests set the played position on the sink and call
 * the timer callback themselves, so no test depends on real playing time.
 */
#include "foundation/Strings.h"
#include "model/AudioAttachment.h"
#include "support/Screenshots.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/transactions/AudioAttachmentPlayerViewController.h"
#include "ui/transactions/AudioAttachmentPlayerViewControllerDelegate.h"
#include "ui/transactions/AudioIo.h"
#include "ui/transactions/CafFile.h"
#include "ui/transactions/FakeAudioSink.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

using ItemList = AudioAttachmentPlayerViewController::ItemList;

// Gives the delegate's answer: its notes without the deleted one.
class DeletingDelegate : public AudioAttachmentPlayerViewControllerDelegate
{
public:
    ItemList
    audioAttachmentPlayerViewController(AudioAttachmentPlayerViewController*,
                                        const std::shared_ptr<AudioAttachment>& deleteItem) override
    {
        // The shared pointers compare by address, so only the very object handed in leaves the
        // list. The shortened list is the answer the player goes on with.
        deleted.append(deleteItem);
        notes.removeAll(deleteItem);
        return notes;
    }

    ItemList notes;
    ItemList deleted;
};

// The number counts from 1, so callers pass the selected index plus one.
QString titleFor(int number, int count)
{
    return QStringLiteral("%1 %2 %3").arg(number).arg(Strings::text("FromTitle")).arg(count);
}

// The player pushed over an editor's page and shown, as the editor does it, on a fake output.
struct PlayerPage
{
    // The factory is installed before the player exists, so that its output is the fake one.
    // Delegate, notes and selection are set before the push, since the page starts the selected
    // note once it is shown.
    PlayerPage(const ItemList& notes, int selectedIndex)
    {
        AudioIo::setSinkFactory([this] {
            auto made = std::make_unique<FakeAudioSink>();
            // Ownership goes to the caller of the factory. The fixture keeps only a QPointer,
            // which turns null when the sink is deleted.
            sink = made.get();
            return made;
        });
        delegate.notes = notes;
        player = new AudioAttachmentPlayerViewController;
        player->setDelegate(&delegate);
        player->setItems(notes);
        player->setSelectedIndex(selectedIndex);
        stack.resize(540, 620);
        stack.pushViewController(player, true);
        stack.show();
    }
    // The factory's lambda captures this object, so it must be taken out before the object goes
    // away.
    ~PlayerPage() { AudioIo::setSinkFactory({}); }

    // The selected note starts once the page is on screen.
    [[nodiscard]] bool waitForPlaying() const
    {
        return QTest::qWaitFor([this] { return player->isPlaying(); }, 60000);
    }

    // The stack starts with a plain root page below the player, so one remaining page means the
    // player was popped.
    [[nodiscard]] bool isClosed() const { return stack.viewControllers().size() == 1; }

    // Qt ignores click() on a disabled button, so an item that is wrongly disabled shows up as a
    // state that did not change.
    static void click(UIBarButtonItem* item) { item->button()->click(); }

    // Answers the delete question the trash button asks.
    void deleteSelected(int answer) const
    {
        // The sheet has to exist as soon as the click returns. Answer 0 cancels and 1 deletes,
        // which the two title checks confirm. A failed check leaves only this helper, not the
        // calling test.
        click(player->trashItem());
        UICustomAlertView* sheet = player->deleteSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->buttonTitleAtIndex(0), Strings::text("CancelButtonTitle"));
        QCOMPARE(sheet->buttonTitleAtIndex(1), Strings::text("DeleteShortButtonTitle"));
        sheet->buttonAtIndex(answer)->click();
    }

    NavigationController stack{new UIBaseViewController};
    QPointer<AudioAttachmentPlayerViewController> player;
    QPointer<FakeAudioSink> sink;
    DeletingDelegate delegate;
};

} // namespace

class TstAudioPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void stepsRoundTheEnds_data();
    void stepsRoundTheEnds();
    void playingShowsThePositionUntilTheNoteEnds();
    void aNoteThatCannotBeReadDoesNotPlay();
    void deletingAsksThenTakesTheSelectedNote_data();
    void deletingAsksThenTakesTheSelectedNote();
    void leavingThePageStopsPlaying();

private:
    ItemList m_notes;
    // Holds the files the notes point to and removes them when the test object is destroyed.
    QTemporaryDir m_folder;
};

void TstAudioPlayer::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // Three notes of one, two and three seconds, so each is known by its length.
    for (int seconds = 1; seconds <= 3; ++seconds) {
        const QString path = m_folder.filePath(QStringLiteral("note%1.caf").arg(seconds));
        CafFile file;
        QVERIFY(file.openForWriting(path));
        // One sample value per frame: the checks below count 44100 frames for each second. The
        // constant level of 8000 makes the peak the same at every position.
        const QList<qint16> samples(seconds * AudioIo::kSampleRate, qint16(8000));
        QVERIFY(file.append(samples.constData(), samples.size()));
        QVERIFY(file.close());
        auto note = std::make_shared<AudioAttachment>();
        note->setPath(path);
        m_notes.append(note);
    }
}

void TstAudioPlayer::stepsRoundTheEnds_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("stopFirst");
    QTest::addColumn<int>("expected");

    // Stepping wraps at both ends: rewind from 0 leads to 2, and fast-forward from 2 leads to 0.
    QTest::newRow("rewind on the first, playing") << 0 << false << false << 2;
    QTest::newRow("fast-forward on the third, playing") << 2 << true << false << 0;
    QTest::newRow("fast-forward in the middle, playing") << 1 << true << false << 2;
    QTest::newRow("rewind on the first, stopped") << 0 << false << true << 2;
}

void TstAudioPlayer::stepsRoundTheEnds()
{
    QFETCH(int, selected);
    QFETCH(bool, forward);
    QFETCH(bool, stopFirst);
    QFETCH(int, expected);

    PlayerPage page(m_notes, selected);
    QVERIFY(page.waitForPlaying());
    // The length tells which note was loaded: index 0 has 44100 frames, index 2 has 132300.
    QCOMPARE(page.sink->sound().frames(), (selected + 1) * 44100);
    if (stopFirst)
        PlayerPage::click(page.player->stopItem());

    PlayerPage::click(forward ? page.player->fastForwardItem() : page.player->rewindItem());

    QCOMPARE(page.player->selectedIndex(), expected);
    QCOMPARE(page.player->title(), titleFor(expected + 1, 3));
    QCOMPARE(page.player->totalTimeLabel()->text(), QStringLiteral("00:00:0%1").arg(expected + 1));
    // A step keeps the state it found: a playing page goes on with the new note, a stopped one
    // only selects it.
    QCOMPARE(page.player->isPlaying(), !stopFirst);
    if (!stopFirst) {
        // The count is 2 on one sink, so the output is started again for the new note and not
        // replaced. In the stopped case only the first start is counted.
        QCOMPARE(page.sink->startCount(), 2);
        QCOMPARE(page.sink->sound().frames(), (expected + 1) * 44100);
    } else {
        QCOMPARE(page.sink->startCount(), 1);
    }
}

void TstAudioPlayer::playingShowsThePositionUntilTheNoteEnds()
{
    PlayerPage page(m_notes, 2);
    QVERIFY(page.waitForPlaying());
    QVERIFY(!page.player->playItem()->isEnabled());
    QVERIFY(page.player->stopItem()->isEnabled());

    // Two of the third note's three seconds are 88200 of 132300 frames, which gives the time
    // 00:00:02 and a progress of 2/3. The callback is called directly so the labels are current
    // without waiting for a timer.
    page.sink->setPlayedFrames(2 * 44100);
    page.player->levelTimerCallback();
    QCOMPARE(page.player->currentTimeLabel()->text(), QStringLiteral("00:00:02"));
    QCOMPARE(page.player->progress(), 2.0 / 3.0);
    // Every note here is a constant 8000 of 32768.
    QVERIFY(std::abs(page.player->peakLevel() - 8000.0f / 32768) < 1e-3);
    test::saveScreenshot(&page.stack, QStringLiteral("audioplayer"));

    // Stands for the output running out of sound. The page must be back in its stopped state at
    // once, as no events run before the checks.
    page.sink->finish();
    QVERIFY(!page.player->isPlaying());
    QVERIFY(page.player->playItem()->isEnabled());
    QVERIFY(!page.player->stopItem()->isEnabled());
    page.player->levelTimerCallback();
    QCOMPARE(page.player->currentTimeLabel()->text(), QStringLiteral("00:00:00"));
    QCOMPARE(page.player->progress(), 0.0);
    QCOMPARE(page.player->peakLevel(), 0.0f);

    // After the end the same note can be played again, on the same sink.
    PlayerPage::click(page.player->playItem());
    QVERIFY(page.player->isPlaying());
    QCOMPARE(page.sink->startCount(), 2);
}

void TstAudioPlayer::aNoteThatCannotBeReadDoesNotPlay()
{
    const QString path = m_folder.filePath(QStringLiteral("broken.caf"));
    QFile broken(path);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a sound at all");
    broken.close();
    auto note = std::make_shared<AudioAttachment>();
    note->setPath(path);

    PlayerPage page({note}, 0);
    // Playing never begins here, so the title is what the test waits for. The page must still come
    // up, with Play enabled and a total time of zero.
    QTRY_COMPARE_WITH_TIMEOUT(page.player->title(), titleFor(1, 1), 60000);
    QVERIFY(!page.player->isPlaying());
    QVERIFY(page.player->playItem()->isEnabled());
    QCOMPARE(page.player->totalTimeLabel()->text(), QStringLiteral("00:00:00"));
}

void TstAudioPlayer::deletingAsksThenTakesTheSelectedNote_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("remaining");
    QTest::addColumn<int>("expectedSelected");

    // Deleting the last place moves the selection back from 2 to 1. Deleting the first keeps index
    // 0, which now holds the following note. An answer of 1 deletes and 0 cancels.
    QTest::newRow("the third of three") << 3 << 2 << 1 << 2 << 1;
    QTest::newRow("the first of three") << 3 << 0 << 1 << 2 << 0;
    QTest::newRow("cancelled") << 3 << 2 << 0 << 3 << 2;
    // The page closes with its last note.
    QTest::newRow("the last note") << 1 << 0 << 1 << 0 << 0;
}

void TstAudioPlayer::deletingAsksThenTakesTheSelectedNote()
{
    QFETCH(int, count);
    QFETCH(int, selected);
    QFETCH(int, answer);
    QFETCH(int, remaining);
    QFETCH(int, expectedSelected);

    // The page works on a copy of the list, so deleting a note leaves m_notes whole for the next
    // data row.
    PlayerPage page(m_notes.first(count), selected);
    QVERIFY(page.waitForPlaying());
    // Taken before the deletion, because the player selects another note afterwards or is gone.
    const std::shared_ptr<AudioAttachment> chosen = page.player->selectedItem();

    page.deleteSelected(answer);

    QCOMPARE(page.delegate.deleted, answer == 1 ? ItemList{chosen} : ItemList{});
    QCOMPARE(page.isClosed(), remaining == 0);
    if (remaining == 0) {
        // The popped player is deleted only once events run, hence the wait. Nothing below may use
        // it after that, so the test ends here.
        QTRY_VERIFY_WITH_TIMEOUT(page.player.isNull(), 60000);
        return;
    }
    QCOMPARE(page.player->items().size(), remaining);
    QCOMPARE(page.player->selectedIndex(), expectedSelected);
    QCOMPARE(page.player->title(), titleFor(expectedSelected + 1, remaining));
    // Deleting stops the note and does not start the next one.
    QCOMPARE(page.player->isPlaying(), answer == 0);
}

void TstAudioPlayer::leavingThePageStopsPlaying()
{
    PlayerPage page(m_notes, 0);
    QVERIFY(page.waitForPlaying());
    page.stack.popViewController(true);
    // Checked straight after the pop, so the sound has to stop as part of leaving the page.
    QVERIFY(!page.sink->isPlaying());
}

QTEST_MAIN(TstAudioPlayer)
#include "tst_audioplayer.moc"
