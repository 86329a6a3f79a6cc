/*
 * Shows web pages as rich or plain text under a toolbar and keeps its own back and forward lists.
 * The first address, clicked links and redirects must pass shouldStartLoadWithRequest(); history
 * steps go straight to load(). One request runs at a time: readPage() gathers its bytes, and
 * finishLoad() shows the page and only then moves the history, so a failed or cancelled load
 * leaves the lists and the current page as they were. m_reply is set while a request runs and is
 * cleared before its end is reported to listeners.
 */
#include "app/WebBrowserViewController.h"

#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/Messager.h"
#include "ui/kit/NavigationToolbar.h"
#include "ui/kit/UIActivityIndicatorView.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"

#include <QDesktopServices>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTextBrowser>

#include <algorithm>

namespace dorvask {

namespace {

const QRectF kActivityIndicatorFrame(65, 6, 32, 32);

// The page as rich text. Nothing the page names is fetched: no pictures from the network, and
// no file of this machine that a relative address might point at.
class PageView : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override
    {
        Q_UNUSED(type)
        Q_UNUSED(name)
        return {};
    }
};

bool isHtml(const QNetworkReply& reply, const QByteArray& page)
{
    const QString type = reply.header(QNetworkRequest::ContentTypeHeader).toString().toLower();
    if (type.startsWith(QLatin1String("text/html")) ||
        type.startsWith(QLatin1String("application/xhtml")))
        return true;
    // A declared type settles the matter, so markup sent as text/plain is shown as plain text. The
    // content is searched only when the header is missing, and then only its first 512 bytes.
    if (!type.isEmpty())
        return false;
    return page.left(512).toLower().contains("<html");
}

} // namespace

WebBrowserViewController::WebBrowserViewController(QWidget* parent)
    : UIBaseViewController(parent)
    , m_network(new QNetworkAccessManager(this))
{
    // Pages go to servers this program does not know; never fall back to a weaker redirect.
    m_network->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

WebBrowserViewController::~WebBrowserViewController()
{
    if (m_reply) {
        // abort() emits finished() at once; disconnecting first keeps finishLoad() from running on
        // an object that is being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

QString WebBrowserViewController::url() const
{
    return m_url;
}

void WebBrowserViewController::setUrl(const QString& url)
{
    // Only stored. viewDidLoad() reads it, so it has to be set before the view is loaded; later
    // changes reach only actionButtonClick(), and that only until a page has been shown.
    m_url = url;
}

bool WebBrowserViewController::isPopover() const
{
    return m_isPopover;
}

void WebBrowserViewController::setIsPopover(bool isPopover)
{
    // Has to be set before the view is loaded, because viewDidLoad() chooses the toolbar's items
    // by it.
    m_isPopover = isPopover;
}

NavigationToolbar* WebBrowserViewController::toolBar() const
{
    return m_toolBar;
}

QTextBrowser* WebBrowserViewController::webView() const
{
    return m_webView;
}

UIBarButtonItem* WebBrowserViewController::backButton() const
{
    return m_backButton;
}

UIBarButtonItem* WebBrowserViewController::forwardButton() const
{
    return m_forwardButton;
}

UIBarButtonItem* WebBrowserViewController::textButton() const
{
    return m_textButton;
}

// This button and the close button are created only for a screen that is not a popover.
UIBarButtonItem* WebBrowserViewController::actionButton() const
{
    return m_actionButton;
}

UIBarButtonItem* WebBrowserViewController::closeButton() const
{
    return m_closeButton;
}

UIActivityIndicatorView* WebBrowserViewController::activityIndicator() const
{
    return m_activityIndicator;
}

QUrl WebBrowserViewController::currentUrl() const
{
    return m_current;
}

bool WebBrowserViewController::isLoading() const
{
    return m_reply != nullptr;
}

bool WebBrowserViewController::canGoBack() const
{
    return !m_backList.isEmpty();
}

bool WebBrowserViewController::canGoForward() const
{
    return !m_forwardList.isEmpty();
}

bool WebBrowserViewController::isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // The host check refuses an address such as "http:page", which has a web scheme but names no
    // server.
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString WebBrowserViewController::storeWebHost()
{
    return UserDefaults::standard().stringForKey(QLatin1String(kStoreWebHostKey)).trimmed();
}

// More than a test: an address on the store's host is opened in the system browser and answered
// with false. Ask once for each navigation, or the page opens twice.
bool WebBrowserViewController::shouldStartLoadWithRequest(const QUrl& url)
{
    // Only web pages: a file, a mail address or another program's scheme is never opened from
    // a page this program does not control.
    if (!isWebAddress(url))
        return false;
    const QString store = storeWebHost();
    // The whole host must match apart from case, so a subdomain of the store's host is loaded here
    // like other pages. With no host stored the rule is off.
    if (!store.isEmpty() && url.host().compare(store, Qt::CaseInsensitive) == 0) {
        // The store's pages belong in the system browser, as they are.
        QDesktopServices::openUrl(url);
        return false;
    }
    return true;
}

void WebBrowserViewController::loadView()
{
    UIBaseViewController::loadView();

    m_toolBar = new NavigationToolbar(this);
    m_webView = new PageView(this);
    // With both settings off the text browser only reports a click, and linkClicked() decides what
    // happens to it.
    m_webView->setOpenLinks(false);
    m_webView->setOpenExternalLinks(false);
    connect(m_webView, &QTextBrowser::anchorClicked, this, &WebBrowserViewController::linkClicked);

    m_backButton = UIConfiguration::barButtonItemWithImage(
        KitImages::imageNamed(QStringLiteral("arrowLeft.png")), false);
    m_backButton->setParent(this);
    // Both history buttons start disabled because the lists are empty; endLoad() sets them again
    // after each load.
    m_backButton->setEnabled(false);
    connect(m_backButton, &UIBarButtonItem::clicked, this,
            &WebBrowserViewController::backButtonClick);
    m_forwardButton = UIConfiguration::barButtonItemWithImage(
        KitImages::imageNamed(QStringLiteral("arrowRight.png")), false);
    m_forwardButton->setParent(this);
    m_forwardButton->setEnabled(false);
    connect(m_forwardButton, &UIBarButtonItem::clicked, this,
            &WebBrowserViewController::forwardButtonClick);

    m_titleView = new QLabel;
    m_titleView->setFont(UIConfiguration::boldSystemFontOfSize(17));
    m_titleView->setAlignment(Qt::AlignCenter);
    m_textButton = new UIBarButtonItem(m_titleView, this);

    m_activityIndicator = new UIActivityIndicatorView(UIActivityIndicatorView::Style::Gray, this);
    m_activityIndicator->setFrame(kActivityIndicatorFrame);
    m_activityIndicator->setHidesWhenStopped(true);
    // Comes last because it uses the title, the buttons and the indicator made above and may start
    // the first load.
    viewDidLoad();
}

void WebBrowserViewController::viewDidLoad()
{
    m_titleView->setText(titleText());
    m_titleView->adjustSize();

    auto flexible = [this] {
        auto* space = new UIBarButtonItem(UIBarButtonItem::SystemItem::FlexibleSpace, this);
        m_spaces.append(space);
        return space;
    };
    if (m_isPopover) {
        m_toolBar->setItems({flexible(), m_textButton, flexible(), m_backButton, m_forwardButton});
    } else {
        m_closeButton =
            UIConfiguration::barButtonItemWithText(Strings::text("CloseButtonTitle"), false);
        m_closeButton->setParent(this);
        connect(m_closeButton, &UIBarButtonItem::clicked, this,
                &WebBrowserViewController::closeButtonClick);
        m_actionButton = UIConfiguration::barButtonItemWithImage(
            KitImages::imageNamed(QStringLiteral("actionItem.png")), false);
        m_actionButton->setParent(this);
        connect(m_actionButton, &UIBarButtonItem::clicked, this,
                &WebBrowserViewController::actionButtonClick);
        m_toolBar->setItems({m_closeButton, flexible(), m_textButton, flexible(), m_actionButton,
                             m_backButton, m_forwardButton});
    }
    layoutViews();
    m_activityIndicator->raise();

    // fromUserInput() puts http before a bare host name, so an address without a scheme can pass
    // the check. An empty text gives an invalid address, and the screen then stays without a page.
    const QUrl address = QUrl::fromUserInput(m_url);
    if (shouldStartLoadWithRequest(address))
        load(address, Step::Open);
}

void WebBrowserViewController::showEvent(QShowEvent* event)
{
    UIBaseViewController::showEvent(event);
    layoutViews();
}

void WebBrowserViewController::refreshGui()
{
    UIBaseViewController::refreshGui();
    layoutViews();
}

void WebBrowserViewController::layoutViews()
{
    if (!m_toolBar || !m_webView)
        return;
    // A popover's screen takes the popover's content width; otherwise the page spans the screen.
    const int barWidth = m_isPopover && contentSizeForViewInPopover().width() > 0
                             ? contentSizeForViewInPopover().width()
                             : width();
    m_toolBar->setGeometry(0, 0, barWidth, kToolbarHeight);
    // A screen lower than the toolbar gives the page a height of 0 instead of a negative one.
    m_webView->setGeometry(0, kToolbarHeight, m_isPopover ? barWidth : width(),
                           std::max(0, height() - kToolbarHeight));
    m_toolBar->raise();
    if (m_activityIndicator)
        m_activityIndicator->raise();
}

void WebBrowserViewController::load(const QUrl& url, Step step)
{
    // Ends a request that is still running. Its listeners hear of the cancellation before
    // webViewDidStartLoad() announces the new request.
    cancelLoad();
    m_loadingUrl = url;
    m_loadingStep = step;
    m_page.clear();
    m_pageTooLarge = false;

    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        // A redirect is a navigation of its own and passes the same rule.
        if (m_reply && shouldStartLoadWithRequest(target)) {
            // Keeps the address really reached, so that the history and relative links work from
            // the redirect's target and not from the address first asked for.
            m_loadingUrl = target;
            // Under the user-verified policy Qt holds the redirect until this signal is emitted.
            emit m_reply->redirectAllowed();
        } else if (m_reply) {
            // Also reached for a target on the store's host, which the check has by then passed to
            // the system browser.
            cancelLoad();
        }
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &WebBrowserViewController::readPage);
    connect(m_reply, &QNetworkReply::finished, this, &WebBrowserViewController::finishLoad);

    if (m_activityIndicator)
        m_activityIndicator->startAnimating();
    emit webViewDidStartLoad();
}

void WebBrowserViewController::cancelLoad()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    // Cleared first, so isLoading() is already false for whoever hears of the failure. The
    // disconnect has to come before abort(), whose immediate finished() would otherwise lead into
    // finishLoad().
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    // Not deleted at once, because the redirect handler gets here from inside a signal of this
    // same reply.
    reply->deleteLater();
    failLoad(kCancelledErrorCode, QString());
}

void WebBrowserViewController::readPage()
{
    if (!m_reply || m_pageTooLarge)
        return;
    // One byte more than the room left is asked for, which tells a full page from an oversized
    // one. If the limit were 100 with 90 bytes gathered, up to 11 would be read: 10 more make an
    // allowed 100, an 11th makes 101 and ends the load.
    const qint64 room = kMaximumPageBytes - m_page.size();
    m_page.append(m_reply->read(room + 1));
    if (m_page.size() > kMaximumPageBytes) {
        m_pageTooLarge = true;
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        failLoad(QNetworkReply::UnknownContentError, Strings::text("WebPageTooLargeMessage"));
    }
}

void WebBrowserViewController::finishLoad()
{
    if (!m_reply)
        return;
    if (m_reply->error() == QNetworkReply::NoError) {
        // What is left to read; an oversized page ends the load there.
        readPage();
        // readPage() may just have ended the load and reported it; going on would use a null
        // reply.
        if (m_pageTooLarge || !m_reply)
            return;
    }
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // Takes effect only back in the event loop, so the reply can still be read below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        failLoad(reply->error() == QNetworkReply::OperationCanceledError ? kCancelledErrorCode
                                                                         : int(reply->error()),
                 reply->errorString());
        return;
    }

    if (isHtml(*reply, m_page)) {
        QStringDecoder decoder = QStringDecoder::decoderForHtml(m_page);
        // The decoder is invalid when the page names an encoding Qt cannot decode; UTF-8 is used
        // then.
        if (!decoder.isValid())
            decoder = QStringDecoder(QStringDecoder::Utf8);
        m_webView->setHtml(decoder.decode(m_page));
    } else {
        m_webView->setPlainText(QString::fromUtf8(m_page));
    }
    m_page.clear();

    // The back list has its newest page last, the forward list its nearest page first. After A and
    // then B, the back list is [A] and B is current. Stepping back empties it, puts B into the
    // forward list and makes A current. Opening a link from A instead clears the forward list, so
    // B can no longer be reached by stepping forward.
    switch (m_loadingStep) {
    case Step::Open:
        // Before the first page there is no current address, and nothing is recorded as left
        // behind.
        if (m_current.isValid())
            m_backList.append(m_current);
        m_forwardList.clear();
        break;
    case Step::Back:
        if (!m_backList.isEmpty())
            m_backList.removeLast();
        if (m_current.isValid())
            m_forwardList.prepend(m_current);
        break;
    case Step::Forward:
        if (!m_forwardList.isEmpty())
            m_forwardList.removeFirst();
        if (m_current.isValid())
            m_backList.append(m_current);
        break;
    }
    // Must follow the switch, which still needs the address of the page being left.
    m_current = m_loadingUrl;
    if (m_current.hasFragment())
        m_webView->scrollToAnchor(m_current.fragment());
    // Comes after the lists have changed, because it enables the two history buttons by their
    // contents.
    endLoad();
    emit webViewDidFinishLoad();
}

void WebBrowserViewController::failLoad(int code, const QString& description)
{
    // The indicator and the buttons are settled before listeners are told and before an alert can
    // appear.
    endLoad();
    emit didFailLoadWithError(code, description);
    // A cancelled load still emits the signal but shows no alert: it comes from a new load, a
    // refused redirect or the closing of the screen, and cancelLoad() has no text to show.
    if (code != kCancelledErrorCode)
        Messager::showErrorAlertWihMessage(description);
}

void WebBrowserViewController::endLoad()
{
    m_page.clear();
    if (m_activityIndicator)
        m_activityIndicator->stopAnimating();
    if (m_backButton)
        m_backButton->setEnabled(canGoBack());
    if (m_forwardButton)
        m_forwardButton->setEnabled(canGoForward());
}

void WebBrowserViewController::backButtonClick()
{
    // The entry stays in the list until finishLoad() removes it, so a step back that fails can be
    // tried again.
    if (canGoBack())
        load(m_backList.last(), Step::Back);
}

void WebBrowserViewController::forwardButtonClick()
{
    if (canGoForward())
        load(m_forwardList.first(), Step::Forward);
}

void WebBrowserViewController::closeButtonClick()
{
    // Done before closing, so that no page arrives for a screen that is going away and listeners
    // still hear of the cancellation.
    cancelLoad();
    // The base closes the screen the way it was shown: its popover, its stack or its modal
    // presentation.
    UIBaseViewController::backButtonClick();
}

void WebBrowserViewController::actionButtonClick()
{
    // Until a page has been shown the address given to the screen is used, so a page that failed
    // to load here can still be opened in the system browser.
    const QUrl address = m_current.isValid() ? m_current : QUrl::fromUserInput(m_url);
    if (isWebAddress(address))
        QDesktopServices::openUrl(address);
}

void WebBrowserViewController::linkClicked(const QUrl& link)
{
    // Relative links are resolved against the page shown: on /a/b the link "c" leads to /a/c.
    const QUrl target = m_current.isValid() ? m_current.resolved(link) : link;
    // A jump within the page shown needs no load.
    if (m_current.isValid() && target.hasFragment() &&
        target.adjusted(QUrl::RemoveFragment) == m_current.adjusted(QUrl::RemoveFragment)) {
        // The current address and the lists stay unchanged, so the back button does not step
        // through jumps within a page.
        m_webView->scrollToAnchor(target.fragment());
        return;
    }
    if (shouldStartLoadWithRequest(target))
        load(target, Step::Open);
}

} // namespace dorvask
