#pragma once

#include "sync/SyncPicker.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/sync/PeerPickerView.h"

#include <QLabel>
#include <QPointer>
#include <QTextEdit>

#include <memory>

namespace dorvask {

// The screen from which the user synchronises the open profile with another machine: a help
// text, a sync button, and the peer picker, which comes up as soon as the screen shows.
class SyncViewController : public UIBaseViewController, public SyncPickerUi
{
    Q_OBJECT

public:
    // The sync is for the open profile unless the context names another.
    explicit SyncViewController(QWidget* parent = nullptr,
                                SyncPickerContext context = SyncPickerContext());
    ~SyncViewController() override;

    // The user default naming the port on which machines announce themselves; 0 or none
    // announces nothing (peers are then typed in as host:port).
    [[nodiscard]] static QString discoveryPortKey();
    // The user default naming the port other machines connect to; without one it is the
    // discovery port's number, so that one firewall rule for both is enough.
    [[nodiscard]] static QString syncPortKey();
    // The open profile, this machine, and the ports of the settings.
    [[nodiscard]] static SyncPickerContext defaultContext();

    [[nodiscard]] SyncPicker* syncPicker() const { return m_syncPicker.get(); }
    [[nodiscard]] UIThemeButton* closeButton() const { return m_closeButton; }
    [[nodiscard]] UIThemeButton* syncButton() const { return m_syncButton; }
    [[nodiscard]] QTextEdit* infoTextView() const { return m_infoTextView; }
    // The picker while it is shown.
    [[nodiscard]] PeerPickerView* peerPicker() const { return m_peerPicker; }
    // The first-sync question while it is shown.
    [[nodiscard]] UICustomAlertView* firstSyncQuestion() const { return m_firstQuestion; }
    // How the last sync ended, once one did.
    [[nodiscard]] QLabel* outcomeLabel() const { return m_outcomeLabel; }

    void syncButtonTap();
    void closeButtonClick();

    // SyncPickerUi
    void showPeerPicker(PeerSession& session) override;
    void dismissPeerPicker() override;
    void showFirstSyncQuestion(const FirstSyncQuestion& question,
                               std::function<void(int buttonIndex)> answer) override;
    void hideFirstSyncQuestion() override;
    void closeSyncScreen() override;

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createSyncPicker();
    void startPicker();
    void placePeerPicker();
    void showOutcome(bool success);

    SyncPickerContext m_context;
    std::unique_ptr<SyncPicker> m_syncPicker;
    QPointer<UIThemeButton> m_closeButton;
    QPointer<UIThemeButton> m_syncButton;
    QPointer<QTextEdit> m_infoTextView;
    QPointer<PeerPickerView> m_peerPicker;
    QPointer<QLabel> m_outcomeLabel;
    QPointer<UICustomAlertView> m_firstQuestion;
    std::function<void(int)> m_firstAnswer;
};

} // namespace dorvask
