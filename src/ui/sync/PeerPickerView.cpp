/*
 * Stands between the user and a PeerSession. The session's signals fill the list, raise a yes/no
 * question or end a wait, and clicks go back to it as calls. A chosen peer goes from
 * connectToChosen() through connectTo() to showWaiting(), and the wait stays on screen until the
 * user stops it or the session fails, changes state or has a code ready. The open question is kept
 * in m_asking, which tells answer() what a yes or no belongs to. The session is held weakly and
 * not owned, so it is tested before each later use.
 */
#include "ui/sync/PeerPickerView.h"

#include "foundation/Strings.h"
#include "platform/PeerSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkInterface>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvask {

namespace {

// The row's text is only for reading. What connectToChosen() dials is kept in these roles, which
// start at Qt::UserRole, the first one Qt leaves to applications.
constexpr int kHostRole = Qt::UserRole;
constexpr int kPortRole = Qt::UserRole + 1;
constexpr int kNameRole = Qt::UserRole + 2;
// More addresses than this only crowd the line; the first ones are the likely ones.
constexpr qsizetype kMaxShownAddresses = 3;

// An IPv4 peer reached over a dual-stack socket reports itself as ::ffff:a.b.c.d.
QString readableHost(const QString& host)
{
    QHostAddress address(host);
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : host;
}

} // namespace

// The session's signals are connected with this view as context, so those connections end with
// whichever of the two goes first.
PeerPickerView::PeerPickerView(PeerSession& session, std::function<void()> cancelled,
                               QWidget* parent)
    : QWidget(parent)
    , m_session(&session)
    , m_cancelled(std::move(cancelled))
{
    setObjectName(QStringLiteral("PeerPickerView"));
    // A light paper of its own over the sheet, and a hint dark enough to read in the field.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(246, 239, 226));
    colours.setColor(QPalette::PlaceholderText, QColor(96, 96, 96));
    setPalette(colours);
    // A child widget does not fill its background by default. Without this the Window colour set
    // above would not be painted and the sheet would show through.
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(Strings::text("PeerPickerTitle"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    m_ownAddress = new QLabel(this);
    m_ownAddress->setObjectName(QStringLiteral("ownAddressLabel"));
    m_ownAddress->setWordWrap(true);
    m_ownAddress->setAlignment(Qt::AlignCenter);
    m_ownAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With port 0 there is no address to offer, so the label stays empty.
    if (const quint16 port = session.serverPort(); port != 0)
        m_ownAddress->setText(Strings::text("PeerPickerOwnAddress")
                                  .arg(ownAddresses(port).join(QStringLiteral(", "))));
    layout->addWidget(m_ownAddress);
    m_peers = new QListWidget(this);
    layout->addWidget(m_peers);
    auto* addressRow = new QHBoxLayout;
    m_address = new QLineEdit(this);
    m_address->setPlaceholderText(Strings::text("PeerPickerAddressPlaceholder"));
    addressRow->addWidget(m_address);
    m_connect = new QPushButton(Strings::text("PeerPickerConnect"), this);
    addressRow->addWidget(m_connect);
    layout->addLayout(addressRow);
    // While the other side decides whether to take this one: what this side waits for, and a way
    // to stop waiting.
    auto* waitingRow = new QHBoxLayout;
    m_waiting = new QLabel(this);
    m_waiting->setObjectName(QStringLiteral("waitingLabel"));
    m_waiting->setWordWrap(true);
    waitingRow->addWidget(m_waiting, 1);
    m_stopWaiting = new QPushButton(Strings::text("CancelButtonTitle"), this);
    m_stopWaiting->setObjectName(QStringLiteral("stopWaitingButton"));
    waitingRow->addWidget(m_stopWaiting);
    layout->addLayout(waitingRow);
    // Starts with no wait shown. The call touches m_waiting, m_stopWaiting and m_connect, so all
    // three must exist by now.
    showWaiting(QString());
    m_question = new QLabel(this);
    m_question->setWordWrap(true);
    m_question->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_question);
    auto* answers = new QHBoxLayout;
    m_no = new QPushButton(Strings::text("NoButtonTitle"), this);
    m_yes = new QPushButton(Strings::text("YesButtonTitle"), this);
    answers->addWidget(m_no);
    answers->addWidget(m_yes);
    layout->addLayout(answers);
    m_cancel = new QPushButton(Strings::text("CancelButtonTitle"), this);
    layout->addWidget(m_cancel);
    // Hides the answer buttons until the session asks something. It needs m_question, m_yes and
    // m_no to be created first.
    ask(Asking::Nothing, QString());

    connect(m_connect, &QPushButton::clicked, this, &PeerPickerView::connectToChosen);
    // Return in the typed address connects, as the button beside it does.
    connect(m_address, &QLineEdit::returnPressed, m_connect, &QPushButton::click);
    connect(m_peers, &QListWidget::itemDoubleClicked, this, &PeerPickerView::connectToChosen);
    connect(m_yes, &QPushButton::clicked, this, [this] { answer(true); });
    connect(m_no, &QPushButton::clicked, this, [this] { answer(false); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_cancelled)
            m_cancelled();
    });
    connect(m_stopWaiting, &QPushButton::clicked, this, [this] {
        showWaiting(QString());
        if (m_session)
            m_session->cancelConnect();
    });
    // The other side answered, one way or the other, or the line never came up.
    connect(&session, &PeerSession::sessionFailed, this, [this] { showWaiting(QString()); });
    connect(&session, &PeerSession::stateChanged, this, [this] { showWaiting(QString()); });

    connect(&session, &PeerSession::peerFound, this,
            [this](const QString& name, const QString& host, quint16 port) {
                // Host and port together identify a row. A peer reported again is dropped and its
                // row keeps the first name, while the same host on another port gets a row of its
                // own.
                for (int i = 0; i < m_peers->count(); ++i) {
                    const QListWidgetItem* item = m_peers->item(i);
                    if (item->data(kHostRole).toString() == host &&
                        item->data(kPortRole).toUInt() == port)
                        return;
                }
                // Two machines may carry one name; the address tells them apart.
                auto* item = new QListWidgetItem(
                    QStringLiteral("%1 (%2)").arg(name, readableHost(host)), m_peers);
                // Stores the host as it was reported, not the readable form in the text, so that
                // the comparison above matches when the peer is reported again.
                item->setData(kHostRole, host);
                item->setData(kPortRole, port);
                item->setData(kNameRole, name);
            });
    connect(&session, &PeerSession::peerRequest, this, [this](const QString& name) {
        ask(Asking::Peer, Strings::text("PeerPickerAccept").arg(name));
    });
    // A code means the other side has answered, so the waiting line goes before the question about
    // the code appears.
    connect(&session, &PeerSession::codeReady, this, [this](const QString& code) {
        showWaiting(QString());
        ask(Asking::Code, Strings::text("PeerPickerCodeTitle").arg(code));
    });
}

QStringList PeerPickerView::ownAddresses(quint16 port)
{
    QStringList addresses;
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        const auto flags = face.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : face.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol &&
                addresses.size() < kMaxShownAddresses)
                addresses.append(QStringLiteral("%1:%2").arg(address.toString()).arg(port));
        }
    }
    // The list is never empty, so the label has something to show even on a machine with IPv6
    // addresses only.
    if (addresses.isEmpty())
        addresses.append(QStringLiteral("127.0.0.1:%1").arg(port));
    return addresses;
}

void PeerPickerView::ask(Asking asking, const QString& text)
{
    m_asking = asking;
    m_question->setText(text);
    m_yes->setVisible(asking != Asking::Nothing);
    m_no->setVisible(asking != Asking::Nothing);
}

void PeerPickerView::connectToChosen()
{
    if (!m_session)
        return;
    // A typed address wins over the list: "host:port", the port after the last colon.
    const QString typed = m_address->text().trimmed();
    if (!typed.isEmpty()) {
        // The last colon is the one that counts because IPv6 hosts contain colons: [fe80::1]:5000
        // splits into [fe80::1] and 5000. A colon in first place means no host and is refused.
        const qsizetype colon = typed.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const uint port = colon > 0 ? typed.mid(colon + 1).toUInt(&ok) : 0;
        // The range is checked before the cast to quint16, which would turn 70000 into 4464.
        // Refused text ends the call and does not fall back to the selected row.
        if (!ok || port == 0 || port > 65535)
            return;
        QString host = typed.left(colon);
        // The brackets only set the host apart from the port, so [fe80::1] is passed on as
        // fe80::1.
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        connectTo(host, quint16(port), typed);
        return;
    }
    if (const QListWidgetItem* item = m_peers->currentItem())
        connectTo(item->data(kHostRole).toString(), quint16(item->data(kPortRole).toUInt()),
                  item->data(kNameRole).toString());
}

void PeerPickerView::connectTo(const QString& host, quint16 port, const QString& name)
{
    // One peer at a time: a second click while the first one decides changes nothing.
    if (!m_session || m_session->isAwaitingAcceptance())
        return;
    m_session->connectToPeer(host, port);
    // An empty name would mean no wait to showWaiting(), so the host stands in for it. The line is
    // shown after the call because a stateChanged raised during connectToPeer() would hide it
    // again.
    showWaiting(name.isEmpty() ? host : name);
}

void PeerPickerView::showWaiting(const QString& name)
{
    const bool waiting = !name.isEmpty();
    m_waiting->setText(waiting ? Strings::text("PeerPickerWaitingForAccept").arg(name) : QString());
    m_waiting->setVisible(waiting);
    m_stopWaiting->setVisible(waiting);
    // Return in the address field goes through this button's click(), which does nothing while the
    // button is disabled. A double click in the list bypasses the button and relies on the test in
    // connectTo().
    m_connect->setEnabled(!waiting);
}

void PeerPickerView::answer(bool yes)
{
    if (!m_session)
        return;
    // ask() resets m_asking, so the kind of question is read first. The old question is cleared
    // before the session is called, so that a new one raised during that call is not wiped
    // afterwards.
    const Asking asking = m_asking;
    ask(Asking::Nothing, QString());
    if (asking == Asking::Peer) {
        if (yes)
            m_session->acceptPeer();
        else
            m_session->rejectPeer();
    } else if (asking == Asking::Code) {
        // Both answers go through one call here, so a no is reported to the session too.
        m_session->confirmCode(yes);
    }
}

} // namespace dorvask
