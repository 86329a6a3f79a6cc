#pragma once

#include "foundation/WeakDelegate.h"
#include "ui/transactions/AudioAttachmentViewController.h"
#include "ui/transactions/PcmSound.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class QLabel;
class QProgressBar;

namespace dorvask {

class AudioAttachment;
class AudioAttachmentPlayerViewControllerDelegate;
class AudioSink;
class UIBarButtonItem;
class UICustomAlertView;

// Plays the voice notes of an object, one at a time: starts the selected note when the page
// appears, steps backwards and forwards through the notes (round the ends) and deletes the
// selected one through the delegate after asking. The page closes itself once its last note is
// deleted. The title reads "<number> <FromTitle> <count>".
class AudioAttachmentPlayerViewController : public AudioAttachmentViewController
{
    Q_OBJECT

public:
    using ItemList = QList<std::shared_ptr<AudioAttachment>>;

    explicit AudioAttachmentPlayerViewController(QWidget* parent = nullptr);
    ~AudioAttachmentPlayerViewController() override;

    [[nodiscard]] AudioAttachmentPlayerViewControllerDelegate* delegate() const;
    void setDelegate(AudioAttachmentPlayerViewControllerDelegate* delegate);

    [[nodiscard]] ItemList items() const;
    // Empty entries are left out.
    void setItems(const ItemList& items);
    // Kept within the items.
    [[nodiscard]] int selectedIndex() const;
    void setSelectedIndex(int selectedIndex);
    [[nodiscard]] std::shared_ptr<AudioAttachment> selectedItem() const;

    [[nodiscard]] bool isPlaying() const;
    // Where the playing note is, in seconds, and that as a share of the note; 0 when nothing
    // plays.
    [[nodiscard]] double currentTime() const;
    [[nodiscard]] double progress() const;

    // Null until the view is loaded.
    [[nodiscard]] UIBarButtonItem* playItem() const;
    [[nodiscard]] UIBarButtonItem* stopItem() const;
    [[nodiscard]] UIBarButtonItem* rewindItem() const;
    [[nodiscard]] UIBarButtonItem* fastForwardItem() const;
    [[nodiscard]] UIBarButtonItem* trashItem() const;
    [[nodiscard]] QLabel* currentTimeLabel() const;
    [[nodiscard]] QLabel* totalTimeLabel() const;
    // The open delete question; null when none is open.
    [[nodiscard]] UICustomAlertView* deleteSheet() const;

    // Sets the title and the total time, and starts the selected note.
    void viewDidAppear() override;
    // Leaving the page stops the note.
    void viewWillDisappear() override;

    void playCurrentSound();
    void playItemClick();
    void stopItemClick();
    // The note before the selected one (the last after the first), the next one (the first
    // after the last); a playing note gives way to the newly selected one.
    void leftItemClick();
    void rightItemClick();
    // Asks whether to delete the selected note: "CancelButtonTitle" (index 0) or
    // "DeleteShortButtonTitle" (index 1).
    void deleteItemClick();
    // The answer to the delete question.
    void actionSheetClickedButtonAtIndex(int buttonIndex);
    void audioPlayerDidFinishPlaying(bool successfully);

protected:
    void loadView() override;
    AudioLevels meterLevels() override;
    void levelsDrawn() override;

private:
    void refreshTitleAndTotalTime();
    void stopPlaying();
    void updatePlayButtons();

    WeakDelegate<AudioAttachmentPlayerViewControllerDelegate> m_delegate;

    bool m_isPlaying = false;
    ItemList m_items;
    int m_selectedIndex = 0;
    std::unique_ptr<AudioSink> m_audioPlayer;
    std::optional<PcmSound> m_sound;
    QPointer<UIBarButtonItem> m_playItem;
    QPointer<UIBarButtonItem> m_stopItem;
    QPointer<UIBarButtonItem> m_rewindItem;
    QPointer<UIBarButtonItem> m_fastForwardItem;
    QPointer<UIBarButtonItem> m_trashItem;
    QPointer<QLabel> m_currentTimeLabel;
    QPointer<QLabel> m_totalTimeLabel;
    QPointer<QProgressBar> m_timeProgress;
    QPointer<UICustomAlertView> m_deleteSheet;
};

} // namespace dorvask
