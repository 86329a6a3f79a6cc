/*
 * Shows a full-screen page that offers the app's editions for other devices and reports each
 * choice to analytics. The phone choice opens a link and leaves the page at once, while the
 * desktop and tablet choices compose a mail holding one or two links and leave only after the
 * composer reports that it was sent or saved. Links are looked up by key, and the same usability
 * check decides which offers show and whether a mail gets its second link. Positions are fixed
 * coordinates, applied again on each resize.
 */
#include "app/ProposalBuyOtherDeviceViewController.h"

#include "app/ExternalLinks.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "platform/Analytics.h"
#include "platform/MailComposer.h"
#include "ui/kit/ModalPresenter.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace dorvask {

namespace {

const QSize kDeviceButtonSize(250, 60);
const QSize kSkipButtonSize(220, 44);
// Ends in a separator because an action is appended to it, so a skip is logged as "Proposal buy
// version for Other Device - Skip Tap". Changing it renames all the events of this page.
const QString kEventPrefix = QStringLiteral("Proposal buy version for Other Device - ");

QString linkOf(const char* key)
{
    return ExternalLinks::address(key);
}

// Both values go into one arg() call, which fills the markers in a single pass. With chained
// calls, a percent sequence such as %20 in the link could be taken for a marker. Text and link are
// escaped first, so an & in an address becomes &amp; here.
QString htmlFragment(const QString& device, const char* linkKey)
{
    const QString link = linkOf(linkKey).toHtmlEscaped();
    return QStringLiteral("<p>%1 </p> <a href='%2'>%2</a>")
        .arg(Strings::text("GetDorvaskMailBody").arg(device, device).toHtmlEscaped(), link);
}

// The counterpart of htmlFragment for the plain body: the same text and link, left unescaped
// because an entity such as &amp; would show literally.
QString plainFragment(const QString& device, const char* linkKey)
{
    return QStringLiteral("%1\n%2").arg(Strings::text("GetDorvaskMailBody").arg(device, device),
                                        linkOf(linkKey));
}

bool hasLink(const char* key)
{
    return ExternalLinks::canOpen(linkOf(key));
}

// The match is exact and case-sensitive, and any other name falls through to the desktop edition.
// "Mac" takes that path, so a new device name needs its own test here.
const char* linkKeyOf(const QString& device)
{
    if (device == QLatin1String("iPad"))
        return ExternalLinks::kTabletEditionKey;
    if (device == QLatin1String("iPhone"))
        return ExternalLinks::kPhoneEditionKey;
    return ExternalLinks::kDesktopEditionKey;
}

} // namespace

ProposalBuyOtherDeviceViewController::ProposalBuyOtherDeviceViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setControllerType(kControllerTypeFullScreen);
    m_getDorvaskLabel = new QLabel(Strings::text("GetDorvaskTitle"), this);
    m_getDorvaskLabel->setObjectName(QStringLiteral("getDorvaskLabel"));
    QFont title = m_getDorvaskLabel->font();
    title.setBold(true);
    title.setPointSize(28);
    m_getDorvaskLabel->setFont(title);
    m_getDorvaskLabel->setAlignment(Qt::AlignCenter);
    m_forAllLabel = new QLabel(Strings::text("GetDorvaskSubTitle"), this);
    m_forAllLabel->setObjectName(QStringLiteral("forAllLabel"));
    m_forAllLabel->setAlignment(Qt::AlignCenter);
    m_forAllLabel->resize(600, 40);

    // Each button is made as a child of the page, so Qt deletes it along with the page.
    const auto button = [this](const QString& name, const char* key, const QSize& size) {
        auto* made = new QPushButton(Strings::text(key), this);
        made->setObjectName(name);
        made->resize(size);
        return made;
    };
    m_getiPhoneButton =
        button(QStringLiteral("getiPhoneButton"), "GetDorvaskGetLinkTitle", kDeviceButtonSize);
    m_ownButton =
        button(QStringLiteral("ownButton"), "GetDorvaskDownloadedTitle", kDeviceButtonSize);
    // This button only states what the user already has, so it is disabled and gets no click
    // connection below.
    m_ownButton->setEnabled(false);
    m_getMacButton =
        button(QStringLiteral("getMacButton"), "GetDorvaskGetLinkTitle", kDeviceButtonSize);
    m_getiPadButton =
        button(QStringLiteral("getiPadButton"), "GetDorvaskGetLinkTitle", kDeviceButtonSize);
    m_getiPadButton->hide();
    // Visibility is settled once, during construction. A link that becomes usable later does not
    // bring its button back on a page already made.
    m_getiPhoneButton->setVisible(hasLink(ExternalLinks::kPhoneEditionKey));
    // Its mail is about the desktop edition first of all.
    m_getMacButton->setVisible(hasLink(ExternalLinks::kDesktopEditionKey));
    m_skipButton = button(QStringLiteral("skipButton"), "OfxSkipButtonTitle", kSkipButtonSize);
    connect(m_getiPhoneButton, &QPushButton::clicked, this,
            &ProposalBuyOtherDeviceViewController::getiPhoneButtonTap);
    connect(m_getMacButton, &QPushButton::clicked, this,
            &ProposalBuyOtherDeviceViewController::getMacButtonTap);
    connect(m_getiPadButton, &QPushButton::clicked, this,
            &ProposalBuyOtherDeviceViewController::getiPadButtonTap);
    connect(m_skipButton, &QPushButton::clicked, this,
            &ProposalBuyOtherDeviceViewController::skipButtonTap);
}

ProposalBuyOtherDeviceViewController::~ProposalBuyOtherDeviceViewController() = default;

// True when at least one of the phone and desktop buttons would show. The tablet edition is not
// counted, since its button starts hidden: with only a tablet link the answer is false.
bool ProposalBuyOtherDeviceViewController::hasEditionToOffer()
{
    return hasLink(ExternalLinks::kPhoneEditionKey) || hasLink(ExternalLinks::kDesktopEditionKey);
}

void ProposalBuyOtherDeviceViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseViewController::resizeEvent(event);
    // Portrait needs a height strictly greater than the width: 768 by 1024 is portrait, while 1024
    // by 768 and a square page both get the landscape layout.
    reloadView(height() > width());
}

void ProposalBuyOtherDeviceViewController::reloadView(bool portrait)
{
    // The device buttons all take the phone button's size.
    const QSize size = m_getiPhoneButton->size();
    m_ownButton->resize(size);
    m_getMacButton->resize(size);
    m_getDorvaskLabel->setGeometry(0, 30, width(), 50);
    m_forAllLabel->move(m_forAllLabel->x(), 91);
    if (portrait) {
        m_getiPhoneButton->move(495, 250);
        m_ownButton->move(495, 480);
        m_getMacButton->move(495, 713);
        m_skipButton->move(279, 919);
    } else {
        // The device buttons form a row here: at 250 wide, the first ends at 327 and the next
        // starts at 404. The skip button shares the middle one's left edge. In portrait they stack
        // in a column at x 495 instead.
        m_getiPhoneButton->move(77, 563);
        m_ownButton->move(404, 563);
        m_getMacButton->move(735, 563);
        m_skipButton->move(404, 678);
    }
}

QString ProposalBuyOtherDeviceViewController::bodyiPad()
{
    return htmlFragment(QStringLiteral("iPad"), ExternalLinks::kTabletEditionKey);
}

QString ProposalBuyOtherDeviceViewController::bodyiPhone()
{
    return htmlFragment(QStringLiteral("iPhone"), ExternalLinks::kPhoneEditionKey);
}

QString ProposalBuyOtherDeviceViewController::bodyMac()
{
    return htmlFragment(QStringLiteral("Mac"), ExternalLinks::kDesktopEditionKey);
}

// Closes without waiting for or checking the outcome of opening the link, unlike the mail choices.
void ProposalBuyOtherDeviceViewController::getiPhoneButtonTap()
{
    Analytics::instance().logEvent(kEventPrefix + QStringLiteral("iPhone Tap"));
    ExternalLinks::open(linkOf(ExternalLinks::kPhoneEditionKey));
    close();
}

void ProposalBuyOtherDeviceViewController::getMacButtonTap()
{
    Analytics::instance().logEvent(kEventPrefix + QStringLiteral("Mac Tap"));
    // The subject and first link are for the desktop edition, and the phone link follows if it is
    // usable. The first link is not checked again in sendEmail, since this button shows only when
    // the desktop link is usable.
    sendEmail(QStringLiteral("Mac"), QStringLiteral("Mac"), QStringLiteral("iPhone"));
}

void ProposalBuyOtherDeviceViewController::getiPadButtonTap()
{
    Analytics::instance().logEvent(kEventPrefix + QStringLiteral("iPad Tap"));
    sendEmail(QStringLiteral("iPad"), QStringLiteral("iPad"), QStringLiteral("Mac"));
}

void ProposalBuyOtherDeviceViewController::skipButtonTap()
{
    Analytics::instance().logEvent(kEventPrefix + QStringLiteral("Skip Tap"));
    close();
}

// Builds the HTML and plain bodies in parallel, so a change to one needs the same change in the
// other. The device names only the subject, while the two keys choose the links and their order.
void ProposalBuyOtherDeviceViewController::sendEmail(const QString& device, const QString& firstKey,
                                                     const QString& secondKey)
{
    const std::shared_ptr<MailComposer> composer = MailComposer::current();
    // Without a way to send, the page stays open after the alert, so the user can still pick
    // another offer or skip.
    if (!composer->canSendMail()) {
        ShellHooks::current()->showErrorAlertWihMessage(Strings::text("EmailNotConfiguredMessage"));
        return;
    }
    MailMessage message;
    message.subject = Strings::text("GetDorvaskMailTitle").arg(device, device);
    const char* first = linkKeyOf(firstKey);
    const char* second = linkKeyOf(secondKey);
    message.htmlBody = htmlFragment(firstKey, first);
    // The desktop mail program gets the text, with the links written out.
    message.body = plainFragment(firstKey, first);
    // An edition without an address is left out rather than mailed as an empty link.
    if (hasLink(second)) {
        message.htmlBody += QStringLiteral("<p>") + htmlFragment(secondKey, second);
        message.body += QStringLiteral("\n\n") + plainFragment(secondKey, second);
    }
    // The result may arrive after the page has been destroyed. The guarded pointer is then null
    // and the result is dropped, where a captured raw pointer would dangle.
    const QPointer<ProposalBuyOtherDeviceViewController> page(this);
    composer->send(message, this, [page](const MailResult& result) {
        if (page)
            page->mailFinished(result);
    });
}

void ProposalBuyOtherDeviceViewController::mailFinished(const MailResult& result)
{
    switch (result.status) {
    case MailResult::Status::Sent:
        // Handed to the mail program counts as sent.
        Analytics::instance().logEvent(kEventPrefix + QStringLiteral("send email"));
        close();
        break;
    case MailResult::Status::Saved:
        ShellHooks::current()->showAlertWithMessage(
            Strings::text("MailSavedMessage").arg(result.savedFilePath));
        close();
        break;
    // A failure leaves the page open, so the choice can be tried again.
    case MailResult::Status::Failed:
        ShellHooks::current()->showErrorAlertWihMessage(result.errorDescription);
        break;
    }
}

// The shared way out for the phone link, the skip button and a sent or saved mail. Dismissal goes
// through the presenter that handles modal pages, not through QWidget's own close().
void ProposalBuyOtherDeviceViewController::close()
{
    ModalPresenter::current()->dismissModal(this, true);
}

QPushButton* ProposalBuyOtherDeviceViewController::getiPhoneButton() const
{
    return m_getiPhoneButton;
}

QPushButton* ProposalBuyOtherDeviceViewController::ownButton() const
{
    return m_ownButton;
}

QPushButton* ProposalBuyOtherDeviceViewController::getMacButton() const
{
    return m_getMacButton;
}

QPushButton* ProposalBuyOtherDeviceViewController::getiPadButton() const
{
    return m_getiPadButton;
}

QPushButton* ProposalBuyOtherDeviceViewController::skipButton() const
{
    return m_skipButton;
}

} // namespace dorvask
