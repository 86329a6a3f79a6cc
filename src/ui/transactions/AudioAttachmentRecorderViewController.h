#pragma once

#include "foundation/WeakDelegate.h"
#include "ui/transactions/AudioAttachmentViewController.h"
#include "ui/transactions/CafFile.h"

#include <QPointer>
#include <QString>

#include <memory>

class QLabel;
class QTemporaryFile;

namespace dorvask {

class AudioAttachmentRecorderViewControllerDelegate;
class AudioSource;
class UIBarButtonItem;

// Records one voice note. Recording starts when the page first appears and ends with Stop, or by
// itself after AudioIo::kMaxRecordingFrames (twelve minutes); either way the page hands the
// file to its delegate and closes. The page has no back button: Stop is the way out.
//
// Each recording goes to a fresh file only this user can read, in the system's temporary
// folder. A recording that produced no sound (no input, nothing captured, the file could not
// be written) is reported to nobody and its file is removed; so is a file the page never
// handed over, when the page goes.
class AudioAttachmentRecorderViewController : public AudioAttachmentViewController
{
    Q_OBJECT

public:
    explicit AudioAttachmentRecorderViewController(QWidget* parent = nullptr);
    ~AudioAttachmentRecorderViewController() override;

    [[nodiscard]] AudioAttachmentRecorderViewControllerDelegate* delegate() const;
    void setDelegate(AudioAttachmentRecorderViewControllerDelegate* delegate);

    // The file of this page's recording; empty before it started or when no file could be
    // made.
    [[nodiscard]] QString soundFilePath() const;
    [[nodiscard]] bool isRecording() const;
    // Seconds recorded so far.
    [[nodiscard]] double currentTime() const;

    // Null until the view is loaded.
    [[nodiscard]] QLabel* currentTimeLabel() const;
    [[nodiscard]] UIBarButtonItem* stopItem() const;

    void viewWillAppear() override;
    // Starts the recording on the first appearance.
    void viewDidAppear() override;

    // Stop: ends the recording, hands it over and closes the page, whether or not anything
    // was recorded.
    void stopItemClick();
    // The end of a recording (Stop, the length limit or a lost input); runs once.
    void audioRecorderDidFinishRecording(bool successfully);

protected:
    void loadView() override;
    AudioLevels meterLevels() override;
    void levelsDrawn() override;

private:
    void startRecording();
    void samplesCaptured(const QByteArray& samples);
    void removeUnclaimedFile();

    WeakDelegate<AudioAttachmentRecorderViewControllerDelegate> m_delegate;

    std::unique_ptr<AudioSource> m_audioRecorder;
    std::unique_ptr<QTemporaryFile> m_file;
    CafFile m_writer;
    QString m_soundFilePath;
    QPointer<QLabel> m_currentTimeLabel;
    QPointer<UIBarButtonItem> m_stopItem;
    AudioLevels m_levels;
    bool m_started = false;
    bool m_recording = false;
    bool m_finished = false;
    bool m_handedOver = false;
};

} // namespace dorvask
