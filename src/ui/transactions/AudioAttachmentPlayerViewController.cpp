/*
 * Reads the selected voice note into memory, plays it through an audio sink and keeps the page's
 * buttons, times and level meter in step with it. playCurrentSound is the one place where a note
 * starts: it loads m_sound from the item's file and hands it to the sink, and m_isPlaying records
 * whether that worked. The position, the progress and the meter are all derived from the sink's
 * count of played frames, measured against m_sound. Deleting runs from the question to the
 * delegate, whose answer becomes the new list. Code that changes m_isPlaying calls
 * updatePlayButtons afterwards, except in the destructor, so that Play and Stop match it.
 */
#include "ui/transactions/AudioAttachmentPlayerViewController.h"

#include "foundation/Strings.h"
#include "model/AudioAttachment.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/transactions/AudioAttachmentPlayerViewControllerDelegate.h"
#include "ui/transactions/AudioPictures.h"
#include "ui/transactions/AudioSink.h"
#include "ui/transactions/CafFile.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

// The progress bar counts in whole numbers, so the share from 0 to 1 is spread over this many
// steps: 0.25 becomes 250.
constexpr int kProgressSteps = 1000;
constexpr int kDeleteButtonIndex = 1;

UIBarButtonItem* fixedSpace()
{
    auto* item = new UIBarButtonItem(UIBarButtonItem::SystemItem::FixedSpace);
    item->setWidth(20);
    return item;
}

UIBarButtonItem* flexibleSpace()
{
    return new UIBarButtonItem(UIBarButtonItem::SystemItem::FlexibleSpace);
}

} // namespace

AudioAttachmentPlayerViewController::AudioAttachmentPlayerViewController(QWidget* parent)
    : AudioAttachmentViewController(parent)
{}

AudioAttachmentPlayerViewController::~AudioAttachmentPlayerViewController()
{
    if (m_audioPlayer) {
        // Disconnected before stopping, so a finished signal sent by stop() cannot call back into
        // a page that is being destroyed.
        disconnect(m_audioPlayer.get(), nullptr, this, nullptr);
        m_audioPlayer->stop();
    }
    delete m_deleteSheet.data();
}

AudioAttachmentPlayerViewControllerDelegate* AudioAttachmentPlayerViewController::delegate() const
{
    return m_delegate.get();
}

void AudioAttachmentPlayerViewController::setDelegate(
    AudioAttachmentPlayerViewControllerDelegate* delegate)
{
    m_delegate.set(delegate);
}

AudioAttachmentPlayerViewController::ItemList AudioAttachmentPlayerViewController::items() const
{
    return m_items;
}

void AudioAttachmentPlayerViewController::setItems(const ItemList& items)
{
    m_items.clear();
    for (const std::shared_ptr<AudioAttachment>& item : items) {
        if (item)
            m_items.append(item);
    }
    // Applies the limits of the new list to the old index: with index 2 and only two notes left,
    // the selection moves to 1.
    setSelectedIndex(m_selectedIndex);
}

int AudioAttachmentPlayerViewController::selectedIndex() const
{
    return m_selectedIndex;
}

void AudioAttachmentPlayerViewController::setSelectedIndex(int selectedIndex)
{
    // For an empty list the upper bound would be -1, below the lower one, which std::clamp does
    // not allow; the inner max makes it 0. The index is then 0 although no item exists, and
    // selectedItem answers null.
    m_selectedIndex = std::clamp(selectedIndex, 0, std::max(0, int(m_items.size()) - 1));
}

std::shared_ptr<AudioAttachment> AudioAttachmentPlayerViewController::selectedItem() const
{
    if (m_selectedIndex < 0 || m_selectedIndex >= m_items.size())
        return nullptr;
    return m_items.at(m_selectedIndex);
}

bool AudioAttachmentPlayerViewController::isPlaying() const
{
    return m_isPlaying;
}

double AudioAttachmentPlayerViewController::currentTime() const
{
    if (!m_isPlaying || !m_audioPlayer || !m_sound || m_sound->sampleRate <= 0)
        return 0;
    // Frames divided by frames per second: 22050 played frames at a rate of 44100 are 0.5 seconds.
    return double(m_audioPlayer->playedFrames()) / m_sound->sampleRate;
}

double AudioAttachmentPlayerViewController::progress() const
{
    if (!m_isPlaying || !m_audioPlayer || !m_sound || m_sound->frames() <= 0)
        return 0;
    // Clamped so that a played count beyond the length of the note still reads as a full bar.
    return std::clamp(double(m_audioPlayer->playedFrames()) / double(m_sound->frames()), 0.0, 1.0);
}

UIBarButtonItem* AudioAttachmentPlayerViewController::playItem() const
{
    return m_playItem;
}

UIBarButtonItem* AudioAttachmentPlayerViewController::stopItem() const
{
    return m_stopItem;
}

UIBarButtonItem* AudioAttachmentPlayerViewController::rewindItem() const
{
    return m_rewindItem;
}

UIBarButtonItem* AudioAttachmentPlayerViewController::fastForwardItem() const
{
    return m_fastForwardItem;
}

UIBarButtonItem* AudioAttachmentPlayerViewController::trashItem() const
{
    return m_trashItem;
}

QLabel* AudioAttachmentPlayerViewController::currentTimeLabel() const
{
    return m_currentTimeLabel;
}

QLabel* AudioAttachmentPlayerViewController::totalTimeLabel() const
{
    return m_totalTimeLabel;
}

UICustomAlertView* AudioAttachmentPlayerViewController::deleteSheet() const
{
    return m_deleteSheet;
}

void AudioAttachmentPlayerViewController::loadView()
{
    AudioAttachmentViewController::loadView();
    // The play item stands for the whole set: once it exists, a repeated call must not build a
    // second toolbar and second labels.
    if (m_playItem)
        return;
    auto picture = [](const char* name) {
        return AudioPictures::imageNamed(QString::fromLatin1(name));
    };
    m_playItem = plainBarButtonItem(QString(), picture("play"));
    m_stopItem = plainBarButtonItem(QString(), picture("stop"));
    m_rewindItem = plainBarButtonItem(QString(), picture("rewind"));
    m_fastForwardItem = plainBarButtonItem(QString(), picture("fastForward"));
    m_trashItem = plainBarButtonItem(Strings::text("DeleteShortButtonTitle"), picture("trash"));
    connect(m_playItem, &UIBarButtonItem::clicked, this,
            &AudioAttachmentPlayerViewController::playItemClick);
    connect(m_stopItem, &UIBarButtonItem::clicked, this,
            &AudioAttachmentPlayerViewController::stopItemClick);
    connect(m_rewindItem, &UIBarButtonItem::clicked, this,
            &AudioAttachmentPlayerViewController::leftItemClick);
    connect(m_fastForwardItem, &UIBarButtonItem::clicked, this,
            &AudioAttachmentPlayerViewController::rightItemClick);
    connect(m_trashItem, &UIBarButtonItem::clicked, this,
            &AudioAttachmentPlayerViewController::deleteItemClick);
    setToolbarItems({fixedSpace(), m_playItem, fixedSpace(), m_stopItem, flexibleSpace(),
                     m_rewindItem, fixedSpace(), m_fastForwardItem, flexibleSpace(), m_trashItem,
                     fixedSpace()});
    updatePlayButtons();

    m_currentTimeLabel = makeTimeLabel(QRect(120, 300, 140, 30), 15, Qt::AlignLeft);
    m_totalTimeLabel = makeTimeLabel(QRect(280, 300, 140, 30), 15, Qt::AlignRight);
    m_timeProgress = new QProgressBar(stage());
    m_timeProgress->setGeometry(120, 350, 300, 30);
    m_timeProgress->setRange(0, kProgressSteps);
    m_timeProgress->setValue(0);
    m_timeProgress->setTextVisible(false);
}

void AudioAttachmentPlayerViewController::viewDidAppear()
{
    AudioAttachmentViewController::viewDidAppear();
    refreshTitleAndTotalTime();
    playCurrentSound();
}

void AudioAttachmentPlayerViewController::viewWillDisappear()
{
    // Goes through stopItemClick rather than stopPlaying, so the buttons are already right if the
    // page appears again.
    AudioAttachmentViewController::viewWillDisappear();
    if (m_isPlaying)
        stopItemClick();
}

void AudioAttachmentPlayerViewController::playCurrentSound()
{
    // Also clears m_isPlaying, so a missing or unreadable note leaves the page stopped instead of
    // keeping the state of the note before.
    stopPlaying();
    const std::shared_ptr<AudioAttachment> item = selectedItem();
    // A note that cannot be read simply does not play.
    m_sound = item ? CafFile::read(item->path()) : std::nullopt;
    if (m_sound) {
        // The sink is made on the first play and then kept, so its finished signal is connected
        // exactly once; connecting on each play would run the handler several times.
        if (!m_audioPlayer) {
            m_audioPlayer = AudioIo::makeSink();
            connect(m_audioPlayer.get(), &AudioSink::finished, this,
                    [this] { audioPlayerDidFinishPlaying(true); });
        }
        // A sink that refuses to start leaves the page stopped, with Play enabled for another try.
        m_isPlaying = m_audioPlayer->start(*m_sound);
    }
    updatePlayButtons();
}

void AudioAttachmentPlayerViewController::playItemClick()
{
    playCurrentSound();
}

void AudioAttachmentPlayerViewController::stopItemClick()
{
    stopPlaying();
    updatePlayButtons();
}

void AudioAttachmentPlayerViewController::leftItemClick()
{
    if (m_items.isEmpty())
        return;
    // Wraps round: with three notes, index 0 goes to 2.
    m_selectedIndex = m_selectedIndex > 0 ? m_selectedIndex - 1 : int(m_items.size()) - 1;
    refreshTitleAndTotalTime();
    // Comes after the index change because playCurrentSound looks up the selected item itself.
    // While nothing plays, stepping changes just the selection, the title and the total time.
    if (m_isPlaying)
        playCurrentSound();
}

void AudioAttachmentPlayerViewController::rightItemClick()
{
    if (m_items.isEmpty())
        return;
    // Wraps round the other way: with three notes, index 2 fails 2 + 1 < 3 and goes to 0.
    m_selectedIndex = m_selectedIndex + 1 < m_items.size() ? m_selectedIndex + 1 : 0;
    refreshTitleAndTotalTime();
    if (m_isPlaying)
        playCurrentSound();
}

void AudioAttachmentPlayerViewController::deleteItemClick()
{
    // One question at a time. The alert is deleted once answered, which empties this QPointer and
    // lets the next click ask again.
    if (m_deleteSheet)
        return;
    m_deleteSheet = new UICustomAlertView(QString(), QString(), Strings::text("CancelButtonTitle"),
                                          {Strings::text("DeleteShortButtonTitle")}, this);
    m_deleteSheet->setDeleteWhenAnswered(true);
    connect(m_deleteSheet, &UICustomAlertView::clickedButtonAtIndex, this,
            &AudioAttachmentPlayerViewController::actionSheetClickedButtonAtIndex);
    m_deleteSheet->showAlert();
}

void AudioAttachmentPlayerViewController::actionSheetClickedButtonAtIndex(int buttonIndex)
{
    // Looked up when the answer arrives, since the delegate may have been destroyed while the
    // question was open.
    AudioAttachmentPlayerViewControllerDelegate* receiver = delegate();
    if (buttonIndex != kDeleteButtonIndex || !receiver)
        return;
    // The note meant is the one selected at the moment of the answer. The shared pointer keeps it
    // alive during the delegate call, even when the delegate drops its own reference.
    const std::shared_ptr<AudioAttachment> item = selectedItem();
    if (!item)
        return;
    // Playback ends before the delegate takes the note away, so a deleted note does not go on
    // sounding.
    if (m_isPlaying)
        stopItemClick();
    // The delegate may destroy this page during the call; the guarded pointer shows that, and no
    // member may be touched afterwards if it did.
    QPointer<AudioAttachmentPlayerViewController> self(this);
    const ItemList remaining = receiver->audioAttachmentPlayerViewController(this, item);
    if (!self)
        return;
    // The index stays where it was, so the following note moves into the selection: deleting the
    // second of three selects the former third. Deleting the last one selects the note before it.
    // The new selection does not start by itself.
    setItems(remaining);
    if (m_items.isEmpty()) {
        if (NavigationController* stack = navigationController()) {
            // Pops only when this page is on top; otherwise the call would take down a different
            // page.
            if (stack->topViewController() == this)
                stack->popViewController(true);
        }
        return;
    }
    refreshTitleAndTotalTime();
}

// Runs when the sink reports the end of a note. The page stays on that note and does not go on to
// the next one.
void AudioAttachmentPlayerViewController::audioPlayerDidFinishPlaying(bool successfully)
{
    Q_UNUSED(successfully)
    m_isPlaying = false;
    updatePlayButtons();
}

// Measures the stretch of m_sound that ends at the current playing position, so the meter follows
// what is heard without the sink supplying any samples.
AudioLevels AudioAttachmentPlayerViewController::meterLevels()
{
    if (!m_isPlaying || !m_audioPlayer || !m_sound)
        return {};
    // What went out during the last tick.
    const qint64 window = qint64(m_sound->sampleRate) * kLevelInterval / 1000;
    // Kept within the note, because both ends are used below to address its samples. Near the
    // start the window is shorter than a full interval: begin stops at 0.
    const qint64 end = std::clamp<qint64>(m_audioPlayer->playedFrames(), 0, m_sound->frames());
    const qint64 begin = std::max<qint64>(0, end - window);
    const auto* samples = reinterpret_cast<const qint16*>(m_sound->samples.constData());
    // Samples of all channels lie interleaved, so a frame number is multiplied by the channel
    // count: frame 100 of a stereo note starts at sample 200. The length is passed in frames.
    return AudioIo::measureLevels(samples + begin * m_sound->channels, end - begin,
                                  m_sound->channels);
}

void AudioAttachmentPlayerViewController::levelsDrawn()
{
    // Once nothing plays, currentTime and progress both answer 0, so the next call puts the label
    // and the bar back to the start.
    if (m_currentTimeLabel)
        m_currentTimeLabel->setText(AudioAttachment::timeToString(currentTime()));
    if (m_timeProgress)
        m_timeProgress->setValue(int(std::lround(progress() * kProgressSteps)));
}

void AudioAttachmentPlayerViewController::refreshTitleAndTotalTime()
{
    // People count from 1, so index 0 shows as 1; an empty list shows 0 for both numbers.
    setTitleText(QStringLiteral("%1 %2 %3")
                     .arg(m_items.isEmpty() ? 0 : m_selectedIndex + 1)
                     .arg(Strings::text("FromTitle"))
                     .arg(m_items.size()));
    const std::shared_ptr<AudioAttachment> item = selectedItem();
    // The label exists only after loadView, whereas the step methods can be called earlier.
    if (m_totalTimeLabel)
        m_totalTimeLabel->setText(AudioAttachment::timeToString(item ? item->duration() : 0));
}

void AudioAttachmentPlayerViewController::stopPlaying()
{
    if (m_audioPlayer)
        m_audioPlayer->stop();
    // Cleared here directly, without relying on the sink to report finished after a stop.
    m_isPlaying = false;
}

// Exactly one of the two buttons is enabled at a time. Before loadView both pointers are null and
// the call does nothing.
void AudioAttachmentPlayerViewController::updatePlayButtons()
{
    if (m_playItem)
        m_playItem->setEnabled(!m_isPlaying);
    if (m_stopItem)
        m_stopItem->setEnabled(m_isPlaying);
}

} // namespace dorvask
