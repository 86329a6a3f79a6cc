#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QUrl>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;

namespace dorvask {

class NavigationToolbar;
class UIActivityIndicatorView;
class UIBarButtonItem;

// A small web page viewer: a toolbar with close, the screen's title, the system browser hand-over
// and back and forward, and the page below it. The page is the HTML of the address, fetched
// without blocking (certificate checks, a transfer timeout, at most kMaximumPageBytes read) and
// shown as rich text; pictures inside the page are not fetched.
//
// Only http and https addresses are loaded or handed over: a link of any other scheme does
// nothing. A link to the store's web host (the user default kStoreWebHostKey) opens in the
// system browser instead, unchanged, and the page stays. A new load aborts the one running,
// which ends as cancelled and shows nothing; any other failure shows an alert and keeps the page.
//
// The opener sets the address, the screen's title and, for a popover, isPopover and the popover
// content size, then shows the screen.
class WebBrowserViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    static constexpr int kToolbarHeight = 44;
    static constexpr qint64 kMaximumPageBytes = 10 * 1024 * 1024;
    static constexpr int kTransferTimeoutMs = 30000;
    // The error code of a load that a newer one replaced.
    static constexpr int kCancelledErrorCode = -999;
    // The user default that names the store's web host; empty hands nothing over.
    static constexpr char kStoreWebHostKey[] = "StoreWebHost";

    explicit WebBrowserViewController(QWidget* parent = nullptr);
    ~WebBrowserViewController() override;

    [[nodiscard]] QString url() const;
    void setUrl(const QString& url);
    [[nodiscard]] bool isPopover() const;
    void setIsPopover(bool isPopover);

    // Made when the view loads; null before. Close and action are null in a popover.
    [[nodiscard]] NavigationToolbar* toolBar() const;
    [[nodiscard]] QTextBrowser* webView() const;
    [[nodiscard]] UIBarButtonItem* backButton() const;
    [[nodiscard]] UIBarButtonItem* forwardButton() const;
    [[nodiscard]] UIBarButtonItem* textButton() const;
    [[nodiscard]] UIBarButtonItem* actionButton() const;
    [[nodiscard]] UIBarButtonItem* closeButton() const;
    [[nodiscard]] UIActivityIndicatorView* activityIndicator() const;

    // The address of the page shown; empty before the first page.
    [[nodiscard]] QUrl currentUrl() const;
    [[nodiscard]] bool isLoading() const;
    [[nodiscard]] bool canGoBack() const;
    [[nodiscard]] bool canGoForward() const;

    // The navigation rule: true when the address may load in the page. Addresses of the store's
    // web host go to the system browser instead; other schemes than http and https do nothing.
    bool shouldStartLoadWithRequest(const QUrl& url);

    void refreshGui() override;

public slots:
    // Steps back in the page history (the toolbar's back arrow).
    void backButtonClick() override;
    void forwardButtonClick();
    void closeButtonClick();
    // Hands the current address to the system browser.
    void actionButtonClick();
    // A link in the page was followed.
    void linkClicked(const QUrl& link);

signals:
    void webViewDidStartLoad();
    void webViewDidFinishLoad();
    // kCancelledErrorCode for a load a newer one replaced; the alert is shown for every other.
    void didFailLoadWithError(int code, const QString& description);

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;

private:
    enum class Step
    {
        Open,
        Back,
        Forward,
    };

    void viewDidLoad();
    void layoutViews();
    void load(const QUrl& url, Step step);
    // Stops the running load, which ends as cancelled.
    void cancelLoad();
    void readPage();
    void finishLoad();
    void failLoad(int code, const QString& description);
    void endLoad();
    [[nodiscard]] static bool isWebAddress(const QUrl& url);
    [[nodiscard]] static QString storeWebHost();

    QString m_url;
    bool m_isPopover = false;
    QPointer<NavigationToolbar> m_toolBar;
    QPointer<QTextBrowser> m_webView;
    QPointer<UIBarButtonItem> m_backButton;
    QPointer<UIBarButtonItem> m_forwardButton;
    QPointer<UIBarButtonItem> m_textButton;
    QPointer<UIBarButtonItem> m_actionButton;
    QPointer<UIBarButtonItem> m_closeButton;
    QList<QPointer<UIBarButtonItem>> m_spaces;
    QPointer<QLabel> m_titleView;
    QPointer<UIActivityIndicatorView> m_activityIndicator;

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_page;
    bool m_pageTooLarge = false;
    QUrl m_loadingUrl;
    Step m_loadingStep = Step::Open;
    QUrl m_current;
    QList<QUrl> m_backList;
    QList<QUrl> m_forwardList;
};

} // namespace dorvask
