#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace dorvask {

class PeerSession;

// The peer picker of a device sync: the machines that announce themselves, a field for one
// typed as host:port, the question whether to accept a peer that asks, and the code both
// screens must show before anything is exchanged.
class PeerPickerView : public QWidget
{
    Q_OBJECT

public:
    PeerPickerView(PeerSession& session, std::function<void()> cancelled,
                   QWidget* parent = nullptr);

    // What the picker shows and asks, for tests and for a look.
    [[nodiscard]] QListWidget* peerList() const { return m_peers; }
    // Where the other machine reaches this one: its addresses and the session's port.
    [[nodiscard]] QLabel* ownAddressLabel() const { return m_ownAddress; }
    // This machine's addresses on the local network as "address:port" for the port, the
    // loopback address when it has none.
    [[nodiscard]] static QStringList ownAddresses(quint16 port);
    [[nodiscard]] QLineEdit* addressField() const { return m_address; }
    [[nodiscard]] QLabel* questionLabel() const { return m_question; }
    [[nodiscard]] QPushButton* connectButton() const { return m_connect; }
    [[nodiscard]] QPushButton* yesButton() const { return m_yes; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    // While this side waits for the other one to accept it: the line that says so, and the
    // button that stops waiting.
    [[nodiscard]] QLabel* waitingLabel() const { return m_waiting; }
    [[nodiscard]] QPushButton* stopWaitingButton() const { return m_stopWaiting; }

private:
    enum class Asking
    {
        Nothing,
        Peer,
        Code,
    };

    void connectToChosen();
    void connectTo(const QString& host, quint16 port, const QString& name);
    void answer(bool yes);
    void ask(Asking asking, const QString& text);
    // Shows or hides the wait for the other side's answer.
    void showWaiting(const QString& name);

    QPointer<PeerSession> m_session;
    std::function<void()> m_cancelled;
    QListWidget* m_peers = nullptr;
    QLabel* m_ownAddress = nullptr;
    QLineEdit* m_address = nullptr;
    QPushButton* m_connect = nullptr;
    QLabel* m_question = nullptr;
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_waiting = nullptr;
    QPushButton* m_stopWaiting = nullptr;
    Asking m_asking = Asking::Nothing;
};

} // namespace dorvask
