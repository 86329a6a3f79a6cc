/*
 * Records a voice note into a temporary file and gives the result to a delegate. The first
 * viewDidAppear() opens the file, lets m_writer write through its descriptor and starts an
 * AudioSource, whose buffers arrive in samplesCaptured(). Stop, the length limit, a failed write
 * and a lost input all end in audioRecorderDidFinishRecording(), which closes writer and file,
 * hands over or deletes the recording and pops the page. The four bool members keep these steps
 * from running twice or out of order.
 */
#include "ui/transactions/AudioAttachmentRecorderViewController.h"

#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "model/AudioAttachment.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NavigationItem.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/transactions/AudioAttachmentRecorderViewControllerDelegate.h"
#include "ui/transactions/AudioSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QList>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>

namespace dorvask {

namespace {

// Unique per recording and readable by this user only, so nothing else can read or swap a note
// while it is being made.
const QString kFileTemplate = QStringLiteral("dorvask-recording-XXXXXX.caf");

} // namespace

AudioAttachmentRecorderViewController::AudioAttachmentRecorderViewController(QWidget* parent)
    : AudioAttachmentViewController(parent)
{
    setTitleText(Strings::text("RecordingTitle"));
}

AudioAttachmentRecorderViewController::~AudioAttachmentRecorderViewController()
{
    if (m_audioRecorder) {
        // stop() may still emit the last samples, so the connections are cut first; otherwise
        // samplesCaptured() would run on a page that is being destroyed.
        disconnect(m_audioRecorder.get(), nullptr, this, nullptr);
        m_audioRecorder->stop();
    }
    (void)m_writer.close();
    // The writer works on this file's descriptor, so it is closed before the file object goes.
    m_file.reset();
    if (!m_handedOver)
        removeUnclaimedFile();
}

AudioAttachmentRecorderViewControllerDelegate*
AudioAttachmentRecorderViewController::delegate() const
{
    return m_delegate.get();
}

void AudioAttachmentRecorderViewController::setDelegate(
    AudioAttachmentRecorderViewControllerDelegate* delegate)
{
    m_delegate.set(delegate);
}

QString AudioAttachmentRecorderViewController::soundFilePath() const
{
    return m_soundFilePath;
}

bool AudioAttachmentRecorderViewController::isRecording() const
{
    return m_recording;
}

// Counts frames written, not clock time: 66150 frames at 44100 Hz read as 1.5 s.
double AudioAttachmentRecorderViewController::currentTime() const
{
    return double(m_writer.frames()) / AudioIo::kSampleRate;
}

QLabel* AudioAttachmentRecorderViewController::currentTimeLabel() const
{
    return m_currentTimeLabel;
}

UIBarButtonItem* AudioAttachmentRecorderViewController::stopItem() const
{
    return m_stopItem;
}

// The base class runs first because makeTimeLabel() puts its label on the stage built there. A
// repeated call finds m_stopItem set and adds nothing.
void AudioAttachmentRecorderViewController::loadView()
{
    AudioAttachmentViewController::loadView();
    if (m_stopItem)
        return;
    m_stopItem = plainBarButtonItem(Strings::text("StopButtonTitle"));
    connect(m_stopItem, &UIBarButtonItem::clicked, this,
            &AudioAttachmentRecorderViewController::stopItemClick);
    setToolbarItems({new UIBarButtonItem(UIBarButtonItem::SystemItem::FlexibleSpace), m_stopItem,
                     new UIBarButtonItem(UIBarButtonItem::SystemItem::FlexibleSpace)});
    // The frame spans x 120 to 420, so its middle, 270, is also the middle of the 540-wide stage.
    m_currentTimeLabel = makeTimeLabel(QRect(120, 300, 300, 60), 44, Qt::AlignHCenter);
}

void AudioAttachmentRecorderViewController::viewWillAppear()
{
    // Leaving without Stop would leave the recording running behind the editor.
    navigationItem()->setLeftBarButtonItem(nullptr, true);
    AudioAttachmentViewController::viewWillAppear();
}

void AudioAttachmentRecorderViewController::viewDidAppear()
{
    AudioAttachmentViewController::viewDidAppear();
    if (!m_started)
        startRecording();
}

void AudioAttachmentRecorderViewController::startRecording()
{
    // Set before anything can fail, so a failed start is not tried again on a later appearance.
    m_started = true;
    m_file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(kFileTemplate));
    // The file has to outlive m_file, because the delegate may move it after this page is gone.
    m_file->setAutoRemove(false);
    if (!m_file->open()) {
        logMessage(QStringLiteral("Recorder: no temporary file (%1)").arg(m_file->errorString()));
        m_file.reset();
        return;
    }
    m_soundFilePath = m_file->fileName();
    if (!m_writer.openForWriting(m_file->handle()))
        return;

    m_audioRecorder = AudioIo::makeSource();
    if (!m_audioRecorder)
        return;
    connect(m_audioRecorder.get(), &AudioSource::samplesCaptured, this,
            &AudioAttachmentRecorderViewController::samplesCaptured);
    connect(m_audioRecorder.get(), &AudioSource::failed, this,
            [this] { audioRecorderDidFinishRecording(false); });
    m_recording = m_audioRecorder->start();
    if (!m_recording)
        logMessage(QStringLiteral("Recorder: the sound input did not start"));
}

void AudioAttachmentRecorderViewController::samplesCaptured(const QByteArray& samples)
{
    if (!m_recording)
        return;
    const qint64 count = samples.size() / qsizetype(sizeof(qint16));
    // Mono makes one sample one frame. With 100 frames left of the 31,752,000 allowed, a buffer of
    // 441 is cut to 100, and the check at the end then finishes the recording.
    const qint64 take = std::min(count, AudioIo::kMaxRecordingFrames - m_writer.frames());
    if (take > 0) {
        // Samples are read in place only when the buffer lies on a sample boundary.
        QList<qint16> aligned;
        const auto* data = reinterpret_cast<const qint16*>(samples.constData());
        if (reinterpret_cast<quintptr>(samples.constData()) % alignof(qint16) != 0) {
            aligned.resize(qsizetype(take));
            std::memcpy(aligned.data(), samples.constData(), size_t(take) * sizeof(qint16));
            data = aligned.constData();
        }
        // Only the newest buffer counts; the meter timer picks its levels up through meterLevels()
        // at its own pace.
        m_levels = AudioIo::measureLevels(data, take);
        if (!m_writer.append(data, take)) {
            logMessage(QStringLiteral("Recorder: the recording could not be written"));
            audioRecorderDidFinishRecording(false);
            return;
        }
    }
    if (m_writer.frames() >= AudioIo::kMaxRecordingFrames)
        audioRecorderDidFinishRecording(true);
}

void AudioAttachmentRecorderViewController::stopItemClick()
{
    // Stopping hands over what the input still held, so it is stopped before the end.
    if (m_audioRecorder && m_recording)
        m_audioRecorder->stop();
    audioRecorderDidFinishRecording(true);
}

// `successfully` only decides whether a line is logged. The hand-over depends on the file, so
// sound captured before the input was lost still reaches the delegate if the writer closes
// properly.
void AudioAttachmentRecorderViewController::audioRecorderDidFinishRecording(bool successfully)
{
    if (m_finished)
        return;
    // Both flags change before stop(), which may emit the last samples from inside the call:
    // samplesCaptured() then ignores them, and a nested call of this method returns at the top.
    m_finished = true;
    m_recording = false;
    if (m_audioRecorder)
        m_audioRecorder->stop();
    m_levels = {};

    const bool written = m_writer.isOpen() && m_writer.close();
    if (m_file)
        m_file->close();
    if (!successfully)
        logMessage(QStringLiteral("Recorder: the recording broke off"));

    // Only a file that holds sound becomes a note.
    const bool hasSound = written && m_writer.frames() > 0 && !m_soundFilePath.isEmpty() &&
                          QFileInfo(m_soundFilePath).size() > 0;
    QPointer<AudioAttachmentRecorderViewController> self(this);
    if (hasSound) {
        if (AudioAttachmentRecorderViewControllerDelegate* receiver = delegate()) {
            // Set before the call: if the delegate destroys the page inside it, the destructor
            // must already know to leave the file alone.
            m_handedOver = true;
            receiver->audioAttachmentRecorderViewController(this, m_soundFilePath);
        }
    } else {
        removeUnclaimedFile();
    }
    if (!self)
        return;
    if (NavigationController* stack = navigationController()) {
        // The delegate may have changed the stack already; popping then would close some other
        // page.
        if (stack->topViewController() == this)
            stack->popViewController(true);
    }
}

AudioLevels AudioAttachmentRecorderViewController::meterLevels()
{
    return m_recording ? m_levels : AudioLevels{};
}

void AudioAttachmentRecorderViewController::levelsDrawn()
{
    if (m_currentTimeLabel)
        m_currentTimeLabel->setText(AudioAttachment::timeToString(currentTime()));
}

// May run twice for one page, after an empty recording and again in the destructor; the exists()
// check lets the second pass do nothing.
void AudioAttachmentRecorderViewController::removeUnclaimedFile()
{
    if (m_soundFilePath.isEmpty())
        return;
    if (QFile::exists(m_soundFilePath) && !QFile::remove(m_soundFilePath))
        logMessage(QStringLiteral("Recorder: could not remove %1").arg(m_soundFilePath));
}

} // namespace dorvask
